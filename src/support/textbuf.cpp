/*
** The growable text buffer every text builder appends to: bytes, texts, single bytes and
** formatted text, always kept NUL-terminated.
*/
#include "support/textbuf.h"

#include <cstdarg>
#include <cstring>

#include "support/format.h"
#include "support/memory.h"
#include "support/messages.h"

static const uint64_t TEXT_BUFFER_INITIAL = 8;

void TextBufferInitText(TextBuffer *buffer, const char *text) {
  size_t length = text ? strlen(text) : 0;
  buffer->text = (char *)gen_calloc(1, (uint64_t)length + 1);
  if (length) memcpy(buffer->text, text, length);
  buffer->length = length;
  buffer->capacity = (uint64_t)length + 1;
}

void TextBufferInit(TextBuffer *buffer) {
  buffer->text = (char *)gen_calloc(1, TEXT_BUFFER_INITIAL);
  buffer->length = 0;
  buffer->capacity = TEXT_BUFFER_INITIAL;
}

/* Sizes past what memory could ever hold are an exhaustion of memory, not a wrap-around. */
void TextBufferReserve(TextBuffer *buffer, uint64_t count) {
  const uint64_t limit = (uint64_t)INT64_MAX / 4;
  if (count > limit || buffer->length > limit) gen_out_of_memory(count);
  uint64_t needed = buffer->length + count + 1;
  if (buffer->text && needed <= buffer->capacity) return;
  uint64_t old_capacity = buffer->text ? buffer->capacity : 0;
  uint64_t new_capacity = old_capacity * 2 + count;
  if (new_capacity < needed) new_capacity = needed;
  buffer->text = (char *)gen_realloc(buffer->text, (int64_t)new_capacity);
  memset(buffer->text + old_capacity, 0, new_capacity - old_capacity);
  buffer->capacity = new_capacity;
}

void TextBufferAppendBytesSlow(TextBuffer *buffer, const char *bytes, int64_t count) {
  if (count <= 0 || !bytes) return;
  TextBufferReserve(buffer, (uint64_t)count);
  memcpy(buffer->text + buffer->length, bytes, (size_t)count);
  buffer->length += (uint64_t)count;
  buffer->text[buffer->length] = 0;
}

void TextBufferAppendText(TextBuffer *buffer, const char *text) {
  if (text) TextBufferAppendBytes(buffer, text, (int64_t)strlen(text));
}

void TextBufferAppendByte(TextBuffer *buffer, char byte) {
  if (byte) TextBufferAppendBytes(buffer, &byte, 1);
}

void TextBufferAppendFormat(TextBuffer *buffer, const char *format, ...) {
  va_list args;
  va_start(args, format);
  TextBufferAppendFormatV(buffer, format, args);
  va_end(args);
}

void TextBufferAppendFormatV(TextBuffer *buffer, const char *format, va_list args) {
  va_list again;
  va_copy(again, args);
  /* Short results (the usual case) are formatted once, on the stack; a longer one is
  ** formatted again straight into the grown buffer. */
  char local[256];
  int length = gen_vsnprintf(local, sizeof local, format, args);
  const char *produced = local;
  if (length >= (int)sizeof local) {
    TextBufferReserve(buffer, (uint64_t)length);
    gen_vsnprintf(buffer->text + buffer->length, (size_t)length + 1, format, again);
    produced = buffer->text + buffer->length;
  }
  va_end(again);
  if (length <= 0) return;
  /* Appended as bytes would be one by one: a NUL produced by %c is dropped, so the text
  ** never holds a NUL before its end. */
  if (produced == local) TextBufferReserve(buffer, (uint64_t)length);
  char *out = buffer->text + buffer->length;
  int kept = 0;
  for (int i = 0; i < length; i++)
    if (produced[i]) out[kept++] = produced[i];
  memset(out + kept, 0, (size_t)(length - kept) + 1);
  buffer->length += (uint64_t)kept;
}

char *TextBufferTake(TextBuffer *buffer) {
  char *text = buffer->text;
  buffer->text = nullptr;
  buffer->length = 0;
  buffer->capacity = 0;
  return text;
}

void TextBufferDestroy(TextBuffer *buffer) {
  gen_free(buffer->text);
  buffer->text = nullptr;
  buffer->length = 0;
  buffer->capacity = 0;
}
