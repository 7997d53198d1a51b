/*
** Message reporting: the one message core behind every diagnostic line on standard error,
** with its event-log copy, and the process exit that fatal reports end in.
*/
#include "support/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eventlog/eventlog.h"
#include "platform/platform.h"
#include "support/format.h"
#include "support/startup.h"

/* Level words, indexed by level; levels without a word log under the unknown tag. */
static const char *const level_words[] = {
    /* 0 */ nullptr,
    /* 1 */ "disaster",
    /* 2 */ "fatal",
    /* 3 */ "error",
    /* 4 */ "warning",
    /* 5 */ "info",
};
static_assert(sizeof level_words / sizeof level_words[0] == GEN_LEVEL_INFO + 1);
static const char unknown_tag[] = "DOMESSAGE Unknown Code";

/* The event-log copy of a line lives on the reporting call's stack. */
constexpr size_t COPY_SIZE = 4096;
constexpr size_t COPY_FILL = COPY_SIZE - 1; /* characters appended one by one while below */

static bool exit_under_way = false;

struct MessageCopy {
  char text[COPY_SIZE];
  size_t length;
};

static void copy_append(MessageCopy *copy, const char *text) {
  for (; *text && copy->length < COPY_FILL; text++)
    copy->text[copy->length++] = *text;
}

void domessage(int level, const char *format, va_list args) {
  int saved_errno = errno;
  bool want_error_text = false;
  if (level > GEN_LEVEL_SYSTEM_ERROR) {
    want_error_text = true;
    level -= GEN_LEVEL_SYSTEM_ERROR;
  }
  const char *word = level >= 0 && level <= GEN_LEVEL_INFO ? level_words[level] : nullptr;

  MessageCopy copy;
  copy.length = 0;
  fflush(stdout);

  const char *name = gen_get_program_name();
  if (name && *name && level != GEN_LEVEL_RAW) {
    gen_fprintf(stderr, "%s: ", name);
    copy_append(&copy, name);
    copy_append(&copy, ": ");
  }
  const char *tag = unknown_tag;
  if (word) {
    gen_fprintf(stderr, "%s: ", word);
    copy_append(&copy, word);
    copy_append(&copy, ": ");
    tag = word;
  }
  if (format) {
    va_list for_copy;
    va_copy(for_copy, args);
    gen_vfprintf(stderr, format, args);
    if (copy.length < COPY_FILL) {
      /* Sized to the space left, so a text that does not fit leaves 4094 characters. */
      gen_vsnprintf(copy.text + copy.length, COPY_FILL - copy.length, format, for_copy);
      copy.length += strlen(copy.text + copy.length);
    }
    va_end(for_copy);
  }
  if (want_error_text && saved_errno != 0) {
    const char *error_text = strerror(saved_errno);
    gen_fprintf(stderr, ": %s\n", error_text);
    copy_append(&copy, ": ");
    copy_append(&copy, error_text);
    errno = 0;
  } else if (format) {
    size_t format_length = strlen(format);
    if (format_length == 0 || format[format_length - 1] != '\n') fputc('\n', stderr);
  }
  fflush(stderr);

  copy.text[copy.length] = '\0';
  LUMEN_LogString(tag, copy.text);
}

#define GEN_MESSAGE_ENTRY(name, level)                                                                       \
  void name(const char *format, ...) {                                                                       \
    va_list args;                                                                                            \
    va_start(args, format);                                                                                  \
    domessage(level, format, args);                                                                          \
    va_end(args);                                                                                            \
  }
GEN_MESSAGE_ENTRY(gen_info, GEN_LEVEL_INFO)
GEN_MESSAGE_ENTRY(gen_warning, GEN_LEVEL_WARNING)
GEN_MESSAGE_ENTRY(gen_error, GEN_LEVEL_ERROR)
GEN_MESSAGE_ENTRY(gen_perror, GEN_LEVEL_SYSTEM_ERROR + GEN_LEVEL_FATAL)
#undef GEN_MESSAGE_ENTRY

void gen_fatal(int status, const char *format, ...) {
  va_list args;
  va_start(args, format);
  domessage(status != 0 ? GEN_LEVEL_FATAL : 0, format, args);
  va_end(args);
  gen_exit(status);
}

void gen_perror_exit(int status, const char *format, ...) {
  va_list args;
  va_start(args, format);
  domessage(GEN_LEVEL_SYSTEM_ERROR + GEN_LEVEL_FATAL, format, args);
  va_end(args);
  gen_exit(status);
}

void gen_exit(int status) {
  /* A report made by an exit handler must not run the handlers a second time. */
  if (exit_under_way) plat_exit_immediately(status);
  exit_under_way = true;
  exit(status);
}

bool gen_exit_under_way(void) {
  return exit_under_way;
}
