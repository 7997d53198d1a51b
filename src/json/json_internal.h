/*
** What the value model shares with the reader and the writer, outside the JSON interface:
** the request arena, short copies and the members' internals.
*/
#ifndef CPUDETECT_JSON_JSON_INTERNAL_H
#define CPUDETECT_JSON_JSON_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "support/arena.h"
#include "support/memory.h"
#include "json/json.h"

/* Copies count bytes. Names and short texts are a few bytes long, and for them a call to
** memcpy costs more than the copy: up to 16 bytes are moved with two fixed-size copies that
** may overlap, never reading or writing outside the count bytes. */
inline void JsonCopyBytes(char *to, const char *from, uint64_t count) {
  if (count > 16) {
    memcpy(to, from, (size_t)count);
  } else if (count >= 8) {
    memcpy(to, from, 8);
    memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    memcpy(to, from, 4);
    memcpy(to + count - 4, from + count - 4, 4);
  } else if (count) {
    to[0] = from[0];
    to[count - 1] = from[count - 1];
    to[count / 2] = from[count / 2];
  }
}

/* The calling thread's request arena while it is open (between JsonArenaBegin and
** JsonArenaEnd), else null. */
extern PLAT_THREAD_LOCAL constinit GenArena *json_arena;

/* A block for a value, a member or a table: from the arena, not cleared, while it is open;
** else a cleared block from gen_malloc that JsonFree releases. */
inline void *JsonAllocate(uint64_t size) {
  if (GenArena *arena = json_arena) return gen_arena_alloc(arena, size);
  return gen_malloc(size);
}

/* The reader's JsonAllocate: null when memory is short, where JsonAllocate ends the process,
** so that a text too large for the memory is answered instead. */
inline void *JsonTryAllocate(uint64_t size) {
  if (GenArena *arena = json_arena) return gen_arena_try_alloc(arena, size);
  return gen_try_malloc(size);
}

/* One flag per byte value: 1 where the byte stands for itself in a written string, 0 where
** the escape table has an entry. The NUL that ends a text has one too, so a scan for the end
** of a plain run also stops at the end of the text with a single table lookup per byte. */
struct JsonPlainBytes {
  uint8_t plain[256];
  uint8_t escape_length[256]; /* bytes of the escape of each byte that has one */
};

constexpr JsonPlainBytes JsonMakePlainBytes() {
  JsonPlainBytes table{};
  for (int byte = 0; byte < 256; byte++) {
    table.plain[byte] = byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
    bool short_form = byte == '"' || byte == '\\' || byte == '\b' || byte == '\t' || byte == '\n' ||
                      byte == '\f' || byte == '\r';
    table.escape_length[byte] = table.plain[byte] ? 0 : short_form ? 2 : 6;
  }
  return table;
}

inline constexpr JsonPlainBytes json_plain_bytes = JsonMakePlainBytes();

/* The first byte at or after cursor that is not plain: an escaped byte or the ending NUL. */
inline const unsigned char *JsonSkipPlain(const unsigned char *cursor) {
  while (json_plain_bytes.plain[*cursor])
    cursor++;
  return cursor;
}

/* What is known of a text that the library copied: its length, and whether the writer can
** copy it as it is, with no byte to escape. A member keeps this in a note just before its key;
** a string keeps its length in count and JSON_TEXT_PLAIN in layout. Texts too long to note, and
** texts the library did not copy, are scanned by the writer. */
constexpr uint32_t JSON_KEY_PLAIN = 0x80000000u;  /* in a key's note: no byte to escape */
constexpr uint32_t JSON_KEY_LENGTH = 0x7FFFFFFFu; /* in a key's note: the length, or all ones */
constexpr uint16_t JSON_TEXT_PLAIN = 1;           /* in a string's layout: count is its plain length */

