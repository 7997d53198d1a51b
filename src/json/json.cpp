/*
** The JSON value model: creation of values, containers and their members, typed adds and
** getters, and the reuse of freed small blocks.
*/
#include "json/json.h"

#include <cstdarg>
#include <cstring>

#include "support/memory.h"
#include "support/messages.h"
#include "json/json_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define JSON_POISONS_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JSON_POISONS_BLOCKS 1
#endif
#endif
#ifdef JSON_POISONS_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

/* ---- block reuse ---------------------------------------------------------------------- */

/* A request makes and frees a few dozen small values and members, and the heap's own path
** for them was most of the cost of a call. Freed blocks of two small sizes are kept on two
** lists, at most JSON_BLOCK_KEEP blocks each, and handed out again cleared. A block is always
** filed by the size its contents need, which is never more than it was made with, so a block
** reused from a list is never smaller than the list's size. The lists are shared like the
** rest of the library's state, which one thread at a time uses. Under AddressSanitizer kept
** blocks are poisoned, so a use after JsonFree is still reported. */
/* 24 and 56 bytes fill the runtime heap's 32- and 64-byte chunks exactly. */
static const uint64_t JSON_BLOCK_SMALL = 24;
static const uint64_t JSON_BLOCK_LARGE = 56;
static const uint32_t JSON_BLOCK_KEEP = 64;

struct JsonBlockLists {
  void *kept[2][JSON_BLOCK_KEEP]; /* kept blocks of JSON_BLOCK_SMALL and JSON_BLOCK_LARGE bytes */
  uint32_t count[2];              /* blocks on each list */
};

static JsonBlockLists json_block_lists;

/* The list for blocks of size bytes, or -1 for blocks too large to keep. */
static int JsonBlockList(uint64_t size) {
  if (size <= JSON_BLOCK_SMALL) return 0;
  if (size <= JSON_BLOCK_LARGE) return 1;
  return -1;
}

static uint64_t JsonBlockListSize(int list) {
  return list == 0 ? JSON_BLOCK_SMALL : JSON_BLOCK_LARGE;
}

/* A zero-filled block of at least size bytes; the caller frees it with JsonBlockFree. */
static void *JsonBlockNew(uint64_t size) {
  int list = JsonBlockList(size);
  if (list < 0) return gen_calloc(1, size);
  JsonBlockLists *lists = &json_block_lists;
  uint64_t list_size = JsonBlockListSize(list);
  if (!lists->count[list]) return gen_calloc(1, list_size);
  void *block = lists->kept[list][--lists->count[list]];
#ifdef JSON_POISONS_BLOCKS
  ASAN_UNPOISON_MEMORY_REGION(block, list_size);
#endif
  /* A constant size per list lets the clearing be a few stores rather than a call. */
  if (list == 0)
    memset(block, 0, (size_t)JSON_BLOCK_SMALL);
  else
    memset(block, 0, (size_t)JSON_BLOCK_LARGE);
  return block;
}

/* Releases a block made by JsonBlockNew; size is what its contents need now. */
static void JsonBlockFree(void *block, uint64_t size) {
  if (!block) return;
  int list = JsonBlockList(size);
  JsonBlockLists *lists = &json_block_lists;
  /* While the process exits, blocks stay as they are: exit handlers may still read them. */
  if (list < 0 || lists->count[list] >= JSON_BLOCK_KEEP || gen_exit_under_way()) {
    gen_free(block);
    return;
  }
  lists->kept[list][lists->count[list]++] = block;
#ifdef JSON_POISONS_BLOCKS
  ASAN_POISON_MEMORY_REGION(block, JsonBlockListSize(list));
#endif
}

/* ---- value model ---------------------------------------------------------------------- */

/* Objects and arrays start with this many zero-filled slots and double when full. */
static const uint32_t JSON_INITIAL_SLOTS = 4;

/* A value record followed by extra bytes in the same block: the text of a copied string or
** the first slot table of a container live there, which halves the allocations of small
** values. Such inline storage is never freed or resized on its own. */
static JsonValue *JsonNewValue(uint32_t kind, uint64_t extra) {
  JsonValue *value = (JsonValue *)JsonBlockNew(sizeof(JsonValue) + extra);
  value->kind = kind;
  return value;
}

static void *JsonInline(const JsonValue *value) {
  return (void *)(value + 1);
}

