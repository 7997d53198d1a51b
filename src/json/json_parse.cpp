/*
** The JSON text reader: one function per grammar rule over a bounded cursor. It does not
** stop at the first error; every level on the way out adds its own line to the error text.
** Memory that runs short while a text is read stops the reading instead: every level on the
** way out releases what it holds, and the caller learns that the text was too large.
*/
#include <cstdarg>
#include <cstring>

#include "support/format.h"
#include "support/memory.h"
#include "json/json.h"
#include "json/json_internal.h"

/* Deepest nesting of arrays and objects read. The reader recurses once per level, and a
** host thread may have as little as 1 MiB of stack; requests themselves nest three deep. */
static const int JSON_MAX_DEPTH = 256;

/* Once the error text has grown past this many bytes, further lines are left out. Each line
** quotes the rest of the input, so without a bound a large input with an error at some depth
** would give a text of depth times its size. */
static const uint64_t JSON_MAX_ERROR_TEXT = 1u << 20;

/* What a peek gives at the end of the input: its terminating NUL, the only NUL it holds. */
static const int JSON_END = 0;

struct JsonParser {
  TextBuffer errors;  /* error lines so far; text null until the first error */
  bool truncated;     /* lines were left out after the error text grew past its bound */
  const char *start;  /* first byte of the input */
  const char *cursor; /* next byte to read; never past end */
  const char *end;    /* the input's terminating NUL */
  int depth;          /* arrays and objects open around the cursor */
  int member_depth;   /* objects at most this deep have their members built */
  bool arrays_built;  /* arrays have their elements built */
  TextBuffer decoded; /* the last string with escapes, decoded; reused for every one */
  uint64_t shortfall; /* bytes of a block that memory could not give; 0 while it gives all */
};

/* Memory could not give a block of size bytes: the reading stops. The cursor goes to the
** end, so every level on the way out stops too; they add no error line, since the text was
** not found wrong. Out of line and marked cold, so the reading's own code stays as compact as
** it was. */
__attribute__((cold, noinline)) static void RunShort(JsonParser *parser, uint64_t size) {
  parser->shortfall = size ? size : 1;
  parser->cursor = parser->end;
}

/* A block of size bytes for the value being read, or null when memory is short. */
static inline void *TryAllocate(JsonParser *parser, uint64_t size) {
  void *block = JsonTryAllocate(size);
  if (!block) RunShort(parser, size);
  return block;
}

/* A scalar value of the kind, or null when memory is short. */
static inline JsonValue *TryMakeValue(JsonParser *parser, uint32_t kind) {
  void *block = TryAllocate(parser, sizeof(JsonValue));
  return block ? JsonFillValue(block, kind) : nullptr;
}

/* An empty object or array, or null when memory is short. */
static inline JsonValue *TryMakeContainer(JsonParser *parser, uint32_t kind) {
  void *block = TryAllocate(parser, JSON_CONTAINER_SIZE);
  return block ? JsonFillContainer(block, kind) : nullptr;
}

/* Appends a member as JsonMemberAppend does. False when memory is short: the value is then
** released. */
static inline bool TryMemberAppend(JsonParser *parser, JsonValue *object, const char *key, uint64_t length,
                                   JsonValue *value) {
  if (object->count == object->capacity && !JsonTryGrowSlots(object)) {
    RunShort(parser, (uint64_t)object->capacity * 2 * sizeof(void *));
    JsonFree(value);
    return false;
  }
  JsonMember *member = (JsonMember *)TryAllocate(parser, JsonMemberSize(length));
  if (!member) {
    JsonFree(value);
    return false;
  }
  JsonMemberFill(member, key, length, false, value);
  object->payload.members[object->count++] = member;
  return true;
}

static bool JsonParserFailed(const JsonParser *parser) {
  return parser->errors.text != nullptr;
}

