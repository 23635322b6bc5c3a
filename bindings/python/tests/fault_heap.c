/* A heap for test_memory.py, preloaded (LD_PRELOAD) into a Python process on glibc: malloc,
 * calloc and realloc pass to glibc's own, except that while armed every allocation called
 * from one shared object (the package's C library) fails as if memory ran out. Python's own
 * allocations, ctypes' included, go on as usual, so a call through the package sees the
 * library run out of memory and nothing else. */
#define _GNU_SOURCE 1
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);

static volatile uintptr_t g_low, g_high;
static volatile int g_armed;
static volatile size_t g_failed;

static int fails(const void *caller) {
  uintptr_t at = (uintptr_t)caller;
  if (!g_armed || at < g_low || at >= g_high) return 0;
  ++g_failed;
  errno = ENOMEM;
  return 1;
}

void *malloc(size_t size) {
  return fails(__builtin_return_address(0)) ? NULL : __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
  return fails(__builtin_return_address(0)) ? NULL : __libc_calloc(count, size);
}

void *realloc(void *ptr, size_t size) {
  return fails(__builtin_return_address(0)) ? NULL : __libc_realloc(ptr, size);
}

struct object {
  const char *path;
  uintptr_t low, high;
};

static int find_segments(struct dl_phdr_info *info, size_t size, void *data) {
  struct object *object = data;
  (void)size;
  if (info->dlpi_name == NULL || strcmp(info->dlpi_name, object->path) != 0) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) *segment = &info->dlpi_phdr[i];
    if (segment->p_type != PT_LOAD) continue;
    uintptr_t low = info->dlpi_addr + segment->p_vaddr;
    uintptr_t high = low + segment->p_memsz;
    if (object->low == 0 || low < object->low) object->low = low;
    if (high > object->high) object->high = high;
  }
  return 1;
}

/* Arms the heap against the shared object that holds `symbol`; 0 when it is found. */
int fault_heap_arm(const void *symbol) {
  Dl_info info;
  struct object object = {NULL, 0, 0};
  if (dladdr(symbol, &info) == 0 || info.dli_fname == NULL) return -1;
  object.path = info.dli_fname;
  if (dl_iterate_phdr(find_segments, &object) == 0 || object.high == 0) return -1;
  g_low = object.low;
  g_high = object.high;
  g_failed = 0;
  g_armed = 1;
  return 0;
}

/* Disarms it; the number of allocations that failed while armed. */
size_t fault_heap_disarm(void) {
  g_armed = 0;
  return g_failed;
}