/* The length of a NUL-terminated text; *plain tells whether it holds no byte to escape.
** The texts measured are mostly short names, for which one table lookup per byte, four to a
** turn, costs less than a call to strlen; a byte is read only after the one before it was
** found plain, so never past the NUL. */
inline uint64_t JsonMeasureText(const char *text, bool *plain) {
  const unsigned char *at = (const unsigned char *)text;
  const uint8_t *table = json_plain_bytes.plain;
  for (;; at += 4) {
    if (!table[at[0]]) break;
    if (!table[at[1]]) {
      at += 1;
      break;
    }
    if (!table[at[2]]) {
      at += 2;
      break;
    }
    if (!table[at[3]]) {
      at += 3;
      break;
    }
  }
  *plain = *at == 0;
  if (*at) at += strlen((const char *)at);
  return (uint64_t)(at - (const unsigned char *)text);
}

/* Objects and arrays made by JsonNewObject and JsonNewArray start with this many zero-filled
** slots (layout 2) and double when full. */
constexpr uint32_t JSON_INITIAL_SLOTS = 4;
constexpr uint16_t JSON_INITIAL_LAYOUT = 2;
static_assert(JSON_INITIAL_SLOTS == 1u << JSON_INITIAL_LAYOUT, "the first slots are a power of two");

static_assert(sizeof(JsonValue) == 16, "a value is its kind, its count and its payload");

/* The slots of a container's table. */
inline uint32_t JsonSlots(const JsonValue *container) {
  return container->layout ? 1u << container->layout : container->count;
}

/* A value record followed by extra bytes in the same block: the text of a copied string or
** the slot table of a container live there, which halves the allocations of small values.
** Such inline storage is never freed or resized on its own. Each maker below allocates its
** block; the fill under it, which the reader calls with a block of its own allocation, sets
** the block up. */
inline JsonValue *JsonFillValue(void *block, uint32_t kind) {
  JsonValue *value = (JsonValue *)block;
  value->kind = (uint16_t)kind;
  value->layout = 0;
  value->count = 0;
  value->payload.integer = 0;
  return value;
}

inline JsonValue *JsonMakeValue(uint32_t kind, uint64_t extra) {
  return JsonFillValue(JsonAllocate(sizeof(JsonValue) + extra), kind);
}

inline void *JsonInline(const JsonValue *value) {
  return (void *)(value + 1);
}

/* The bytes of the block of a string of length bytes: the record, the text and its NUL. */
inline uint64_t JsonStringSize(uint64_t length) {
  return sizeof(JsonValue) + length + 1;
}

/* A string of the length bytes at bytes, which hold no NUL; plain when none is to be
** escaped. */
inline JsonValue *JsonFillString(void *block, const char *bytes, uint64_t length, bool plain) {
  JsonValue *value = JsonFillValue(block, JSON_STRING);
  char *text = (char *)JsonInline(value);
  JsonCopyBytes(text, bytes, length);
  text[length] = 0;
  value->payload.text = text;
  if (plain && length < UINT32_MAX) {
    value->count = (uint32_t)length;
    value->layout = JSON_TEXT_PLAIN;
  }
  return value;
}

inline JsonValue *JsonMakeString(const char *bytes, uint64_t length, bool plain) {
  if (length > (uint64_t)INT64_MAX / 2) gen_out_of_memory(length);
  return JsonFillString(JsonAllocate(JsonStringSize(length)), bytes, length, plain);
}

/* The bytes of an empty container's block, its first slots inline. */
constexpr uint64_t JSON_CONTAINER_SIZE = sizeof(JsonValue) + JSON_INITIAL_SLOTS * sizeof(void *);

/* An empty object or array with its first slots inline. */
inline JsonValue *JsonFillContainer(void *block, uint32_t kind) {
  JsonValue *value = JsonFillValue(block, kind);
  void **slots = (void **)JsonInline(value);
  slots[0] = slots[1] = slots[2] = slots[3] = nullptr;
  static_assert(JSON_INITIAL_SLOTS == 4, "every first slot is cleared");
  value->payload.members = (JsonMember **)slots;
  value->layout = JSON_INITIAL_LAYOUT;
  return value;
}

