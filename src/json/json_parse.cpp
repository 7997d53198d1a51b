/*
** The JSON text reader: one function per grammar rule over a bounded cursor. It does not
** stop at the first error; every level on the way out adds its own line to the error text.
*/
#include <cstdarg>
#include <cstring>

#include "support/format.h"
#include "support/memory.h"
#include "json/json.h"

/* Deepest nesting of arrays and objects read. The reader recurses once per level, and a
** host thread may have as little as 1 MiB of stack; requests themselves nest three deep. */
static const int JSON_MAX_DEPTH = 256;

/* Once the error text has grown past this many bytes, further lines are left out. Each line
** quotes the rest of the input, so without a bound a large input with an error at some depth
** would give a text of depth times its size. */
static const uint64_t JSON_MAX_ERROR_TEXT = 1u << 20;

/* Marks the end of the input; no byte (0 to 255) equals it. */
static const int JSON_END = -1;

struct JsonParser {
  TextBuffer errors;  /* error lines so far; text null until the first error */
  bool truncated;     /* lines were left out after the error text grew past its bound */
  const char *start;  /* first byte of the input */
  const char *cursor; /* next byte to read; never past end */
  const char *end;    /* the input's terminating NUL */
  int depth;          /* arrays and objects open around the cursor */
};

static bool JsonParserFailed(const JsonParser *parser) {
  return parser->errors.text != nullptr;
}

