/*
** The JSON value model shared by the reader, the dispatcher and every method handler, the
** writer of compact JSON text with fixed spacing, and the reader. Values have exactly one
** owner; a container owns everything below it.
*/
#ifndef CPUDETECT_JSON_JSON_H
#define CPUDETECT_JSON_JSON_H

#include <cstdint>

#include "support/arena.h"
#include "support/textbuf.h"

enum JsonKind : uint32_t {
  JSON_NULL = 0,
  JSON_BOOL = 1,
  JSON_INT = 2,
  JSON_STRING = 3,
  JSON_OBJECT = 4,
  JSON_ARRAY = 5
};

struct JsonMember;

/* Sixteen bytes: the kind, the count and the payload. How many slots a container's table has
** is told by layout (JsonCapacity reads it): a container made here starts with 4 and doubles
** them as it fills, one the reader made has exactly its entries. */
struct JsonValue {
  uint16_t kind;   /* JsonKind tag */
  uint16_t layout; /* objects and arrays: the table has 1 << layout slots, or exactly count when
                   ** layout is 0; strings: internal (see the writer) */
  uint32_t count;  /* objects and arrays: entries in use; strings: internal */
  union {
    uint64_t flag;        /* JSON_BOOL: non-zero is true */
    int64_t integer;      /* JSON_INT */
    char *text;           /* JSON_STRING: owned, may be null */
    JsonMember **members; /* JSON_OBJECT: owned slot table */
    JsonValue **elements; /* JSON_ARRAY: owned slot table */
  } payload;
};

struct JsonMember {
  char *key;        /* owned copy */
  JsonValue *value; /* owned */
};

/* Creation. Each gives a new value that the caller owns until it hands the value to a
** container or frees it with JsonFree; none gives null (memory exhaustion ends the process). */
JsonValue *JsonNewNull(void);
JsonValue *JsonNewBool(uint8_t flag); /* any non-zero flag is true */
JsonValue *JsonNewInt(int64_t value);
/* A string holding a copy of text; a null text gives a string with no text, written as
** "(null)". */
JsonValue *JsonNewString(const char *text);
/* A string that takes text over without copying: text must come from gen_calloc or
** gen_realloc (or be null), and the value frees it with gen_free. */
JsonValue *JsonNewStringTake(char *text);
/* A string of length bytes copied from bytes (which need no NUL); bytes must hold no NUL. */
JsonValue *JsonNewStringBytes(const char *bytes, uint64_t length);
JsonValue *JsonNewObject(void); /* no members, 4 slots */
JsonValue *JsonNewArray(void);  /* no elements, 4 slots */
/* The slots of an object's or array's table: the entries it holds, and those it can take before
** its table grows; 0 for null and any other kind. */
uint32_t JsonCapacity(const JsonValue *value);
/* Frees value and everything it owns; null is ignored. A value inside a container belongs
** to the container and is freed with it. */
void JsonFree(JsonValue *value);

/* Objects. A false result means nothing changed: a null object, key or value, or an object
** that is not JSON_OBJECT. Keys are copied; values are handed over only on success. */
/* Appends a member without looking for an existing one with the same key. On failure the
** value stays the caller's, to free or use. */
bool JsonObjectAdd(JsonValue *object, const char *key, JsonValue *value);
/* The index of the first member whose key equals key (byte for byte), or -1. */
int JsonObjectFind(const JsonValue *object, const char *key);
/* Replaces the value of the first member with key in its place (the old value is freed),
** or appends a new member. On failure the value stays the caller's. */
bool JsonObjectSet(JsonValue *object, const char *key, JsonValue *value);
/* Stores the first member's value in *out, borrowed: it stays the object's and is valid
** until the member is replaced or removed. False, *out untouched, when there is none. */
bool JsonObjectGet(const JsonValue *object, const char *key, JsonValue **out);
/* Removes the first member with key; its value goes to the caller through *out, or is
** freed when out is null. Later members move up in order. False when there is none. */
bool JsonObjectTake(JsonValue *object, const char *key, JsonValue **out);

/* Typed adds: make the value, then JsonObjectAdd it. A failed add frees the value it made,
** so nothing is left to the caller. */
bool JsonObjectAddInt(JsonValue *object, const char *key, int64_t v);
bool JsonObjectAddInt32(JsonValue *object, const char *key, int32_t v); /* widened with its sign */
bool JsonObjectAddBool(JsonValue *object, const char *key, uint8_t flag);
bool JsonObjectAddString(JsonValue *object, const char *key, const char *text); /* a copy */
bool JsonObjectAddNull(JsonValue *object, const char *key);

/* Typed getters: true only when the first member with key has the kind asked for; a missing
** member, another kind, a null object or a null out all give false and leave *out untouched. */
bool JsonObjectGetInt(const JsonValue *object, const char *key, int64_t *out);
/* The low 32 bits of the integer (4294967297 reads as 1). */
bool JsonObjectGetInt32(const JsonValue *object, const char *key, int32_t *out);
/* The borrowed text, valid as JsonObjectGet's value is; null for a string with no text. */
bool JsonObjectGetString(const JsonValue *object, const char *key, const char **out);

/* Appends value to a JSON_ARRAY, which then owns it. False, with value still the caller's,
** for a null array or value or an array of another kind. */
bool JsonArrayAppend(JsonValue *array, JsonValue *value);

/* Escape text for each byte value, or null where the byte stands for itself. A reference:
** it binds only to a table with a row for every byte value. */
extern const char *const (&JsonEscapeTable)[256];

/* Appends the compact text of value ("{ "a" : 1 }", "[ 1, 2 ]"; null writes "null") to an
** initialised buffer; value is neither changed nor freed. Cannot fail. */
void JsonWrite(TextBuffer *buffer, const JsonValue *value);
/* Appends text quoted and escaped; a null text is written as "(null)" in quotes. */
void JsonWriteString(TextBuffer *buffer, const char *text);

/* The request arena. Between JsonArenaBegin and JsonArenaEnd every value made on the
** calling thread, with its members, texts and tables, comes from the arena given (the
** thread's own, zeroed before its first use): JsonFree leaves such values alone and
** JsonArenaEnd clears the arena, releasing them all at once, so no value made in between
** may be used after it. A value made before JsonArenaBegin must not be freed or put into a
** container in between. Other threads are not affected. */
void JsonArenaBegin(GenArena *arena);
void JsonArenaEnd(void);

/* Reads one JSON text. Gives a new value owned by the caller, or null with *error (when
** error is not null) set to a new text of all error lines joined with line feeds, which the
** caller frees with gen_free. A null text reads as empty; text after the value is ignored. */
JsonValue *JsonParse(const char *text, char **error);
/* As JsonParse, except that a text which cannot be read within the memory the process can get
** ends nothing: it gives null with *error null and *short_of_memory true, having released
** every block it made (values in the request arena stay until the arena is cleared, which the
** caller does before it needs much memory again). *short_of_memory is false otherwise. */
JsonValue *JsonParseWithin(const char *text, char **error, bool *short_of_memory);

#endif
