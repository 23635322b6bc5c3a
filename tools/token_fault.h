/* Where a token that the library refuses goes wrong: the first offending character, for
 * people. The library itself answers only with a message ("malformed jwt", "invalid jwt
 * base64url payload", "jwt payload is not json object"); this walks the same rules in the
 * same order and says which byte broke which rule. `vlauth inspect` and the inspector page
 * (built to WebAssembly with the library) both explain a refusal with it, so they agree.
 *
 * Plain C interface, no allocation beyond the decoded payload, no global state. */
#ifndef VLAUTH_TOOL_TOKEN_FAULT_H
#define VLAUTH_TOOL_TOKEN_FAULT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum token_fault_step {
  TOKEN_FAULT_NONE = 0,    /* the library accepts the token */
  TOKEN_FAULT_SHAPE = 1,   /* "malformed jwt" */
  TOKEN_FAULT_BASE64 = 2,  /* "invalid jwt base64url payload" */
  TOKEN_FAULT_JSON = 3,    /* "jwt payload is not json object" */
  TOKEN_FAULT_MEMORY = 4   /* the payload could not be decoded here for want of memory */
};

enum token_fault_segment {
  TOKEN_SEGMENT_HEADER = 0,
  TOKEN_SEGMENT_PAYLOAD = 1,
  TOKEN_SEGMENT_SIGNATURE = 2
};

typedef struct token_fault {
  int step;                  /* enum token_fault_step */
  const char *message;       /* the library's message for `step`, or "" */
  const char *reason;        /* what is wrong at `offset`, a fixed English text, or "" */
  int segment;               /* enum token_fault_segment holding `offset` */
  size_t offset;             /* byte offset in the token of the first offending byte; the
                                token's length when it ends too early */
  size_t segment_offset;     /* the same, counted from the segment's first byte */
  int has_decoded_offset;    /* step JSON: 1 when `decoded_offset` is set */
  size_t decoded_offset;     /* step JSON: the byte of the decoded payload where reading stopped
                                (or where the root value starts, when it is not an object) */
  size_t decoded_length;     /* step JSON: the decoded payload's length in bytes */
} token_fault;

/* Fills `fault` for `token` (null counts as empty) and returns its step. */
int token_fault_find(const char *token, token_fault *fault);

/* The payload of `token`, decoded as the library decodes it: in a buffer of `*length` bytes
 * (and a NUL) that the caller releases with free(). Null when the token has no payload the
 * library decodes (a fault before TOKEN_FAULT_JSON) or for want of memory. */
char *token_fault_decode_payload(const char *token, size_t *length);

#ifdef __cplusplus
}
#endif

#endif
