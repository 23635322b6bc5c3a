// The claims decoder for code compiled together with the library that takes the claims
// document's values rather than its text (the JNI library): C linkage, so that C code can
// call it, and, like everything else here, never exported.
#ifndef VLAUTH_CLAIMS_READER_H
#define VLAUTH_CLAIMS_READER_H

#include <stdbool.h>
#include <stdint.h>

#include <yyjson.h>

#ifdef __cplusplus
extern "C" {
#endif

// Takes what it needs of the claims document, which lives only during the call: its
// strings refer to the decoder's working memory. Returns null when it fails.
typedef void *(*vlauth_claims_reader)(yyjson_mut_doc *claims, void *context);

// The claims decoder with `read` in place of writing the document: the same refusals, the
// same error text, the same document, handed to `read`, whose result is returned. Null
// after a refusal, with `*no_memory` false and the refusal's message set, or when memory
// runs out or `read` fails, with `*no_memory` true and the error text empty.
void *vlauth_read_claims(const char *token, int64_t now, vlauth_claims_reader read,
                         void *context, bool *no_memory);

#ifdef __cplusplus
}
#endif

#endif
