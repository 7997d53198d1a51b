/*
** The writer: fixed spacing, integer and boolean forms, and the escape of every byte value
** (checked against an independent rule and through the reader and back).
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/arena.h"
#include "support/memory.h"
#include "testlib/json_text.h"
#include "json/json.h"

namespace {

/* The arena the tests open, as a thread of the library opens its own. */
GenArena write_arena{};

using testlib::json_text;

std::string WrittenString(const char *text) {
  TextBuffer buffer;
  TextBufferInit(&buffer);
  JsonWriteString(&buffer, text);
  std::string out = buffer.text;
  TextBufferDestroy(&buffer);
  return out;
}

TEST(JsonWrite, ValuesHaveFixedSpacing) {
  JsonValue *nested = JsonNewObject();
  JsonObjectAddInt(nested, "a", 1);
  JsonValue *list = JsonNewArray();
  JsonArrayAppend(list, JsonNewBool(1));
  JsonArrayAppend(list, JsonNewNull());
  JsonObjectAdd(nested, "b", list);

  JsonValue *odd = JsonNewNull();
  odd->kind = 9;
  JsonValue *two = JsonNewBool(2);
  JsonValue *pair = JsonNewArray();
  JsonArrayAppend(pair, JsonNewObject());
  JsonArrayAppend(pair, JsonNewArray());

  struct Case {
    const char *name;
    JsonValue *value;
    const char *text;
  } cases[] = {
      {"object with array", nested, "{ \"a\" : 1, \"b\" : [ true, null ] }"},
      {"empty object", JsonNewObject(), "{  }"},
      {"empty array", JsonNewArray(), "[  ]"},
      {"nested empties", pair, "[ {  }, [  ] ]"},
      {"smallest integer", JsonNewInt(INT64_MIN), "-9223372036854775808"},
      {"largest integer", JsonNewInt(INT64_MAX), "9223372036854775807"},
      {"zero", JsonNewInt(0), "0"},
      {"minus one", JsonNewInt(-1), "-1"},
      {"boolean payload 2", two, "true"},
      {"false", JsonNewBool(0), "false"},
      {"unknown kind", odd, "null"},
      {"string without text", JsonNewString(nullptr), "\"(null)\""},
      {"empty string", JsonNewString(""), "\"\""},
      {"absent value", nullptr, "null"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_text(c.value), c.text);
    JsonFree(c.value);
  }
}

TEST(JsonWrite, StringsEscapeQuotesBackslashesControlAndHighBytes) {
  struct Case {
    const char *text;
    const char *written;
  } cases[] = {
      {"\t\"\\/", "\"\\t\\\"\\\\/\""},
      {"\xE9", "\"\\u00e9\""},
      {"\x7F", "\"\\u007f\""},
      {"\x1B", "\"\\u001b\""},
      {"\x01\x0B\x1F", "\"\\u0001\\u000b\\u001f\""},
      {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
      {"plain run \xFF then more", "\"plain run \\u00ff then more\""},
      {"~ !#", "\"~ !#\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(WrittenString(c.text), c.written);
  }
  EXPECT_EQ(WrittenString(nullptr), "\"(null)\"");
}

TEST(JsonWrite, EveryByteHasItsEscapeOrStandsForItself) {
  static const char *const named[256] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, "\\b",   "\\t",   "\\n",   nullptr, "\\f",   "\\r"};
  for (int byte = 1; byte < 256; byte++) {
    SCOPED_TRACE(byte);
    std::string expected;
    if (byte == '"')
      expected = "\\\"";
    else if (byte == '\\')
      expected = "\\\\";
    else if (named[byte])
      expected = named[byte];
    else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\u%04x", byte);
      expected = hex;
    } else
      expected = std::string(1, (char)byte);
    const char *entry = JsonEscapeTable[byte];
    EXPECT_EQ(entry ? std::string(entry) : std::string(1, (char)byte), expected);
    char text[2] = {(char)byte, 0};
    EXPECT_EQ(WrittenString(text), "\"" + expected + "\"");
  }
  EXPECT_STREQ(JsonEscapeTable[0], "\\u0000");
}

