/*
** The heap as a program and the libraries it loads see it: the program that includes this
** header (once, in one source file) defines the allocation functions in place of the C
** library's, so every block the library and the JSON peers make comes here too, and the bytes
** held are counted (as malloc_usable_size gives them) while counting is on. Counting is off
** while timing.
*/
#ifndef CPUDETECT_BENCH_HEAP_COUNT_H
#define CPUDETECT_BENCH_HEAP_COUNT_H

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <malloc.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace heap {

inline bool counting = false;
inline int64_t held = 0; /* bytes held in blocks made while counting, less those freed */
inline int64_t peak = 0; /* the most held has been */

inline void note(int64_t change) {
  held += change;
  if (held > peak) peak = held;
}

inline void *noted(void *block) {
  if (block && counting) note((int64_t)malloc_usable_size(block));
  return block;
}

/* Counts from zero until stop(). */
inline void start() {
  held = peak = 0;
  counting = true;
}

inline void stop() {
  counting = false;
}

} // namespace heap

extern "C" {
__attribute__((visibility("default"))) void *malloc(size_t size) {
  return heap::noted(__libc_malloc(size));
}
__attribute__((visibility("default"))) void *calloc(size_t count, size_t size) {
  return heap::noted(__libc_calloc(count, size));
}
__attribute__((visibility("default"))) void *memalign(size_t alignment, size_t size) {
  return heap::noted(__libc_memalign(alignment, size));
}
__attribute__((visibility("default"))) void *aligned_alloc(size_t alignment, size_t size) {
  return heap::noted(__libc_memalign(alignment, size));
}
__attribute__((visibility("default"))) int posix_memalign(void **out, size_t alignment, size_t size) {
  void *block = heap::noted(__libc_memalign(alignment, size));
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}
__attribute__((visibility("default"))) void free(void *block) {
  if (block && heap::counting) heap::note(-(int64_t)malloc_usable_size(block));
  __libc_free(block);
}
__attribute__((visibility("default"))) void *realloc(void *block, size_t size) {
  int64_t before = block && heap::counting ? (int64_t)malloc_usable_size(block) : 0;
  void *resized = __libc_realloc(block, size);
  if (heap::counting) {
    if (resized)
      heap::note((int64_t)malloc_usable_size(resized) - before);
    else if (size == 0)
      heap::note(-before);
  }
  return resized;
}
}

#endif
