/* The module's glue: the calls of the package's WebAssembly backend (lib/wasm_backend.js),
 * each a library call with its verdict kept for JavaScript to read, and `now` as a double
 * (an integer number of seconds, which JavaScript passes without making a BigInt).
 *
 *   vlw_claims, vlw_policy, vlw_login_request   the document packed (src/documents.h: the
 *       slots, then the text, places in UTF-16 units) into the module's one packed buffer,
 *       which the next call reuses: returns where its slots start, or null
 *   vlw_claims_of_segments                       the same as vlw_claims for a token whose
 *       payload JavaScript has decoded (where the platform decodes base64url natively)
 *   vlw_claims_json, ...                         the document's JSON text, as the export gives
 *       it, released by the caller with vlauth_free; or null
 *   vlw_web_login_url, vlw_cookie_value          the export's answer, or null
 *
 * After a call without an answer, vlw_state()->verdict is the index of the refusal's message,
 * or -1 when memory ran out; after a packed answer, ->text and ->bytes say where its text
 * lies, ->ascii whether it is all ASCII. */
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>

#include "documents.h"
#include "vlauth.h"

typedef struct {
  int32_t verdict;
  uint32_t text;
  uint32_t bytes;
  uint32_t ascii;
} vlw_result;

static vlw_result state;
/* The packed buffer: grown to the largest value packed, never shrunk. */
static double *packed;
static size_t packed_bytes;

vlw_result *vlw_state(void) { return &state; }

/* Seconds beyond the signed 64-bit range saturate, as the native addon does. */
static int64_t seconds_of(double now) {
  if (now >= 9223372036854775808.0) return INT64_MAX;
  if (now <= -9223372036854775808.0) return INT64_MIN;
  return (int64_t)now;
}

static void *answered(void *out, vlauth_verdict verdict) {
  if (out == NULL) {
    state.verdict = verdict.outcome == VLAUTH_REFUSED ? (int32_t)verdict.message : -1;
  }
  return out;
}

/* Room for a packed value of `size` in the packed buffer; null when memory runs out. Each
 * value is packed with its places in bytes, which are its places in UTF-16 units when the
 * text is all ASCII, the usual case, and packed again counting units otherwise. */
static double *room(vlauth_packed_size size) {
  size_t need = size.slots * sizeof(double) + size.bytes;
  if (need > packed_bytes) {
    size_t bytes = packed_bytes < 4096 ? 4096 : packed_bytes;
    while (bytes < need) bytes *= 2;
    double *grown = malloc(bytes);
    if (grown == NULL) return NULL;
    free(packed);
    packed = grown;
    packed_bytes = bytes;
  }
  state.text = (uint32_t)(uintptr_t)(packed + size.slots);
  state.bytes = (uint32_t)size.bytes;
  return packed;
}

static void *pack_claims(const vlauth_claims *claims, void *context) {
  (void)context;
  double *slots = room(vlauth_claims_packed_size(claims));
  if (slots == NULL) return NULL;
  char *text = (char *)(uintptr_t)state.text;
  state.ascii = vlauth_pack_claims_f64(claims, slots, text, false);
  if (!state.ascii) vlauth_pack_claims_f64(claims, slots, text, true);
  return slots;
}

static void *pack_session_policy(const vlauth_session_policy *policy, void *context) {
  (void)context;
  double *slots = room(vlauth_session_policy_packed_size(policy));
  if (slots == NULL) return NULL;
  char *text = (char *)(uintptr_t)state.text;
  state.ascii = vlauth_pack_session_policy_f64(policy, slots, text, false);
  if (!state.ascii) vlauth_pack_session_policy_f64(policy, slots, text, true);
  return slots;
}

static void *pack_login_request(const vlauth_login_request *request, void *context) {
  (void)context;
  double *slots = room(vlauth_login_request_packed_size(request));
  if (slots == NULL) return NULL;
  char *text = (char *)(uintptr_t)state.text;
  state.ascii = vlauth_pack_login_request_f64(request, slots, text, false);
  if (!state.ascii) vlauth_pack_login_request_f64(request, slots, text, true);
  return slots;
}

double *vlw_claims(const char *token, double now) {
  vlauth_verdict verdict;
  return answered(vlauth_read_claims(token, seconds_of(now), pack_claims, NULL, &verdict), verdict);
}

double *vlw_claims_of_segments(const char *header, uint32_t header_len, unsigned char *payload,
                               uint32_t payload_len, const char *signature,
                               uint32_t signature_len, double now) {
  vlauth_verdict verdict;
  return answered(vlauth_read_claims_of_segments(header, header_len, payload, payload_len,
                                                 signature, signature_len, seconds_of(now),
                                                 pack_claims, NULL, &verdict),
                  verdict);
}

char *vlw_claims_json(const char *token, double now) {
  vlauth_verdict verdict;
  return answered(vlauth_read_claims(token, seconds_of(now), vlauth_write_claims, NULL, &verdict),
                  verdict);
}

double *vlw_policy(const char *token, double now, const char *dist, const char *music) {
  vlauth_verdict verdict;
  return answered(vlauth_read_session_policy(token, seconds_of(now), dist, music,
                                             pack_session_policy, NULL, &verdict),
                  verdict);
}

char *vlw_policy_json(const char *token, double now, const char *dist, const char *music) {
  vlauth_verdict verdict;
  return answered(vlauth_read_session_policy(token, seconds_of(now), dist, music,
                                             vlauth_write_session_policy, NULL, &verdict),
                  verdict);
}

double *vlw_login_request(const char *base, const char *email, const char *password) {
  vlauth_verdict verdict;
  return answered(
      vlauth_read_login_request(base, email, password, pack_login_request, NULL, &verdict),
      verdict);
}

char *vlw_login_request_json(const char *base, const char *email, const char *password) {
  vlauth_verdict verdict;
  return answered(vlauth_read_login_request(base, email, password, vlauth_write_login_request,
                                            NULL, &verdict),
                  verdict);
}

char *vlw_web_login_url(const char *base, const char *redirect) {
  vlauth_verdict verdict;
  return answered(vlauth_make_web_login_url(base, redirect, &verdict), verdict);
}

char *vlw_cookie_value(const char *token) {
  vlauth_verdict verdict;
  return answered(vlauth_make_cookie_value(token, &verdict), verdict);
}
