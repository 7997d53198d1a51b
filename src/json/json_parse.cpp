/*
** The JSON text reader: one function per grammar rule over a bounded cursor. It does not
** stop at the first error; every level on the way out adds its own line to the error text.
** Memory that runs short while a text is read stops the reading instead: every level on the
** way out releases what it holds, and the caller learns that the text was too large.
*/
#include <algorithm>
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

/* Each container being read gathers its entries, the first few in its own frame and the rest on
** the reader's stack above those of the containers around it, and is given a table of exactly
** that many when it closes, in one block with its record. One that outgrows this many entries
** moves them to a table of its own, which grows by an eighth as it fills (the runtime moves a
** large table's pages rather than its bytes, so small steps cost little and leave little over)
** and gives back what it has left over when the container closes, so that its entries are never
** held twice over. */
static const uint32_t JSON_GATHER_LIMIT = 512;
static_assert(JSON_GATHER_LIMIT * sizeof(void *) >= GEN_ARENA_OWN_CHUNK,
              "a table of its own has a chunk of its own in the request arena");

/* Slots of the stack within the reader's state; a request that needs more gets them from the
** heap. */
static const uint32_t JSON_STACK_INLINE = 64;

struct JsonParser {
  TextBuffer errors;    /* error lines so far; text null until the first error */
  bool truncated;       /* lines were left out after the error text grew past its bound */
  const char *start;    /* first byte of the input */
  const char *cursor;   /* next byte to read; never past end */
  const char *end;      /* the input's terminating NUL */
  int depth;            /* arrays and objects open around the cursor */
  TextBuffer decoded;   /* the last string with escapes, decoded; reused for every one */
  uint64_t shortfall;   /* bytes of a block that memory could not give; 0 while it gives all */
  void **stack;         /* the entries gathered by the containers being read */
  uint64_t stack_top;   /* slots of the stack in use */
  uint64_t stack_slots; /* slots of the stack */
  void *stack_inline[JSON_STACK_INLINE]; /* the stack until it needs more */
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

/* Entries a container keeps in its own frame before it moves them to the stack. */
static const uint32_t JSON_GATHER_FRAME = 8;

/* The entries of one container being read: the first few in its frame, whose slots are at
** addresses known at once, then on the stack, then in a table of its own. */
struct JsonGather {
  uint32_t count;                 /* entries gathered */
  uint32_t own_slots;             /* slots of its own table; 0 while the entries are elsewhere */
  uint64_t base;                  /* where its entries start on the stack, once they are there */
  uint64_t stack_end;             /* the stack's top may reach this without more room; 0 while the
                                  ** entries are not on the stack */
  void **own;                     /* its own table, or null */
  bool on_stack;                  /* the entries are on the stack */
  bool fold;                      /* an object's members may repeat a name, folded when it closes */
  void *frame[JSON_GATHER_FRAME]; /* the first entries */
};

/* Where the stack's top may go for the container without more room: its own bound, or the end of
** the stack as it is. */
static inline uint64_t GatherStackEnd(const JsonParser *parser, const JsonGather *gather) {
  uint64_t bound = gather->base + JSON_GATHER_LIMIT;
  return bound < parser->stack_slots ? bound : parser->stack_slots;
}

/* base is set when the entries go to the stack; until then stack_end says there is no room. */
static inline void GatherBegin(JsonGather *gather) {
  gather->count = 0;
  gather->own_slots = 0;
  gather->stack_end = 0;
  gather->own = nullptr;
  gather->on_stack = false;
  gather->fold = false;
}

/* The entries gathered so far; the stack moves as it grows, so this is valid only until the
** next entry of any container is gathered. */
static inline void **GatheredEntries(const JsonParser *parser, JsonGather *gather) {
  if (gather->own) return gather->own;
  return gather->on_stack ? parser->stack + gather->base : gather->frame;
}

/* A block of its own of size bytes, grown or shrunk from the block of old_size bytes (or made,
** when block is null): in the request arena a chunk of its own, so that it is resized in
** place. Null when memory is short, with the block as it was. Large tables and long strings,
** whose sizes are not known until they end, live in such blocks. */
static void *ResizeOwnBlock(void *block, uint64_t old_size, uint64_t size) {
  if (GenArena *arena = json_arena) {
    if (!block) return gen_arena_try_alloc_own(arena, size);
    return gen_arena_try_resize(arena, block, old_size, size);
  }
  return gen_try_realloc(block, (int64_t)size);
}

/* ResizeOwnBlock for a table of slots entries, from one of old_slots. */
static void **ResizeOwnTable(void **own, uint64_t old_slots, uint64_t slots) {
  return (void **)ResizeOwnBlock(own, old_slots * sizeof(void *), slots * sizeof(void *));
}

/* Grows the stack to at least slots slots. False when memory is short. */
static bool GrowStack(JsonParser *parser, uint64_t slots) {
  uint64_t grown_slots = parser->stack_slots * 2;
  if (grown_slots < slots) grown_slots = slots;
  void **grown;
  if (parser->stack == parser->stack_inline) {
    grown = (void **)gen_try_malloc(grown_slots * sizeof(void *));
    if (grown) memcpy(grown, parser->stack, (size_t)parser->stack_top * sizeof(void *));
  } else {
    grown = (void **)gen_try_realloc(parser->stack, (int64_t)(grown_slots * sizeof(void *)));
  }
  if (!grown) {
    RunShort(parser, grown_slots * sizeof(void *));
    return false;
  }
  parser->stack = grown;
  parser->stack_slots = grown_slots;
  return true;
}

/* Makes room for one more entry, on the stack or in the container's own table. False when
** memory is short. */
__attribute__((noinline)) static bool GatherRoom(JsonParser *parser, JsonGather *gather) {
  if (!gather->own && !gather->on_stack) {
    /* The frame is full: its entries go to the stack's top, which the containers inside this
    ** one have left as they found it, with room for one more. */
    if (parser->stack_top + JSON_GATHER_FRAME + 1 > parser->stack_slots &&
        !GrowStack(parser, parser->stack_top + JSON_GATHER_FRAME + 1))
      return false;
    gather->on_stack = true;
    gather->base = parser->stack_top;
    gather->stack_end = GatherStackEnd(parser, gather);
    memcpy(parser->stack + gather->base, gather->frame, sizeof gather->frame);
    parser->stack_top = gather->base + JSON_GATHER_FRAME;
    return true;
  }
  if (!gather->own && gather->count < JSON_GATHER_LIMIT) {
    /* The stack may have grown for a container inside this one since the bound was taken. */
    if (parser->stack_top >= parser->stack_slots && !GrowStack(parser, parser->stack_top + 1)) return false;
    gather->stack_end = GatherStackEnd(parser, gather);
    return true;
  }
  uint64_t slots =
      gather->own ? (uint64_t)gather->own_slots + gather->own_slots / 8 : (uint64_t)JSON_GATHER_LIMIT * 2;
  if (slots > UINT32_MAX) {
    RunShort(parser, slots * sizeof(void *));
    return false;
  }
  void **table = ResizeOwnTable(gather->own, gather->own_slots, slots);
  if (!table) {
    RunShort(parser, slots * sizeof(void *));
    return false;
  }
  if (!gather->own) {
    /* The entries leave the stack, which is theirs from the base up. */
    memcpy(table, parser->stack + gather->base, (size_t)gather->count * sizeof(void *));
    parser->stack_top = gather->base;
    gather->stack_end = 0;
  }
  gather->own = table;
  gather->own_slots = (uint32_t)slots;
  return true;
}

/* Adds an entry; the containers inside this one have closed, so the stack's top is this one's.
** False when memory is short: the entry then stays the caller's. */
static inline bool Gather(JsonParser *parser, JsonGather *gather, void *entry) {
  if (gather->count < JSON_GATHER_FRAME) {
    gather->frame[gather->count++] = entry;
    return true;
  }
  for (;;) {
    if (parser->stack_top < gather->stack_end) {
      parser->stack[parser->stack_top++] = entry;
      gather->count++;
      return true;
    }
    if (gather->count < gather->own_slots) {
      gather->own[gather->count++] = entry;
      return true;
    }
    if (!GatherRoom(parser, gather)) return false;
  }
}

/* Frees the entries of a container that memory could not close (outside the request arena;
** in it they go with the arena). */
static void ReleaseEntries(void **entries, uint32_t count, uint32_t kind) {
  if (json_arena) return;
  for (uint32_t i = 0; i < count; i++) {
    if (kind == JSON_ARRAY) {
      JsonFree((JsonValue *)entries[i]);
    } else {
      JsonMember *member = (JsonMember *)entries[i];
      JsonFree(member->value);
      gen_free(member);
    }
  }
}

/* Gives back the slots of the container's own table past its entries, if it has one; should
** that fail, they are only kept. */
static void TrimOwnTable(JsonGather *gather) {
  if (!gather->own || gather->own_slots == gather->count) return;
  void **table = ResizeOwnTable(gather->own, gather->own_slots, gather->count);
  if (!table) return;
  gather->own = table;
  gather->own_slots = gather->count;
}

/* GatherClose for a container with a table of its own, or for one whose block memory cannot
** give. */
__attribute__((noinline)) static JsonValue *GatherCloseSlow(JsonParser *parser, JsonGather *gather,
                                                            uint32_t kind) {
  uint32_t count = gather->count;
  if (!gather->own) {
    /* The block for the record and the table could not be had. */
    ReleaseEntries(GatheredEntries(parser, gather), count, kind);
    if (gather->on_stack) parser->stack_top = gather->base;
    return nullptr;
  }
  TrimOwnTable(gather);
  void **entries = gather->own;
  JsonValue *container = (JsonValue *)TryAllocate(parser, sizeof(JsonValue));
  if (!container) {
    ReleaseEntries(entries, count, kind);
    if (!json_arena) gen_free(entries);
    return nullptr;
  }
  JsonFillValue(container, kind);
  container->payload.elements = (JsonValue **)entries;
  container->count = count;
  return container;
}

/* The container of the kind with the entries gathered: a table of exactly that many. Null when
** memory is short; the entries are then released. */
static inline JsonValue *GatherClose(JsonParser *parser, JsonGather *gather, uint32_t kind) {
  if (gather->own) return GatherCloseSlow(parser, gather, kind);
  uint32_t count = gather->count;
  void *block = TryAllocate(parser, sizeof(JsonValue) + (uint64_t)count * sizeof(void *));
  if (!block) return GatherCloseSlow(parser, gather, kind);
  JsonValue *container = JsonFillValue(block, kind);
  void **table = (void **)JsonInline(container);
  void *const *entries = GatheredEntries(parser, gather);
  /* Mostly a few entries, just stored one by one: each is loaded as it was stored, which lets
  ** the processor hand the store on, where a wider load spanning two stores would wait. */
  switch (count) {
  case 4:
    table[3] = entries[3];
    [[fallthrough]];
  case 3:
    table[2] = entries[2];
    [[fallthrough]];
  case 2:
    table[1] = entries[1];
    [[fallthrough]];
  case 1:
    table[0] = entries[0];
    [[fallthrough]];
  case 0:
    break;
  default:
    memcpy(table, entries, (size_t)count * sizeof(void *));
  }
  if (count) container->payload.elements = (JsonValue **)table;
  container->count = count;
  if (gather->on_stack) parser->stack_top = gather->base;
  return container;
}

/* Gathers a member holding a copy of the key and the value. False when memory is short: the
** value is then released. */
static inline bool TryMemberAppend(JsonParser *parser, JsonGather *object, const char *key, uint64_t length,
                                   JsonValue *value) {
  JsonMember *member = (JsonMember *)TryAllocate(parser, JsonMemberSize(length));
  if (!member) {
    JsonFree(value);
    return false;
  }
  JsonMemberFill(member, key, length, false, value);
  if (Gather(parser, object, member)) return true;
  JsonFree(value);
  if (!json_arena) gen_free(member);
  return false;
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

/* The first quote, backslash or NUL at or after cursor and before limit, or limit when there
** is none; with the input's end for limit, the first at all (the end's NUL is one). Eight
** bytes are tested at a time while eight remain before the limit (a word has a byte of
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
  while (at < (const unsigned char *)end && !json_run_stops.stop[*at])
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

/* ReadString once the plain run from opening has been found to end at plain. */
static inline bool ReadStringFrom(JsonParser *parser, const char **at, const char *opening, const char *plain,
                                  JsonStringRead *read) {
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

/* *at at '"'. Gives false when the input ends before the closing quote; *at is then left
** just after the opening quote. */
static inline bool ReadString(JsonParser *parser, const char **at, JsonStringRead *read) {
  const char *opening = *at + 1; /* past the quote, which the caller has seen */
  return ReadStringFrom(parser, at, opening, SkipStringRun(opening, parser->end), read);
}

/* A string value of the bytes read, or null when memory is short. */
static inline JsonValue *TryMakeString(JsonParser *parser, const JsonStringRead *read) {
  void *block = TryAllocate(parser, JsonStringSize(read->length));
  return block ? JsonFillString(block, read->bytes, read->length, false) : nullptr;
}

/* A string value longer than this many bytes is scanned and copied a piece of this size at a
** time, each piece copied while the scan has just brought it into the cache; scanned whole
** before its copy, a long string would come from memory twice. */
static const uint64_t JSON_STRING_PIECE = 64 << 10;

/* Gives back a string block that is not needed: outside the request arena it is freed, in it
** its chunk shrinks to the least it may hold. */
static void ReleaseStringBlock(char *block, uint64_t size) {
  if (GenArena *arena = json_arena)
    gen_arena_try_resize(arena, block, size, GEN_ARENA_OWN_CHUNK);
  else
    gen_free(block);
}

/* ParseString for a string whose first piece, from opening to scanned, holds no quote,
** backslash or NUL: the pieces are copied into a block that grows by an eighth as they come,
** and gives back what is left over at the end. A string that turns out to have an escape, or
** no end, is read as any other from its first such byte. */
__attribute__((noinline)) static JsonValue *ParseLongString(JsonParser *parser, const char **at,
                                                            const char *opening, const char *scanned) {
  uint64_t capacity = sizeof(JsonValue) + 2 * JSON_STRING_PIECE;
  char *block = (char *)ResizeOwnBlock(nullptr, 0, capacity);
  uint64_t length = 0;
  const char *from = opening, *limit = scanned, *stop = scanned;
  while (block) {
    uint64_t piece = (uint64_t)(stop - from);
    uint64_t needed = sizeof(JsonValue) + length + piece + 1;
    if (needed > capacity) {
      uint64_t grown_size = std::max(needed, capacity + capacity / 8);
      char *grown = (char *)ResizeOwnBlock(block, capacity, grown_size);
      if (!grown) {
        ReleaseStringBlock(block, capacity);
        RunShort(parser, grown_size);
        *at = parser->end;
        return nullptr;
      }
      block = grown;
      capacity = grown_size;
    }
    memcpy(block + sizeof(JsonValue) + length, from, (size_t)piece);
    length += piece;
    if (stop < limit || limit == parser->end) break;
    from = stop;
    limit = parser->end - from > (int64_t)JSON_STRING_PIECE ? from + JSON_STRING_PIECE : parser->end;
    stop = SkipStringRun(from, limit);
  }
  if (!block) {
    RunShort(parser, capacity);
    *at = parser->end;
    return nullptr;
  }
  if (*stop != '"') {
    ReleaseStringBlock(block, capacity);
    JsonStringRead read;
    if (!ReadStringFrom(parser, at, opening, stop, &read)) return nullptr;
    JsonValue *value = TryMakeString(parser, &read);
    if (!value) *at = parser->end;
    return value;
  }
  uint64_t size = sizeof(JsonValue) + length + 1;
  if (char *trimmed = (char *)ResizeOwnBlock(block, capacity, size)) block = trimmed;
  JsonValue *value = JsonFillValue(block, JSON_STRING);
  char *text = (char *)JsonInline(value);
  text[length] = 0;
  value->payload.text = text;
  *at = stop + 1;
  return value;
}

static inline JsonValue *ParseString(JsonParser *parser, const char **at) {
  const char *opening = *at + 1; /* past the quote, which the caller has seen */
  const char *limit =
      parser->end - opening > (int64_t)JSON_STRING_PIECE ? opening + JSON_STRING_PIECE : parser->end;
  const char *plain = SkipStringRun(opening, limit);
  if (plain == limit && limit != parser->end) return ParseLongString(parser, at, opening, plain);
  JsonStringRead read;
  if (!ReadStringFrom(parser, at, opening, plain, &read)) return nullptr;
  JsonValue *value = TryMakeString(parser, &read);
  if (!value) *at = parser->end;
  return value;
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

/* The elements of an array, cursor at its '['. */
static void ReadElements(JsonParser *parser, JsonGather *array) {
  const char *at = SkipBlanks(parser->cursor + 1); /* past the '[' the caller has seen */
  int c = (unsigned char)*at;
  if (c == ']') {
    parser->cursor = at + 1;
    return;
  }
  parser->cursor = at;
  if (c == ',') {
    AddError(parser, "unexpected '%c' at beginning of array contents, got '%s'", c, parser->cursor);
    return;
  }
  for (;;) {
    if (c == JSON_END) {
      parser->cursor = at;
      AddError(parser, "unexpected end of input while parsing array");
      return;
    }
    JsonValue *element = ParseEntry(parser, &at, c);
    if (!element) {
      parser->cursor = at;
      return;
    }
    if (!Gather(parser, array, element)) {
      JsonFree(element);
      return;
    }
    at = SkipBlanks(at);
    c = (unsigned char)*at;
    parser->cursor = at;
    if (c == JSON_END) {
      AddError(parser, "unexpected end of input while parsing array");
      return;
    }
    if (c == ']') {
      parser->cursor = at + 1;
      return;
    }
    if (c != ',') {
      AddError(parser, "unexpected '%c' after value in array contents, got '%s'", c, parser->cursor);
      return;
    }
    at = SkipBlanks(at + 1);
    c = (unsigned char)*at;
    if (c == ',' || c == ']') {
      parser->cursor = at;
      AddError(parser, "unexpected '%c' after comma in array contents, got '%s'", c, parser->cursor);
      return;
    }
  }
}

/* An array, whole or as far as it was read; null only when memory is short. */
static JsonValue *ParseArray(JsonParser *parser) {
  JsonGather array;
  GatherBegin(&array);
  ReadElements(parser, &array);
  return GatherClose(parser, &array, JSON_ARRAY);
}

/* Objects with fewer members than this find a repeated name by a plain scan as each member
** comes. Larger ones take every member as it comes and fold repeated names once they close
** (FoldRepeatedNames), so that an object of n members reads in time linear in n rather than in
** n squared, and holds nothing to find names by while it is read. */
static const uint32_t JSON_FOLD_FROM = 16;
static_assert(JSON_FOLD_FROM <= JSON_GATHER_LIMIT, "a small object's members have no table of their own");

static uint32_t NameHash(const char *name) {
  uint32_t hash = 2166136261u; /* FNV-1a */
  for (const unsigned char *at = (const unsigned char *)name; *at; at++)
    hash = (hash ^ *at) * 16777619u;
  return hash;
}

/* Sorts count distinct sort keys in place by their bits from shift + 7 down: the keys go to
** 256 buckets by the byte at shift (each bucket's keys swapped into place in turn), then each
** bucket is sorted on the byte below; a few keys are sorted by insertion. */
static void SortKeys(uint64_t *keys, uint64_t count, int shift) {
  if (count <= 24 || shift < 0) {
    for (uint64_t i = 1; i < count; i++) {
      uint64_t key = keys[i];
      uint64_t at = i;
      for (; at > 0 && keys[at - 1] > key; at--)
        keys[at] = keys[at - 1];
      keys[at] = key;
    }
    return;
  }
  uint32_t next[256] = {0}, end[256];
  for (uint64_t i = 0; i < count; i++)
    next[(keys[i] >> shift) & 255]++;
  uint32_t total = 0;
  for (int b = 0; b < 256; b++) {
    uint32_t in_bucket = next[b];
    next[b] = total;
    total += in_bucket;
    end[b] = total;
  }
  for (int b = 0; b < 256; b++) {
    while (next[b] < end[b]) {
      uint64_t key = keys[next[b]];
      int home = (int)((key >> shift) & 255);
      if (home == b) {
        next[b]++;
      } else {
        keys[next[b]] = keys[next[home]];
        keys[next[home]++] = key;
      }
    }
  }
  uint32_t start = 0;
  for (int b = 0; b < 256; b++) {
    SortKeys(keys + start, end[b] - start, shift - 8);
    start = end[b];
  }
}

/* Folds the members that share a name into the first of them, which takes the value of the
** last, as storing each member with JsonObjectSet would have done; the others are dropped and
** the values they replaced released. Each member's sort key is its name's hash above its
** position, so that once sorted the members of one name lie side by side, in order; members
** whose names merely share a hash are told apart by their names. Gives the members left, which
** keep their order. When memory is short nothing is folded. */
static uint32_t FoldRepeatedNames(JsonParser *parser, JsonMember **members, uint32_t count) {
  uint64_t *keys = (uint64_t *)TryAllocate(parser, (uint64_t)count * sizeof(uint64_t));
  if (!keys) return count;
  for (uint32_t i = 0; i < count; i++)
    keys[i] = (uint64_t)NameHash(members[i]->key) << 32 | i;
  SortKeys(keys, count, 56);
  bool dropped = false;
  for (uint32_t first = 0, last; first < count; first = last) {
    for (last = first + 1; last < count && keys[last] >> 32 == keys[first] >> 32; last++) {
    }
    if (last - first == 1) continue;
    /* By name, then by position: the members of each name in a row, first to last. */
    std::sort(keys + first, keys + last, [members](uint64_t a, uint64_t b) {
      int order = strcmp(members[(uint32_t)a]->key, members[(uint32_t)b]->key);
      return order < 0 || (order == 0 && (uint32_t)a < (uint32_t)b);
    });
    for (uint32_t from = first, to; from < last; from = to) {
      JsonMember *kept = members[(uint32_t)keys[from]];
      for (to = from + 1; to < last && !strcmp(members[(uint32_t)keys[to]]->key, kept->key); to++) {
        JsonMember *repeat = members[(uint32_t)keys[to]];
        JsonMemberReplace(kept, repeat->value);
        if (!json_arena) gen_free(repeat);
        members[(uint32_t)keys[to]] = nullptr;
        dropped = true;
      }
    }
  }
  if (!json_arena) gen_free(keys);
  if (!dropped) return count;
  uint32_t left = 0;
  for (uint32_t i = 0; i < count; i++)
    if (members[i]) members[left++] = members[i];
  return left;
}

/* Stores a member of a small object as JsonObjectSet does: a repeated name keeps its place and
** takes the new value. False when memory is short: the value is then released. */
static bool StoreAtOnce(JsonParser *parser, JsonGather *object, const JsonName *name, JsonValue *value) {
  JsonMember **members = (JsonMember **)GatheredEntries(parser, object);
  for (uint32_t i = 0; i < object->count; i++) {
    if (JsonKeyIs(members[i], name->text, name->length)) {
      JsonMemberReplace(members[i], value);
      return true;
    }
  }
  return TryMemberAppend(parser, object, name->text, name->length, value);
}

/* The line for a byte where a member or the end of the object should be. */
static void AddObjectError(JsonParser *parser, int c, const char *where) {
  if (c == JSON_END)
    AddError(parser, "unexpected end of input while parsing object");
  else
    AddError(parser, "unexpected '%c' %s object contents, got '%s'", c, where, parser->cursor);
}

/* The members of an object, cursor at its '{'. */
static void ReadMembers(JsonParser *parser, JsonGather *object) {
  JsonName name = {false, nullptr, 0, nullptr};
  const char *where = "at beginning of";           /* what came before the member expected next */
  const char *at = SkipBlanks(parser->cursor + 1); /* past the '{' the caller has seen */
  int c = (unsigned char)*at;
  if (c == '}') {
    parser->cursor = at + 1;
    return;
  }
  for (;;) {
    if (c != '"') {
      parser->cursor = at;
      AddObjectError(parser, c, where);
      break;
    }
    ParseName(parser, &at, &name);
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
    } else if (object->count >= JSON_FOLD_FROM) {
      object->fold = true;
      if (!TryMemberAppend(parser, object, name.text, name.length, value)) at = parser->end;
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
}

/* An object, whole or as far as it was read; null only when memory is short. */
static JsonValue *ParseObject(JsonParser *parser) {
  JsonGather object;
  GatherBegin(&object);
  ReadMembers(parser, &object);
  /* A text found wrong or too large gives no value, whatever the object holds. */
  if (object.fold && !parser->shortfall && !JsonParserFailed(parser)) {
    /* The table gives back its spare slots before the sort keys are made. */
    TrimOwnTable(&object);
    object.count = FoldRepeatedNames(parser, (JsonMember **)GatheredEntries(parser, &object), object.count);
  }
  return GatherClose(parser, &object, JSON_OBJECT);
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
  parser.stack = parser.stack_inline;
  parser.stack_top = 0;
  parser.stack_slots = JSON_STACK_INLINE;
  JsonValue *value = ParseValue(&parser);
  if (parser.decoded.text) TextBufferDestroy(&parser.decoded);
  if (parser.stack != parser.stack_inline) gen_free(parser.stack);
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
