/*
** Message reporting. (Interim: plain lines on standard error; the support-library work
** replaces this file with the full message core and its event-log copy.)
*/
#include "support/messages.h"

#include <cstdio>
#include <cstdlib>

static bool exit_under_way = false;

void domessage(int level, const char *format, va_list args) {
  if (format) vfprintf(stderr, format, args);
  fputc('\n', stderr);
}
#define GEN_MESSAGE_FRONT(name, level)                                                                       \
  void name(const char *format, ...) {                                                                       \
    va_list ap;                                                                                              \
    va_start(ap, format);                                                                                    \
    domessage(level, format, ap);                                                                            \
    va_end(ap);                                                                                              \
  }
GEN_MESSAGE_FRONT(gen_info, 5)
GEN_MESSAGE_FRONT(gen_warning, 4)
GEN_MESSAGE_FRONT(gen_error, 3)
GEN_MESSAGE_FRONT(gen_perror, 102)
void gen_fatal(int status, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  domessage(2, format, ap);
  va_end(ap);
  gen_exit(status);
}
void gen_perror_exit(int status, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  domessage(102, format, ap);
  va_end(ap);
  gen_exit(status);
}
void gen_exit(int status) {
  exit_under_way = true;
  exit(status);
}
bool gen_exit_under_way(void) { return exit_under_way; }
