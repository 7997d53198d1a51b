/*
** The JSON writer: compact text with fixed spacing ("{ ", " : ", ", "), the escape table
** of string bytes, and integers written without the formatting engine.
*/
#include <cstring>
#include <iterator>

#include "json/json.h"
#include "json/json_internal.h"

/* Escapes, one row per byte value; null where the byte stands for itself. */
/* clang-format off */
static const char *const escape_rows[] = {
    /* 0x00 */ "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
    /* 0x08 */ "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
    /* 0x10 */ "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
    /* 0x18 */ "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
    /* 0x20 */ nullptr,   nullptr,   "\\\"",    nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x28 */ nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x30 */ nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x38 */ nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x40 */ nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x48 */ nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x50 */ nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x58 */ nullptr,   nullptr,   nullptr,   nullptr,   "\\\\",    nullptr,   nullptr,   nullptr,
    /* 0x60 */ nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x68 */ nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x70 */ nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    /* 0x78 */ nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   "\\u007f",
    /* 0x80 */ "\\u0080", "\\u0081", "\\u0082", "\\u0083", "\\u0084", "\\u0085", "\\u0086", "\\u0087",
    /* 0x88 */ "\\u0088", "\\u0089", "\\u008a", "\\u008b", "\\u008c", "\\u008d", "\\u008e", "\\u008f",
    /* 0x90 */ "\\u0090", "\\u0091", "\\u0092", "\\u0093", "\\u0094", "\\u0095", "\\u0096", "\\u0097",
    /* 0x98 */ "\\u0098", "\\u0099", "\\u009a", "\\u009b", "\\u009c", "\\u009d", "\\u009e", "\\u009f",
    /* 0xa0 */ "\\u00a0", "\\u00a1", "\\u00a2", "\\u00a3", "\\u00a4", "\\u00a5", "\\u00a6", "\\u00a7",
    /* 0xa8 */ "\\u00a8", "\\u00a9", "\\u00aa", "\\u00ab", "\\u00ac", "\\u00ad", "\\u00ae", "\\u00af",
    /* 0xb0 */ "\\u00b0", "\\u00b1", "\\u00b2", "\\u00b3", "\\u00b4", "\\u00b5", "\\u00b6", "\\u00b7",
    /* 0xb8 */ "\\u00b8", "\\u00b9", "\\u00ba", "\\u00bb", "\\u00bc", "\\u00bd", "\\u00be", "\\u00bf",
    /* 0xc0 */ "\\u00c0", "\\u00c1", "\\u00c2", "\\u00c3", "\\u00c4", "\\u00c5", "\\u00c6", "\\u00c7",
    /* 0xc8 */ "\\u00c8", "\\u00c9", "\\u00ca", "\\u00cb", "\\u00cc", "\\u00cd", "\\u00ce", "\\u00cf",
    /* 0xd0 */ "\\u00d0", "\\u00d1", "\\u00d2", "\\u00d3", "\\u00d4", "\\u00d5", "\\u00d6", "\\u00d7",
    /* 0xd8 */ "\\u00d8", "\\u00d9", "\\u00da", "\\u00db", "\\u00dc", "\\u00dd", "\\u00de", "\\u00df",
    /* 0xe0 */ "\\u00e0", "\\u00e1", "\\u00e2", "\\u00e3", "\\u00e4", "\\u00e5", "\\u00e6", "\\u00e7",
    /* 0xe8 */ "\\u00e8", "\\u00e9", "\\u00ea", "\\u00eb", "\\u00ec", "\\u00ed", "\\u00ee", "\\u00ef",
    /* 0xf0 */ "\\u00f0", "\\u00f1", "\\u00f2", "\\u00f3", "\\u00f4", "\\u00f5", "\\u00f6", "\\u00f7",
    /* 0xf8 */ "\\u00f8", "\\u00f9", "\\u00fa", "\\u00fb", "\\u00fc", "\\u00fd", "\\u00fe", "\\u00ff",
};
/* clang-format on */
static_assert(std::size(escape_rows) == 256, "one row per byte value");

const char *const (&JsonEscapeTable)[256] = escape_rows;

/* The writer's buffer. The writer carries its cursor (where the next byte goes) from call
** to call and brings the buffer's length up to date only when the buffer grows and when it
** returns. One byte past the room always stays for the NUL. The bytes past the text are
** zero, as in any TextBuffer, and the writer writes none of them but the text's own. */
struct JsonOut {
  TextBuffer *buffer; /* the buffer written to */
  char *end;          /* the last byte of the room, kept for the NUL */
};

static char *JsonOutStart(JsonOut *out, TextBuffer *buffer) {
  if (!buffer->text) TextBufferReserve(buffer, 0);
  out->buffer = buffer;
  out->end = buffer->text + buffer->capacity - 1;
  return buffer->text + buffer->length;
}

static void JsonOutFinish(JsonOut *out, char *at) {
  *at = 0;
  out->buffer->length = (uint64_t)(at - out->buffer->text);
}

/* Grows the buffer so that count more bytes fit; gives the cursor in the grown buffer. */
static char *JsonOutGrow(JsonOut *out, char *at, uint64_t count) {
  out->buffer->length = (uint64_t)(at - out->buffer->text);
  TextBufferReserve(out->buffer, count);
  out->end = out->buffer->text + out->buffer->capacity - 1;
  return out->buffer->text + out->buffer->length;
}

/* Makes sure count more bytes fit after the cursor; gives the cursor. */
static inline char *JsonOutRoom(JsonOut *out, char *at, uint64_t count) {
  if ((uint64_t)(out->end - at) < count) return JsonOutGrow(out, at, count);
  return at;
}

