/*
** The reader: values it accepts, the exact error text (every line) of malformed input, and
** the bounds on nesting depth and on the size of the error text.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/arena.h"
#include "support/memory.h"
#include "testlib/json_text.h"
#include "json/json.h"

namespace {

struct Parsed {
  JsonValue *value;
  std::string error;
  bool has_error;
};

Parsed Parse(const std::string &text) {
  char *error = nullptr;
  JsonValue *value = JsonParse(text.c_str(), &error);
  Parsed parsed{value, error ? error : "", error != nullptr};
  gen_free(error);
  return parsed;
}

std::string Written(const JsonValue *value) {
  return testlib::json_text(value);
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

TEST(JsonParse, MalformedInputGivesEveryLineOfItsErrorText) {
  struct Case {
    const char *input;
    const char *error;
  } cases[] = {
      {"", "Error: unexpected end of input, expected a value"},
      {" \t\r\n", "Error: unexpected end of input, expected a value"},
      {"[,1]", "Error: unexpected ',' at beginning of array contents, got ',1]'"},
      {"[1,]", "Error: unexpected ']' after comma in array contents, got ']'"},
      {"[1 , , 2]", "Error: unexpected ',' after comma in array contents, got ', 2]'"},
      {"[tru]", "Error: unable to parse Boolean, got 'tru]'"},
      {"nul", "Error: unable to parse null, got 'nul'"},
      {"{\"a\" 1}", "Error: expected ':' after name in object contents, got '1}'"},
      {"{\"a\":}", "Error: unexpected '}' after colon in object contents, got '}'"},
      {"{\"a\":,}", "Error: unexpected ',' after colon in object contents, got ',}'"},
      {"{\"a\":tru}", "Error: unable to parse Boolean, got 'tru}'\n"
                      "Error: failed to set 'a' property in object\n"
                      "Error: unexpected 't' after value in object contents, got 'tru}'"},
      {"{\"a\":[1 x]}", "Error: unexpected 'x' after value in array contents, got 'x]}'\n"
                        "Error: unexpected 'x' after value in object contents, got 'x]}'"},
      {"{\"a\":99999999999999999999}",
       "Error: integer value out of range\n"
       "Error: failed to set 'a' property in object\n"
       "Error: unexpected '9' after value in object contents, got '99999999999999999999}'"},
      {"{\"a\": \"x}", "Error: unterminated string constant\n"
                       "Error: failed to set 'a' property in object\n"
                       "Error: unexpected 'x' after value in object contents, got 'x}'"},
      {"\f{}", "Error: unexpected character '\f', expected a value, got: '\f{}'"},
      {"\xFF", "Error: unexpected character '\xFF', expected a value, got: '\xFF'"},
      {"\v1", "Error: unexpected character '\v', expected a value, got: '\v1'"},
      {"-9223372036854775809", "Error: negative integer value out of range"},
      {"18446744073709551616", "Error: integer value out of range"},
      {"184467440737095516150", "Error: integer value out of range"},
      {"0000000000000000000000018446744073709551616", "Error: integer value out of range"},
      {"18446744073709551620", "Error: integer value out of range"},
      {"-", "Error: expected a digit after '-', got '-'"},
      {"[-x]", "Error: expected a digit after '-', got '-x]'"},
      {"[1.5]", "Error: unexpected '.' after value in array contents, got '.5]'"},
      {"\"abc\\\"", "Error: unterminated string constant"},
      {"\"abc\\", "Error: unterminated string constant"},
      {"\"", "Error: unterminated string constant"},
      {"[", "Error: unexpected end of input while parsing array"},
      {"[1", "Error: unexpected end of input while parsing array"},
      {"{", "Error: unexpected end of input while parsing object"},
      {"{\"a\"", "Error: unexpected end of input while parsing object"},
      {"{\"a\":", "Error: unexpected end of input while parsing object"},
      {"{\"a\":[", "Error: unexpected end of input while parsing array\n"
                   "Error: unexpected end of input while parsing object"},
      {"{,}", "Error: unexpected ',' at beginning of object contents, got ',}'"},
      {"{a:1}", "Error: unexpected 'a' at beginning of object contents, got 'a:1}'"},
      {"{\"a\":1,}", "Error: unexpected '}' after comma in object contents, got '}'"},
      {"{\"a\":1 \"b\":2}", "Error: unexpected '\"' after value in object contents, got '\"b\":2}'"},
      {"[[1] x", "Error: unexpected 'x' after value in array contents, got 'x'"},
      /* A name without its closing quote swallows the rest of the text, so a ':' can follow
      ** only right after the opening quote; the value read there has no name to go under. */
      {"{\":1}", "Error: unterminated string constant\n"
                 "Error: failed to set '(null)' property in object"},
      {"{\"a\\u0062\":tru}", "Error: unable to parse Boolean, got 'tru}'\n"
                             "Error: failed to set 'ab' property in object\n"
                             "Error: unexpected 't' after value in object contents, got 'tru}'"},
      {"{\"a\\\": 1}", "Error: unterminated string constant\n"
                       "Error: expected ':' after name in object contents, got 'a\\\": 1}'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    Parsed parsed = Parse(c.input);
    EXPECT_EQ(parsed.value, nullptr);
    EXPECT_TRUE(parsed.has_error);
    EXPECT_EQ(parsed.error, c.error);
    JsonFree(parsed.value);
  }
}