/* Appends one line, "Error: " and the formatted message, to the error text. */
static void AddError(JsonParser *parser, const char *format, ...) {
  if (parser->truncated || parser->shortfall) return;
  if (!parser->errors.text) {
    TextBufferInit(&parser->errors);
  } else if (parser->errors.length > JSON_MAX_ERROR_TEXT) {
    TextBufferAppendText(&parser->errors, "\nError: further errors not shown");
    parser->truncated = true;
    return;
  } else {
    TextBufferAppendByte(&parser->errors, '\n');
  }
  TextBufferAppendText(&parser->errors, "Error: ");
  va_list args;
  va_start(args, format);
  TextBufferAppendFormatV(&parser->errors, format, args);
  va_end(args);
}

/* The input ends in a NUL and holds none before it, so a NUL under the cursor is the end. */
static inline int PeekByte(const JsonParser *parser) {
  unsigned char c = (unsigned char)*parser->cursor;
  return (int)c;
}

/* One flag per byte value: 1 for the blanks between tokens (space, tab, line feed, carriage
** return). */
struct JsonBlankBytes {
  uint8_t blank[256];
};

static constexpr JsonBlankBytes JsonMakeBlankBytes() {
  JsonBlankBytes table{};
  table.blank[(unsigned char)' '] = 1;
  table.blank[(unsigned char)'\t'] = 1;
  table.blank[(unsigned char)'\n'] = 1;
  table.blank[(unsigned char)'\r'] = 1;
  return table;
}

static constexpr JsonBlankBytes json_blank_bytes = JsonMakeBlankBytes();

static inline int PeekNonBlank(JsonParser *parser) {
  const unsigned char *cursor = (const unsigned char *)parser->cursor;
  while (json_blank_bytes.blank[*cursor])
    cursor++;
  parser->cursor = (const char *)cursor;
  return (int)*cursor;
}

static bool Consume(JsonParser *parser, char expected, const char *context) {
  if (PeekByte(parser) == (int)(unsigned char)expected) {
    parser->cursor++;
    return true;
  }
  AddError(parser, "expected '%c' %s, got '%s'", expected, context, parser->cursor);
  return false;
}

/* Compares byte by byte, so the input's NUL ends the comparison before the end is passed. */
static bool MatchLiteral(JsonParser *parser, const char *word, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (parser->cursor[i] != word[i]) return false;
  parser->cursor += length;
  return true;
}

static inline bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

static JsonValue *ParseValue(JsonParser *parser);

static JsonValue *ParseNumber(JsonParser *parser) {
  const char *found = parser->cursor;
  const char *cursor = found;
  bool negative = false;
  if (*cursor == '-') {
    negative = true;
    cursor++;
    if (!IsDigit((unsigned char)*cursor)) {
      AddError(parser, "expected a digit after '-', got '%s'", found);
      return nullptr;
    }
  }
  /* The input ends in a NUL, which is no digit, so the scans need no check for the end.
  ** Leading zeros add nothing; up to 19 further digits cannot overflow 64 bits, a 20th may. */
  while (*cursor == '0')
    cursor++;
  const char *significant = cursor;
  while (IsDigit((unsigned char)*cursor))
    cursor++;
  uint64_t count = (uint64_t)(cursor - significant);
  uint64_t magnitude = 0;
  for (uint64_t i = 0; i < count && i < 19; i++)
    magnitude = magnitude * 10 + (uint64_t)(significant[i] - '0');
  bool overflow = count > 20;
  if (count == 20) {
    uint64_t digit = (uint64_t)(significant[19] - '0');
    overflow = magnitude > 1844674407370955161u || (magnitude == 1844674407370955161u && digit > 5);
    if (!overflow) magnitude = magnitude * 10 + digit;
  }
  if (overflow) {
    AddError(parser, "integer value out of range");
    return nullptr;
  }
  if (negative && magnitude > 9223372036854775808u) {
    AddError(parser, "negative integer value out of range");
    return nullptr;
  }
  parser->cursor = cursor;
  JsonValue *value = TryMakeValue(parser, JSON_INT);
  /* Both as 64-bit patterns: literals above the largest signed value read as negative. */
  if (value) value->payload.integer = (int64_t)(negative ? 0u - magnitude : magnitude);
  return value;
}

