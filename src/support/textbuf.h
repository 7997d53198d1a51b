/*
** TextBuffer: the growable text that responses, error texts and other built texts are
** appended to. It is always NUL-terminated and never holds a NUL before its end.
*/
#ifndef CPUDETECT_SUPPORT_TEXTBUF_H
#define CPUDETECT_SUPPORT_TEXTBUF_H

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "support/format.h"

struct TextBuffer {
  char *text;        /* owned; null after TextBufferTake */
  uint64_t length;   /* bytes in use, not counting the NUL */
  uint64_t capacity; /* bytes allocated */
};

/* Initialisation: a copy of text (null reads as empty) with capacity length + 1, or an empty
** text with capacity 8. Neither fails: memory exhaustion ends the process. */
void TextBufferInitText(TextBuffer *buffer, const char *text);
void TextBufferInit(TextBuffer *buffer);
/* Appends. When the text does not fit, the capacity grows to twice the old one plus what is
** appended, and the bytes past the text stay zero. */
/* Appends count bytes; a count of 0 or less appends nothing. Bytes that fit go in here, the
** rest through TextBufferAppendBytesSlow, which grows the buffer. */
void TextBufferAppendBytesSlow(TextBuffer *buffer, const char *bytes, int64_t count);
inline void TextBufferAppendBytes(TextBuffer *buffer, const char *bytes, int64_t count) {
  if (count > 0 && bytes && buffer->text && buffer->capacity - buffer->length > (uint64_t)count) {
    memcpy(buffer->text + buffer->length, bytes, (size_t)count);
    buffer->length += (uint64_t)count;
    buffer->text[buffer->length] = 0;
    return;
  }
  TextBufferAppendBytesSlow(buffer, bytes, count);
}
void TextBufferAppendText(TextBuffer *buffer, const char *text); /* null: nothing */
void TextBufferAppendByte(TextBuffer *buffer, char byte);        /* 0: nothing */
/* Makes room for count more bytes and the NUL, growing by the rule above; the text is kept. */
void TextBufferReserve(TextBuffer *buffer, uint64_t count);
/* Formats with the library's own engine (gen_vsnprintf); a NUL that %c produces is dropped. */
void TextBufferAppendFormat(TextBuffer *buffer, const char *format, ...) GEN_PRINTF_FORMAT(2, 3);
void TextBufferAppendFormatV(TextBuffer *buffer, const char *format, va_list args) GEN_PRINTF_FORMAT(2, 0);
/* Hands the text to the caller, who frees it with gen_free; the buffer is left without text,
** and a later append starts a new one. */
char *TextBufferTake(TextBuffer *buffer);
/* Frees whatever text the buffer still holds; the buffer is left without text. */
void TextBufferDestroy(TextBuffer *buffer);

#endif
