/* The claims document read back into fields, inside the module, for parseClaims: JSON.parse
 * of the library's text costs about as much as the library itself, so the JavaScript side
 * makes the object from one string and a few numbers instead (lib/api.js, claimsFields).
 *
 * vlw_claims_fields(token, now) (now: seconds, as a double) calls vlauth_parse_jwt_claims_json
 * and reads its document (compact, nine members in a fixed order) in place: every string
 * value is decoded from its JSON escapes and written end to end at the start of the same
 * buffer, which it never outgrows, and the numbers go into the slots:
 *
 *   [0] 0: fields; 1: the result is the document itself, for JSON.parse (a shape this reader
 *       does not take, or more strings than the slots hold)
 *   [1] exp, [2] iat    as the nearest double, what JSON.parse gives for the same digits
 *   [3] flags           1 isExpired, 2 isAdmin, 4 hasValidGuid
 *   [4] strings         how many: sub, email, iss, then each permission
 *   [5...]              where each string starts and ends in the text, in UTF-16 units
 *
 * vlw_text_bytes() is the length in bytes of the strings written. The result is released with
 * vlauth_free like any other; null means the library refused the token (its error text says
 * why) or memory ran out. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <wasm_simd128.h>

#include "vlauth.h"

enum {
  SLOT_KIND,
  SLOT_EXP,
  SLOT_IAT,
  SLOT_FLAGS,
  SLOT_STRINGS,
  SLOT_FIRST_SPAN,
  SLOT_COUNT = 8192
};

static double slots[SLOT_COUNT];
static uint32_t text_bytes;

typedef struct {
  const char *p;   /* reading */
  const char *end;
  char *out;       /* writing, never past p */
  size_t units;    /* UTF-16 units written */
  size_t strings;
} reader;

static int literal(reader *r, const char *s, size_t n) {
  if ((size_t)(r->end - r->p) < n || memcmp(r->p, s, n) != 0) return 0;
  r->p += n;
  return 1;
}
#define LITERAL(r, s) literal((r), (s), sizeof(s) - 1)