static JsonValue *ParseBoolean(JsonParser *parser) {
  bool flag = MatchLiteral(parser, "true", 4);
  if (flag || MatchLiteral(parser, "false", 5)) {
    JsonValue *value = TryMakeValue(parser, JSON_BOOL);
    if (value) value->payload.flag = flag;
    return value;
  }
  AddError(parser, "unable to parse Boolean, got '%s'", parser->cursor);
  return nullptr;
}

static JsonValue *ParseNull(JsonParser *parser) {
  if (MatchLiteral(parser, "null", 4)) return TryMakeValue(parser, JSON_NULL);
  AddError(parser, "unable to parse null, got '%s'", parser->cursor);
  return nullptr;
}

static int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Cursor at the byte after a backslash, which exists. Gives the byte the escape stands for
** (0 for \u0000, which the caller drops) and moves past the escape. */
static unsigned char DecodeEscape(JsonParser *parser) {
  unsigned char c = (unsigned char)*parser->cursor++;
  switch (c) {
  case 'n':
    return 0x0A;
  case 'f':
    return 0x0C;
  case 'b':
    return 0x08;
  case 'r':
    return 0x0D;
  case 't':
    return 0x09;
  case 'u': {
    if (parser->end - parser->cursor < 4) return 'u';
    unsigned value = 0;
    for (int i = 0; i < 4; i++) {
      int digit = HexDigitValue((unsigned char)parser->cursor[i]);
      if (digit < 0) return 'u';
      value = value * 16 + (unsigned)digit;
    }
    parser->cursor += 4;
    return (unsigned char)(value & 0xFF);
  }
  default:
    return c;
  }
}

/* One flag per byte value: 1 for the bytes that end a plain run inside a string, the quote,
** the backslash and the NUL. The input ends in a NUL (and holds none before it), so a scan
** for the next such byte needs no separate check for the end. */
struct JsonRunStops {
  uint8_t stop[256];
};

static constexpr JsonRunStops JsonMakeRunStops() {
  JsonRunStops table{};
  table.stop[0] = 1;
  table.stop[(unsigned char)'"'] = 1;
  table.stop[(unsigned char)'\\'] = 1;
  return table;
}

static constexpr JsonRunStops json_run_stops = JsonMakeRunStops();

/* The first quote, backslash or NUL at or after cursor; never past the input's end. Eight
** bytes are tested at a time while eight remain before the end (a word has a byte of
** interest when a test for a zero byte finds one in it or in it combined with the quote or
** the backslash; the lowest byte so found is the first), the rest one at a time. */
static inline const char *SkipStringRun(const char *cursor, const char *end) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint64_t ones = 0x0101010101010101u, high = ones * 0x80;
  while (end - cursor >= 8) {
    uint64_t word;
    memcpy(&word, cursor, 8);
    uint64_t quote = word ^ (ones * '"');
    uint64_t backslash = word ^ (ones * '\\');
    uint64_t found = ((word - ones) & ~word) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
    found &= high;
    if (found) return cursor + (__builtin_ctzll(found) >> 3);
    cursor += 8;
  }
#endif
  const unsigned char *at = (const unsigned char *)cursor;
  while (!json_run_stops.stop[*at])
    at++;
  return (const char *)at;
}

/* A string as read: its bytes, in the input for a string without escapes, or in the
** parser's decoded buffer (valid until the next string with escapes). No NUL follows them. */
struct JsonStringRead {
  const char *bytes; /* first byte */
  uint64_t length;   /* bytes of the string */
};

/* Room in the decoded text for count more bytes and its NUL, which it grows to as a
** TextBuffer does; false when memory is short. */
static bool DecodedRoom(JsonParser *parser, uint64_t count) {
  TextBuffer *text = &parser->decoded;
  if (text->capacity - text->length > count) return true;
  uint64_t capacity = text->capacity * 2 + count + 16;
  char *grown = (char *)gen_try_realloc(text->text, (int64_t)capacity);
  if (!grown) {
    RunShort(parser, capacity);
    return false;
  }
  text->text = grown;
  text->capacity = capacity;
  return true;
}

