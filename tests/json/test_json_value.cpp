/*
** The JSON value model: container growth and ownership, member order under add, set and
** take, and the typed getters' kind checks.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/memory.h"
#include "testlib/json_text.h"
#include "json/json.h"

namespace {

using testlib::json_text;

// Reads the member slot directly, so i must be below count: the slots past it are null. The
// returned string is a copy and stays usable after the object changes or is freed.
std::string Key(const JsonValue *object, uint32_t i) {
  return object->payload.members[i]->key;
}

TEST(JsonValue, NewValuesHaveTheirKindAndPayload) {
  JsonValue *b = JsonNewBool(2);
  EXPECT_EQ(b->kind, JSON_BOOL);
  EXPECT_EQ(b->payload.flag, 2u);
  JsonValue *s = JsonNewString(nullptr);
  EXPECT_EQ(s->kind, JSON_STRING);
  EXPECT_EQ(s->payload.text, nullptr);
  const char original[] = "abc";
  JsonValue *copy = JsonNewString(original);
  EXPECT_NE(copy->payload.text, original);
  EXPECT_STREQ(copy->payload.text, "abc");
  JsonValue *object = JsonNewObject();
  JsonValue *array = JsonNewArray();
  EXPECT_EQ(object->count, 0u);
  EXPECT_EQ(JsonCapacity(object), 4u);
  EXPECT_EQ(JsonCapacity(array), 4u);
  for (uint32_t i = 0; i < 4; i++)
    EXPECT_EQ(array->payload.elements[i], nullptr);
  for (JsonValue *v : {b, s, copy, object, array})
    JsonFree(v);
  JsonFree(nullptr);
}

TEST(JsonValue, ContainersDoubleTheirSlotsWhenFull) {
  JsonValue *object = JsonNewObject();
  JsonValue *array = JsonNewArray();
  struct Step {
    int entries;
    uint32_t capacity;
  } steps[] = {{4, 4}, {5, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}};
  int added = 0;
  for (const Step &step : steps) {
    for (; added < step.entries; added++) {
      std::string key = "k" + std::to_string(added);
      ASSERT_TRUE(JsonObjectAddInt(object, key.c_str(), added));
      ASSERT_TRUE(JsonArrayAppend(array, JsonNewInt(added)));
    }
    SCOPED_TRACE(step.entries);
    EXPECT_EQ(object->count, (uint32_t)step.entries);
    EXPECT_EQ(JsonCapacity(object), step.capacity);
    EXPECT_EQ(JsonCapacity(array), step.capacity);
    for (uint32_t i = object->count; i < JsonCapacity(object); i++) {
      EXPECT_EQ(object->payload.members[i], nullptr);
      EXPECT_EQ(array->payload.elements[i], nullptr);
    }
  }
  for (int i = 0; i < 17; i++) {
    EXPECT_EQ(array->payload.elements[i]->payload.integer, i);
    EXPECT_EQ(Key(object, (uint32_t)i), "k" + std::to_string(i));
  }
  JsonFree(object);
  JsonFree(array);
}

TEST(JsonValue, AddKeepsDuplicatesAndLookupsSeeTheFirst) {
  JsonValue *object = JsonNewObject();
  char key[] = "a";
  ASSERT_TRUE(JsonObjectAddString(object, key, "first"));
  key[0] = 'x'; /* the member holds its own copy of the key */
  ASSERT_TRUE(JsonObjectAddString(object, "a", "second"));
  EXPECT_EQ(object->count, 2u);
  EXPECT_EQ(Key(object, 0), "a");
  EXPECT_EQ(JsonObjectFind(object, "a"), 0);
  EXPECT_EQ(JsonObjectFind(object, "A"), -1); /* keys are case-sensitive */
  // An empty name is looked up like any other and does not match just because it is a prefix of
  // every key.
  EXPECT_EQ(JsonObjectFind(object, ""), -1);
  const char *text = nullptr;
  ASSERT_TRUE(JsonObjectGetString(object, "a", &text));
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(json_text(object), "{ \"a\" : \"first\", \"a\" : \"second\" }");
  JsonFree(object);
}

