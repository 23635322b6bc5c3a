// The claims decoder: a session token's payload turned into the typed claims, with the
// expiry, administration and GUID decisions taken at `now`.
#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "vlauth_internal.h"

namespace {

const char k_admin[] = "admin";
const unsigned char k_bad = 0xFF;

// Working memory on the stack for a token of a usual size (a payload of some 300 bytes);
// a larger one takes the heap.
const size_t k_local_payload_size = 512;  // the decoded payload and its padding
const size_t k_read_pool_size = 4096;     // the payload document

void release_payload(unsigned char *buf, const unsigned char *local) {
  if (buf != local) free(buf);
}

// The base64url alphabet of RFC 4648: the 6-bit value of each byte, or k_bad.
struct Base64urlTable {
  unsigned char value[256];
};
constexpr Base64urlTable make_base64url_table() {
  Base64urlTable t{};
  for (int i = 0; i < 256; ++i) t.value[i] = k_bad;
  for (int i = 0; i < 26; ++i) {
    t.value['A' + i] = static_cast<unsigned char>(i);
    t.value['a' + i] = static_cast<unsigned char>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t.value['0' + i] = static_cast<unsigned char>(52 + i);
  t.value[static_cast<unsigned char>('-')] = 62;
  t.value[static_cast<unsigned char>('_')] = 63;
  return t;
}
constexpr Base64urlTable k_base64url = make_base64url_table();

// The same values already in place for each of the four characters of a group: the first
// character's bits 18 to 23 of the group's 24, the second's 12 to 17 and so on. A byte
// outside the alphabet sets bit 24 instead, so one test covers the whole group.
const uint32_t k_group_bad = 0x01000000u;
struct GroupTables {
  uint32_t at[4][256];
};
constexpr GroupTables make_group_tables() {
  GroupTables g{};
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 256; ++c) {
      unsigned char v = k_base64url.value[c];
      g.at[k][c] = v == k_bad ? k_group_bad : static_cast<uint32_t>(v) << (18 - 6 * k);
    }
  }
  return g;
}
constexpr GroupTables k_group = make_group_tables();

// Decodes the `n` characters at `in` into `out`, which has room for floor(3n/4) bytes.
// Whole groups of four characters give three bytes; a final group of two or three gives
// one or two, and a single surplus character gives none. Leftover bits are not examined.
// Returns the number of bytes written, or -1 at a character outside the alphabet.
ptrdiff_t decode_base64url(const unsigned char *in, size_t n, unsigned char *out) {
  const uint32_t *t0 = k_group.at[0], *t1 = k_group.at[1], *t2 = k_group.at[2], *t3 = k_group.at[3];
  unsigned char *o = out;
  size_t groups = n / 4;
  for (size_t g = 0; g < groups; ++g, in += 4, o += 3) {
    uint32_t v = t0[in[0]] | t1[in[1]] | t2[in[2]] | t3[in[3]];
    if (v & k_group_bad) return -1;
    o[0] = static_cast<unsigned char>(v >> 16);
    o[1] = static_cast<unsigned char>(v >> 8);
    o[2] = static_cast<unsigned char>(v);
  }
  const unsigned char *t = k_base64url.value;
  uint32_t v = 0;
  size_t rest = n % 4;
  for (size_t i = 0; i < rest; ++i) {
    uint32_t x = t[in[i]];
    if (x & 0x80u) return -1;
    v = (v << 6) | x;
  }
  if (rest == 2) {
    *o++ = static_cast<unsigned char>(v >> 4);
  } else if (rest == 3) {
    *o++ = static_cast<unsigned char>(v >> 10);
    *o++ = static_cast<unsigned char>(v >> 2);
  }
  return o - out;
}

// A value exactly as a double holds it. Where floating point is evaluated in a wider
// format (x87 code on 32-bit x86), the conversion of a 64-bit integer can stay in a
// register with all its bits, so that -9007199254740993 would be truncated as itself
// instead of as the double -9007199254740992; a store to memory rounds it.
double rounded_to_double(double d) {
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
  volatile double stored = d;
  return stored;
#else
  return d;
#endif
}