/* The rest of a string with escapes, from its first escape at plain: decoded into the
** parser's buffer. Gives false when the input ends before the closing quote; the cursor is
** then left just after the opening quote. Gives false too when memory is short. */
static bool ReadEscapedString(JsonParser *parser, const char *opening, const char *plain,
                              JsonStringRead *read) {
  /* The plain bytes before the first escape are already known: copy them once and go on. */
  TextBuffer *text = &parser->decoded;
  text->length = 0;
  if (!DecodedRoom(parser, (uint64_t)(plain - opening))) return false;
  TextBufferAppendBytes(text, opening, plain - opening);
  parser->cursor = plain;
  while (parser->cursor < parser->end) {
    char c = *parser->cursor;
    if (c == '"') {
      parser->cursor++;
      text->text[text->length] = 0;
      read->bytes = text->text;
      read->length = text->length;
      return true;
    }
    if (c == '\\') {
      parser->cursor++;
      if (parser->cursor == parser->end) break;
      char byte = (char)DecodeEscape(parser);
      if (!byte) continue; /* \u0000 is dropped */
      if (!DecodedRoom(parser, 1)) return false;
      text->text[text->length++] = byte;
      continue;
    }
    const char *run = parser->cursor;
    parser->cursor = SkipStringRun(run, parser->end);
    if (!DecodedRoom(parser, (uint64_t)(parser->cursor - run))) return false;
    TextBufferAppendBytes(text, run, parser->cursor - run);
  }
  parser->cursor = opening;
  AddError(parser, "unterminated string constant");
  return false;
}

/* The loops of arrays and objects keep their place in the input in a local cursor, *at,
** which the inline readers below move; the parser's cursor is brought up to date before
** anything else reads it (the slower readers and every error line). */

/* *at at '"'. Gives false when the input ends before the closing quote; *at is then left
** just after the opening quote. */
static inline bool ReadString(JsonParser *parser, const char **at, JsonStringRead *read) {
  const char *opening = *at + 1; /* past the quote, which the caller has seen */
  const char *plain = SkipStringRun(opening, parser->end);
  if (*plain == '"') {
    read->bytes = opening;
    read->length = (uint64_t)(plain - opening);
    *at = plain + 1;
    return true;
  }
  bool read_whole = ReadEscapedString(parser, opening, plain, read);
  *at = parser->cursor;
  return read_whole;
}

static inline JsonValue *ParseString(JsonParser *parser, const char **at) {
  JsonStringRead read;
  if (!ReadString(parser, at, &read)) return nullptr;
  void *block = TryAllocate(parser, JsonStringSize(read.length));
  if (!block) {
    *at = parser->end;
    return nullptr;
  }
  return JsonFillString(block, read.bytes, read.length, false);
}

/* A member name while its value is read: a plain name stays in the input; a decoded one is
** copied out, since the value may hold strings with escapes of its own. */
struct JsonName {
  bool valid;       /* the name was read; false after an unterminated one */
  const char *text; /* its bytes: in the input, or in owned */
  uint64_t length;  /* bytes of the name */
  char *owned;      /* the decoded name of one with escapes, NUL-terminated, or null */
};

static inline void ParseName(JsonParser *parser, const char **at, JsonName *name) {
  JsonStringRead read;
  name->valid = ReadString(parser, at, &read);
  name->text = nullptr;
  name->length = 0;
  name->owned = nullptr;
  if (!name->valid) return;
  name->length = read.length;
  if (read.bytes != parser->decoded.text) {
    name->text = read.bytes;
    return;
  }
  name->owned = (char *)gen_try_malloc(read.length + 1); /* cleared, so the copy ends in a NUL */
  if (!name->owned) {
    RunShort(parser, read.length + 1);
    name->valid = false;
    *at = parser->end;
    return;
  }
  memcpy(name->owned, read.bytes, (size_t)read.length);
  name->text = name->owned;
}

static void FreeName(JsonName *name) {
  if (name->owned) gen_free(name->owned);
  name->owned = nullptr;
  name->valid = false;
}

