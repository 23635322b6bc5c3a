/* The library's three documents (claims, session policy, login request) read as values, for
 * the glue of the bindings that take them from the library's builders before they are
 * written (src/document_readers.h): the JNI library, the Node addon and the WebAssembly
 * module. One walk of a document finds and checks its members; each binding then converts
 * the values for its host (a packed byte array for the JVM, the slots of parseClaims for the
 * two JavaScript backends).
 *
 * Compiled into each of them beside the library, never part of the library itself. */
#ifndef VLAUTH_DOCUMENT_FIELDS_H
#define VLAUTH_DOCUMENT_FIELDS_H

#include <stddef.h>
#include <stdint.h>

#include <yyjson.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Members ------------------------------------------------------------------------- */

/* A member a binding reads, by its key and the kind of its value:
 *   's' a string, 'S' a string or null, 'b' a boolean, 'i' a 64-bit integer,
 *   'l' an array of strings. */
typedef struct {
  const char *key;
  char kind;
} vlauth_member;

/* Each document's members in the order the library writes them, ended by a null key. */
enum { VLAUTH_MAX_MEMBERS = 16 };
extern const vlauth_member vlauth_claims_members[];
extern const vlauth_member vlauth_policy_members[];
extern const vlauth_member vlauth_login_request_members[];

/* The claims members by their place in vlauth_claims_members. */
enum {
  VLAUTH_CLAIM_SUB,
  VLAUTH_CLAIM_EMAIL,
  VLAUTH_CLAIM_ISS,
  VLAUTH_CLAIM_EXP,
  VLAUTH_CLAIM_IAT,
  VLAUTH_CLAIM_IS_EXPIRED,
  VLAUTH_CLAIM_IS_ADMIN,
  VLAUTH_CLAIM_HAS_VALID_GUID,
  VLAUTH_CLAIM_PERMISSIONS
};

/* Each member's value of the document `doc` into `values` (room for VLAUTH_MAX_MEMBERS),
 * found and checked against its kind. Returns 0 when the document lacks a member of the
 * kind expected. */
int vlauth_find_members(yyjson_mut_doc *doc, const vlauth_member *members,
                        yyjson_mut_val **values);

/* An 'i' member's value. */
int64_t vlauth_member_int(yyjson_mut_val *value);

/* ---- The claims for parseClaims (lib/api.js) ------------------------------------------ */

/* parseClaims makes its object from one string and a few numbers, which is quicker than
 * JSON.parse of the document: every string value of the claims written end to end (the
 * text), and the numbers in the slots, a Float64Array shared with JavaScript:
 *
 *   [0] 0: the slots describe the text; 1: the text is the document itself, for
 *       JSON.parse (more strings than the slots hold)
 *   [1] exp, [2] iat    as the nearest double, what JSON.parse gives for the same digits
 *   [3] flags           1 isExpired, 2 isAdmin, 4 hasValidGuid
 *   [4] strings         how many: sub, email, iss, then each permission
 *   [5...]              where each string starts and ends in the text, in UTF-16 units */
enum {
  VLAUTH_SLOT_KIND,
  VLAUTH_SLOT_EXP,
  VLAUTH_SLOT_IAT,
  VLAUTH_SLOT_FLAGS,
  VLAUTH_SLOT_STRINGS,
  VLAUTH_SLOT_FIRST_SPAN,
  VLAUTH_SLOT_COUNT = 8192
};

/* The claims document's values, between vlauth_claims_slots and vlauth_claims_text. */
typedef struct {
  yyjson_mut_val *values[VLAUTH_MAX_MEMBERS];
  size_t bytes; /* the strings' UTF-8 bytes, end to end */
} vlauth_claims_values;

/* Reads the claims document `doc` into the slots' numbers and `claims`. Returns 0, with
 * the kind 1, when the slots cannot describe it: the caller then gives the document's text
 * (vlauth_write_document). Otherwise the caller writes the text with vlauth_claims_text
 * into claims->bytes bytes of its own. */
int vlauth_claims_slots(yyjson_mut_doc *doc, double *slots, vlauth_claims_values *claims);

/* Writes the strings of `claims` end to end at `out` and where each lies into the slots.
 * Returns 1 when the text is all ASCII. */
int vlauth_claims_text(const vlauth_claims_values *claims, double *slots, char *out);

#ifdef __cplusplus
}
#endif

#endif
