/* The fault finder (tools/token_fault.h) for the inspector page's JavaScript: one call, its
 * answer as numbers in a static array that the page reads from the module's memory.
 *
 *   [0] step   [1] segment   [2] offset   [3] segment_offset
 *   [4] has_decoded_offset   [5] decoded_offset   [6] decoded_length
 *   [7] message and [8] reason: addresses of NUL-terminated texts in the module */
#include <stdint.h>

#include "token_fault.h"

static double fields[9];

double *vli_token_fault(const char *token) {
  token_fault fault;
  token_fault_find(token, &fault);
  fields[0] = fault.step;
  fields[1] = fault.segment;
  fields[2] = (double)fault.offset;
  fields[3] = (double)fault.segment_offset;
  fields[4] = fault.has_decoded_offset;
  fields[5] = (double)fault.decoded_offset;
  fields[6] = (double)fault.decoded_length;
  fields[7] = (double)(uintptr_t)fault.message;
  fields[8] = (double)(uintptr_t)fault.reason;
  return fields;
}