// The name "ab" is stored before "a", so a lookup that stopped at the first byte, or accepted a
// longer key with the same start, would answer 1 for "a" instead of 3. In the other direction
// "abc" must not match the stored "ab".
TEST(JsonValue, FindTellsApartNamesThatShareTheirFirstByte) {
  JsonValue *object = JsonNewObject();
  const char *names[] = {"", "ab", "ac", "a", "b"};
  for (const char *name : names)
    ASSERT_TRUE(JsonObjectAddNull(object, name));
  struct Case {
    const char *name;
    int found;
  } cases[] = {
      {"", 0}, {"ab", 1}, {"ac", 2}, {"a", 3}, {"b", 4}, {"abc", -1}, {"ba", -1}, {"x", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonObjectFind(object, c.name), c.found);
  }
  JsonFree(object);
}

/* Short texts and names are copied in pieces that depend on their length; every length up
** to past the largest piece must come out whole, each byte in its place. */
TEST(JsonValue, TextsAndNamesOfEveryShortLengthAreCopiedWhole) {
  for (size_t length = 0; length <= 40; length++) {
    SCOPED_TRACE(length);
    std::string text;
    // Letters run from A to Z and then go on from G, so two places hold the same letter only when
    // they are 20 apart. A piece copied to a wrong offset therefore shows in the comparison.
    for (size_t i = 0; i < length; i++)
      text += (char)('A' + i % 26 + (i / 26) * 6);
    // No zero byte follows the text at the given length. A copy that ran on would pick up "#tail",
    // and the value needs a terminator of its own for the comparison below to stop in the right
    // place.
    std::string padded = text + "#tail";
    JsonValue *value = JsonNewStringBytes(padded.data(), (uint64_t)length);
    EXPECT_EQ(std::string(value->payload.text), text);
    JsonValue *object = JsonNewObject();
    // Once added, the value belongs to the object, so freeing the object is enough.
    ASSERT_TRUE(JsonObjectAdd(object, text.c_str(), value));
    EXPECT_EQ(Key(object, 0), text);
    EXPECT_EQ(JsonObjectFind(object, text.c_str()), 0);
    JsonFree(object);
  }
}

TEST(JsonValue, SetReplacesInPlaceOrAppends) {
  JsonValue *object = JsonNewObject();
  JsonObjectAddBool(object, "a", 1);
  JsonObjectAddNull(object, "b");
  JsonObjectAddBool(object, "c", 0);
  // The name exists, so the new value takes over slot 1 and the order stays, even though the kind
  // changes from null to string. The next call finds no "d" and appends it at slot 3.
  ASSERT_TRUE(JsonObjectSet(object, "b", JsonNewString("new")));
  ASSERT_TRUE(JsonObjectSet(object, "d", JsonNewNull()));
  ASSERT_EQ(object->count, 4u);
  EXPECT_EQ(Key(object, 1), "b");
  EXPECT_EQ(object->payload.members[1]->value->kind, JSON_STRING);
  EXPECT_EQ(Key(object, 3), "d");
  EXPECT_EQ(json_text(object), "{ \"a\" : true, \"b\" : \"new\", \"c\" : false, \"d\" : null }");
  JsonFree(object);
}

TEST(JsonValue, TakeRemovesTheMemberAndClosesTheGap) {
  JsonValue *object = JsonNewObject();
  JsonObjectAddString(object, "a", "1");
  JsonObjectAddString(object, "b", "2");
  JsonObjectAddString(object, "c", "3");
  JsonValue *taken = nullptr;
  // A successful take hands the value to the caller, who must free it.
  ASSERT_TRUE(JsonObjectTake(object, "b", &taken));
  ASSERT_NE(taken, nullptr);
  EXPECT_STREQ(taken->payload.text, "2");
  JsonFree(taken);
  ASSERT_EQ(object->count, 2u);
  EXPECT_EQ(Key(object, 0), "a");
  EXPECT_EQ(Key(object, 1), "c");
  // Member "c" moved from slot 2 to slot 1. The slot it left must be null again, which keeps the
  // rule that slots from count up to capacity are null.
  EXPECT_EQ(object->payload.members[2], nullptr);

  JsonValue *untouched = (JsonValue *)&object; /* any recognisable pointer */
  JsonValue *out = untouched;
  // A failed take leaves the out place as it was, so the return value is what tells a caller
  // whether a value was handed over.
  EXPECT_FALSE(JsonObjectTake(object, "b", &out));
  EXPECT_EQ(out, untouched);
  EXPECT_TRUE(JsonObjectTake(object, "a", nullptr)); /* no out place: the value is freed */
  ASSERT_EQ(object->count, 1u);
  EXPECT_EQ(Key(object, 0), "c");
  JsonFree(object);
}

