/*
** Memory and assertions: every block of the library comes from gen_alloc_table, whose
** allocations end the process when they cannot be met, and GEN_ASSERT ends it on a broken
** invariant. Callers never test allocation results for null, except those of the two try
** forms, which only the reader of request texts uses.
*/
#ifndef CPUDETECT_SUPPORT_MEMORY_H
#define CPUDETECT_SUPPORT_MEMORY_H

#include <cstdint>

struct GenAllocTable {
  void *(*allocate)(uint64_t count, uint64_t size); /* gen_calloc */
  void *(*resize)(void *block, int64_t size);       /* gen_realloc */
  void (*release)(void *block);                     /* gen_free */
};
extern const GenAllocTable gen_alloc_table;

/* Zero-filled count * size bytes; null when count is 0. Overflow: fatal, status 3. */
void *gen_calloc(uint64_t count, uint64_t size);
void *gen_malloc(uint64_t size);
/* Resized block (new bytes not cleared); size <= 0 frees the block and gives null. */
void *gen_realloc(void *block, int64_t size);
void *gen_realloc_array(void *block, uint64_t count, uint64_t size);
/* As gen_malloc (size above 0) and gen_realloc (size above 0), but a request that cannot be
** met gives null and ends nothing; a block given to gen_try_realloc then stays as it was. A
** request text too large for the memory is answered, not fatal. */
void *gen_try_malloc(uint64_t size);
void *gen_try_realloc(void *block, int64_t size);
/* Releases a block; does nothing once gen_exit has begun. */
void gen_free(void *block);
/* Writes the out-of-memory line straight to descriptor 2 and exits with status 3. */
[[noreturn]] void gen_out_of_memory(uint64_t size);
/* Returns only when condition is not 0; otherwise reports the assertion and exits 1. */
void gen_assert(int condition, const char *expression, const char *file, int line, int number);

/* The null pointer that null checks compare with, so that their assertion line reads
** "((void *)0)" with every compiler (g++ expands NULL to __null; nullptr reads as itself).
** It compares with any object pointer. */
#define GEN_NULL ((void *)0)

#define GEN_ASSERT_TEXT_(x) #x
#define GEN_ASSERT_EXPAND_(x) GEN_ASSERT_TEXT_(x)
#define GEN_ASSERT(cond) gen_assert((cond) ? 1 : 0, GEN_ASSERT_EXPAND_(cond), __FILE__, __LINE__, 0)

#endif