/* Appends a short literal, room checked. */
template <size_t N> static inline char *JsonOutLiteral(JsonOut *out, char *at, const char (&text)[N]) {
  at = JsonOutRoom(out, at, N - 1);
  memcpy(at, text, N - 1);
  return at + N - 1;
}

/* The decimal text of a 64-bit integer, as "%I64d" gives it: a minus sign when negative,
** then the digits. Written here directly since every response carries integers. */
static char *JsonOutInteger(JsonOut *out, char *at, int64_t number) {
  /* Most integers of a response are small codes: one or two digits go straight in. */
  if ((uint64_t)number < 100) {
    at = JsonOutRoom(out, at, 2);
    if (number >= 10) *at++ = (char)('0' + number / 10);
    *at++ = (char)('0' + number % 10);
    return at;
  }
  char digits[24];
  char *end = digits + sizeof digits;
  char *first = end;
  uint64_t magnitude = number < 0 ? 0u - (uint64_t)number : (uint64_t)number;
  do {
    *--first = (char)('0' + (int)(magnitude % 10));
    magnitude /= 10;
  } while (magnitude);
  if (number < 0) *--first = '-';
  uint64_t count = (uint64_t)(end - first);
  at = JsonOutRoom(out, at, count);
  JsonCopyBytes(at, first, count);
  return at + count;
}

/* A text known to hold no byte to escape, quoted. */
static inline char *JsonOutPlain(JsonOut *out, char *at, const char *text, uint64_t length) {
  at = JsonOutRoom(out, at, length + 2);
  *at++ = '"';
  JsonCopyBytes(at, text, length);
  at += length;
  *at++ = '"';
  return at;
}

/* Any text, quoted, with its escapes; a null text is written as "(null)". */
static char *JsonOutString(JsonOut *out, char *at, const char *text) {
  if (!text) return JsonOutLiteral(out, at, "\"(null)\"");
  const unsigned char *start = (const unsigned char *)text;
  const unsigned char *cursor = JsonSkipPlain(start);
  uint64_t run = (uint64_t)(cursor - start);
  /* Most texts need no escape at all: the quotes and the text go in with one room check. */
  at = JsonOutRoom(out, at, run + 2);
  *at++ = '"';
  JsonCopyBytes(at, text, run);
  at += run;
  while (*cursor) {
    uint64_t escape = json_plain_bytes.escape_length[*cursor];
    const char *escaped = JsonEscapeTable[*cursor];
    start = ++cursor;
    cursor = JsonSkipPlain(cursor);
    run = (uint64_t)(cursor - start);
    at = JsonOutRoom(out, at, escape + run + 1);
    JsonCopyBytes(at, escaped, escape);
    at += escape;
    JsonCopyBytes(at, (const char *)start, run);
    at += run;
  }
  *at++ = '"';
  return at;
}

static char *JsonOutContainer(JsonOut *out, char *at, const JsonValue *value);

/* Any value. Scalars are written here, in the caller's loop; only containers are a call. */
static inline char *JsonOutValue(JsonOut *out, char *at, const JsonValue *value) {
  if (!value) return JsonOutLiteral(out, at, "null");
  switch (value->kind) {
  case JSON_BOOL:
    return value->payload.flag ? JsonOutLiteral(out, at, "true") : JsonOutLiteral(out, at, "false");
  case JSON_INT:
    return JsonOutInteger(out, at, value->payload.integer);
  case JSON_STRING:
    if (value->layout == JSON_TEXT_PLAIN && value->payload.text)
      return JsonOutPlain(out, at, value->payload.text, value->count);
    return JsonOutString(out, at, value->payload.text);
  case JSON_OBJECT:
  case JSON_ARRAY:
    return JsonOutContainer(out, at, value);
  default:
    return JsonOutLiteral(out, at, "null");
  }
}

static char *JsonOutContainer(JsonOut *out, char *at, const JsonValue *value) {
  if (value->kind == JSON_ARRAY) {
    at = JsonOutLiteral(out, at, "[ ");
    for (uint32_t i = 0; i < value->count; i++) {
      if (i) at = JsonOutLiteral(out, at, ", ");
      at = JsonOutValue(out, at, value->payload.elements[i]);
    }
    return JsonOutLiteral(out, at, " ]");
  }
  at = JsonOutLiteral(out, at, "{ ");
  for (uint32_t i = 0; i < value->count; i++) {
    const JsonMember *member = value->payload.members[i];
    uint32_t note = JsonKeyNote(member);
    if (note & JSON_KEY_PLAIN) {
      /* The separator, the quoted key and the colon, with one room check. */
      uint64_t length = note & JSON_KEY_LENGTH;
      at = JsonOutRoom(out, at, length + 7);
      if (i) {
        memcpy(at, ", ", 2);
        at += 2;
      }
      *at++ = '"';
      JsonCopyBytes(at, member->key, length);
      at += length;
      memcpy(at, "\" : ", 4);
      at += 4;
    } else {
      if (i) at = JsonOutLiteral(out, at, ", ");
      at = JsonOutString(out, at, member->key);
      at = JsonOutLiteral(out, at, " : ");
    }
    at = JsonOutValue(out, at, member->value);
  }
  return JsonOutLiteral(out, at, " }");
}

void JsonWrite(TextBuffer *buffer, const JsonValue *value) {
  JsonOut out;
  char *at = JsonOutStart(&out, buffer);
  at = JsonOutValue(&out, at, value);
  JsonOutFinish(&out, at);
}

void JsonWriteString(TextBuffer *buffer, const char *text) {
  JsonOut out;
  char *at = JsonOutStart(&out, buffer);
  at = JsonOutString(&out, at, text);
  JsonOutFinish(&out, at);
}
