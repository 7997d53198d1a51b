/*
** Memory and assertions: the allocation table whose operations end the process when a
** request cannot be met, the two try forms that give null instead, the out-of-memory report
** and the assertion report.
*/
#include "support/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/format.h"
#include "support/messages.h"

constexpr int STATUS_NO_MEMORY = 3;
constexpr int STATUS_ASSERTION = 1;

const GenAllocTable gen_alloc_table = {gen_calloc, gen_realloc, gen_free};

void *gen_calloc(uint64_t count, uint64_t size) {
  if (count == 0) return nullptr;
  uint64_t total;
  if (__builtin_mul_overflow(count, size, &total))
    gen_fatal(STATUS_NO_MEMORY, "Attempt to allocate %#zx * %#zx bytes\n", (size_t)count, (size_t)size);
  void *block = calloc(1, (size_t)total);
  /* The runtime may answer a zero-byte request with null; a zero-byte block is still a block. */
  if (!block && total == 0) block = calloc(1, 1);
  if (!block) gen_out_of_memory(total);
  return block;
}

void *gen_malloc(uint64_t size) {
  return gen_alloc_table.allocate(1, size);
}

void *gen_realloc(void *block, int64_t size) {
  if (size <= 0) {
    gen_alloc_table.release(block);
    return nullptr;
  }
  if (!block) return gen_alloc_table.allocate(1, (uint64_t)size);
  void *resized = realloc(block, (size_t)size);
  if (!resized) gen_out_of_memory((uint64_t)size);
  return resized;
}

void *gen_try_malloc(uint64_t size) {
  if (size == 0 || size > SIZE_MAX) return nullptr;
  return calloc(1, (size_t)size);
}

void *gen_try_realloc(void *block, int64_t size) {
  if (size <= 0 || (uint64_t)size > SIZE_MAX) return nullptr;
  return realloc(block, (size_t)size);
}

void *gen_realloc_array(void *block, uint64_t count, uint64_t size) {
  /* A wrapped product would give a block smaller than the caller goes on to fill, and one
  ** above the signed range would free the block; both end the process as an overflow. */
  uint64_t total;
  if (__builtin_mul_overflow(count, size, &total) || total > (uint64_t)INT64_MAX)
    gen_fatal(STATUS_NO_MEMORY, "Attempt to allocate %#zx * %#zx bytes\n", (size_t)count, (size_t)size);
  return gen_alloc_table.resize(block, (int64_t)total);
}

void gen_free(void *block) {
  /* Exit handlers may still read data that the code unwinding towards exit releases. */
  if (!block || gen_exit_under_way()) return;
  free(block);
}

void gen_out_of_memory(uint64_t size) {
  /* Nothing here may allocate or go through a buffered stream: the heap has just failed. The
  ** line is built on the stack and written in one piece; a name too long for the room left
  ** goes out on its own first. */
  static const char head[] = "fatal: Out of memory (0x";
  static const char tail[] = " bytes requested)\n";
  static const char hex_digits[] = "0123456789ABCDEF";
  char line[512];
  size_t length = 0;
  const char *name = gen_get_program_name();
  if (name) {
    size_t name_length = strlen(name);
    if (name_length + 2 > sizeof line - (sizeof head - 1) - 16 - (sizeof tail - 1)) {
      gen_write_stderr(name, name_length);
    } else {
      memcpy(line, name, name_length);
      length = name_length;
    }
    memcpy(line + length, ": ", 2);
    length += 2;
  }
  memcpy(line + length, head, sizeof head - 1);
  length += sizeof head - 1;
  for (int i = 15; i >= 0; i--) {
    line[length + i] = hex_digits[size & 0xF];
    size >>= 4;
  }
  length += 16;
  memcpy(line + length, tail, sizeof tail - 1);
  length += sizeof tail - 1;
  gen_write_stderr(line, length);
  gen_exit(STATUS_NO_MEMORY);
}

static void report_raw(const char *format, ...) GEN_PRINTF_FORMAT(1, 2);
static void report_raw(const char *format, ...) {
  va_list args;
  va_start(args, format);
  domessage(GEN_LEVEL_RAW, format, args);
  va_end(args);
}

void gen_assert(int condition, const char *expression, const char *file, int line, int number) {
  if (condition) return;
  char number_text[24] = "";
  if (number != 0) gen_snprintf(number_text, sizeof number_text, "[%d] ", number);
  const char *name = gen_get_program_name();
  if (!name) name = "";
  const char *joining = *name ? " in " : "";
  if (expression && strcmp(expression, "x") != 0)
    report_raw("Assertion (%s) %sfailed in '%s' on line %d%s%s", expression, number_text, file, line, joining,
               name);
  else
    report_raw("Assertion %sfailed in '%s' on line %d%s%s", number_text, file, line, joining, name);
  gen_exit(STATUS_ASSERTION);
}