TEST(JsonValue, OperationsRefuseAbsentArgumentsAndWrongKinds) {
  JsonValue *object = JsonNewObject();
  JsonValue *array = JsonNewArray();
  // This one value is offered to each refusing call and freed once afterwards. That works because
  // a refused add, set or append leaves ownership with the caller; if one freed it, the following
  // calls would use a dead block.
  JsonValue *value = JsonNewNull();
  EXPECT_FALSE(JsonObjectAdd(nullptr, "k", value));
  EXPECT_FALSE(JsonObjectAdd(object, nullptr, value));
  EXPECT_FALSE(JsonObjectAdd(object, "k", nullptr));
  EXPECT_FALSE(JsonObjectAdd(array, "k", value));
  EXPECT_FALSE(JsonObjectSet(array, "k", value));
  EXPECT_FALSE(JsonArrayAppend(object, value));
  EXPECT_FALSE(JsonArrayAppend(nullptr, value));
  EXPECT_FALSE(JsonArrayAppend(array, nullptr));
  EXPECT_FALSE(JsonObjectAddInt(array, "k", 1)); /* the value it made is not leaked */
  EXPECT_FALSE(JsonObjectAddString(nullptr, "k", "x"));
  EXPECT_EQ(object->count, 0u);
  EXPECT_EQ(array->count, 0u);
  JsonFree(value);

  JsonValue *out = nullptr;
  int64_t number = 0;
  const char *text = nullptr;
  EXPECT_FALSE(JsonObjectGet(array, "k", &out));
  EXPECT_FALSE(JsonObjectGet(object, "k", nullptr));
  EXPECT_FALSE(JsonObjectGetInt(array, "k", &number));
  EXPECT_FALSE(JsonObjectGetString(nullptr, "k", &text));
  EXPECT_FALSE(JsonObjectTake(array, "k", &out));
  // A container of the wrong kind gives the same -1 as a missing name, so the result does not tell
  // the two apart.
  EXPECT_EQ(JsonObjectFind(array, "k"), -1);
  JsonFree(object);
  JsonFree(array);
}

TEST(JsonValue, TypedGettersNeedTheExactKind) {
  JsonValue *object = JsonNewObject();
  JsonObjectAddInt32(object, "minus", -1);
  JsonObjectAddInt(object, "wide", 4294967297LL);
  // Positive as a 64-bit number, but bit 31 is set, so its low half reads as -2147483632 in 32
  // bits.
  JsonObjectAddInt(object, "high", (int64_t)0x80000010LL);
  JsonObjectAddBool(object, "flag", 1);
  JsonObjectAddString(object, "digits", "24");
  JsonObjectAddNull(object, "nothing");
  // The member has the string kind but no text. It differs from "nothing", which is a JSON null
  // and is refused by the string getter.
  JsonObjectAddString(object, "absent", nullptr);

  struct IntCase {
    const char *key;
    bool found;
    int64_t value;
    // What the 32-bit getter gives. It keeps the low 32 bits and does not refuse a number that is
    // too wide: 4294967297 is 2^32 + 1 and comes out as 1.
    int32_t low;
  } int_cases[] = {
      {"minus", true, -1, -1},
      {"wide", true, 4294967297LL, 1},
      {"high", true, 0x80000010LL, (int32_t)0x80000010u},
      {"flag", false, 0, 0},
      {"digits", false, 0, 0},
      {"nothing", false, 0, 0},
      {"missing", false, 0, 0},
  };
  for (const IntCase &c : int_cases) {
    SCOPED_TRACE(c.key);
    // No case expects 77, so finding it afterwards proves that a failed getter wrote nothing.
    int64_t wide = 77;
    int32_t low = 77;
    EXPECT_EQ(JsonObjectGetInt(object, c.key, &wide), c.found);
    EXPECT_EQ(JsonObjectGetInt32(object, c.key, &low), c.found);
    EXPECT_EQ(wide, c.found ? c.value : 77);
    EXPECT_EQ(low, c.found ? c.low : 77);
  }

  const char *sentinel = "untouched";
  const char *text = sentinel;
  EXPECT_FALSE(JsonObjectGetString(object, "minus", &text));
  EXPECT_FALSE(JsonObjectGetString(object, "nothing", &text));
  EXPECT_EQ(text, sentinel);
  EXPECT_TRUE(JsonObjectGetString(object, "digits", &text));
  EXPECT_STREQ(text, "24");
  // Success with a null text is possible here, so a caller has to check the text as well as the
  // result.
  EXPECT_TRUE(JsonObjectGetString(object, "absent", &text));
  EXPECT_EQ(text, nullptr);
  JsonFree(object);
}

} // namespace