inline JsonValue *JsonMakeContainer(uint32_t kind) {
  return JsonFillContainer(JsonAllocate(JSON_CONTAINER_SIZE), kind);
}

/* Gives a full container's table the next power of two of slots, at least 4 (a table of
** exactly its entries grows so too); the new slots are cleared. */
void JsonGrowSlots(JsonValue *container);

/* The bytes of a member's block for a key of length bytes: the record, the key's note, the
** key and its NUL. */
inline uint64_t JsonMemberSize(uint64_t length) {
  return sizeof(JsonMember) + sizeof(uint32_t) + length + 1;
}

/* Fills a member block with a copy of the length bytes of key, which holds no NUL, and the
** value. The key copy lives in the member's own block, after the record and the key's note:
** one allocation per member, and freeing the member frees its key. */
inline void JsonMemberFill(JsonMember *member, const char *key, uint64_t length, bool plain,
                           JsonValue *value) {
  uint32_t note = (uint32_t)length | ((uint32_t)plain << 31);
  if (length >= JSON_KEY_LENGTH) note = JSON_KEY_LENGTH;
  memcpy((char *)(member + 1), &note, sizeof note);
  char *copy = (char *)(member + 1) + sizeof note;
  JsonCopyBytes(copy, key, length);
  copy[length] = 0;
  member->key = copy;
  member->value = value;
}

/* The note of a member's key, stored just before it. */
inline uint32_t JsonKeyNote(const JsonMember *member) {
  uint32_t note;
  memcpy(&note, (const char *)(member + 1), sizeof note);
  return note;
}

/* Appends a member holding a copy of the key and the value; the object must be a
** JSON_OBJECT and value not null. Gives the new member. */
inline JsonMember *JsonMemberAppend(JsonValue *object, const char *key, uint64_t length, bool plain,
                                    JsonValue *value) {
  if (object->count == JsonSlots(object)) JsonGrowSlots(object);
  JsonMember *member = (JsonMember *)JsonAllocate(JsonMemberSize(length));
  JsonMemberFill(member, key, length, plain, value);
  object->payload.members[object->count++] = member;
  return member;
}

/* Whether the count bytes at a and at b are the same. Names are a few bytes long, for which a
** call to memcmp costs more than the comparison: they are compared a word at a time, never past
** the count. A name copied just before, by JsonCopyBytes, was stored as two words of which the
** second overlaps the first: the last word is compared first, as it was stored, so that the
** processor can hand the store on; most names that differ differ there. */
inline bool JsonSameBytes(const char *a, const char *b, uint64_t count) {
  if (count >= 8) {
    uint64_t x, y;
    memcpy(&x, a + count - 8, 8);
    memcpy(&y, b + count - 8, 8);
    if (x != y) return false;
    for (uint64_t at = 0; at + 8 < count; at += 8) {
      memcpy(&x, a + at, 8);
      memcpy(&y, b + at, 8);
      if (x != y) return false;
    }
    return true;
  }
  if (count >= 4) {
    uint32_t x, y;
    memcpy(&x, a + count - 4, 4);
    memcpy(&y, b + count - 4, 4);
    if (x != y) return false;
    memcpy(&x, a, 4);
    memcpy(&y, b, 4);
    return x == y;
  }
  for (uint64_t at = 0; at < count; at++)
    if (a[at] != b[at]) return false;
  return true;
}

/* Whether the member's key is the length bytes of name, which hold no NUL: the lengths are
** compared first. */
inline bool JsonKeyIs(const JsonMember *member, const char *name, uint64_t length) {
  uint32_t noted = JsonKeyNote(member) & JSON_KEY_LENGTH;
  const char *key = member->key;
  if (noted == JSON_KEY_LENGTH)
    return length >= JSON_KEY_LENGTH && !strncmp(key, name, (size_t)length) && !key[length];
  return noted == length && JsonSameBytes(key, name, length);
}

/* Puts value in the member's place, freeing the value there unless it is the same one. */
void JsonMemberReplace(JsonMember *member, JsonValue *value);

#endif
