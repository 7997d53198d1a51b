/*
** The JSON value model: creation of values, containers and their members, typed adds and
** getters, and the request arena that holds every value made while it is open.
*/
#include "json/json.h"

#include <cstring>

#include "support/memory.h"
#include "support/messages.h"
#include "json/json_internal.h"

/* ---- request arena -------------------------------------------------------------------- */

/* Per thread: the calling thread's open request arena, or null. */
PLAT_THREAD_LOCAL constinit GenArena *json_arena = nullptr;

void JsonArenaBegin(GenArena *arena) {
  json_arena = arena;
}

void JsonArenaEnd(void) {
  GenArena *arena = json_arena;
  json_arena = nullptr;
  if (arena) gen_arena_clear(arena);
}

/* ---- value model ---------------------------------------------------------------------- */

JsonValue *JsonNewNull(void) {
  return JsonMakeValue(JSON_NULL, 0);
}

// The flag is stored as given, not reduced to 0 or 1, so readers must test for non-zero rather
// than compare with 1.
JsonValue *JsonNewBool(uint8_t flag) {
  JsonValue *value = JsonMakeValue(JSON_BOOL, 0);
  value->payload.flag = flag;
  return value;
}

JsonValue *JsonNewInt(int64_t number) {
  JsonValue *value = JsonMakeValue(JSON_INT, 0);
  value->payload.integer = number;
  return value;
}

JsonValue *JsonNewString(const char *text) {
  // JsonMakeValue zeroes the payload, so this string has a null text pointer, which is distinct
  // from an empty text.
  if (!text) return JsonMakeValue(JSON_STRING, 0);
  bool plain;
  uint64_t length = JsonMeasureText(text, &plain);
  return JsonMakeString(text, length, plain);
}

// The bytes are not examined here. Passing false for plain leaves count and capacity at 0, which
// makes the writer scan the text for bytes to escape.
JsonValue *JsonNewStringBytes(const char *bytes, uint64_t length) {
  return JsonMakeString(bytes, length, false);
}

JsonValue *JsonNewStringTake(char *text) {
  /* A request's values all go at once, so the text is copied into the arena and its block
  ** released now. */
  if (json_arena && text) {
    bool plain;
    uint64_t length = JsonMeasureText(text, &plain);
    JsonValue *value = JsonMakeString(text, length, plain);
    gen_free(text);
    return value;
  }
  JsonValue *value = JsonMakeValue(JSON_STRING, 0);
  value->payload.text = text;
  return value;
}

JsonValue *JsonNewObject(void) {
  return JsonMakeContainer(JSON_OBJECT);
}

JsonValue *JsonNewArray(void) {
  return JsonMakeContainer(JSON_ARRAY);
}

void JsonFree(JsonValue *value) {
  /* Values in the request arena go all at once when it closes. */
  if (!value || json_arena) return;
  switch (value->kind) {
  case JSON_STRING:
    if (value->payload.text != JsonInline(value)) gen_free(value->payload.text);
    break;
  case JSON_OBJECT:
    for (uint32_t i = 0; i < value->count; i++) {
      JsonMember *member = value->payload.members[i];
      JsonFree(member->value);
      gen_free(member); /* the key is part of the member's block */
    }
    if ((void *)value->payload.members != JsonInline(value)) gen_free(value->payload.members);
    break;
  case JSON_ARRAY:
    for (uint32_t i = 0; i < value->count; i++)
      JsonFree(value->payload.elements[i]);
    if ((void *)value->payload.elements != JsonInline(value)) gen_free(value->payload.elements);
    break;
  default:
    break;
  }
  gen_free(value);
}

void JsonGrowSlots(JsonValue *container) {
  const uint64_t slot_size = sizeof(void *);
  uint32_t count = container->count;
  uint32_t layout = JSON_INITIAL_LAYOUT;
  while (layout < 31 && (1u << layout) <= count)
    layout++;
  if ((1u << layout) <= count) gen_out_of_memory((uint64_t)count * 2 * slot_size);
  uint64_t old_bytes = (uint64_t)JsonSlots(container) * slot_size;
  uint64_t new_bytes = ((uint64_t)1 << layout) * slot_size;
  void *table = (void *)container->payload.members;
  if (!table || table == JsonInline(container)) {
    /* A table in the value's own block (or none yet) moves to a block of its own: in the
    ** request arena one of the size that is resized later gets a chunk of its own, where the
    ** arena can resize it. */
    void *moved;
    if (json_arena && new_bytes >= GEN_ARENA_OWN_CHUNK) {
      moved = gen_arena_try_alloc_own(json_arena, new_bytes);
      if (!moved) gen_out_of_memory(new_bytes);
    } else {
      moved = JsonAllocate(new_bytes);
    }
    if (old_bytes) memcpy(moved, table, (size_t)old_bytes);
    table = moved;
  } else if (json_arena) {
    table = gen_arena_resize(json_arena, table, old_bytes, new_bytes);
  } else {
    table = gen_realloc(table, (int64_t)new_bytes);
  }
  memset((char *)table + old_bytes, 0, (size_t)(new_bytes - old_bytes));
  container->payload.members = (JsonMember **)table;
  container->layout = (uint16_t)layout;
}