static int hex4(const char **pp, const char *end, uint32_t *out) {
  const char *p = *pp;
  uint32_t v = 0;
  if (end - p < 4) return 0;
  for (int i = 0; i < 4; ++i) {
    char c = *p++;
    v <<= 4;
    if (c >= '0' && c <= '9') v |= (uint32_t)(c - '0');
    else if (c >= 'a' && c <= 'f') v |= (uint32_t)(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v |= (uint32_t)(c - 'A' + 10);
    else return 0;
  }
  *pp = p;
  *out = v;
  return 1;
}

static char *put_utf8(char *out, uint32_t cp) {
  if (cp < 0x80) {
    *out++ = (char)cp;
  } else if (cp < 0x800) {
    *out++ = (char)(0xC0 | (cp >> 6));
    *out++ = (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = (char)(0xE0 | (cp >> 12));
    *out++ = (char)(0x80 | ((cp >> 6) & 0x3F));
    *out++ = (char)(0x80 | (cp & 0x3F));
  } else {
    *out++ = (char)(0xF0 | (cp >> 18));
    *out++ = (char)(0x80 | ((cp >> 12) & 0x3F));
    *out++ = (char)(0x80 | ((cp >> 6) & 0x3F));
    *out++ = (char)(0x80 | (cp & 0x3F));
  }
  return out;
}

/* The first byte from p on that is '"', '\\' or not ASCII, or end: sixteen bytes at a time
 * (the sign bit of a byte is its lane's bit in the mask), then one at a time. */
static const char *skip_plain(const char *p, const char *end) {
  const v128_t quote = wasm_i8x16_splat('"');
  const v128_t backslash = wasm_i8x16_splat('\\');
  while (end - p >= 16) {
    v128_t v = wasm_v128_load(p);
    uint32_t stops = wasm_i8x16_bitmask(wasm_v128_or(
        v, wasm_v128_or(wasm_i8x16_eq(v, quote), wasm_i8x16_eq(v, backslash))));
    if (stops != 0) return p + __builtin_ctz(stops);
    p += 16;
  }
  while (p < end && *p != '"' && *p != '\\' && (*p & 0x80) == 0) ++p;
  return p;
}

/* A JSON string, its value appended to the output; where it starts and ends there, in UTF-16
 * units, to the slots.
 * An escape is never shorter than what it stands for (\uXXXX, six bytes, gives three at
 * most; a pair, twelve, gives four), so the output stays behind the input. */
static int string(reader *r) {
  size_t slot = SLOT_FIRST_SPAN + 2 * r->strings;
  if (slot + 1 >= SLOT_COUNT || !LITERAL(r, "\"")) return 0;
  const char *p = r->p;
  const char *end = r->end;
  char *out = r->out;
  size_t units = 0;
  for (;;) {
    const char *run = p;
    p = skip_plain(p, end);
    if (p != run) {
      /* ASCII: a UTF-16 unit a byte. */
      memmove(out, run, (size_t)(p - run));
      out += p - run;
      units += (size_t)(p - run);
    }
    if (p == end) return 0;
    unsigned char c = (unsigned char)*p++;
    if (c == '"') break;
    if (c != '\\') {
      /* UTF-8 as it is: a unit for each character, two beyond the Basic Multilingual Plane
       * (counted at the lead byte), none for continuation bytes. */
      *out++ = (char)c;
      if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
      continue;
    }
    if (p == end) return 0;
    uint32_t cp;
    switch (*p++) {
      case '"': cp = '"'; break;
      case '\\': cp = '\\'; break;
      case '/': cp = '/'; break;
      case 'b': cp = '\b'; break;
      case 'f': cp = '\f'; break;
      case 'n': cp = '\n'; break;
      case 'r': cp = '\r'; break;
      case 't': cp = '\t'; break;
      case 'u':
        if (!hex4(&p, end, &cp)) return 0;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t low;
          if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return 0;
          p += 2;
          if (!hex4(&p, end, &low) || low < 0xDC00 || low > 0xDFFF) return 0;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return 0; /* a lone surrogate: JSON.parse keeps it, UTF-8 cannot */
        }
        break;
      default:
        return 0;
    }
    out = put_utf8(out, cp);
    units += cp >= 0x10000 ? 2 : 1;
  }
  r->p = p;
  r->out = out;
  slots[slot] = (double)r->units;
  r->units += units;
  slots[slot + 1] = (double)r->units;
  r->strings++;
  return 1;
}

/* A JSON integer (the library writes "exp" and "iat" as signed 64-bit integers). */
static int integer(reader *r, double *out) {
  int negative = r->p < r->end && *r->p == '-';
  if (negative) ++r->p;
  if (r->p == r->end || *r->p < '0' || *r->p > '9') return 0;
  uint64_t v = 0;
  int digits = 0;
  while (r->p < r->end && *r->p >= '0' && *r->p <= '9') {
    if (++digits > 19) return 0;
    v = v * 10 + (uint64_t)(*r->p++ - '0');
  }
  *out = negative ? -(double)v : (double)v;
  return 1;
}

static int boolean(reader *r, int *flags, int bit) {
  if (LITERAL(r, "true")) {
    *flags |= bit;
    return 1;
  }
  return LITERAL(r, "false");
}

static int read_document(reader *r) {
  int flags = 0;
  if (!LITERAL(r, "{\"sub\":") || !string(r) || !LITERAL(r, ",\"email\":") || !string(r) ||
      !LITERAL(r, ",\"iss\":") || !string(r) || !LITERAL(r, ",\"exp\":") ||
      !integer(r, &slots[SLOT_EXP]) || !LITERAL(r, ",\"iat\":") ||
      !integer(r, &slots[SLOT_IAT]) || !LITERAL(r, ",\"isExpired\":") ||
      !boolean(r, &flags, 1) || !LITERAL(r, ",\"isAdmin\":") || !boolean(r, &flags, 2) ||
      !LITERAL(r, ",\"hasValidGuid\":") || !boolean(r, &flags, 4) ||
      !LITERAL(r, ",\"permissions\":["))
    return 0;
  if (r->p < r->end && *r->p != ']') {
    do {
      if (!string(r)) return 0;
    } while (LITERAL(r, ","));
  }
  if (!LITERAL(r, "]}") || r->p != r->end) return 0;
  slots[SLOT_FLAGS] = flags;
  slots[SLOT_STRINGS] = (double)r->strings;
  return 1;
}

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

char *vlw_claims_fields(const char *token, double now_seconds) {
  const int64_t now = seconds_of(now_seconds);
  char *doc = vlauth_parse_jwt_claims_json(token, now);
  if (doc == NULL) return NULL;
  reader r = {doc, doc + strlen(doc), doc, 0, 0};
  if (read_document(&r)) {
    slots[SLOT_KIND] = 0;
    text_bytes = (uint32_t)(r.out - doc);
    return doc;
  }
  /* The reader wrote over the document: the library makes it again, the same. */
  vlauth_free(doc);
  slots[SLOT_KIND] = 1;
  return vlauth_parse_jwt_claims_json(token, now);
}
