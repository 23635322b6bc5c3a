/* snprintf, for the one caller the module has: yyjson's writer, which formats floating-point
 * values with it when yyjson's own number conversion is left out of the build (as it is here,
 * for weight: numbers are read with the C library's correctly rounded strtod instead). The
 * library writes strings, integers, booleans and null only, never a floating-point value, so
 * that path is never taken, and the C library's printf (about 9 KB with its long-double
 * formatting) stays out of the module. Were it ever taken, the call traps (a RuntimeError
 * in JavaScript) rather than writing a number wrong. */
#include <stddef.h>

int snprintf(char *restrict buffer, size_t size, const char *restrict format, ...) {
  (void)buffer;
  (void)size;
  (void)format;
  __builtin_trap();
}
