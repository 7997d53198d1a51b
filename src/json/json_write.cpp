/*
** The JSON writer: compact text with fixed spacing ("{ ", " : ", ", "), the escape table
** of string bytes, and integers written without the formatting engine.
*/
#include <cstring>

#include "json/json.h"
#include "json/json_internal.h"

/* Escapes, one row per byte value; null where the byte stands for itself. */
/* clang-format off */
const char *const JsonEscapeTable[256] = {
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
static_assert(sizeof(JsonEscapeTable) / sizeof(JsonEscapeTable[0]) == 256, "one row per byte value");

/* Appends count bytes. When they fit, the bytes go straight in; otherwise the buffer grows
** as TextBufferAppendBytes grows it, so the writer's buffers grow exactly as before. */
static inline void JsonAppend(TextBuffer *buffer, const char *bytes, uint64_t count) {
  if (buffer->text && buffer->capacity - buffer->length > count) {
    memcpy(buffer->text + buffer->length, bytes, (size_t)count);
    buffer->length += count;
    buffer->text[buffer->length] = 0;
    return;
  }
  TextBufferAppendBytes(buffer, bytes, (int64_t)count);
}

/* The decimal text of a 64-bit integer, as "%I64d" gives it: a minus sign when negative,
** then the digits. Written here directly since every response carries integers. */
static void JsonWriteInteger(TextBuffer *buffer, int64_t number) {
  char digits[24];
  char *end = digits + sizeof digits;
  char *first = end;
  uint64_t magnitude = number < 0 ? 0u - (uint64_t)number : (uint64_t)number;
  do {
    *--first = (char)('0' + (int)(magnitude % 10));
    magnitude /= 10;
  } while (magnitude);
  if (number < 0) *--first = '-';
  JsonAppend(buffer, first, (uint64_t)(end - first));
}

/* One flag per byte value: 1 where the byte stands for itself in a string, 0 where the escape
** table has an entry. The NUL that ends a text has one too, so a scan for the end of a plain
** run also stops at the end of the text with a single table lookup per byte. */
struct JsonPlainBytes {
  uint8_t plain[256];
};

static constexpr JsonPlainBytes JsonMakePlainBytes() {
  JsonPlainBytes table{};
  for (int byte = 0x20; byte < 0x7F; byte++)
    table.plain[byte] = byte != '"' && byte != '\\';
  return table;
}

static constexpr JsonPlainBytes json_plain_bytes = JsonMakePlainBytes();

/* The first byte at or after cursor that is not plain: an escaped byte or the ending NUL. */
static inline const unsigned char *JsonSkipPlain(const unsigned char *cursor) {
  while (json_plain_bytes.plain[*cursor])
    cursor++;
  return cursor;
}

void JsonWriteString(TextBuffer *buffer, const char *text) {
  if (!text) {
    JsonAppend(buffer, "\"(null)\"", 8);
    return;
  }
  const unsigned char *cursor = JsonSkipPlain((const unsigned char *)text);
  uint64_t run = (uint64_t)(cursor - (const unsigned char *)text);
  /* Most texts need no escape at all: when the room is there, the quotes and the text go in
  ** with one check. */
  if (!*cursor && buffer->text && buffer->capacity - buffer->length > run + 2) {
    char *out = buffer->text + buffer->length;
    out[0] = '"';
    JsonCopyBytes(out + 1, text, run);
    out[run + 1] = '"';
    out[run + 2] = 0;
    buffer->length += run + 2;
    return;
  }
  JsonAppend(buffer, "\"", 1);
  JsonAppend(buffer, text, run);
  while (*cursor) {
    const char *escape = JsonEscapeTable[*cursor];
    JsonAppend(buffer, escape, strlen(escape));
    const unsigned char *start = ++cursor;
    cursor = JsonSkipPlain(cursor);
    JsonAppend(buffer, (const char *)start, (uint64_t)(cursor - start));
  }
  JsonAppend(buffer, "\"", 1);
}

void JsonWrite(TextBuffer *buffer, const JsonValue *value) {
  if (!value) {
    JsonAppend(buffer, "null", 4);
    return;
  }
  switch (value->kind) {
  case JSON_BOOL:
    if (value->payload.flag)
      JsonAppend(buffer, "true", 4);
    else
      JsonAppend(buffer, "false", 5);
    break;
  case JSON_INT:
    JsonWriteInteger(buffer, value->payload.integer);
    break;
  case JSON_STRING:
    JsonWriteString(buffer, value->payload.text);
    break;
  case JSON_OBJECT:
    JsonAppend(buffer, "{ ", 2);
    for (uint32_t i = 0; i < value->count; i++) {
      const JsonMember *member = value->payload.members[i];
      if (i) JsonAppend(buffer, ", ", 2);
      JsonWriteString(buffer, member->key);
      JsonAppend(buffer, " : ", 3);
      JsonWrite(buffer, member->value);
    }
    JsonAppend(buffer, " }", 2);
    break;
  case JSON_ARRAY:
    JsonAppend(buffer, "[ ", 2);
    for (uint32_t i = 0; i < value->count; i++) {
      if (i) JsonAppend(buffer, ", ", 2);
      JsonWrite(buffer, value->payload.elements[i]);
    }
    JsonAppend(buffer, " ]", 2);
    break;
  default:
    JsonAppend(buffer, "null", 4);
    break;
  }
}
