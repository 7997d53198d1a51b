/*
** The JSON value model shared by the reader, the dispatcher and every method handler,
** the growable TextBuffer, and the writer of compact JSON text with fixed spacing.
*/
#ifndef CPUDETECT_JSON_JSON_H
#define CPUDETECT_JSON_JSON_H

#include <cstdarg>
#include <cstdint>

enum JsonKind : uint32_t {
  JSON_NULL = 0,
  JSON_BOOL = 1,
  JSON_INT = 2,
  JSON_STRING = 3,
  JSON_OBJECT = 4,
  JSON_ARRAY = 5
};

struct JsonMember;

struct JsonValue {
  uint32_t kind; /* JsonKind tag */
  union {
    uint64_t flag;        /* JSON_BOOL: non-zero is true */
    int64_t integer;      /* JSON_INT */
    char *text;           /* JSON_STRING: owned, may be null */
    JsonMember **members; /* JSON_OBJECT: owned slot table */
    JsonValue **elements; /* JSON_ARRAY: owned slot table */
  } payload;
  uint32_t count;    /* objects and arrays: entries in use */
  uint32_t capacity; /* objects and arrays: slots in the table */
};

struct JsonMember {
  char *key;        /* owned copy */
  JsonValue *value; /* owned */
};

JsonValue *JsonNewNull(void);
JsonValue *JsonNewBool(uint8_t flag);
JsonValue *JsonNewInt(int64_t value);
JsonValue *JsonNewString(const char *text);
JsonValue *JsonNewStringTake(char *text);
/* A string of length bytes copied from bytes (which need no NUL); bytes must hold no NUL. */
JsonValue *JsonNewStringBytes(const char *bytes, uint64_t length);
JsonValue *JsonNewObject(void);
JsonValue *JsonNewArray(void);
void JsonFree(JsonValue *value);

bool JsonObjectAdd(JsonValue *object, const char *key, JsonValue *value);
int JsonObjectFind(const JsonValue *object, const char *key);
bool JsonObjectSet(JsonValue *object, const char *key, JsonValue *value);
bool JsonObjectGet(const JsonValue *object, const char *key, JsonValue **out);
bool JsonObjectTake(JsonValue *object, const char *key, JsonValue **out);

bool JsonObjectAddInt(JsonValue *object, const char *key, int64_t v);
bool JsonObjectAddInt32(JsonValue *object, const char *key, int32_t v);
bool JsonObjectAddBool(JsonValue *object, const char *key, uint8_t flag);
bool JsonObjectAddString(JsonValue *object, const char *key, const char *text);
bool JsonObjectAddNull(JsonValue *object, const char *key);

bool JsonObjectGetInt(const JsonValue *object, const char *key, int64_t *out);
bool JsonObjectGetInt32(const JsonValue *object, const char *key, int32_t *out);
bool JsonObjectGetString(const JsonValue *object, const char *key, const char **out);

bool JsonArrayAppend(JsonValue *array, JsonValue *value);

/* Growable text, always NUL-terminated. */
struct TextBuffer {
  char *text;        /* owned; null after TextBufferTake */
  uint64_t length;   /* bytes in use, not counting the NUL */
  uint64_t capacity; /* bytes allocated */
};

void TextBufferInitText(TextBuffer *buffer, const char *text);
void TextBufferInit(TextBuffer *buffer);
void TextBufferAppendBytes(TextBuffer *buffer, const char *bytes, int64_t count);
void TextBufferAppendText(TextBuffer *buffer, const char *text);
void TextBufferAppendByte(TextBuffer *buffer, char byte);
void TextBufferAppendFormat(TextBuffer *buffer, const char *format, ...);
void TextBufferAppendFormatV(TextBuffer *buffer, const char *format, va_list args);
char *TextBufferTake(TextBuffer *buffer);
void TextBufferDestroy(TextBuffer *buffer);

/* Escape text for each byte value, or null where the byte stands for itself. */
extern const char *const JsonEscapeTable[256];

void JsonWrite(TextBuffer *buffer, const JsonValue *value);
void JsonWriteString(TextBuffer *buffer, const char *text);

/* Reads one JSON text. Gives the value, or null with *error set to a new text (all error
** lines, joined with line feeds; caller frees with gen_free). Text after the value is ignored. */
JsonValue *JsonParse(const char *text, char **error);

#endif
