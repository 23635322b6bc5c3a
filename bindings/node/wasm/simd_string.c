/* strlen, memchr, memcmp and memcpy with WebAssembly SIMD, sixteen bytes at a time, in place of
 * the C library's byte-by-byte loops: the library measures every token and string with strlen,
 * finds a token's dots with memchr, compares keys with memcmp and copies every string of a
 * packed document with memcpy, so these are on the path of nearly every call.
 *
 * Built with -ffreestanding, so that the compiler does not turn the loops below back into
 * calls of the functions they define. */
#include <stddef.h>
#include <stdint.h>
#include <wasm_simd128.h>

void *memchr(const void *src, int c, size_t n) {
  const unsigned char *s = (const unsigned char *)src;
  const unsigned char ch = (unsigned char)c;
  const v128_t needle = wasm_i8x16_splat((int8_t)ch);
  /* Whole blocks inside the n bytes only: nothing is read past them. */
  for (; n >= 16; s += 16, n -= 16) {
    int found = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(s), needle));
    if (found != 0) return (void *)(uintptr_t)(s + __builtin_ctz((unsigned)found));
  }
  for (; n != 0; ++s, --n) {
    if (*s == ch) return (void *)(uintptr_t)s;
  }
  return NULL;
}

size_t strlen(const char *str) {
  /* Aligned blocks from the one that holds the first byte: such a block never reaches past the
   * end of the memory (its size is a multiple of 64 KiB), as musl's word-at-a-time strlen reads
   * whole aligned words. In the first block, the bytes before the string are shifted out. */
  const uintptr_t at = (uintptr_t)str;
  const unsigned char *block = (const unsigned char *)(at & ~(uintptr_t)15);
  const v128_t zero = wasm_i64x2_const(0, 0);
  uint32_t found = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(block), zero)) >> (at & 15);
  if (found != 0) return (size_t)__builtin_ctz(found);
  for (block += 16;; block += 16) {
    found = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(block), zero));
    if (found != 0) return (size_t)(block - (const unsigned char *)str) + (size_t)__builtin_ctz(found);
  }
}

static uint64_t load64(const unsigned char *p) {
  uint64_t v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

static uint32_t load32(const unsigned char *p) {
  uint32_t v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

static void store64(unsigned char *p, uint64_t v) { __builtin_memcpy(p, &v, sizeof v); }

static void store32(unsigned char *p, uint32_t v) { __builtin_memcpy(p, &v, sizeof v); }

/* Most copies are of a short string (a permission, a URL): blocks, words or half-words, the
 * last one overlapping the one before, rather than a byte at a time. */
void *memcpy(void *restrict dest, const void *restrict src, size_t n) {
  unsigned char *d = (unsigned char *)dest;
  const unsigned char *s = (const unsigned char *)src;
  if (n >= 16) {
    const v128_t last = wasm_v128_load(s + n - 16);
    unsigned char *last_at = d + n - 16;
    for (; n > 16; d += 16, s += 16, n -= 16) wasm_v128_store(d, wasm_v128_load(s));
    wasm_v128_store(last_at, last);
  } else if (n >= 8) {
    uint64_t first = load64(s);
    store64(d + n - 8, load64(s + n - 8));
    store64(d, first);
  } else if (n >= 4) {
    uint32_t first = load32(s);
    store32(d + n - 4, load32(s + n - 4));
    store32(d, first);
  } else {
    for (; n != 0; --n) *d++ = *s++;
  }
  return dest;
}

/* The keys the library looks up are compared with memcmp: equal texts are told in one or two
 * comparisons of words or blocks (overlapping at the end), and the first differing byte,
 * whose difference is the result, is found only when they differ. */
int memcmp(const void *left, const void *right, size_t n) {
  const unsigned char *l = (const unsigned char *)left;
  const unsigned char *r = (const unsigned char *)right;
  if (n >= 16) {
    const unsigned char *end = l + n;
    for (;;) {
      uint32_t same = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(l), wasm_v128_load(r)));
      if (same != 0xFFFF) {
        unsigned i = (unsigned)__builtin_ctz(~same);
        return (int)l[i] - (int)r[i];
      }
      if (l + 16 == end) return 0;
      /* The next block, or the last sixteen bytes (overlapping ones already equal). */
      size_t step = (size_t)(end - l) - 16 < 16 ? (size_t)(end - l) - 16 : 16;
      l += step;
      r += step;
    }
  }
  if (n >= 8) {
    if (load64(l) == load64(r) && load64(l + n - 8) == load64(r + n - 8)) return 0;
  } else if (n >= 4) {
    if (load32(l) == load32(r) && load32(l + n - 4) == load32(r + n - 4)) return 0;
  }
  for (; n != 0; --n, ++l, ++r) {
    if (*l != *r) return (int)*l - (int)*r;
  }
  return 0;
}
