/*
** The JSON value model (creation, containers, typed adds and getters), the growable
** TextBuffer, the escape table and the writer of compact JSON text with fixed spacing.
*/
#include "json/json.h"

#include <cstdarg>
#include <cstring>

#include "support/format.h"
#include "support/memory.h"
#include "support/messages.h"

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

/* Copies count bytes. Names and short texts are a few bytes long, and for them a call to
** memcpy costs more than the copy: up to 16 bytes are moved with two fixed-size copies that
** may overlap, never reading or writing outside the count bytes. */
static inline void JsonCopyBytes(char *to, const char *from, uint64_t count) {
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

/* ---- TextBuffer ----------------------------------------------------------------------- */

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

/* Makes room for count more bytes and the NUL: the capacity becomes twice the old one plus
** count, and everything beyond the text stays zero. Sizes past what memory could ever
** hold are an exhaustion of memory, not a wrap-around. */
static void TextBufferReserve(TextBuffer *buffer, uint64_t count) {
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

void TextBufferAppendBytes(TextBuffer *buffer, const char *bytes, int64_t count) {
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

/* ---- writer --------------------------------------------------------------------------- */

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
