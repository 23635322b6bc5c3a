/* The library's documents read as values: see document_fields.h. */
#include "document_fields.h"

#include <string.h>

const vlauth_member vlauth_claims_members[] = {
    {"sub", 's'},         {"email", 's'},     {"iss", 's'},        {"exp", 'i'},
    {"iat", 'i'},         {"isExpired", 'b'}, {"isAdmin", 'b'},    {"hasValidGuid", 'b'},
    {"permissions", 'l'}, {NULL, 0}};
const vlauth_member vlauth_policy_members[] = {
    {"mode", 's'},              {"isSignedIn", 'b'},      {"isAdmin", 'b'},
    {"canUseCloudLibrary", 'b'}, {"canUseWishlist", 'b'}, {"canImportLocalFiles", 'b'},
    {"canAddCustomFeeds", 'b'}, {"userId", 'S'},          {"email", 'S'},
    {"userFeedBaseURL", 'S'},   {"playlistsApiURL", 'S'}, {"worldApiURL", 'S'},
    {"searchApiURL", 'S'},      {"wishlistApiURL", 'S'},  {NULL, 0}};
const vlauth_member vlauth_login_request_members[] = {
    {"method", 's'}, {"url", 's'}, {"contentType", 's'}, {"body", 's'}, {NULL, 0}};

static int is_int64(yyjson_mut_val *v) {
  return yyjson_mut_is_sint(v) || (yyjson_mut_is_uint(v) && yyjson_mut_get_uint(v) <= INT64_MAX);
}

int64_t vlauth_member_int(yyjson_mut_val *v) {
  return yyjson_mut_is_sint(v) ? yyjson_mut_get_sint(v) : (int64_t)yyjson_mut_get_uint(v);
}

static int is_string_array(yyjson_mut_val *v) {
  size_t i, count;
  yyjson_mut_val *item;
  if (!yyjson_mut_is_arr(v)) return 0;
  yyjson_mut_arr_foreach(v, i, count, item) {
    if (!yyjson_mut_is_str(item)) return 0;
  }
  return 1;
}

int vlauth_find_members(yyjson_mut_doc *doc, const vlauth_member *members,
                        yyjson_mut_val **values) {
  yyjson_mut_val *root = yyjson_mut_doc_get_root(doc);
  if (!yyjson_mut_is_obj(root)) return 0;
  /* The members come in the order they were added: each is found where the search for the
   * one before it stopped. */
  yyjson_mut_obj_iter iter = yyjson_mut_obj_iter_with(root);
  for (size_t m = 0; members[m].key != NULL; ++m) {
    yyjson_mut_val *v = yyjson_mut_obj_iter_getn(&iter, members[m].key, strlen(members[m].key));
    values[m] = v;
    int fits;
    switch (members[m].kind) {
      case 'S': fits = yyjson_mut_is_null(v) || yyjson_mut_is_str(v); break;
      case 's': fits = yyjson_mut_is_str(v); break;
      case 'b': fits = yyjson_mut_is_bool(v); break;
      case 'i': fits = is_int64(v); break;
      case 'l': fits = is_string_array(v); break;
      default: fits = 0; break;
    }
    if (!fits) return 0;
  }
  return 1;
}

/* ---- The claims for parseClaims ------------------------------------------------------ */

/* At most this many strings have their places in the slots. */
enum { MAX_SLOT_STRINGS = (VLAUTH_SLOT_COUNT - VLAUTH_SLOT_FIRST_SPAN) / 2 };

int vlauth_claims_slots(yyjson_mut_doc *doc, double *slots, vlauth_claims_values *claims) {
  yyjson_mut_val **v = claims->values;
  if (!vlauth_find_members(doc, vlauth_claims_members, v) ||
      yyjson_mut_arr_size(v[VLAUTH_CLAIM_PERMISSIONS]) > MAX_SLOT_STRINGS - 3) {
    slots[VLAUTH_SLOT_KIND] = 1;
    return 0;
  }
  size_t bytes = yyjson_mut_get_len(v[VLAUTH_CLAIM_SUB]) +
                 yyjson_mut_get_len(v[VLAUTH_CLAIM_EMAIL]) +
                 yyjson_mut_get_len(v[VLAUTH_CLAIM_ISS]);
  size_t i, count;
  yyjson_mut_val *item;
  yyjson_mut_arr_foreach(v[VLAUTH_CLAIM_PERMISSIONS], i, count, item) {
    bytes += yyjson_mut_get_len(item);
  }
  claims->bytes = bytes;
  slots[VLAUTH_SLOT_KIND] = 0;
  /* The nearest double, as JSON.parse reads the integer's digits. */
  slots[VLAUTH_SLOT_EXP] = (double)vlauth_member_int(v[VLAUTH_CLAIM_EXP]);
  slots[VLAUTH_SLOT_IAT] = (double)vlauth_member_int(v[VLAUTH_CLAIM_IAT]);
  slots[VLAUTH_SLOT_FLAGS] = (yyjson_mut_get_bool(v[VLAUTH_CLAIM_IS_EXPIRED]) ? 1 : 0) |
                             (yyjson_mut_get_bool(v[VLAUTH_CLAIM_IS_ADMIN]) ? 2 : 0) |
                             (yyjson_mut_get_bool(v[VLAUTH_CLAIM_HAS_VALID_GUID]) ? 4 : 0);
  slots[VLAUTH_SLOT_STRINGS] = (double)(3 + yyjson_mut_arr_size(v[VLAUTH_CLAIM_PERMISSIONS]));
  return 1;
}

/* The UTF-16 units of the `n` bytes of UTF-8 at `s`: one for each character, two beyond the
 * Basic Multilingual Plane (a lead byte from 0xF0 on). ASCII, the usual case, is passed over
 * eight bytes at a time. */
static size_t utf16_units(const unsigned char *s, size_t n) {
  size_t units = n;
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t w;
    memcpy(&w, s + i, sizeof w);
    if ((w & 0x8080808080808080u) == 0) continue;
    for (size_t k = i; k < i + 8; ++k) {
      units -= (s[k] & 0xC0) == 0x80;
      units += s[k] >= 0xF0;
    }
  }
  for (; i < n; ++i) {
    units -= (s[i] & 0xC0) == 0x80;
    units += s[i] >= 0xF0;
  }
  return units;
}

/* Appends the string `v` at `*out` and notes where it lies in the slot pair `span`. */
static void put_string(yyjson_mut_val *v, char **out, size_t *units, double *span) {
  const size_t n = yyjson_mut_get_len(v);
  memcpy(*out, yyjson_mut_get_str(v), n);
  span[0] = (double)*units;
  *units += utf16_units((const unsigned char *)*out, n);
  span[1] = (double)*units;
  *out += n;
}

int vlauth_claims_text(const vlauth_claims_values *claims, double *slots, char *out) {
  yyjson_mut_val *const *v = claims->values;
  double *span = slots + VLAUTH_SLOT_FIRST_SPAN;
  size_t units = 0;
  put_string(v[VLAUTH_CLAIM_SUB], &out, &units, span);
  put_string(v[VLAUTH_CLAIM_EMAIL], &out, &units, span + 2);
  put_string(v[VLAUTH_CLAIM_ISS], &out, &units, span + 4);
  span += 6;
  size_t i, count;
  yyjson_mut_val *item;
  yyjson_mut_arr_foreach(v[VLAUTH_CLAIM_PERMISSIONS], i, count, item) {
    put_string(item, &out, &units, span);
    span += 2;
  }
  /* The strings are well-formed UTF-8: as many units as bytes only when every byte is
   * ASCII. */
  return units == claims->bytes;
}
