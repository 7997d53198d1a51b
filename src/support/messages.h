/*
** Message reporting: one line per message on standard error (program name, level word,
** text), written whole in one write, with a copy in the event log; gen_fatal,
** gen_perror_exit and gen_exit end the process.
*/
#ifndef CPUDETECT_SUPPORT_MESSAGES_H
#define CPUDETECT_SUPPORT_MESSAGES_H

#include <cstdarg>
#include <cstddef>

#include "support/format.h"

enum GenMessageLevel {
  GEN_LEVEL_DISASTER = 1,
  GEN_LEVEL_FATAL = 2,
  GEN_LEVEL_ERROR = 3,
  GEN_LEVEL_WARNING = 4,
  GEN_LEVEL_INFO = 5,
  GEN_LEVEL_RAW = 6,           /* no program name, no level word */
  GEN_LEVEL_SYSTEM_ERROR = 100 /* added to a level: append errno's text */
};

void domessage(int level, const char *format, va_list args) GEN_PRINTF_FORMAT(2, 0);
void gen_info(const char *format, ...) GEN_PRINTF_FORMAT(1, 2);
void gen_warning(const char *format, ...) GEN_PRINTF_FORMAT(1, 2);
void gen_error(const char *format, ...) GEN_PRINTF_FORMAT(1, 2);
void gen_perror(const char *format, ...) GEN_PRINTF_FORMAT(1, 2);
[[noreturn]] void gen_fatal(int status, const char *format, ...) GEN_PRINTF_FORMAT(2, 3);
[[noreturn]] void gen_perror_exit(int status, const char *format, ...) GEN_PRINTF_FORMAT(2, 3);
[[noreturn]] void gen_exit(int status);

/* Writes length bytes of text to the standard error descriptor, continuing partial and
** interrupted writes; other failures are dropped, there being nowhere left to report them.
** errno is left as it was. */
void gen_write_stderr(const char *text, size_t length);
/* The program name that begins every message line; null (no name) until start-up sets it.
** The setter keeps its own copy; null removes the name. */
void gen_set_program_name(const char *name);
const char *gen_get_program_name(void);

/* True once gen_exit has begun: gen_free and gen_fclose are then inert. */
bool gen_exit_under_way(void);

#endif
