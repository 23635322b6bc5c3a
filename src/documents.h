// The library's data model: the claims, the session policy and the login request as typed
// values, the verdict of a call, and the ways a value leaves the library (written as JSON
// text, or packed for code compiled together with the library). The members of each value
// come from one table, documents_table.h, which scripts/schema.mjs makes from documents.json.
//
// C linkage, so that the glue of the JNI library, the Node addon and the WebAssembly module
// can call it; like everything else here, never exported.
//
//   token, frame, payload (yyjson), vlauth_claims ─┬─ vlauth_write_claims: JSON text
//                                                  ├─ vlauth_pack_claims: slots + text
//                                                  └─ the session policy, then likewise
#ifndef VLAUTH_DOCUMENTS_H
#define VLAUTH_DOCUMENTS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "documents_table.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Values -------------------------------------------------------------------------------

// A string value: `len` bytes of UTF-8 at `text`, which holds no NUL (a claim that held an
// escaped U+0000 is cut there). `text` is null for the null of a string-or-null member.
typedef struct {
  const char *text;
  size_t len;
} vlauth_string;

typedef struct {
  const vlauth_string *items;
  size_t count;
} vlauth_string_list;

// The C type of each kind of member.
#define VLAUTH_TYPE_STRING vlauth_string
#define VLAUTH_TYPE_STRING_OR_NULL vlauth_string
#define VLAUTH_TYPE_BOOLEAN bool
#define VLAUTH_TYPE_INT64 int64_t
#define VLAUTH_TYPE_STRING_LIST vlauth_string_list
#define VLAUTH_TYPE_ENUMERATION int

#define VLAUTH_FIELD(field, key, kind, values) VLAUTH_TYPE_##kind field;
typedef struct {
  VLAUTH_CLAIMS_MEMBERS(VLAUTH_FIELD)
} vlauth_claims;
typedef struct {
  VLAUTH_SESSION_POLICY_MEMBERS(VLAUTH_FIELD)
} vlauth_session_policy;
typedef struct {
  VLAUTH_LOGIN_REQUEST_MEMBERS(VLAUTH_FIELD)
} vlauth_login_request;
#undef VLAUTH_FIELD

// The session policy's mode, an index into vlauth_session_policy_mode_texts.
#define VLAUTH_MODE_CONSTANT(name, text) VLAUTH_MODE_##name,
typedef enum { VLAUTH_SESSION_POLICY_MODE_VALUES(VLAUTH_MODE_CONSTANT) } vlauth_mode;
#undef VLAUTH_MODE_CONSTANT
extern const char *const vlauth_session_policy_mode_texts[];

// ---- Verdicts -----------------------------------------------------------------------------

// The library's messages, an index into vlauth_message_texts.
#define VLAUTH_MESSAGE_CONSTANT(name, text) VLAUTH_MESSAGE_##name,
typedef enum { VLAUTH_MESSAGES(VLAUTH_MESSAGE_CONSTANT) VLAUTH_MESSAGE_COUNT } vlauth_message;
#undef VLAUTH_MESSAGE_CONSTANT
extern const char *const vlauth_message_texts[];

// How a call ended: with its answer, refused (with `message`, which the calling thread's
// error text holds too), or without an answer because memory ran out (or a reader failed).
typedef enum { VLAUTH_ANSWERED, VLAUTH_REFUSED, VLAUTH_OUT_OF_MEMORY } vlauth_outcome;
typedef struct {
  vlauth_outcome outcome;
  vlauth_message message;  // when refused
} vlauth_verdict;

// ---- The calls, for code that takes the values -----------------------------------------

// A reader takes what it needs of a value that lives only during the call (its strings
// refer to the call's working memory and to the arguments) and returns a result of its
// own, or null when it fails.
typedef void *(*vlauth_claims_reader)(const vlauth_claims *claims, void *context);
typedef void *(*vlauth_session_policy_reader)(const vlauth_session_policy *policy, void *context);
typedef void *(*vlauth_login_request_reader)(const vlauth_login_request *request, void *context);

// Each takes the arguments of its export, refuses them alike and leaves the same error text,
// but hands its value to `read` and returns what `read` returns; `*verdict` says how the call
// ended. A null result always comes with a verdict other than VLAUTH_ANSWERED.
void *vlauth_read_claims(const char *token, int64_t now, vlauth_claims_reader read,
                         void *context, vlauth_verdict *verdict);