/* The error line of a member whose value failed, or whose name did. */
static void AddMemberError(JsonParser *parser, const JsonName *name) {
  if (parser->shortfall) return;
  if (!name->valid) {
    AddError(parser, "failed to set '%s' property in object", "(null)");
    return;
  }
  char *text = (char *)gen_malloc(name->length + 1); /* cleared, so the name ends in a NUL */
  memcpy(text, name->text, (size_t)name->length);
  AddError(parser, "failed to set '%s' property in object", text);
  gen_free(text);
}

/* The value of an entry of an array or object, whose first byte c is at *at: strings and
** numbers, which most entries are, are read here, in the container's loop. */
static inline JsonValue *ParseEntry(JsonParser *parser, const char **at, int c) {
  if (c == '"') return ParseString(parser, at);
  parser->cursor = *at;
  JsonValue *value = IsDigit(c) ? ParseNumber(parser) : ParseValue(parser);
  *at = parser->cursor;
  return value;
}

/* The first byte at or after at that is not a blank. */
static inline const char *SkipBlanks(const char *at) {
  const unsigned char *cursor = (const unsigned char *)at;
  while (json_blank_bytes.blank[*cursor])
    cursor++;
  return (const char *)cursor;
}

static JsonValue *ParseArray(JsonParser *parser) {
  JsonValue *array = TryMakeContainer(parser, JSON_ARRAY);
  if (!array) return nullptr;
  const char *at = SkipBlanks(parser->cursor + 1); /* past the '[' the caller has seen */
  int c = (unsigned char)*at;
  if (c == ']') {
    parser->cursor = at + 1;
    return array;
  }
  parser->cursor = at;
  if (c == ',') {
    AddError(parser, "unexpected '%c' at beginning of array contents, got '%s'", c, parser->cursor);
    return array;
  }
  for (;;) {
    if (c == JSON_END) {
      parser->cursor = at;
      AddError(parser, "unexpected end of input while parsing array");
      return array;
    }
    JsonValue *element = ParseEntry(parser, &at, c);
    if (!element) {
      parser->cursor = at;
      return array;
    }
    if (array->count == array->capacity && !JsonTryGrowSlots(array)) {
      RunShort(parser, (uint64_t)array->capacity * 2 * sizeof(void *));
      JsonFree(element);
      return array;
    }
    array->payload.elements[array->count++] = element;
    at = SkipBlanks(at);
    c = (unsigned char)*at;
    parser->cursor = at;
    if (c == JSON_END) {
      AddError(parser, "unexpected end of input while parsing array");
      return array;
    }
    if (c == ']') {
      parser->cursor = at + 1;
      return array;
    }
    if (c != ',') {
      AddError(parser, "unexpected '%c' after value in array contents, got '%s'", c, parser->cursor);
      return array;
    }
    at = SkipBlanks(at + 1);
    c = (unsigned char)*at;
    if (c == ',' || c == ']') {
      parser->cursor = at;
      AddError(parser, "unexpected '%c' after comma in array contents, got '%s'", c, parser->cursor);
      return array;
    }
  }
}

/* Members of the object being read, by name, once it holds more than a few: a repeated
** name is then found without scanning every member before it, so an object of n members
** reads in time linear in n rather than in n squared. Each slot keeps the name's hash, so
** a probe reads only the index and the one member whose hash is equal. Since probes read
** neighbouring slots of the index alone, it is let fill to three quarters, which holds it
** to the memory of an index of bare positions half full. */
struct JsonNameSlot {
  uint32_t hash;     /* the name's hash */
  uint32_t position; /* member position plus one; 0 marks a free slot */
};

struct JsonNameIndex {
  JsonNameSlot *slots; /* null before use */
  uint64_t capacity;   /* a power of two, over 4/3 of the members indexed; 0 before use */
};

/* Objects with fewer members than this are searched the plain way. */
static const uint32_t JSON_INDEX_FROM = 16;

static uint32_t NameHash(const char *name, uint64_t length) {
  uint32_t hash = 2166136261u; /* FNV-1a */
  for (uint64_t i = 0; i < length; i++)
    hash = (hash ^ (unsigned char)name[i]) * 16777619u;
  return hash;
}