uint32_t JsonCapacity(const JsonValue *value) {
  if (!value || (value->kind != JSON_OBJECT && value->kind != JSON_ARRAY)) return 0;
  return JsonSlots(value);
}

bool JsonObjectAdd(JsonValue *object, const char *key, JsonValue *value) {
  if (!object || !key || !value || object->kind != JSON_OBJECT) return false;
  bool plain;
  uint64_t length = JsonMeasureText(key, &plain);
  JsonMemberAppend(object, key, length, plain, value);
  return true;
}

int JsonObjectFind(const JsonValue *object, const char *key) {
  if (!object || !key || object->kind != JSON_OBJECT) return -1;
  /* Names in one object mostly differ in their length or their first byte, which are compared
  ** before the rest. */
  uint64_t length = strlen(key);
  for (uint32_t i = 0; i < object->count; i++) {
    const JsonMember *member = object->payload.members[i];
    if (member->key[0] == key[0] && JsonKeyIs(member, key, length)) return (int)i;
  }
  return -1;
}

void JsonMemberReplace(JsonMember *member, JsonValue *value) {
  // Without this test, setting a member to the value it already holds would free that value and
  // leave the member pointing at it.
  if (member->value != value) JsonFree(member->value);
  member->value = value;
}

bool JsonObjectSet(JsonValue *object, const char *key, JsonValue *value) {
  if (!object || !key || !value || object->kind != JSON_OBJECT) return false;
  int index = JsonObjectFind(object, key);
  if (index < 0) return JsonObjectAdd(object, key, value);
  JsonMemberReplace(object->payload.members[index], value);
  return true;
}

bool JsonObjectGet(const JsonValue *object, const char *key, JsonValue **out) {
  if (!out) return false;
  int index = JsonObjectFind(object, key);
  if (index < 0) return false;
  *out = object->payload.members[index]->value;
  return true;
}

bool JsonObjectTake(JsonValue *object, const char *key, JsonValue **out) {
  int index = JsonObjectFind(object, key);
  if (index < 0) return false;
  JsonMember *member = object->payload.members[index];
  if (out)
    *out = member->value;
  else
    JsonFree(member->value);
  if (!json_arena) gen_free(member);
  uint32_t later = object->count - (uint32_t)index - 1;
  memmove(&object->payload.members[index], &object->payload.members[index + 1],
          (size_t)later * sizeof(JsonMember *));
  object->count--;
  object->payload.members[object->count] = nullptr;
  return true;
}

/* A typed add checks its object and key before it makes the value, so a failed add makes
** nothing and leaks nothing. */
static inline bool JsonCanAdd(const JsonValue *object, const char *key) {
  return object && key && object->kind == JSON_OBJECT;
}

// Does no checks of its own; the caller must have passed JsonCanAdd.
static inline void JsonAdd(JsonValue *object, const char *key, JsonValue *value) {
  bool plain;
  uint64_t length = JsonMeasureText(key, &plain);
  JsonMemberAppend(object, key, length, plain, value);
}

/* A member with a new scalar value. In the arena the value record and the member share one
** block, the value first; on the heap they stay apart, since JsonFree releases them one by
** one. */
static inline void JsonAddScalar(JsonValue *object, const char *key, uint32_t kind, uint64_t payload) {
  bool plain;
  uint64_t length = JsonMeasureText(key, &plain);
  JsonValue *value;
  JsonMember *member;
  if (json_arena) {
    value = (JsonValue *)gen_arena_alloc(json_arena, sizeof(JsonValue) + JsonMemberSize(length));
    member = (JsonMember *)(value + 1);
  } else {
    value = (JsonValue *)gen_malloc(sizeof(JsonValue));
    member = (JsonMember *)gen_malloc(JsonMemberSize(length));
  }
  value->kind = (uint16_t)kind;
  value->layout = 0;
  value->count = 0;
  value->payload.flag = payload;
  JsonMemberFill(member, key, length, plain, value);
  if (object->count == JsonSlots(object)) JsonGrowSlots(object);
  object->payload.members[object->count++] = member;
}