// "exp" and "iat": any JSON number, taken as a double and truncated toward zero,
// saturated at the ends of the signed 64-bit range; anything else is 0.
int64_t number_claim(yyjson_val *v) {
  if (!yyjson_is_num(v)) return 0;
  double d = rounded_to_double(yyjson_get_num(v));
  if (isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return INT64_MAX;
  if (d < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// The text of a string up to its first NUL (an escaped U+0000 cuts it, as a copy into a
// C string would).
vlauth_string cut_string(const char *text, size_t len) {
  const void *nul = memchr(text, '\0', len);
  if (nul != nullptr) len = static_cast<size_t>(static_cast<const char *>(nul) - text);
  return vlauth_string{text, len};
}

// A string claim; "" when not a string.
vlauth_string text_claim(yyjson_val *v) {
  return yyjson_is_str(v) ? cut_string(yyjson_get_str(v), yyjson_get_len(v))
                          : vlauth_string{"", 0};
}

// The permissions of a token of a usual size are listed on the stack.
const size_t k_local_permissions = 64;

// The payload's members that make the claims, found in one walk over them; the first
// occurrence of each key counts, whatever its type.
struct PayloadClaims {
  yyjson_val *sub, *email, *iss, *exp, *iat, *permissions;
};

PayloadClaims find_claims(yyjson_val *root) {
  PayloadClaims p = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  yyjson_obj_iter it = yyjson_obj_iter_with(root);
  yyjson_val *key;
  while ((key = yyjson_obj_iter_next(&it)) != nullptr) {
    size_t len = yyjson_get_len(key);
    yyjson_val *val = yyjson_obj_iter_get_val(key);
    if (len == 3) {
      if (!p.sub && KEY_IS(key, "sub")) p.sub = val;
      else if (!p.iss && KEY_IS(key, "iss")) p.iss = val;
      else if (!p.exp && KEY_IS(key, "exp")) p.exp = val;
      else if (!p.iat && KEY_IS(key, "iat")) p.iat = val;
    } else if (len == 5) {
      if (!p.email && KEY_IS(key, "email")) p.email = val;
    } else if (len == 11) {
      if (!p.permissions && KEY_IS(key, "permissions")) p.permissions = val;
    }
  }
  return p;
}

// The string elements of `perms`, when it is an array, into `items`; whether one of them is
// "admin". `items` has room for every element.
bool list_permissions(yyjson_val *perms, vlauth_string *items, size_t *count) {
  bool admin = false;
  size_t n = 0;
  yyjson_arr_iter ai = yyjson_arr_iter_with(perms);
  yyjson_val *elem;
  while ((elem = yyjson_arr_iter_next(&ai)) != nullptr) {
    if (!yyjson_is_str(elem)) continue;
    vlauth_string s = cut_string(yyjson_get_str(elem), yyjson_get_len(elem));
    if (s.len == sizeof k_admin - 1 && memcmp(s.text, k_admin, s.len) == 0) admin = true;
    items[n++] = s;
  }
  *count = n;
  return admin;
}

}  // namespace

void *vlauth_read_claims(const char *token, int64_t now, vlauth_claims_reader read,
                         void *context, vlauth_verdict *verdict) {
  size_t token_len;
  if (validate_jwt_shape_len(token, &token_len) != 0) {
    refuse(verdict, VLAUTH_MESSAGE_MALFORMED_JWT);
    return nullptr;
  }
  const char *payload = static_cast<const char *>(memchr(token, '.', token_len)) + 1;
  const char *payload_end = static_cast<const char *>(
      memchr(payload, '.', token_len - static_cast<size_t>(payload - token)));
  size_t n = static_cast<size_t>(payload_end - payload);
  while (n != 0 && payload[n - 1] == '=') --n;  // every trailing "=", however many
  if (n == 0) {
    refuse(verdict, VLAUTH_MESSAGE_INVALID_JWT_BASE64URL_PAYLOAD);
    return nullptr;
  }

  // floor(3n/4) decoded bytes and the reader's padding after them (a NUL and three more
  // zero bytes); this cannot overflow for any n. A small payload is decoded on the stack.
  unsigned char local[k_local_payload_size];
  size_t size = n / 4 * 3 + (n % 4) * 3 / 4 + YYJSON_PADDING_SIZE;
  unsigned char *buf = size <= sizeof local ? local : static_cast<unsigned char *>(malloc(size));
  if (buf == nullptr) {
    // The export's text says "invalid jwt base64url payload" here; the verdict says why.
    set_error(VLAUTH_MESSAGE_INVALID_JWT_BASE64URL_PAYLOAD);
    verdict->outcome = VLAUTH_OUT_OF_MEMORY;
    return nullptr;
  }
  ptrdiff_t decoded = decode_base64url(reinterpret_cast<const unsigned char *>(payload), n, buf);
  if (decoded < 0) {
    release_payload(buf, local);
    refuse(verdict, VLAUTH_MESSAGE_INVALID_JWT_BASE64URL_PAYLOAD);
    return nullptr;
  }
  // The payload is read in place: the four bytes after it are the reader's zero padding,
  // and the buffer lives as long as the payload document, which keeps its strings there.
  // A small payload document and a small claims document are kept on the stack as well.
  memset(buf + decoded, 0, YYJSON_PADDING_SIZE);
  char read_pool[k_read_pool_size];
  bool no_memory;
  yyjson_doc *payload_doc = read_json_in_place(reinterpret_cast<char *>(buf),
                                               static_cast<size_t>(decoded), &no_memory,
                                               read_pool, sizeof read_pool);
  yyjson_val *root = yyjson_doc_get_root(payload_doc);
  if (!yyjson_is_obj(root)) {
    yyjson_doc_free(payload_doc);
    release_payload(buf, local);
    // Memory running out while reading: the same text, and the verdict says why.
    refuse(verdict, VLAUTH_MESSAGE_JWT_PAYLOAD_NOT_JSON_OBJECT);
    if (no_memory) verdict->outcome = VLAUTH_OUT_OF_MEMORY;
    return nullptr;
  }

  // The claims refer to strings in the payload buffer (the document was read in place), not
  // to the payload document, which is released before they are read: a large token then
  // never holds both at once with what is made of them, the written text for the export.
  // Claim texts come from a strict reading, so they are valid UTF-8.
  PayloadClaims found = find_claims(root);
  vlauth_claims c;
  c.sub = text_claim(found.sub);
  c.email = text_claim(found.email);
  c.iss = text_claim(found.iss);
  c.exp = number_claim(found.exp);
  c.iat = number_claim(found.iat);
  c.is_expired = now > 0 && c.exp > 0 && now >= c.exp;
  c.is_admin = false;
  c.has_valid_guid = guid_rule(c.sub.text, c.sub.len);
  c.permissions = vlauth_string_list{nullptr, 0};
  vlauth_string local_items[k_local_permissions];
  vlauth_string *items = local_items;
  size_t elements = yyjson_is_arr(found.permissions) ? yyjson_arr_size(found.permissions) : 0;
  if (elements > k_local_permissions) {
    items = static_cast<vlauth_string *>(malloc(elements * sizeof *items));
  }
  void *result = nullptr;
  if (items != nullptr) {
    if (elements != 0) {
      c.is_admin = list_permissions(found.permissions, items, &c.permissions.count);
    }
    c.permissions.items = items;
    yyjson_doc_free(payload_doc);
    payload_doc = nullptr;
    result = read(&c, context);
    if (items != local_items) free(items);
  }
  yyjson_doc_free(payload_doc);
  release_payload(buf, local);
  clear_error();
  verdict->outcome = result != nullptr ? VLAUTH_ANSWERED : VLAUTH_OUT_OF_MEMORY;
  return result;
}

extern "C" VLAUTH_API char *VLAUTH_CALL vlauth_parse_jwt_claims_json(const char *token,
                                                                     int64_t now) {
  vlauth_verdict verdict;
  return static_cast<char *>(
      vlauth_read_claims(token, now, vlauth_write_claims, nullptr, &verdict));
}