TEST(JsonParse, NumbersAreSixtyFourBitPatterns) {
  struct Case {
    const char *input;
    int64_t value;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", INT64_MIN},
      {"18446744073709551615", -1},
      {"18446744073709551614", -2},
      /* leading zeros count for nothing, however many: the limits are on the digits after them */
      {"000000000000000000000000018446744073709551615", -1},
      {"-00000000000000000000009223372036854775808", INT64_MIN},
      {"0000000000000000000000", 0},
      {"1844674407370955161", 1844674407370955161},
      {"10000000000000000000", (int64_t)10000000000000000000u},
      {"1.5", 1},
      {"12e3", 12},
      {" \n42 ", 42},
      {"5 6", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    Parsed parsed = Parse(c.input);
    ASSERT_NE(parsed.value, nullptr) << parsed.error;
    EXPECT_FALSE(parsed.has_error);
    EXPECT_EQ(parsed.value->kind, JSON_INT);
    EXPECT_EQ(parsed.value->payload.integer, c.value);
    JsonFree(parsed.value);
  }
}

TEST(JsonParse, StringsAreByteStringsWithOneByteEscapes) {
  struct Case {
    const char *input;
    const char *text;
  } cases[] = {
      {"\"\\u0041\"", "A"},
      {"\"\\u00e9\"", "\xE9"},
      {"\"\\u00E9\"", "\xE9"},
      {"\"\\u20ac\"", "\xAC"},
      {"\"a\\u0000b\"", "ab"},
      {"\"\\q\"", "q"},
      {"\"\\/\\\\\\\"\"", "/\\\""},
      {"\"\\n\\f\\b\\r\\t\"", "\n\f\b\r\t"},
      {"\"\\u12x\"", "u12x"},
      {"\"\\u12\"", "u12"},
      {"\"\\u\"", "u"},
      {"\"raw\x01\t\xC3\xA9\xFF\"", "raw\x01\t\xC3\xA9\xFF"},
      {"\"plain start\\nthen more\\u0041\\\\and an end\"", "plain start\nthen moreA\\and an end"},
      {"\"\"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    Parsed parsed = Parse(c.input);
    ASSERT_NE(parsed.value, nullptr) << parsed.error;
    ASSERT_EQ(parsed.value->kind, JSON_STRING);
    EXPECT_STREQ(parsed.value->payload.text, c.text);
    JsonFree(parsed.value);
  }
}

/* Plain runs of strings are scanned eight bytes at a time while eight remain before the end
** of the input: a quote or a backslash at every place of strings of every short length, with
** and without room left after them, must end the run where it is. */
TEST(JsonParse, StringsEndAndEscapeWhereverTheQuoteOrBackslashIs) {
  for (size_t length = 0; length <= 24; length++) {
    for (size_t at = 0; at <= length; at++) {
      for (const char *after : {"", "]", "                    ]"}) {
        std::string plain(length, 'p');
        for (size_t i = 0; i < length; i++)
          plain[i] = (char)('a' + i % 26);
        /* a backslash and n at the place, or the string ending there */
        std::string escaped = plain.substr(0, at) + "\\n" + plain.substr(at);
        std::string expected = plain.substr(0, at) + "\n" + plain.substr(at);
        SCOPED_TRACE(std::to_string(length) + " bytes, escape at " + std::to_string(at) + ", " +
                     std::to_string(strlen(after)) + " bytes after");
        Parsed parsed = Parse("[\"" + escaped + "\", \"" + plain.substr(0, at) + "\"" + after);
        if (!*after) {
          EXPECT_EQ(parsed.value, nullptr);
          EXPECT_EQ(parsed.error, "Error: unexpected end of input while parsing array");
          continue;
        }
        ASSERT_NE(parsed.value, nullptr) << parsed.error;
        ASSERT_EQ(parsed.value->count, 2u);
        EXPECT_EQ(std::string(parsed.value->payload.elements[0]->payload.text), expected);
        EXPECT_EQ(std::string(parsed.value->payload.elements[1]->payload.text), plain.substr(0, at));
        JsonFree(parsed.value);
      }
    }
  }
  /* A string that runs to the end of the input, of every length around a word. */
  for (size_t length = 0; length <= 20; length++) {
    SCOPED_TRACE(length);
    Parsed parsed = Parse("\"" + std::string(length, 'x'));
    EXPECT_EQ(parsed.value, nullptr);
    EXPECT_EQ(parsed.error, "Error: unterminated string constant");
  }
}

TEST(JsonParse, ContainersLiteralsAndWhatFollowsTheValue) {
  struct Case {
    const char *input;
    const char *written;
  } cases[] = {
      {"{}", "{  }"},
      {"{} trailing", "{  }"},
      {"[] ]", "[  ]"},
      {" \t\r\n[ true ,false,\tnull ]", "[ true, false, null ]"},
      {"trueblue", "true"},
      {"nullx", "null"},
      {"{\"a\":\"x\",\"b\":[{}],\"c\":{\"d\":null}}",
       "{ \"a\" : \"x\", \"b\" : [ {  } ], \"c\" : { \"d\" : null } }"},
      /* A repeated name keeps its first position and takes the last value. */
      {"{\"a\":\"1\",\"b\":true,\"a\":\"3\"}", "{ \"a\" : \"3\", \"b\" : true }"},
      {"{\"\":false}", "{ \"\" : false }"},
      /* A name with an escape is the same name as its plain spelling. */
      {"{\"a\\u0062\":null,\"ab\":true}", "{ \"ab\" : true }"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    Parsed parsed = Parse(c.input);
    ASSERT_NE(parsed.value, nullptr) << parsed.error;
    EXPECT_EQ(Written(parsed.value), c.written);
    JsonFree(parsed.value);
  }
  std::string longer(90, 'n');
  Parsed parsed = Parse("{\"" + longer + "\":1,\"" + longer + "\":[]}");
  ASSERT_NE(parsed.value, nullptr);
  EXPECT_EQ(Written(parsed.value), "{ \"" + longer + "\" : [  ] }");
  JsonFree(parsed.value);
}

TEST(JsonParse, LargeObjectsKeepOneMemberPerNameInFirstPlace) {
  /* Far more members than a request has: repeated names, also spelled with an escape, must
  ** still find their first place among all the others (and quickly: every member is stored
  ** by name). */
  const int count = 100000;
  std::vector<int64_t> expected(count);
  std::string text = "{";
  for (int i = 0; i < count; i++) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    expected[i] = i;
  }
  for (int i = 0; i < count; i += 997) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(-i - 1) + ",";
    expected[i] = -i - 1;
  }
  text += "\"k\\u0030\":-7,\"k" + std::to_string(count - 1) + "\":-8}";
  expected[0] = -7;
  expected[count - 1] = -8;
  Parsed parsed = Parse(text);
  ASSERT_NE(parsed.value, nullptr) << parsed.error.substr(0, 200);
  ASSERT_EQ(parsed.value->count, (uint32_t)count);
  for (int i = 0; i < count; i++) {
    const JsonMember *member = parsed.value->payload.members[i];
    ASSERT_EQ(member->key, "k" + std::to_string(i));
    ASSERT_EQ(member->value->payload.integer, expected[i]) << member->key;
  }
  JsonFree(parsed.value);
}

/* Members of a large object have their repeated names folded when it closes; a name repeated
** right after itself or further on, or across the size where folding starts, must give the
** object JsonObjectSet gives, member by member. */
TEST(JsonParse, RepeatedNamesNearEachOtherGiveWhatSetGives) {
  for (int size : {12, 15, 16, 17, 20, 24, 40}) {
    for (int distance = 1; distance <= 12; distance++) {
      for (int first : {0, 3, size / 2, size - 1}) {
        SCOPED_TRACE("size " + std::to_string(size) + ", name " + std::to_string(first) + " again after " +
                     std::to_string(distance));
        /* Member i is named n<i>, except that the one at first + distance repeats n<first>. */
        std::string text = "{";
        JsonValue *reference = JsonNewObject();
        for (int i = 0; i < size + distance; i++) {
          int named = i == first + distance ? first : i;
          std::string name = "n" + std::to_string(named);
          if (i) text += ",";
          text += "\"" + name + "\":" + std::to_string(i);
          JsonObjectSet(reference, name.c_str(), JsonNewInt(i));
        }
        text += "}";
        Parsed parsed = Parse(text);
        ASSERT_NE(parsed.value, nullptr) << parsed.error;
        EXPECT_EQ(Written(parsed.value), Written(reference));
        JsonFree(parsed.value);
        JsonFree(reference);
      }
    }
  }
}

/* Repeated names in objects past the size where they are folded: names that share their hash
** ("n512789" and "n749192" do) stay apart, one name again and again (past the size where the
** members leave the reader's stack) is one member, names repeated in the opposite order keep
** their first places, and a name spelled with an escape is the same name. */
TEST(JsonParse, FoldedNamesGiveWhatSetGives) {
  struct Member {
    std::string name, spelled;
  };
  auto plain = [](const std::string &name) { return Member{name, name}; };
  std::vector<std::vector<Member>> cases(4);
  for (int i = 0; i < 20; i++)
    cases[0].push_back(plain("n" + std::to_string(i)));
  for (const char *name : {"n512789", "n749192", "n512789", "n512788", "n749192", "n749193"})
    cases[0].push_back(plain(name));
  for (int i = 0; i < 700; i++)
    cases[1].push_back(plain("same"));
  for (int i = 0; i < 1000; i++)
    cases[2].push_back(plain("k" + std::to_string(i)));
  for (int i = 999; i >= 0; i -= 3)
    cases[2].push_back(plain("k" + std::to_string(i)));
  for (int i = 0; i < 30; i++)
    cases[3].push_back(plain("e" + std::to_string(i % 10)));
  cases[3].push_back({"e1", "e\\u0031"});
  for (const auto &members : cases) {
    SCOPED_TRACE(members.size());
    std::string text = "{";
    JsonValue *reference = JsonNewObject();
    for (size_t i = 0; i < members.size(); i++) {
      text += (i ? ",\"" : "\"") + members[i].spelled + "\":" + std::to_string(i);
      JsonObjectSet(reference, members[i].name.c_str(), JsonNewInt((int64_t)i));
    }
    Parsed parsed = Parse(text + "}");
    ASSERT_NE(parsed.value, nullptr) << parsed.error;
    EXPECT_EQ(Written(parsed.value), Written(reference));
    EXPECT_EQ(JsonCapacity(parsed.value), parsed.value->count);
    JsonFree(parsed.value);
    JsonFree(reference);
  }
}

/* A level of the nest: count entries, then the next level, then one entry more. The entries of
** every open level wait their turn on the reader's stack, and each level keeps its first few
** in its frame and moves to a table of its own past a bound; at every size around those
** places, from the innermost level out, each must keep its own entries in their order. */
TEST(JsonParse, NestedContainersKeepTheirEntriesApartWhereverTheyWait) {
  const std::vector<std::vector<int>> nests = {{7, 8, 9},     {9, 60, 9},          {55, 9, 1},
                                               {63, 2, 70},   {64, 64, 64},        {511, 9, 513},
                                               {512, 600, 8}, {30, 30, 30, 30, 30}};
  for (const std::vector<int> &counts : nests) {
    for (bool objects : {false, true}) {
      std::string text, written;
      for (size_t level = 0; level < counts.size(); level++) {
        text += objects ? "{" : "[";
        written += objects ? "{ " : "[ ";
        for (int i = 0; i < counts[level]; i++) {
          std::string entry = std::to_string(level * 1000 + i);
          text += objects ? "\"k" + entry + "\":" + entry + "," : entry + ",";
          written += (objects ? "\"k" + entry + "\" : " : "") + entry + ", ";
        }
        if (objects) {
          text += "\"in\":";
          written += "\"in\" : ";
        }
      }
      text += "null";
      written += "null";
      for (size_t level = counts.size(); level-- > 0;) {
        std::string last = std::to_string(level * 1000 + 999);
        text += objects ? ",\"last\":" + last + "}" : "," + last + "]";
        written += objects ? ", \"last\" : " + last + " }" : ", " + last + " ]";
      }
      SCOPED_TRACE(text.substr(0, 60));
      Parsed parsed = Parse(text);
      ASSERT_NE(parsed.value, nullptr) << parsed.error.substr(0, 200);
      EXPECT_EQ(Written(parsed.value), written);
      JsonFree(parsed.value);
    }
  }
}

GenArena parse_arena{};

/* The reader gives each object and array a table of exactly its entries, small or past the
** size where the entries leave the reader's stack; adding to one grows it as adding to a new
** one would, to the next power of two of at least 4 slots, in the request arena and outside. */
TEST(JsonParse, ReadContainersHoldExactlyTheirEntriesAndGrowWhenAddedTo) {
  std::string long_array = "[0", long_object = "{\"m0\":0";
  for (int i = 1; i < 600; i++) {
    long_array += "," + std::to_string(i);
    long_object += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
  }
  const std::string inputs[] = {"[]", "[7]",          "[1,2,3,4,5]",    long_array + "]",
                                "{}", "{\"a\":[{}]}", long_object + "}"};
  for (bool in_arena : {false, true}) {
    for (const std::string &input : inputs) {
      SCOPED_TRACE(input.substr(0, 20) + (in_arena ? " in the arena" : " outside it"));
      if (in_arena) JsonArenaBegin(&parse_arena);
      Parsed parsed = Parse(input);
      ASSERT_NE(parsed.value, nullptr);
      JsonValue *value = parsed.value;
      uint32_t count = value->count;
      EXPECT_EQ(JsonCapacity(value), count);
      std::string before = Written(value), expected;
      if (value->kind == JSON_ARRAY) {
        ASSERT_TRUE(JsonArrayAppend(value, JsonNewInt(-1)));
        expected = count ? before.substr(0, before.size() - 2) + ", -1 ]" : "[ -1 ]";
      } else {
        /* a key the writer knows to be plain beside the reader's */
        ASSERT_TRUE(JsonObjectAddInt(value, "added", -1));
        ASSERT_TRUE(JsonObjectAddString(value, "tab\t", "x"));
        expected = (count ? before.substr(0, before.size() - 2) + ", " : "{ ") +
                   "\"added\" : -1, \"tab\\t\" : \"x\" }";
      }
      uint32_t slots = 4;
      while (slots <= count)
        slots *= 2;
      EXPECT_EQ(JsonCapacity(value), slots);
      for (uint32_t i = value->count; i < slots; i++)
        EXPECT_EQ(value->payload.elements[i], nullptr);
      EXPECT_EQ(Written(value), expected);
      JsonFree(value);
      if (in_arena) JsonArenaEnd();
    }
  }
}

TEST(JsonParse, AnErrorTextIsOptionalAndAbsentTextReadsAsEmpty) {
  EXPECT_EQ(JsonParse("[1,", nullptr), nullptr);
  char *error = nullptr;
  EXPECT_EQ(JsonParse(nullptr, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "Error: unexpected end of input, expected a value");
  gen_free(error);
  error = (char *)"stale";
  JsonValue *value = JsonParse("null", &error);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(error, nullptr);
  JsonFree(value);
}

std::string Nested(int depth, const char *open, const char *close, const char *inner) {
  std::string text;
  for (int i = 0; i < depth; i++)
    text += open;
  text += inner;
  for (int i = 0; i < depth; i++)
    text += close;
  return text;
}

TEST(JsonParse, NestingIsReadUpToItsBoundAndRefusedBeyond) {
  Parsed deepest = Parse(Nested(256, "[", "]", ""));
  ASSERT_NE(deepest.value, nullptr) << deepest.error.substr(0, 200);
  JsonFree(deepest.value);
  Parsed objects = Parse(Nested(256, "{\"a\":", "}", "null"));
  ASSERT_NE(objects.value, nullptr) << objects.error.substr(0, 200);
  JsonFree(objects.value);

  /* One level more: the refusal, then every enclosing array reports the end of input (the
  ** innermost one got no value, which adds no line). */
  Parsed arrays = Parse(Nested(257, "[", "]", ""));
  EXPECT_EQ(arrays.value, nullptr);
  std::vector<std::string> lines = Lines(arrays.error);
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(lines[0], "Error: nesting deeper than 256 levels");
  for (size_t i = 1; i < lines.size(); i++)
    ASSERT_EQ(lines[i], "Error: unexpected end of input while parsing array");

  Parsed members = Parse(Nested(257, "{\"k\":", "}", "1"));
  lines = Lines(members.error);
  ASSERT_EQ(lines.size(), 258u);
  EXPECT_EQ(lines[0], "Error: nesting deeper than 256 levels");
  EXPECT_EQ(lines[1], "Error: failed to set 'k' property in object");
  for (size_t i = 2; i < lines.size(); i++)
    ASSERT_EQ(lines[i], "Error: unexpected end of input while parsing object");
}

TEST(JsonParse, AMillionLevelsGiveABoundedErrorText) {
  struct Case {
    const char *name;
    const char *open;
    const char *close;
  } cases[] = {{"arrays", "[", "]"}, {"objects", "{\"a\":", "}"}, {"mixed", "[{\"a\":", "}]"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Parsed parsed = Parse(Nested(1000000, c.open, c.close, "0"));
    EXPECT_EQ(parsed.value, nullptr);
    EXPECT_EQ(Lines(parsed.error)[0], "Error: nesting deeper than 256 levels");
    EXPECT_LT(parsed.error.size(), 64u * 1024);
  }
}

TEST(JsonParse, ErrorLinesStopOnceTheTextIsLarge) {
  /* Every enclosing array quotes the 200 kB remainder; without a bound this text would be
  ** 200 levels times that. */
  std::string tail(200000, 'y');
  Parsed parsed = Parse(std::string(200, '[') + "x" + tail);
  std::vector<std::string> lines = Lines(parsed.error);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Error: unexpected character 'x', expected a value, got: 'x" + tail + "'");
  EXPECT_EQ(lines[1], "Error: unexpected 'x' after value in array contents, got 'x" + tail + "'");
  EXPECT_EQ(lines.back(), "Error: further errors not shown");
  EXPECT_LT(parsed.error.size(), (1u << 20) + 2 * tail.size());
}

TEST(JsonParse, LongStringsReadAcrossThePiecesTheyAreCopiedIn) {
  /* Lengths about the 64 KiB pieces a long string is copied in, each plain, with an escape in
  ** its first piece, just past it and near its end, and without its closing quote; read alone
  ** and in the request arena. */
  const size_t piece = 64 << 10;
  static GenArena arena{};
  for (size_t length : {piece - 1, piece, piece + 1, 2 * piece, 3 * piece + 5}) {
    std::string plain(length, 'p');
    for (size_t i = 0; i < length; i++)
      plain[i] = (char)('a' + i % 26);
    for (size_t escape_at : {std::string::npos, (size_t)10, piece, length - 1}) {
      for (bool in_arena : {false, true}) {
        std::string text = plain, expected = plain;
        if (escape_at != std::string::npos && escape_at > length) continue;
        if (escape_at != std::string::npos) {
          text.insert(escape_at, "\\t");
          expected.insert(escape_at, "\t");
        }
        SCOPED_TRACE(std::to_string(length) + " bytes, escape at " + std::to_string((long)escape_at) +
                     (in_arena ? ", in the arena" : ""));
        if (in_arena) JsonArenaBegin(&arena);
        Parsed parsed = Parse("[\"" + text + "\",\"after\"]");
        ASSERT_NE(parsed.value, nullptr) << parsed.error;
        ASSERT_EQ(parsed.value->count, 2u);
        EXPECT_TRUE(std::string(parsed.value->payload.elements[0]->payload.text) == expected);
        EXPECT_EQ(std::string(parsed.value->payload.elements[1]->payload.text), "after");
        JsonFree(parsed.value);
        Parsed unterminated = Parse("[\"" + text);
        EXPECT_EQ(unterminated.value, nullptr);
        EXPECT_EQ(Lines(unterminated.error)[0], "Error: unterminated string constant");
        if (in_arena) JsonArenaEnd();
      }
    }
  }
  gen_arena_release(&arena);
}

TEST(JsonParse, LargeValuesRead) {
  std::string big(8u << 20, 'z');
  Parsed parsed = Parse("{\"big\":\"" + big + "\",\"list\":[" + std::string(100000, '1') + "]}");
  /* The digits overflow: the list of one huge number fails; the long string alone reads. */
  EXPECT_EQ(parsed.value, nullptr);
  EXPECT_EQ(Lines(parsed.error)[0], "Error: integer value out of range");
  Parsed text = Parse("[\"" + big + "\"]");
  ASSERT_NE(text.value, nullptr);
  EXPECT_EQ(std::string(text.value->payload.elements[0]->payload.text).size(), big.size());
  JsonFree(text.value);
}

} // namespace