// The same for a token whose payload segment the caller has decoded already, for a glue whose
// host decodes base64url natively (a browser's Uint8Array.prototype.setFromBase64): `header`
// and `signature` are the token's first and last segments, the only ones checked here, and
// `payload` holds the `payload_len` bytes that the library decodes from the payload segment,
// with room for four more after them (the call uses them and may change the bytes before).
// Only for a payload segment that the library reads whole: non-empty, base64url characters
// only (no "="), and not one more than a multiple of four of them.
void *vlauth_read_claims_of_segments(const char *header, size_t header_len,
                                     unsigned char *payload, size_t payload_len,
                                     const char *signature, size_t signature_len, int64_t now,
                                     vlauth_claims_reader read, void *context,
                                     vlauth_verdict *verdict);
// Refuses nothing: null only when memory runs out or `read` fails.
void *vlauth_read_session_policy(const char *token, int64_t now, const char *dist_base_url,
                                 const char *music_base_url, vlauth_session_policy_reader read,
                                 void *context, vlauth_verdict *verdict);
void *vlauth_read_login_request(const char *auth_base_url, const char *email,
                                const char *password, vlauth_login_request_reader read,
                                void *context, vlauth_verdict *verdict);
// The exports vlauth_build_web_login_url and vlauth_build_cookie_value, with their verdict.
char *vlauth_make_web_login_url(const char *auth_base_url, const char *redirect,
                                vlauth_verdict *verdict);
char *vlauth_make_cookie_value(const char *token, vlauth_verdict *verdict);

// ---- Writers: a value as the compact JSON text of its export ----------------------------

// Readers that write the value (`context` unused); the text is released with vlauth_free().
void *vlauth_write_claims(const vlauth_claims *claims, void *context);
void *vlauth_write_session_policy(const vlauth_session_policy *policy, void *context);
void *vlauth_write_login_request(const vlauth_login_request *request, void *context);

// ---- Packer: a value as numbers and one text --------------------------------------------
//
// The packed form of a value is a run of slots (numbers) and one text: every string of the
// value written end to end, in the order of its members. For each member, in order:
//
//   string, string-or-null  one slot: where the string ends in the text (it starts where
//                           the string before it ended, or at 0); -1 for null
//   boolean                 one slot: 0 or 1
//   int64                   one slot: the number
//   enumeration             one slot: the index of its value in the schema's list
//   string list             one slot: the count, then one slot for each item: where it ends
//
// Places in the text count bytes, or with `utf16` UTF-16 code units (for JavaScript, whose
// strings count them). A binding's unpacker is generated from the same schema.

typedef struct {
  size_t slots;  // the number of slots
  size_t bytes;  // the text's length in bytes
} vlauth_packed_size;

vlauth_packed_size vlauth_claims_packed_size(const vlauth_claims *claims);
vlauth_packed_size vlauth_session_policy_packed_size(const vlauth_session_policy *policy);
vlauth_packed_size vlauth_login_request_packed_size(const vlauth_login_request *request);

// Each writes the slots and the text of a value into room of the packed size; returns
// true when the text is all ASCII (so that its places in bytes and in UTF-16 units agree).
// Counting bytes is the faster: a glue that wants UTF-16 units may pack in bytes first, and
// again in units only when the text is not all ASCII.
bool vlauth_pack_claims(const vlauth_claims *claims, int64_t *slots, char *text, bool utf16);
bool vlauth_pack_session_policy(const vlauth_session_policy *policy, int64_t *slots, char *text,
                                bool utf16);
bool vlauth_pack_login_request(const vlauth_login_request *request, int64_t *slots, char *text,
                               bool utf16);
// The same with the slots as doubles (an int64 as its nearest double), for JavaScript.
bool vlauth_pack_claims_f64(const vlauth_claims *claims, double *slots, char *text, bool utf16);
bool vlauth_pack_session_policy_f64(const vlauth_session_policy *policy, double *slots,
                                    char *text, bool utf16);
bool vlauth_pack_login_request_f64(const vlauth_login_request *request, double *slots,
                                   char *text, bool utf16);

#ifdef __cplusplus
}
#endif

#endif