/* The slot holding the name, or the free slot where it would go; the index always has one. */
static JsonNameSlot *NameSlot(const JsonNameIndex *index, const JsonValue *object, const char *name,
                              uint64_t length, uint32_t hash) {
  uint64_t mask = index->capacity - 1;
  for (uint64_t at = hash & mask;; at = (at + 1) & mask) {
    JsonNameSlot *slot = &index->slots[at];
    if (!slot->position) return slot;
    if (slot->hash != hash) continue;
    const char *key = object->payload.members[slot->position - 1]->key;
    if (strncmp(key, name, (size_t)length) == 0 && !key[length]) return slot;
  }
}

/* Sizes the index for the given number of names, over 4/3 as many slots, and fills it with
** the object's members. The slots of an index that is there already are moved by their
** hashes, without reading a name. False, with the index as it was, when memory is short. */
static bool NameIndexGrow(JsonParser *parser, JsonNameIndex *index, const JsonValue *object, uint64_t names) {
  uint64_t capacity = 64;
  while (capacity * 3 <= names * 4)
    capacity *= 2;
  JsonNameSlot *slots = (JsonNameSlot *)gen_try_malloc(capacity * sizeof(JsonNameSlot)); /* cleared */
  if (!slots) {
    RunShort(parser, capacity * sizeof(JsonNameSlot));
    return false;
  }
  JsonNameSlot *old_slots = index->slots;
  uint64_t old_capacity = index->capacity;
  index->slots = slots;
  index->capacity = capacity;
  uint64_t mask = capacity - 1;
  if (old_slots) {
    for (uint64_t i = 0; i < old_capacity; i++) {
      if (!old_slots[i].position) continue;
      uint64_t at = old_slots[i].hash & mask;
      while (index->slots[at].position)
        at = (at + 1) & mask;
      index->slots[at] = old_slots[i];
    }
    gen_free(old_slots);
    return true;
  }
  for (uint32_t i = 0; i < object->count; i++) {
    const char *key = object->payload.members[i]->key;
    uint64_t length = strlen(key);
    JsonNameSlot *slot = NameSlot(index, object, key, length, NameHash(key, length));
    slot->hash = NameHash(key, length);
    slot->position = i + 1;
  }
  return true;
}

/* Stores a member as JsonObjectSet does: a repeated name keeps its place and takes the new
** value. False when memory is short: the value is then released. */
static bool StoreIndexed(JsonParser *parser, JsonValue *object, JsonNameIndex *index, const char *name,
                         uint64_t length, uint32_t hash, JsonValue *value) {
  JsonNameSlot *slot = NameSlot(index, object, name, length, hash);
  if (slot->position) {
    JsonMemberReplace(object->payload.members[slot->position - 1], value);
    return true;
  }
  if (!TryMemberAppend(parser, object, name, length, value)) return false;
  slot->hash = hash;
  slot->position = object->count;
  return true;
}

/* Members of a large object wait this many members before they are stored, so that the index
** slot fetched when the name was read has arrived from memory by then. They are stored in the
** order they were read, so the object is the same as if each were stored at once. */
static const uint32_t JSON_STORE_DELAY = 8;

struct JsonPendingMember {
  const char *name; /* the name's bytes: in the input, or in owned */
  uint64_t length;  /* bytes of the name */
  char *owned;      /* the decoded name, freed once stored, or null */
  uint32_t hash;    /* the name's hash */
  JsonValue *value; /* the value to store */
};

struct JsonPendingMembers {
  JsonPendingMember members[JSON_STORE_DELAY]; /* a ring, oldest at first */
  uint32_t first;                              /* the oldest waiting member */
  uint32_t count;                              /* members waiting */
};