/* The bytes a value's block needs for what it holds now: the record and its inline part. */
static uint64_t JsonValueBlockSize(const JsonValue *value) {
  switch (value->kind) {
  case JSON_STRING:
    if (value->payload.text == JsonInline(value)) return sizeof(JsonValue) + strlen(value->payload.text) + 1;
    return sizeof(JsonValue);
  case JSON_OBJECT:
    return sizeof(JsonValue) + JSON_INITIAL_SLOTS * sizeof(JsonMember *);
  case JSON_ARRAY:
    return sizeof(JsonValue) + JSON_INITIAL_SLOTS * sizeof(JsonValue *);
  default:
    return sizeof(JsonValue);
  }
}

/* The same for a member: the record and, when it is inline, the key. */
static uint64_t JsonMemberBlockSize(const JsonMember *member) {
  if (member->key == (const char *)(member + 1)) return sizeof(JsonMember) + strlen(member->key) + 1;
  return sizeof(JsonMember);
}

static void JsonMemberFree(JsonMember *member) {
  JsonBlockFree(member, JsonMemberBlockSize(member)); /* the key is part of the member's block */
}

JsonValue *JsonNewNull(void) {
  return JsonNewValue(JSON_NULL, 0);
}

JsonValue *JsonNewBool(uint8_t flag) {
  JsonValue *value = JsonNewValue(JSON_BOOL, 0);
  value->payload.flag = flag;
  return value;
}

JsonValue *JsonNewInt(int64_t number) {
  JsonValue *value = JsonNewValue(JSON_INT, 0);
  value->payload.integer = number;
  return value;
}

JsonValue *JsonNewString(const char *text) {
  if (!text) return JsonNewValue(JSON_STRING, 0);
  return JsonNewStringBytes(text, strlen(text));
}

JsonValue *JsonNewStringBytes(const char *bytes, uint64_t length) {
  if (length > (uint64_t)INT64_MAX / 2) gen_out_of_memory(length);
  JsonValue *value = JsonNewValue(JSON_STRING, length + 1);
  value->payload.text = (char *)JsonInline(value);
  JsonCopyBytes(value->payload.text, bytes, length);
  return value;
}

JsonValue *JsonNewStringTake(char *text) {
  JsonValue *value = JsonNewValue(JSON_STRING, 0);
  value->payload.text = text;
  return value;
}

JsonValue *JsonNewObject(void) {
  JsonValue *value = JsonNewValue(JSON_OBJECT, JSON_INITIAL_SLOTS * sizeof(JsonMember *));
  value->payload.members = (JsonMember **)JsonInline(value);
  value->capacity = JSON_INITIAL_SLOTS;
  return value;
}

JsonValue *JsonNewArray(void) {
  JsonValue *value = JsonNewValue(JSON_ARRAY, JSON_INITIAL_SLOTS * sizeof(JsonValue *));
  value->payload.elements = (JsonValue **)JsonInline(value);
  value->capacity = JSON_INITIAL_SLOTS;
  return value;
}

