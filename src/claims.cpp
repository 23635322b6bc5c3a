// The claims decoder: a session token's payload turned into the typed claims, with the
// expiry, administration and GUID decisions taken at `now`.
#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

// WebAssembly SIMD (the module's build enables it): base64url decoded sixteen characters at a
// time. Elsewhere the table below does it, four at a time.
#if defined(__wasm_simd128__) && !defined(VLAUTH_FORCE_PORTABLE)
#define VLAUTH_BASE64_SIMD128 1
#include <wasm_simd128.h>
#endif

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

#if defined(VLAUTH_BASE64_SIMD128)
// Decodes sixteen characters at `in` into twelve bytes at `out` and writes four bytes more
// after them; false, with nothing written, when one is outside the alphabet.
bool decode_block16(const unsigned char *in, unsigned char *out) {
  v128_t c = wasm_v128_load(in);
  // Each class's 6-bit values, where c falls in its range (an unsigned test, x < n).
  v128_t upper = wasm_i8x16_sub(c, wasm_i8x16_splat('A'));
  v128_t lower = wasm_i8x16_sub(c, wasm_i8x16_splat('a'));
  v128_t digit = wasm_i8x16_sub(c, wasm_i8x16_splat('0'));
  v128_t is_upper = wasm_u8x16_lt(upper, wasm_i8x16_splat(26));
  v128_t is_lower = wasm_u8x16_lt(lower, wasm_i8x16_splat(26));
  v128_t is_digit = wasm_u8x16_lt(digit, wasm_i8x16_splat(10));
  v128_t is_dash = wasm_i8x16_eq(c, wasm_i8x16_splat('-'));
  v128_t is_underscore = wasm_i8x16_eq(c, wasm_i8x16_splat('_'));
  v128_t known = wasm_v128_or(wasm_v128_or(is_upper, is_lower),
                              wasm_v128_or(is_digit, wasm_v128_or(is_dash, is_underscore)));
  if (!wasm_i8x16_all_true(known)) return false;
  v128_t v = wasm_v128_and(upper, is_upper);
  v = wasm_v128_or(v, wasm_v128_and(wasm_i8x16_add(lower, wasm_i8x16_splat(26)), is_lower));
  v = wasm_v128_or(v, wasm_v128_and(wasm_i8x16_add(digit, wasm_i8x16_splat(52)), is_digit));
  v = wasm_v128_or(v, wasm_v128_and(wasm_i8x16_splat(62), is_dash));
  v = wasm_v128_or(v, wasm_v128_and(wasm_i8x16_splat(63), is_underscore));
  // Two 6-bit values to 12 bits in each 16-bit lane (the first character's bits first), then
  // two of those to 24 bits in each 32-bit lane, whose bytes go out highest first.
  v128_t pairs = wasm_v128_or(wasm_i16x8_shl(wasm_v128_and(v, wasm_i16x8_splat(0x3F)), 6),
                              wasm_u16x8_shr(v, 8));
  v128_t groups = wasm_v128_or(wasm_i32x4_shl(wasm_v128_and(pairs, wasm_i32x4_splat(0xFFF)), 12),
                               wasm_u32x4_shr(pairs, 16));
  v128_t bytes = wasm_i8x16_swizzle(
      groups, wasm_i8x16_const(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  wasm_v128_store(out, bytes);
  return true;
}
#endif

// Decodes the `n` characters at `in` into `out`, which has room for floor(3n/4) bytes and
// four more (which it may change). Whole groups of four characters give three bytes; a
// final group of two or three gives one or two, and a single surplus character gives none.
// Leftover bits are not examined. Returns the number of bytes written, or -1 at a character
// outside the alphabet.
ptrdiff_t decode_base64url(const unsigned char *in, size_t n, unsigned char *out) {
  const uint32_t *t0 = k_group.at[0], *t1 = k_group.at[1], *t2 = k_group.at[2], *t3 = k_group.at[3];
  unsigned char *o = out;
#if defined(VLAUTH_BASE64_SIMD128)
  static_assert(YYJSON_PADDING_SIZE >= 4, "the room after the payload takes a block's spill");
  // Sixteen characters give twelve bytes, and the four more written fit in the room. A block
  // with a character outside the alphabet is left to the groups below, which find it.
  for (; n >= 16; in += 16, n -= 16, o += 12) {
    if (!decode_block16(in, o)) break;
  }
#endif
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

// Whether a string of the `n` bytes of JSON text at `json` holds U+0000: only the escape
// "\u0000" writes one (the reader refuses a raw control character in a string), and a
// backslash occurs only in strings, each starting an escape of which the next byte is part.
bool may_hold_nul(const char *json, size_t n) {
  const char *end = json + n;
  const char *p = json;
  while (p < end) {
    p = static_cast<const char *>(memchr(p, '\\', static_cast<size_t>(end - p)));
    if (p == nullptr) return false;
    if (end - p >= 6 && memcmp(p, "\\u0000", 6) == 0) return true;
    p += 2;
  }
  return false;
}

// The text of a string up to its first NUL (an escaped U+0000 cuts it, as a copy into a
// C string would), looked for when the payload `may_hold_nul`.
vlauth_string cut_string(const char *text, size_t len, bool nul) {
  if (nul) {
    const void *at = memchr(text, '\0', len);
    if (at != nullptr) len = static_cast<size_t>(static_cast<const char *>(at) - text);
  }
  return vlauth_string{text, len};
}

// A string claim; "" when not a string.
vlauth_string text_claim(yyjson_val *v, bool nul) {
  return yyjson_is_str(v) ? cut_string(yyjson_get_str(v), yyjson_get_len(v), nul)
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
bool list_permissions(yyjson_val *perms, bool nul, vlauth_string *items, size_t *count) {
  bool admin = false;
  size_t n = 0;
  yyjson_arr_iter ai = yyjson_arr_iter_with(perms);
  yyjson_val *elem;
  while ((elem = yyjson_arr_iter_next(&ai)) != nullptr) {
    if (!yyjson_is_str(elem)) continue;
    vlauth_string s = cut_string(yyjson_get_str(elem), yyjson_get_len(elem), nul);
    if (s.len == sizeof k_admin - 1 && memcmp(s.text, k_admin, s.len) == 0) admin = true;
    items[n++] = s;
  }
  *count = n;
  return admin;
}

// The claims of the `decoded` bytes of a payload at `buf`, which has room for the reader's
// padding after them and is read in place.
void *claims_of_payload(unsigned char *buf, size_t decoded, int64_t now,
                        vlauth_claims_reader read, void *context, vlauth_verdict *verdict) {
  // The four bytes after the payload are the reader's zero padding, and the buffer lives as
  // long as the payload document, which keeps its strings there. A small payload document
  // is kept on the stack.
  memset(buf + decoded, 0, YYJSON_PADDING_SIZE);
  bool nul = may_hold_nul(reinterpret_cast<const char *>(buf), decoded);
  char read_pool[k_read_pool_size];
  bool no_memory;
  yyjson_doc *payload_doc = read_json_in_place(reinterpret_cast<char *>(buf), decoded,
                                               &no_memory, read_pool, sizeof read_pool);
  yyjson_val *root = yyjson_doc_get_root(payload_doc);
  if (!yyjson_is_obj(root)) {
    yyjson_doc_free(payload_doc);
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
  c.sub = text_claim(found.sub, nul);
  c.email = text_claim(found.email, nul);
  c.iss = text_claim(found.iss, nul);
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
      c.is_admin = list_permissions(found.permissions, nul, items, &c.permissions.count);
    }
    c.permissions.items = items;
    yyjson_doc_free(payload_doc);
    payload_doc = nullptr;
    result = read(&c, context);
    if (items != local_items) free(items);
  }
  yyjson_doc_free(payload_doc);
  clear_error();
  verdict->outcome = result != nullptr ? VLAUTH_ANSWERED : VLAUTH_OUT_OF_MEMORY;
  return result;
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
  void *result = nullptr;
  if (decoded < 0) {
    refuse(verdict, VLAUTH_MESSAGE_INVALID_JWT_BASE64URL_PAYLOAD);
  } else {
    result = claims_of_payload(buf, static_cast<size_t>(decoded), now, read, context, verdict);
  }
  release_payload(buf, local);
  return result;
}

void *vlauth_read_claims_of_segments(const char *header, size_t header_len,
                                     unsigned char *payload, size_t payload_len,
                                     const char *signature, size_t signature_len, int64_t now,
                                     vlauth_claims_reader read, void *context,
                                     vlauth_verdict *verdict) {
  if (validate_jwt_segment(header, header_len) != 0 ||
      validate_jwt_segment(signature, signature_len) != 0) {
    refuse(verdict, VLAUTH_MESSAGE_MALFORMED_JWT);
    return nullptr;
  }
  return claims_of_payload(payload, payload_len, now, read, context, verdict);
}

extern "C" VLAUTH_API char *VLAUTH_CALL vlauth_parse_jwt_claims_json(const char *token,
                                                                     int64_t now) {
  vlauth_verdict verdict;
  return static_cast<char *>(
      vlauth_read_claims(token, now, vlauth_write_claims, nullptr, &verdict));
}
