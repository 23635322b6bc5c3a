// The three document builders for code compiled together with the library that takes a
// document's values rather than its text (the glue of the JNI library, the Node addon and
// the WebAssembly module, through bindings/common/document_fields.h; the session policy,
// from the claims): C linkage, so that C code can call them, and, like everything else here,
// never exported. Each builder takes the same arguments as its export, refuses them alike
// and leaves the same error text, but hands its document to `read` instead of writing it,
// and returns what `read` returns.
#ifndef VLAUTH_DOCUMENT_READERS_H
#define VLAUTH_DOCUMENT_READERS_H

#include <stdbool.h>
#include <stdint.h>

#include <yyjson.h>

#ifdef __cplusplus
extern "C" {
#endif

// Takes what it needs of a document, which lives only during the call: its strings refer
// to the builder's working memory and to the arguments. Returns null when it fails.
typedef void *(*vlauth_document_reader)(yyjson_mut_doc *doc, void *context);

// The exports' reader: the document as compact text, released with vlauth_free().
void *vlauth_write_document(yyjson_mut_doc *doc, void *context);

// The claims decoder. Null after a refusal, with `*no_memory` false and the refusal's
// message set, or when memory runs out or `read` fails, with `*no_memory` true and the
// error text empty.
void *vlauth_read_claims(const char *token, int64_t now, vlauth_document_reader read,
                         void *context, bool *no_memory);

// The session policy, which refuses nothing: null only when memory runs out or `read`
// fails, with the error text empty.
void *vlauth_read_session_policy(const char *token, int64_t now, const char *dist_base_url,
                                 const char *music_base_url, vlauth_document_reader read,
                                 void *context);

// The login request. Null after a refusal, with `*no_memory` false and the refusal's
// message set, or when memory runs out or `read` fails, with `*no_memory` true (the error
// text is then empty, or as it was).
void *vlauth_read_login_request(const char *auth_base_url, const char *email,
                                const char *password, vlauth_document_reader read,
                                void *context, bool *no_memory);

#ifdef __cplusplus
}
#endif

#endif
