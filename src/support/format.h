/*
** The library's own printf-style formatting engine: one core (gen_vformat) hands every
** produced character to a per-character function; the front ends supply the destination.
** Extensions: "%I64d"/"%I64x", blanks before the length, %p without "0x".
*/
#ifndef CPUDETECT_SUPPORT_FORMAT_H
#define CPUDETECT_SUPPORT_FORMAT_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>

/* Receives one produced character; may discard it. */
typedef void (*GenPutChar)(int ch, void *state);

/* Formats into put (null: only counts). Gives the number of characters, negative on failure. */
int gen_vformat(void *state, GenPutChar put, const char *format, va_list args);
/* At most size - 1 characters and a zero (nothing with size 0); gives the whole length. */
int gen_vsnprintf(char *buffer, size_t size, const char *format, va_list args);
int gen_snprintf(char *buffer, size_t size, const char *format, ...);
/* Unbounded: the buffer must be large enough; always terminated. */
int gen_vsprintf(char *buffer, const char *format, va_list args);
int gen_sprintf(char *buffer, const char *format, ...);
/* Characters the stream accepted; -1 for a null stream or format. */
int gen_vfprintf(FILE *stream, const char *format, va_list args);
int gen_fprintf(FILE *stream, const char *format, ...);
/* A new text (release with gen_free), or null for a null format (reported as an error). */
char *gen_vasprintf(const char *format, va_list args);
char *gen_asprintf(const char *format, ...);

#endif
