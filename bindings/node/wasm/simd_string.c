/* strlen and memchr with WebAssembly SIMD, sixteen bytes at a time, in place of the C
 * library's byte-by-byte loops: the library measures every token with strlen and finds its
 * dots with memchr, so these are on the path of nearly every call.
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
  const unsigned char *s = (const unsigned char *)str;
  /* Byte by byte up to a 16-byte boundary; from there aligned blocks, which never reach
   * past the end of the memory (its size is a multiple of 64 KiB), as musl's word-at-a-time
   * strlen reads whole aligned words. */
  for (; ((uintptr_t)s & 15) != 0; ++s) {
    if (*s == 0) return (size_t)(s - (const unsigned char *)str);
  }
  const v128_t zero = wasm_i64x2_const(0, 0);
  for (;; s += 16) {
    int found = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(s), zero));
    if (found != 0) {
      return (size_t)(s - (const unsigned char *)str) + (size_t)__builtin_ctz((unsigned)found);
    }
  }
}