void JsonFree(JsonValue *value) {
  if (!value) return;
  uint64_t size = JsonValueBlockSize(value);
  switch (value->kind) {
  case JSON_STRING:
    if (value->payload.text != JsonInline(value)) gen_free(value->payload.text);
    break;
  case JSON_OBJECT:
    for (uint32_t i = 0; i < value->count; i++) {
      JsonMember *member = value->payload.members[i];
      JsonFree(member->value);
      JsonMemberFree(member);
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
  JsonBlockFree(value, size);
}

/* Doubles a container's slot table when the next entry would not fit; the new slots are
** cleared. A table that cannot double any further is an exhaustion of memory. */
static void JsonReserveSlot(JsonValue *container, uint64_t slot_size) {
  if (container->count < container->capacity) return;
  uint32_t old_capacity = container->capacity;
  if (old_capacity > UINT32_MAX / 2) gen_out_of_memory((uint64_t)old_capacity * 2 * slot_size);
  uint32_t new_capacity = old_capacity ? old_capacity * 2 : JSON_INITIAL_SLOTS;
  void *table = container->kind == JSON_OBJECT ? (void *)container->payload.members
                                               : (void *)container->payload.elements;
  if (table == JsonInline(container)) {
    void *moved = gen_calloc(new_capacity, slot_size);
    memcpy(moved, table, (size_t)((uint64_t)old_capacity * slot_size));
    table = moved;
  } else {
    table = gen_realloc(table, (int64_t)((uint64_t)new_capacity * slot_size));
    memset((char *)table + (uint64_t)old_capacity * slot_size, 0,
           (uint64_t)(new_capacity - old_capacity) * slot_size);
  }
  if (container->kind == JSON_OBJECT)
    container->payload.members = (JsonMember **)table;
  else
    container->payload.elements = (JsonValue **)table;
  container->capacity = new_capacity;
}

bool JsonObjectAdd(JsonValue *object, const char *key, JsonValue *value) {
  if (!object || !key || !value || object->kind != JSON_OBJECT) return false;
  JsonReserveSlot(object, sizeof(JsonMember *));
  /* The key copy lives in the member's own block, right after the record: one allocation
  ** per member, and freeing the member frees its key. */
  size_t length = strlen(key);
  JsonMember *member = (JsonMember *)JsonBlockNew(sizeof(JsonMember) + (uint64_t)length + 1);
  member->key = (char *)(member + 1);
  JsonCopyBytes(member->key, key, (uint64_t)length);
  member->value = value;
  object->payload.members[object->count++] = member;
  return true;
}

int JsonObjectFind(const JsonValue *object, const char *key) {
  if (!object || !key || object->kind != JSON_OBJECT) return -1;
  /* Names in one object mostly differ in their first byte, which is compared here first. */
  for (uint32_t i = 0; i < object->count; i++) {
    const char *name = object->payload.members[i]->key;
    if (name[0] == key[0] && strcmp(name, key) == 0) return (int)i;
  }
  return -1;
}

bool JsonObjectSet(JsonValue *object, const char *key, JsonValue *value) {
  if (!object || !key || !value || object->kind != JSON_OBJECT) return false;
  int index = JsonObjectFind(object, key);
  if (index < 0) return JsonObjectAdd(object, key, value);
  JsonMember *member = object->payload.members[index];
  if (member->value != value) JsonFree(member->value);
  member->value = value;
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
  JsonMemberFree(member);
  uint32_t later = object->count - (uint32_t)index - 1;
  memmove(&object->payload.members[index], &object->payload.members[index + 1],
          (size_t)later * sizeof(JsonMember *));
  object->count--;
  object->payload.members[object->count] = nullptr;
  return true;
}

/* A typed add frees the value it made when the add fails, so a failed add leaks nothing. */
static bool JsonObjectAddNew(JsonValue *object, const char *key, JsonValue *value) {
  if (JsonObjectAdd(object, key, value)) return true;
  JsonFree(value);
  return false;
}

bool JsonObjectAddInt(JsonValue *object, const char *key, int64_t v) {
  return JsonObjectAddNew(object, key, JsonNewInt(v));
}
bool JsonObjectAddInt32(JsonValue *object, const char *key, int32_t v) {
  return JsonObjectAddNew(object, key, JsonNewInt((int64_t)v));
}
bool JsonObjectAddBool(JsonValue *object, const char *key, uint8_t flag) {
  return JsonObjectAddNew(object, key, JsonNewBool(flag));
}
bool JsonObjectAddString(JsonValue *object, const char *key, const char *text) {
  return JsonObjectAddNew(object, key, JsonNewString(text));
}
bool JsonObjectAddNull(JsonValue *object, const char *key) {
  return JsonObjectAddNew(object, key, JsonNewNull());
}

/* The member's value when it exists and has the kind asked for, else null. */
static const JsonValue *JsonObjectGetKind(const JsonValue *object, const char *key, uint32_t kind) {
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

bool JsonObjectGetInt32(const JsonValue *object, const char *key, int32_t *out) {
  if (!out) return false;
  const JsonValue *value = JsonObjectGetKind(object, key, JSON_INT);
  if (!value) return false;
  *out = (int32_t)(uint32_t)((uint64_t)value->payload.integer & 0xFFFFFFFFu);
  return true;
}

bool JsonObjectGetString(const JsonValue *object, const char *key, const char **out) {
  if (!out) return false;
  const JsonValue *value = JsonObjectGetKind(object, key, JSON_STRING);
  if (!value) return false;
  *out = value->payload.text;
  return true;
}

bool JsonArrayAppend(JsonValue *array, JsonValue *value) {
  if (!array || !value || array->kind != JSON_ARRAY) return false;
  JsonReserveSlot(array, sizeof(JsonValue *));
  array->payload.elements[array->count++] = value;
  return true;
}