/* Stores the oldest waiting member; once memory has run short, releases it instead. False
** when it was not stored. */
static bool StoreOldest(JsonParser *parser, JsonValue *object, JsonNameIndex *index,
                        JsonPendingMembers *pending) {
  JsonPendingMember *oldest = &pending->members[pending->first];
  bool stored = false;
  if (parser->shortfall)
    JsonFree(oldest->value);
  else
    stored = StoreIndexed(parser, object, index, oldest->name, oldest->length, oldest->hash, oldest->value);
  if (oldest->owned) gen_free(oldest->owned);
  pending->first = (pending->first + 1) % JSON_STORE_DELAY;
  pending->count--;
  return stored;
}

/* Takes a member read into a large object: it waits, and the oldest one is stored when the
** ring is full. The name's decoded text, if any, passes to the ring. False when memory is
** short: the value is then released. */
static bool StoreLater(JsonParser *parser, JsonValue *object, JsonNameIndex *index, JsonPendingMembers *pending,
                       JsonName *name, uint32_t hash, JsonValue *value) {
  if (pending->count == JSON_STORE_DELAY && !StoreOldest(parser, object, index, pending)) {
    JsonFree(value);
    return false;
  }
  JsonPendingMember *next = &pending->members[(pending->first + pending->count) % JSON_STORE_DELAY];
  next->name = name->text;
  next->length = name->length;
  next->owned = name->owned;
  next->hash = hash;
  next->value = value;
  name->owned = nullptr;
  pending->count++;
  return true;
}

/* Stores a member of a small object at once, found by a plain scan. False when memory is
** short: the value is then released. */
static bool StoreAtOnce(JsonParser *parser, JsonValue *object, const JsonName *name, JsonValue *value) {
  int found = JsonFindKey(object, name->text, name->length);
  if (found < 0) return TryMemberAppend(parser, object, name->text, name->length, value);
  JsonMemberReplace(object->payload.members[found], value);
  return true;
}

/* The line for a byte where a member or the end of the object should be. */
static void AddObjectError(JsonParser *parser, int c, const char *where) {
  if (c == JSON_END)
    AddError(parser, "unexpected end of input while parsing object");
  else
    AddError(parser, "unexpected '%c' %s object contents, got '%s'", c, where, parser->cursor);
}

static JsonValue *ParseObject(JsonParser *parser) {
  JsonValue *object = TryMakeContainer(parser, JSON_OBJECT);
  if (!object) return nullptr;
  JsonName name = {false, nullptr, 0, nullptr};
  JsonNameIndex index = {nullptr, 0};
  JsonPendingMembers pending;
  pending.first = 0;
  pending.count = 0;
  const char *where = "at beginning of";           /* what came before the member expected next */
  const char *at = SkipBlanks(parser->cursor + 1); /* past the '{' the caller has seen */
  int c = (unsigned char)*at;
  if (c == '}') {
    parser->cursor = at + 1;
    return object;
  }
  for (;;) {
    if (c != '"') {
      parser->cursor = at;
      AddObjectError(parser, c, where);
      break;
    }
    ParseName(parser, &at, &name);
    uint32_t hash = 0; /* the name's hash, once the object is indexed */
    bool large = object->count + pending.count >= JSON_INDEX_FROM;
    if (name.valid && large) {
      uint64_t names = (uint64_t)object->count + pending.count + 1; /* this one and those before it */
      if (names * 4 >= index.capacity * 3 && !NameIndexGrow(parser, &index, object, names)) break;
      /* The probe waits a few members; its slot is fetched meanwhile. */
      hash = NameHash(name.text, name.length);
      __builtin_prefetch(&index.slots[hash & (index.capacity - 1)]);
    }
    at = SkipBlanks(at);
    c = (unsigned char)*at;
    parser->cursor = at;
    if (c == JSON_END) {
      AddObjectError(parser, c, nullptr);
      break;
    }
    if (!Consume(parser, ':', "after name in object contents")) break;
    at = SkipBlanks(at + 1);
    c = (unsigned char)*at;
    if (c == JSON_END || c == ',' || c == '}') {
      parser->cursor = at;
      AddObjectError(parser, c, "after colon in");
      break;
    }
    /* A name that was an unterminated string has already failed the reading; its value is
    ** read so the cursor moves on, then dropped, since there is no name to store it under. */
    JsonValue *value = ParseEntry(parser, &at, c);
    if (!value || !name.valid) {
      parser->cursor = at;
      AddMemberError(parser, &name);
      JsonFree(value);
    } else if (large) {
      if (!StoreLater(parser, object, &index, &pending, &name, hash, value)) at = parser->end;
    } else if (!StoreAtOnce(parser, object, &name, value)) {
      at = parser->end; /* the end of the object follows, as after every shortage */
    }
    FreeName(&name);
    at = SkipBlanks(at);
    c = (unsigned char)*at;
    if (c == '}') {
      parser->cursor = at + 1;
      break;
    }
    if (c != ',') {
      parser->cursor = at;
      AddObjectError(parser, c, "after value in");
      break;
    }
    at = SkipBlanks(at + 1);
    c = (unsigned char)*at;
    where = "after comma in";
  }
  FreeName(&name);
  while (pending.count)
    StoreOldest(parser, object, &index, &pending);
  if (index.slots) gen_free(index.slots);
  return object;
}

