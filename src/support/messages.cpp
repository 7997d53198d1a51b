/*
** Message reporting: the one message core behind every diagnostic line on standard error,
** with its event-log copy, and the process exit that fatal reports end in.
*/
#include "support/messages.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "eventlog/eventlog.h"
#include "platform/platform.h"
#include "support/format.h"
#include "support/memory.h"
#include "support/text.h"

/* Level words, indexed by level; levels without a word log under the unknown tag. */
static const char *const level_words[] = {
    /* 0 */ nullptr,
    /* 1 */ "disaster",
    /* 2 */ "fatal",
    /* 3 */ "error",
    /* 4 */ "warning",
    /* 5 */ "info",
};
static_assert(std::size(level_words) == GEN_LEVEL_INFO + 1, "one word per level up to info");
static const char unknown_tag[] = "DOMESSAGE Unknown Code";

/* The event-log copy of a line lives on the reporting call's stack. */
constexpr size_t COPY_SIZE = 4096;
constexpr size_t COPY_FILL = COPY_SIZE - 1; /* characters appended one by one while below */

/* Filled once, by the first thread to end the process (an exchange), since any thread may
** report a fatal. */
static std::atomic<bool> exit_under_way{false};
static char *program_name = nullptr; /* owned copy, or null */

void gen_set_program_name(const char *name) {
  gen_free(program_name);
  program_name = name ? gen_strdup(name) : nullptr;
}

const char *gen_get_program_name(void) {
  return program_name;
}

struct MessageCopy {
  char text[COPY_SIZE];
  size_t length;
};

static void copy_append(MessageCopy *copy, const char *text) {
  for (; *text && copy->length < COPY_FILL; text++)
    copy->text[copy->length++] = *text;
}

/* A line goes to standard error in one write, so that another thread's output cannot land
** inside it. It is built on the stack while it fits, then in a block of the runtime heap
** (not gen_realloc, whose failure would end the process over a mere message); only when
** the heap refuses does a long line go out in pieces. */
constexpr size_t LINE_FIXED = 1024;

struct MessageLine {
  char fixed[LINE_FIXED];
  char *text;      /* fixed, or a heap block of capacity bytes */
  size_t length;   /* bytes waiting to be written */
  size_t capacity; /* room in text */
};

static void line_init(MessageLine *line) {
  line->text = line->fixed;
  line->length = 0;
  line->capacity = LINE_FIXED;
}

/* Doubles the room; false, with the line unchanged, when the heap refuses. */
static bool line_grow(MessageLine *line) {
  if (line->capacity > SIZE_MAX / 2) return false;
  size_t capacity = 2 * line->capacity;
  bool on_stack = line->text == line->fixed;
  char *block = (char *)(on_stack ? malloc(capacity) : realloc(line->text, capacity));
  if (!block) return false;
  if (on_stack) memcpy(block, line->fixed, line->length);
  line->text = block;
  line->capacity = capacity;
  return true;
}

static void line_put(int ch, void *state) {
  MessageLine *line = (MessageLine *)state;
  if (line->length == line->capacity && !line_grow(line)) {
    gen_write_stderr(line->text, line->length);
    line->length = 0;
  }
  line->text[line->length++] = (char)ch;
}

static void line_append(MessageLine *line, const char *text) {
  for (; *text; text++)
    line_put((unsigned char)*text, line);
}

/* Writes what is waiting and gives back the heap block. */
static void line_finish(MessageLine *line) {
  gen_write_stderr(line->text, line->length);
  if (line->text != line->fixed) free(line->text);
}

/* A standard error whose reader has gone (a closed pipe) loses the line: the write fails
** instead of raising SIGPIPE, which would end the host. */
void gen_write_stderr(const char *text, size_t length) {
  int saved_errno = errno;
  while (length > 0) {
    /* Pieces of at most 1 GiB keep every count inside what one write call takes. */
    size_t piece = length < ((size_t)1 << 30) ? length : (size_t)1 << 30;
    int32_t written = plat_write_unsignalled(2, text, (uint32_t)piece);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    text += written;
    length -= (size_t)written;
  }
  errno = saved_errno;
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
  MessageLine line;
  line_init(&line);
  fflush(stdout);
  fflush(stderr); /* anything the stream holds goes out before the line */

  const char *name = gen_get_program_name();
  if (name && *name && level != GEN_LEVEL_RAW) {
    line_append(&line, name);
    line_append(&line, ": ");
    copy_append(&copy, name);
    copy_append(&copy, ": ");
  }
  const char *tag = unknown_tag;
  if (word) {
    line_append(&line, word);
    line_append(&line, ": ");
    copy_append(&copy, word);
    copy_append(&copy, ": ");
    tag = word;
  }
  if (format) {
    va_list for_copy;
    va_copy(for_copy, args);
    gen_vformat(&line, line_put, format, args);
    if (copy.length < COPY_FILL) {
      /* Sized to the space left, so a text that does not fit leaves 4094 characters. */
      gen_vsnprintf(copy.text + copy.length, COPY_FILL - copy.length, format, for_copy);
      copy.length += strlen(copy.text + copy.length);
    }
    va_end(for_copy);
  }
  bool error_text_written = want_error_text && saved_errno != 0;
  if (error_text_written) {
    const char *error_text = strerror(saved_errno);
    line_append(&line, ": ");
    line_append(&line, error_text);
    line_put('\n', &line);
    copy_append(&copy, ": ");
    copy_append(&copy, error_text);
  } else if (format) {
    size_t format_length = strlen(format);
    if (format_length == 0 || format[format_length - 1] != '\n') line_put('\n', &line);
  }
  line_finish(&line);
  fflush(stderr);
  if (error_text_written) errno = 0;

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
  /* Nor may a second thread's fatal report, made while the first one's exit runs. */
  if (exit_under_way.exchange(true)) plat_exit_immediately(status);
  exit(status);
}

bool gen_exit_under_way(void) {
  return exit_under_way.load();
}
