/*
** Formatted output. (Interim: the runtime's vsnprintf; the formatting-engine work replaces
** this file with the library's own engine.)
*/
#include "support/format.h"

#include <cstdio>
#include <cstring>

#include "support/memory.h"

int gen_vsnprintf(char *buffer, size_t size, const char *format, va_list args) {
  return vsnprintf(buffer, size, format ? format : "(null)", args);
}
int gen_snprintf(char *buffer, size_t size, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = gen_vsnprintf(buffer, size, format, ap);
  va_end(ap);
  return n;
}
int gen_vsprintf(char *buffer, const char *format, va_list args) {
  return vsprintf(buffer, format ? format : "(null)", args);
}
int gen_sprintf(char *buffer, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = gen_vsprintf(buffer, format, ap);
  va_end(ap);
  return n;
}
int gen_vfprintf(FILE *stream, const char *format, va_list args) {
  if (!stream || !format) return -1;
  return vfprintf(stream, format, args);
}
int gen_fprintf(FILE *stream, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = gen_vfprintf(stream, format, ap);
  va_end(ap);
  return n;
}
char *gen_vasprintf(const char *format, va_list args) {
  if (!format) return nullptr;
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  char *text = (char *)gen_calloc(1, (uint64_t)n + 1);
  vsnprintf(text, (size_t)n + 1, format, args);
  return text;
}
char *gen_asprintf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char *t = gen_vasprintf(format, ap);
  va_end(ap);
  return t;
}
