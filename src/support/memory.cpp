/*
** Memory and assertions. (Interim: plain runtime heap; the support-library work replaces
** this file with the full allocator, out-of-memory report and assertion texts.)
*/
#include "support/memory.h"

#include <cstdio>
#include <cstdlib>

void *gen_calloc(uint64_t count, uint64_t size) {
  if (count == 0) return nullptr;
  void *p = calloc(count, size ? size : 1);
  if (!p) abort();
  return p;
}
void *gen_malloc(uint64_t size) { return gen_calloc(1, size); }
void *gen_realloc(void *block, int64_t size) {
  if (size <= 0) {
    free(block);
    return nullptr;
  }
  if (!block) return gen_calloc(1, (uint64_t)size);
  void *p = realloc(block, (size_t)size);
  if (!p) abort();
  return p;
}
void *gen_realloc_array(void *block, uint64_t count, uint64_t size) {
  return gen_realloc(block, (int64_t)(count * size));
}
void gen_free(void *block) { free(block); }
void gen_out_of_memory(uint64_t size) { abort(); }
void gen_assert(int condition, const char *expression, const char *file, int line, int number) {
  if (condition) return;
  fprintf(stderr, "Assertion (%s) failed in '%s' on line %d\n", expression, file, line);
  abort();
}
const GenAllocTable gen_alloc_table = {gen_calloc, gen_realloc, gen_free};