/* Appends one line, "Error: " and the formatted message, to the error text. */
static void AddError(JsonParser *parser, const char *format, ...) {
  if (parser->truncated) return;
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

static int PeekByte(const JsonParser *parser) {
  return parser->cursor < parser->end ? (int)(unsigned char)*parser->cursor : JSON_END;
}

static int PeekNonBlank(JsonParser *parser) {
  while (parser->cursor < parser->end) {
    char c = *parser->cursor;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
    parser->cursor++;
  }
  return PeekByte(parser);
}

static bool Consume(JsonParser *parser, char expected, const char *context) {
  if (PeekByte(parser) == (int)(unsigned char)expected) {
    parser->cursor++;
    return true;
  }
  AddError(parser, "expected '%c' %s, got '%s'", expected, context, parser->cursor);
  return false;
}

static bool MatchLiteral(JsonParser *parser, const char *word) {
  size_t length = strlen(word);
  if ((size_t)(parser->end - parser->cursor) < length) return false;
  if (memcmp(parser->cursor, word, length) != 0) return false;
  parser->cursor += length;
  return true;
}

static bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

static JsonValue *ParseValue(JsonParser *parser);

static JsonValue *ParseNumber(JsonParser *parser) {
  const char *found = parser->cursor;
  bool negative = false;
  if (PeekByte(parser) == '-') {
    negative = true;
    parser->cursor++;
    if (!IsDigit(PeekByte(parser))) {
      parser->cursor = found;
      AddError(parser, "expected a digit after '-', got '%s'", found);
      return nullptr;
    }
  }
  uint64_t magnitude = 0;
  bool overflow = false;
  while (IsDigit(PeekByte(parser))) {
    unsigned digit = (unsigned)(*parser->cursor - '0');
    if (magnitude > 1844674407370955161u || (magnitude == 1844674407370955161u && digit > 5)) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + digit;
    parser->cursor++;
  }
  if (overflow) {
    parser->cursor = found;
    AddError(parser, "integer value out of range");
    return nullptr;
  }
  if (negative && magnitude > 9223372036854775808u) {
    parser->cursor = found;
    AddError(parser, "negative integer value out of range");
    return nullptr;
  }
  /* Both as 64-bit patterns: literals above the largest signed value read as negative. */
  return JsonNewInt((int64_t)(negative ? 0u - magnitude : magnitude));
}

static JsonValue *ParseBoolean(JsonParser *parser) {
  if (MatchLiteral(parser, "true")) return JsonNewBool(1);
  if (MatchLiteral(parser, "false")) return JsonNewBool(0);
  AddError(parser, "unable to parse Boolean, got '%s'", parser->cursor);
  return nullptr;
}

static JsonValue *ParseNull(JsonParser *parser) {
  if (MatchLiteral(parser, "null")) return JsonNewNull();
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

/* The first quote, backslash or NUL at or after cursor; never past the input's end. */
static inline const char *SkipStringRun(const char *cursor) {
  const unsigned char *at = (const unsigned char *)cursor;
  while (!json_run_stops.stop[*at])
    at++;
  return (const char *)at;
}

/* A string as read: a plain one (no escape) is left in the input and only located; one with
** escapes is decoded into an owned text. */
struct JsonStringRead {
  const char *plain; /* first byte of a plain string in the input, or null */
  size_t length;     /* bytes of the plain string */
  char *owned;       /* decoded text of a string with escapes (caller frees), or null */
};

/* Cursor at '"'. Gives false when the input ends before the closing quote; the cursor is
** then left just after the opening quote. */
static bool ReadString(JsonParser *parser, JsonStringRead *read) {
  bool opened = Consume(parser, '"', "at beginning of string");
  GEN_ASSERT(opened);
  const char *opening = parser->cursor;
  read->plain = nullptr;
  read->length = 0;
  read->owned = nullptr;
  const char *plain = SkipStringRun(opening);
  if (plain < parser->end && *plain == '"') {
    read->plain = opening;
    read->length = (size_t)(plain - opening);
    parser->cursor = plain + 1;
    return true;
  }
  /* The plain bytes before the first escape are already known: copy them once and go on. */
  TextBuffer text;
  TextBufferInit(&text);
  TextBufferAppendBytes(&text, opening, plain - opening);
  parser->cursor = plain;
  while (parser->cursor < parser->end) {
    char c = *parser->cursor;
    if (c == '"') {
      parser->cursor++;
      read->owned = TextBufferTake(&text);
      return true;
    }
    if (c == '\\') {
      parser->cursor++;
      if (parser->cursor == parser->end) break;
      TextBufferAppendByte(&text, (char)DecodeEscape(parser));
      continue;
    }
    const char *run = parser->cursor;
    parser->cursor = SkipStringRun(run);
    TextBufferAppendBytes(&text, run, parser->cursor - run);
  }
  TextBufferDestroy(&text);
  parser->cursor = opening;
  AddError(parser, "unterminated string constant");
  return false;
}

static JsonValue *ParseString(JsonParser *parser) {
  JsonStringRead read;
  if (!ReadString(parser, &read)) return nullptr;
  return read.owned ? JsonNewStringTake(read.owned) : JsonNewStringBytes(read.plain, read.length);
}

/* A member name while its value is read: short plain names sit in the caller's buffer. */
struct JsonName {
  char *text; /* the name, or null after a name that failed */
  bool owned; /* text was allocated and is freed with gen_free */
  char local[64];
};

static void ParseName(JsonParser *parser, JsonName *name) {
  JsonStringRead read;
  name->text = nullptr;
  name->owned = false;
  if (!ReadString(parser, &read)) return;
  if (read.owned) {
    name->text = read.owned;
    name->owned = true;
  } else if (read.length < sizeof name->local) {
    memcpy(name->local, read.plain, read.length);
    name->local[read.length] = 0;
    name->text = name->local;
  } else {
    name->text = (char *)gen_calloc(1, (uint64_t)read.length + 1);
    memcpy(name->text, read.plain, read.length);
    name->owned = true;
  }
}

static void FreeName(JsonName *name) {
  if (name->owned) gen_free(name->text);
  name->text = nullptr;
  name->owned = false;
}

enum JsonListState { LIST_START, LIST_AFTER_VALUE, LIST_AFTER_COMMA };

static JsonValue *ParseArray(JsonParser *parser) {
  bool opened = Consume(parser, '[', "at beginning of array");
  GEN_ASSERT(opened);
  JsonValue *array = JsonNewArray();
  GEN_ASSERT(array != GEN_NULL);
  JsonListState state = LIST_START;
  for (;;) {
    int c = PeekNonBlank(parser);
    if (c == JSON_END) {
      AddError(parser, "unexpected end of input while parsing array");
      return array;
    }
    if (state == LIST_AFTER_VALUE && c == ',') {
      Consume(parser, ',', "after value in array contents");
      state = LIST_AFTER_COMMA;
    } else if (state != LIST_AFTER_COMMA && c == ']') {
      Consume(parser, ']', "at end of array");
      return array;
    } else if (state == LIST_AFTER_COMMA && (c == ',' || c == ']')) {
      AddError(parser, "unexpected '%c' after comma in array contents, got '%s'", c, parser->cursor);
      return array;
    } else if (state == LIST_START && c == ',') {
      AddError(parser, "unexpected '%c' at beginning of array contents, got '%s'", c, parser->cursor);
      return array;
    } else if (state == LIST_AFTER_VALUE) {
      AddError(parser, "unexpected '%c' after value in array contents, got '%s'", c, parser->cursor);
      return array;
    } else {
      JsonValue *element = ParseValue(parser);
      if (!element) return array;
      JsonArrayAppend(array, element);
      state = LIST_AFTER_VALUE;
    }
  }
}

/* Members of the object being read, by name, once it holds more than a few: a repeated
** name is then found without scanning every member before it, so an object of n members
** reads in time linear in n rather than in n squared. */
struct JsonNameIndex {
  uint32_t *slots;   /* member position plus one; 0 marks a free slot */
  uint64_t capacity; /* a power of two, over twice the members indexed; 0 before use */
};

/* Objects with fewer members than this are searched the plain way. */
static const uint32_t JSON_INDEX_FROM = 16;

static uint64_t NameHash(const char *name) {
  uint64_t hash = 14695981039346656037u; /* FNV-1a */
  for (const unsigned char *p = (const unsigned char *)name; *p; p++)
    hash = (hash ^ *p) * 1099511628211u;
  return hash;
}

/* The slot holding name, or the free slot where it would go; the index always has one. */
static uint32_t *NameSlot(const JsonNameIndex *index, const JsonValue *object, const char *name) {
  uint64_t mask = index->capacity - 1;
  for (uint64_t at = NameHash(name) & mask;; at = (at + 1) & mask) {
    uint32_t *slot = &index->slots[at];
    if (!*slot || strcmp(object->payload.members[*slot - 1]->key, name) == 0) return slot;
  }
}

/* Sizes the index for one member more than the object holds and fills it from the object. */
static void NameIndexRebuild(JsonNameIndex *index, const JsonValue *object) {
  uint64_t capacity = 64;
  while (capacity <= ((uint64_t)object->count + 1) * 2)
    capacity *= 2;
  gen_free(index->slots);
  index->slots = (uint32_t *)gen_calloc(capacity, sizeof(uint32_t));
  index->capacity = capacity;
  for (uint32_t i = 0; i < object->count; i++)
    *NameSlot(index, object, object->payload.members[i]->key) = i + 1;
}

/* Stores a member as JsonObjectSet does (a repeated name keeps its place and takes the new
** value); false, with nothing changed, when there is no name. */
static bool StoreMember(JsonValue *object, JsonNameIndex *index, const char *name, JsonValue *value) {
  if (!name) return false;
  if (object->count < JSON_INDEX_FROM) return JsonObjectSet(object, name, value);
  if (((uint64_t)object->count + 1) * 2 >= index->capacity) NameIndexRebuild(index, object);
  uint32_t *slot = NameSlot(index, object, name);
  if (*slot) {
    JsonMember *member = object->payload.members[*slot - 1];
    JsonFree(member->value);
    member->value = value;
    return true;
  }
  if (!JsonObjectAdd(object, name, value)) return false;
  *slot = object->count;
  return true;
}

enum JsonObjectState {
  OBJECT_START,
  OBJECT_AFTER_NAME,
  OBJECT_AFTER_COLON,
  OBJECT_AFTER_VALUE,
  OBJECT_AFTER_COMMA
};

static JsonValue *ParseObject(JsonParser *parser) {
  bool opened = Consume(parser, '{', "at beginning of object");
  GEN_ASSERT(opened);
  JsonValue *object = JsonNewObject();
  GEN_ASSERT(object != GEN_NULL);
  JsonName name; /* pending member name; no text also after a name that failed */
  name.text = nullptr;
  name.owned = false;
  JsonNameIndex index = {nullptr, 0};
  JsonObjectState state = OBJECT_START;
  for (;;) {
    int c = PeekNonBlank(parser);
    if (c == JSON_END) {
      AddError(parser, "unexpected end of input while parsing object");
      break;
    }
    if ((state == OBJECT_START || state == OBJECT_AFTER_COMMA) && c == '"') {
      FreeName(&name);
      ParseName(parser, &name);
      state = OBJECT_AFTER_NAME;
    } else if (state == OBJECT_AFTER_NAME) {
      if (!Consume(parser, ':', "after name in object contents")) break;
      state = OBJECT_AFTER_COLON;
    } else if (state == OBJECT_START && c != '}') {
      AddError(parser, "unexpected '%c' at beginning of object contents, got '%s'", c, parser->cursor);
      break;
    } else if (state == OBJECT_AFTER_COMMA) {
      AddError(parser, "unexpected '%c' after comma in object contents, got '%s'", c, parser->cursor);
      break;
    } else if (state == OBJECT_AFTER_COLON && (c == ',' || c == '}')) {
      AddError(parser, "unexpected '%c' after colon in object contents, got '%s'", c, parser->cursor);
      break;
    } else if (state == OBJECT_AFTER_COLON) {
      /* A name that was an unterminated string has already failed the reading; its value is
      ** read so the cursor moves on, then dropped, since there is no name to store it under. */
      JsonValue *value = ParseValue(parser);
      if (!value || !StoreMember(object, &index, name.text, value)) {
        AddError(parser, "failed to set '%s' property in object", name.text ? name.text : "(null)");
        JsonFree(value);
      }
      FreeName(&name);
      state = OBJECT_AFTER_VALUE;
    } else if (state == OBJECT_AFTER_VALUE && c == ',') {
      Consume(parser, ',', "after value in object contents");
      state = OBJECT_AFTER_COMMA;
    } else if (state == OBJECT_AFTER_VALUE && c != '}') {
      AddError(parser, "unexpected '%c' after value in object contents, got '%s'", c, parser->cursor);
      break;
    } else {
      Consume(parser, '}', "at end of object");
      break;
    }
  }
  FreeName(&name);
  gen_free(index.slots);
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
  if (c == JSON_END) {
    AddError(parser, "unexpected end of input, expected a value");
    return nullptr;
  }
  if (IsDigit(c) || c == '-') return ParseNumber(parser);
  if (c == 't' || c == 'f') return ParseBoolean(parser);
  if (c == 'n') return ParseNull(parser);
  if (c == '"') return ParseString(parser);
  if (c == '[' || c == '{') {
    if (parser->depth >= JSON_MAX_DEPTH) return ParseTooDeep(parser);
    parser->depth++;
    JsonValue *container = c == '[' ? ParseArray(parser) : ParseObject(parser);
    parser->depth--;
    return container;
  }
  AddError(parser, "unexpected character '%c', expected a value, got: '%s'", c, parser->cursor);
  return nullptr;
}

JsonValue *JsonParse(const char *text, char **error) {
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
  JsonValue *value = ParseValue(&parser);
  if (!JsonParserFailed(&parser)) return value;
  JsonFree(value);
  if (error)
    *error = TextBufferTake(&parser.errors);
  else
    TextBufferDestroy(&parser.errors);
  return nullptr;
}
