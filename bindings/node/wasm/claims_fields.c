/* The claims read into fields, inside the module, for parseClaims: JSON.parse of the
 * library's text costs about as much as the library itself, so the JavaScript side makes the
 * object from one string and a few numbers instead (lib/api.js, claimsFields).
 *
 * vlw_claims_fields(token, now) (now: seconds, as a double) takes the claims document from
 * the library's builder (vlauth_read_claims) and returns its strings written end to end, with
 * the numbers in the slots (bindings/common/document_fields.h says what each holds), or, when
 * the slots cannot describe it, the document's text (slot 0 is then 1).
 *
 * vlw_text_bytes() is the length in bytes of the strings written. The result is released with
 * vlauth_free like any other; null means the library refused the token (its error text says
 * why) or memory ran out (the error text is then empty). */
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>

#include "document_fields.h"
#include "document_readers.h"

static double slots[VLAUTH_SLOT_COUNT];
static uint32_t text_bytes;

double *vlw_slots(void) { return slots; }

uint32_t vlw_text_bytes(void) { return text_bytes; }

/* `now` crosses as a double, which JavaScript passes without making a BigInt: an integer
 * number of seconds (the JavaScript side checks that), saturated to the signed 64-bit range
 * as the native addon does. */
static int64_t seconds_of(double now) {
  if (now >= 9223372036854775808.0) return INT64_MAX;
  if (now <= -9223372036854775808.0) return INT64_MIN;
  return (int64_t)now;
}

/* The claims document's strings end to end, in a buffer of their own (a byte more, so that
 * no strings at all still make one), or its text: a vlauth_document_reader. */
static void *claims_text(yyjson_mut_doc *doc, void *context) {
  (void)context;
  vlauth_claims_values claims;
  if (!vlauth_claims_slots(doc, slots, &claims)) return vlauth_write_document(doc, NULL);
  char *text = malloc(claims.bytes + 1);
  if (text == NULL) return NULL;
  vlauth_claims_text(&claims, slots, text);
  text_bytes = (uint32_t)claims.bytes;
  return text;
}

char *vlw_claims_fields(const char *token, double now_seconds) {
  bool no_memory;
  return vlauth_read_claims(token, seconds_of(now_seconds), claims_text, NULL, &no_memory);
}