/* A plain text is written in one step when its quoted form fits the room left, and through
** the growing path otherwise; both must leave the same text and keep the bytes past it zero. */
TEST(JsonWrite, PlainStringsAroundTheRoomLeftInTheBuffer) {
  for (size_t length = 0; length <= 20; length++) {
    SCOPED_TRACE(length);
    TextBuffer buffer;
    TextBufferInit(&buffer);
    TextBufferAppendText(&buffer, "ab");
    std::string text(length, 'x');
    JsonWriteString(&buffer, text.c_str());
    EXPECT_EQ(std::string(buffer.text), "ab\"" + text + "\"");
    EXPECT_EQ(buffer.length, length + 4);
    ASSERT_LT(buffer.length, buffer.capacity);
    for (uint64_t at = buffer.length; at < buffer.capacity; at++)
      ASSERT_EQ(buffer.text[at], 0) << at;
    TextBufferDestroy(&buffer);
  }
}

/* Texts the library copies are noted as needing no escape, word by word; the note must see
** every byte that needs one, at every place in texts of every short length, and must not
** take the bytes next to those ranges for them. */
TEST(JsonWrite, CopiedTextsAndKeysAreEscapedWhateverTheirLengthAndPlace) {
  const unsigned char bytes[] = {0x01, 0x1F, '"',  '\\', 0x7F, 0x80, 0xFF, /* escaped */
                                 0x20, 0x21, 0x5B, 0x5D, 0x7E, '/'};       /* plain */
  /* Outside the request arena and inside it, where a string member is made in one block. */
  for (bool arena : {false, true}) {
    if (arena) JsonArenaBegin(&write_arena);
    for (size_t length = 1; length <= 20; length++) {
      for (size_t at = 0; at < length; at++) {
        for (unsigned char byte : bytes) {
          std::string text(length, 'a');
          text[at] = (char)byte;
          SCOPED_TRACE(std::string(arena ? "in the arena, " : "") + std::to_string(length) + " bytes, byte " +
                       std::to_string(byte) + " at " + std::to_string(at));
          /* The writer's own scan, for a text it is told nothing about. */
          std::string expected = WrittenString(text.c_str());
          JsonValue *object = JsonNewObject();
          JsonObjectAddString(object, text.c_str(), text.c_str());
          JsonObjectAdd(object, "v", JsonNewString(text.c_str()));
          ASSERT_EQ(json_text(object), "{ " + expected + " : " + expected + ", \"v\" : " + expected + " }");
          JsonFree(object);
        }
      }
    }
    if (arena) JsonArenaEnd();
  }
}

TEST(JsonWrite, IntegersOfEveryWidth) {
  const int64_t values[] = {0,  1,  9,   10,  42,   99,        100,       101,        999,        1000,
                            -1, -9, -10, -99, -100, INT64_MAX, INT64_MIN, 4294967296, -4294967296};
  for (int64_t value : values) {
    SCOPED_TRACE(value);
    JsonValue *number = JsonNewInt(value);
    EXPECT_EQ(json_text(number), std::to_string(value));
    JsonFree(number);
  }
}

TEST(JsonWrite, EveryByteSurvivesWritingAndReading) {
  std::string all;
  for (int byte = 255; byte >= 1; byte--)
    all += (char)byte;
  JsonValue *value = JsonNewString(all.c_str());
  std::string written = json_text(value);
  char *error = nullptr;
  JsonValue *back = JsonParse(written.c_str(), &error);
  ASSERT_NE(back, nullptr) << error;
  ASSERT_EQ(back->kind, JSON_STRING);
  EXPECT_EQ(std::string(back->payload.text), all);
  JsonFree(back);
  JsonFree(value);
}

} // namespace
