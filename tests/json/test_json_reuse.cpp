/*
** Reuse of freed value and member blocks: a block handed out again is cleared and large
** enough for what it holds, and blocks freed on one thread serve values made on another.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testlib/json_text.h"
#include "json/json.h"

namespace {

/* Lengths on both sides of where a value or a member moves to a larger block. */
const uint64_t kLengths[] = {0, 1, 6, 7, 8, 9, 15, 16, 17, 30, 31, 32, 38, 39, 40, 41, 47, 48, 49, 100};

/* Fills many blocks of every size with non-zero bytes and frees them, so that the blocks
** handed out next are dirty ones from the kept lists. */
void FreeDirtyBlocks() {
  std::vector<JsonValue *> values;
  for (int round = 0; round < 80; round++) {
    for (uint64_t length : kLengths) {
      std::string text(length, 'x');
      JsonValue *object = JsonNewObject();
      for (int i = 0; i < 3; i++)
        JsonObjectAddString(object, (text + std::to_string(i)).c_str(), text.c_str());
      values.push_back(object);
      values.push_back(JsonNewString(text.c_str()));
      values.push_back(JsonNewInt(-1));
    }
  }
  for (JsonValue *value : values)
    JsonFree(value);
}

TEST(JsonReuse, BlocksHandedOutAgainAreClearedAndHoldTheirContents) {
  FreeDirtyBlocks();
  for (uint64_t length : kLengths) {
    SCOPED_TRACE(length);
    std::string text(length, 'k');

    JsonValue *object = JsonNewObject();
    ASSERT_EQ(object->count, 0u);
    ASSERT_EQ(JsonCapacity(object), 4u);
    for (uint32_t i = 0; i < JsonCapacity(object); i++)
      EXPECT_EQ(object->payload.members[i], nullptr);
    JsonValue *array = JsonNewArray();
    EXPECT_EQ(array->count, 0u);
    for (uint32_t i = 0; i < JsonCapacity(array); i++)
      EXPECT_EQ(array->payload.elements[i], nullptr);
    JsonValue *null = JsonNewNull();
    EXPECT_EQ(null->payload.integer, 0);
    EXPECT_EQ(null->count, 0u);
    EXPECT_EQ(null->layout, 0u);

    JsonObjectAddString(object, text.c_str(), text.c_str());
    JsonObjectAdd(object, (text + "n").c_str(), null);
    JsonObjectAdd(object, "a", array);
    JsonArrayAppend(array, JsonNewStringBytes(text.data(), length));
    std::string quoted = "\"" + text + "\"";
    EXPECT_EQ(testlib::json_text(object),
              "{ " + quoted + " : " + quoted + ", \"" + text + "n\" : null, \"a\" : [ " + quoted + " ] }");
    JsonFree(object);
  }
}

TEST(JsonReuse, TakenAndReplacedMembersLeaveTheObjectWhole) {
  FreeDirtyBlocks();
  JsonValue *object = JsonNewObject();
  for (uint64_t length : kLengths)
    JsonObjectAddInt(object, std::string(length + 1, 'm').c_str(), (int64_t)length);
  for (uint64_t length : kLengths) {
    SCOPED_TRACE(length);
    std::string key(length + 1, 'm');
    if (length % 2) {
      JsonValue *taken = nullptr;
      ASSERT_TRUE(JsonObjectTake(object, key.c_str(), &taken));
      EXPECT_EQ(taken->payload.integer, (int64_t)length);
      JsonFree(taken);
    } else {
      ASSERT_TRUE(JsonObjectSet(object, key.c_str(), JsonNewString(key.c_str())));
    }
  }
  std::string expected = "{ ";
  for (uint64_t length : kLengths) {
    if (length % 2) continue;
    std::string quoted = "\"" + std::string(length + 1, 'm') + "\"";
    expected += (expected.size() > 2 ? ", " : "") + quoted + " : " + quoted;
  }
  EXPECT_EQ(testlib::json_text(object), expected + " }");
  JsonFree(object);
}

TEST(JsonReuse, ValuesMadeOnOneThreadAreFreedOnAnother) {
  JsonValue *made = JsonNewArray();
  for (int i = 0; i < 200; i++)
    JsonArrayAppend(made, JsonNewInt(i));
  std::string seen;
  std::thread worker([&] {
    /* The blocks freed here are kept and serve the values made next, here or elsewhere. */
    JsonFree(made);
    JsonValue *mine = JsonNewObject();
    JsonObjectAddInt(mine, "seven", 7);
    seen = testlib::json_text(mine);
    JsonFree(mine);
  });
  worker.join();
  EXPECT_EQ(seen, "{ \"seven\" : 7 }");
}

} // namespace
