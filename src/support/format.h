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

/* Has the compiler check every call's arguments against its format: format_at is the number
** of the format parameter (from 1), first_at that of the first argument, 0 for an argument list.
** The checker is the C99 one on every target, mingw's included (gnu_printf rather than its
** default, Microsoft's): the engine reads "ll", "z", "j", "t" and "hh" as C99 does whatever
** the runtime's own printf does. Two rules the checker does not know: "I64" is refused, so
** the library's formats write "ll"; and "l" reads 32 bits, so where long is 64 bits a long
** passes the check but loses its high half; the library's formats give "l" no integer. */
#if defined(__clang__)
#define GEN_PRINTF_FORMAT(format_at, first_at) __attribute__((__format__(__printf__, format_at, first_at)))
#elif defined(__GNUC__)
#define GEN_PRINTF_FORMAT(format_at, first_at)                                                               \
  __attribute__((__format__(__gnu_printf__, format_at, first_at)))
#else
#define GEN_PRINTF_FORMAT(format_at, first_at)
#endif

/* Receives one produced character; may discard it. */
typedef void (*GenPutChar)(int ch, void *state);

/* Formats into put (null: only counts). Gives the number of characters, negative on failure. */
int gen_vformat(void *state, GenPutChar put, const char *format, va_list args) GEN_PRINTF_FORMAT(3, 0);
/* At most size - 1 characters and a zero (nothing with size 0); gives the whole length. */
int gen_vsnprintf(char *buffer, size_t size, const char *format, va_list args) GEN_PRINTF_FORMAT(3, 0);
int gen_snprintf(char *buffer, size_t size, const char *format, ...) GEN_PRINTF_FORMAT(3, 4);
/* Unbounded: the buffer must be large enough; always terminated. */
int gen_vsprintf(char *buffer, const char *format, va_list args) GEN_PRINTF_FORMAT(2, 0);
int gen_sprintf(char *buffer, const char *format, ...) GEN_PRINTF_FORMAT(2, 3);
/* Characters the stream accepted; -1 for a null stream or format. */
int gen_vfprintf(FILE *stream, const char *format, va_list args) GEN_PRINTF_FORMAT(2, 0);
int gen_fprintf(FILE *stream, const char *format, ...) GEN_PRINTF_FORMAT(2, 3);
/* A new text (release with gen_free), or null for a null format (reported as an error). */
char *gen_vasprintf(const char *format, va_list args) GEN_PRINTF_FORMAT(1, 0);
char *gen_asprintf(const char *format, ...) GEN_PRINTF_FORMAT(1, 2);

#endif