bool JsonObjectAddInt(JsonValue *object, const char *key, int64_t v) {
  if (!JsonCanAdd(object, key)) return false;
  JsonAddScalar(object, key, JSON_INT, (uint64_t)v);
  return true;
}
bool JsonObjectAddInt32(JsonValue *object, const char *key, int32_t v) {
  if (!JsonCanAdd(object, key)) return false;
  JsonAddScalar(object, key, JSON_INT, (uint64_t)(int64_t)v);
  return true;
}
bool JsonObjectAddBool(JsonValue *object, const char *key, uint8_t flag) {
  if (!JsonCanAdd(object, key)) return false;
  JsonAddScalar(object, key, JSON_BOOL, flag);
  return true;
}
bool JsonObjectAddString(JsonValue *object, const char *key, const char *text) {
  if (!JsonCanAdd(object, key)) return false;
  if (!json_arena || !text) {
    JsonAdd(object, key, JsonNewString(text));
    return true;
  }
  /* In the arena one block holds the value, its text, and the member with its key. */
  bool key_plain, text_plain;
  uint64_t key_length = JsonMeasureText(key, &key_plain);
  uint64_t text_length = JsonMeasureText(text, &text_plain);
  uint64_t text_room = (text_length + 1 + 7) & ~(uint64_t)7; /* keeps the member aligned */
  if (text_length > (uint64_t)INT64_MAX / 4 || key_length > (uint64_t)INT64_MAX / 4)
    gen_out_of_memory(text_length + key_length);
  char *block =
      (char *)gen_arena_alloc(json_arena, sizeof(JsonValue) + text_room + JsonMemberSize(key_length));
  JsonValue *value = (JsonValue *)block;
  char *copy = block + sizeof(JsonValue);
  JsonCopyBytes(copy, text, text_length);
  copy[text_length] = 0;
  value->kind = JSON_STRING;
  value->layout = 0;
  value->count = 0;
  value->payload.text = copy;
  if (text_plain && text_length < UINT32_MAX) {
    value->count = (uint32_t)text_length;
    value->layout = JSON_TEXT_PLAIN;
  }
  JsonMember *member = (JsonMember *)(copy + text_room);
  JsonMemberFill(member, key, key_length, key_plain, value);
  if (object->count == JsonSlots(object)) JsonGrowSlots(object);
  object->payload.members[object->count++] = member;
  return true;
}
bool JsonObjectAddNull(JsonValue *object, const char *key) {
  if (!JsonCanAdd(object, key)) return false;
  JsonAddScalar(object, key, JSON_NULL, 0);
  return true;
}

/* The member's value when it exists and has the kind asked for, else null. */
static const JsonValue *JsonObjectGetKind(const JsonValue *object, const char *key, uint32_t kind) {
  // Only the first member with the key counts: if it has another kind, a later duplicate of the
  // right kind is not looked for.
  int index = JsonObjectFind(object, key);
  if (index < 0) return nullptr;
  const JsonValue *value = object->payload.members[index]->value;
  return value && value->kind == kind ? value : nullptr;
}

bool JsonObjectGetInt(const JsonValue *object, const char *key, int64_t *out) {
  if (!out) return false;
  const JsonValue *value = JsonObjectGetKind(object, key, JSON_INT);
  if (!value) return false;
  *out = value->payload.integer;
  return true;
}

// Keeps the low half of the stored pattern without a range check, so 4294967295 reads as -1.
bool JsonObjectGetInt32(const JsonValue *object, const char *key, int32_t *out) {
  if (!out) return false;
  const JsonValue *value = JsonObjectGetKind(object, key, JSON_INT);
  if (!value) return false;
  *out = (int32_t)(uint32_t)((uint64_t)value->payload.integer & 0xFFFFFFFFu);
  return true;
}

// Success does not promise a text: a string made from null gives true with a null pointer, which
// callers must allow for.
bool JsonObjectGetString(const JsonValue *object, const char *key, const char **out) {
  if (!out) return false;
  const JsonValue *value = JsonObjectGetKind(object, key, JSON_STRING);
  if (!value) return false;
  *out = value->payload.text;
  return true;
}

bool JsonArrayAppend(JsonValue *array, JsonValue *value) {
  if (!array || !value || array->kind != JSON_ARRAY) return false;
  if (array->count == JsonSlots(array)) JsonGrowSlots(array);
  array->payload.elements[array->count++] = value;
  return true;
}