/* Refuses a container that would open one level too many. The rest of the input is not
** read: the enclosing levels then each report the end of the input, rather than each
** quoting the whole, possibly huge, remainder. */
static JsonValue *ParseTooDeep(JsonParser *parser) {
  AddError(parser, "nesting deeper than %d levels", JSON_MAX_DEPTH);
  parser->cursor = parser->end;
  return nullptr;
}

static JsonValue *ParseValue(JsonParser *parser) {
  int c = PeekNonBlank(parser);
  switch (c) {
  case '"': {
    const char *at = parser->cursor;
    JsonValue *string = ParseString(parser, &at);
    parser->cursor = at;
    return string;
  }
  case '{':
  case '[': {
    if (parser->depth >= JSON_MAX_DEPTH) return ParseTooDeep(parser);
    parser->depth++;
    JsonValue *container = c == '[' ? ParseArray(parser) : ParseObject(parser);
    parser->depth--;
    return container;
  }
  case 't':
  case 'f':
    return ParseBoolean(parser);
  case 'n':
    return ParseNull(parser);
  case JSON_END:
    AddError(parser, "unexpected end of input, expected a value");
    return nullptr;
  default:
    if (IsDigit(c) || c == '-') return ParseNumber(parser);
    AddError(parser, "unexpected character '%c', expected a value, got: '%s'", c, parser->cursor);
    return nullptr;
  }
}

/* JsonParse and JsonParseWithin; *shortfall is 0, or the size of the block memory could not
** give. */
static inline JsonValue *ParseText(const char *text, char **error, uint64_t *shortfall) {
  if (error) *error = nullptr;
  if (!text) text = "";
  JsonParser parser;
  parser.errors.text = nullptr;
  parser.errors.length = 0;
  parser.errors.capacity = 0;
  parser.truncated = false;
  parser.start = text;
  parser.cursor = text;
  parser.end = text + strlen(text);
  parser.depth = 0;
  parser.decoded.text = nullptr;
  parser.decoded.length = 0;
  parser.decoded.capacity = 0;
  parser.shortfall = 0;
  JsonValue *value = ParseValue(&parser);
  TextBufferDestroy(&parser.decoded);
  *shortfall = parser.shortfall;
  if (parser.shortfall) {
    JsonFree(value);
    TextBufferDestroy(&parser.errors);
    return nullptr;
  }
  if (!JsonParserFailed(&parser)) return value;
  JsonFree(value);
  if (error)
    *error = TextBufferTake(&parser.errors);
  else
    TextBufferDestroy(&parser.errors);
  return nullptr;
}

JsonValue *JsonParse(const char *text, char **error) {
  uint64_t shortfall;
  JsonValue *value = ParseText(text, error, &shortfall);
  if (shortfall) gen_out_of_memory(shortfall);
  return value;
}

JsonValue *JsonParseWithin(const char *text, char **error, bool *short_of_memory) {
  uint64_t shortfall;
  JsonValue *value = ParseText(text, error, &shortfall);
  *short_of_memory = shortfall != 0;
  return value;
}
