/*
** The request arena: values made while it is open are whole and cleared even where the
** arena hands out memory of an earlier request again, large containers and texts grow in
** it, JsonFree leaves its values alone, and the reader gives the same values and errors in it.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/arena.h"
#include "support/memory.h"
#include "testlib/json_text.h"
#include "json/json.h"

namespace {

/* The arena the tests open, as a thread of the library opens its own. */
GenArena test_arena{};

using testlib::json_text;

/* Opens the arena for one test and closes it, releasing its values, whatever the test does. */
struct ArenaOpen : ::testing::Test {
  ArenaOpen() { JsonArenaBegin(&test_arena); }
  ~ArenaOpen() override { JsonArenaEnd(); }
  /* Closes the arena after filling what it hands out with non-zero bytes, and opens it again:
  ** what it hands out next is that dirty memory. */
  void Reopen() {
    JsonValue *object = JsonNewObject();
    for (int i = 0; i < 200; i++) {
      std::string text(i % 50, 'x');
      JsonObjectAddString(object, (text + std::to_string(i)).c_str(), text.c_str());
      JsonValue *array = JsonNewArray();
      JsonArrayAppend(array, JsonNewInt(-1));
      JsonObjectAdd(object, "a", array);
    }
    JsonArenaEnd();
    JsonArenaBegin(&test_arena);
  }
};

TEST_F(ArenaOpen, ValuesMadeFromReusedMemoryAreCleared) {
  Reopen();
  JsonValue *object = JsonNewObject();
  ASSERT_EQ(object->count, 0u);
  ASSERT_EQ(JsonCapacity(object), 4u);
  for (uint32_t i = 0; i < JsonCapacity(object); i++)
    EXPECT_EQ(object->payload.members[i], nullptr);
  JsonValue *array = JsonNewArray();
  for (uint32_t i = 0; i < JsonCapacity(array); i++)
    EXPECT_EQ(array->payload.elements[i], nullptr);
  JsonValue *null = JsonNewNull();
  EXPECT_EQ(null->payload.integer, 0);
  EXPECT_EQ(null->count, 0u);
  EXPECT_EQ(null->layout, 0u);
  JsonValue *none = JsonNewString(nullptr);
  EXPECT_EQ(none->payload.text, nullptr);
  JsonObjectAdd(object, "n", null);
  JsonObjectAdd(object, "s", none);
  JsonObjectAdd(object, "a", array);
  for (int i = 0; i < 5; i++) /* past the first slots, into a table of the arena */
    JsonArrayAppend(array, JsonNewInt(i));
  for (uint32_t i = array->count; i < JsonCapacity(array); i++)
    EXPECT_EQ(array->payload.elements[i], nullptr);
  EXPECT_EQ(json_text(object), "{ \"n\" : null, \"s\" : \"(null)\", \"a\" : [ 0, 1, 2, 3, 4 ] }");
}

TEST_F(ArenaOpen, LargeContainersAndTextsGrowWhole) {
  JsonValue *array = JsonNewArray();
  JsonValue *object = JsonNewObject();
  const int count = 20000; /* tables far past the size of a shared chunk */
  for (int i = 0; i < count; i++) {
    JsonArrayAppend(array, JsonNewInt(i));
    JsonObjectAddInt(object, ("k" + std::to_string(i)).c_str(), -i);
  }
  ASSERT_EQ(array->count, (uint32_t)count);
  EXPECT_EQ(JsonCapacity(array), 32768u);
  for (int i = 0; i < count; i++) {
    ASSERT_EQ(array->payload.elements[i]->payload.integer, i);
    ASSERT_EQ(object->payload.members[i]->value->payload.integer, -i);
    ASSERT_EQ(std::string(object->payload.members[i]->key), "k" + std::to_string(i));
  }
  for (uint32_t i = array->count; i < JsonCapacity(array); i++)
    ASSERT_EQ(array->payload.elements[i], nullptr);
  std::string big(100000, 'b');
  big[77777] = '"';
  JsonValue *text = JsonNewString(big.c_str());
  EXPECT_EQ(json_text(text), "\"" + big.substr(0, 77777) + "\\\"" + big.substr(77778) + "\"");
}

TEST_F(ArenaOpen, ReadContainersOfEverySizeGrowWhenAddedTo) {
  /* A container the reader made holds its table in its own block, of exactly its entries; the
  ** first growth moves it out, and those of 256 entries and more move to a table of the size
  ** that is resized where it is from then on. */
  for (int entries : {3, 255, 256, 300, 511, 512, 700}) {
    SCOPED_TRACE(entries);
    std::string array_text = "[", object_text = "{";
    for (int i = 0; i < entries; i++) {
      array_text += (i ? "," : "") + std::to_string(i);
      object_text += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    JsonValue *array = JsonParse((array_text + "]").c_str(), nullptr);
    JsonValue *object = JsonParse((object_text + "}").c_str(), nullptr);
    ASSERT_NE(array, nullptr);
    ASSERT_NE(object, nullptr);
    const int total = entries + 3000;
    for (int i = entries; i < total; i++) {
      ASSERT_TRUE(JsonArrayAppend(array, JsonNewInt(i)));
      ASSERT_TRUE(JsonObjectAddInt(object, ("k" + std::to_string(i)).c_str(), i));
    }
    ASSERT_EQ(array->count, (uint32_t)total);
    ASSERT_EQ(object->count, (uint32_t)total);
    for (int i = 0; i < total; i++) {
      ASSERT_EQ(array->payload.elements[i]->payload.integer, i);
      ASSERT_EQ(object->payload.members[i]->value->payload.integer, i);
    }
  }
}

TEST_F(ArenaOpen, FreeLeavesValuesAndTakenTextsAreCopied) {
  JsonValue *object = JsonNewObject();
  JsonObjectAddInt(object, "kept", 1);
  JsonValue *inner = JsonNewString("inner");
  JsonObjectAdd(object, "inner", inner);
  JsonFree(inner); /* left in place: the arena releases it */
  ASSERT_TRUE(JsonObjectSet(object, "kept", JsonNewInt(2)));
  ASSERT_TRUE(JsonObjectTake(object, "inner", nullptr));
  EXPECT_EQ(json_text(object), "{ \"kept\" : 2 }");

  char *owned = (char *)gen_calloc(1, 6);
  memcpy(owned, "taken", 5);
  JsonValue *taken = JsonNewStringTake(owned); /* the block is released at once */
  EXPECT_NE(taken->payload.text, owned);
  EXPECT_STREQ(taken->payload.text, "taken");
  JsonFree(object);
}

TEST(JsonArena, ReaderGivesTheSameValuesAndErrorsInsideAndOutside) {
  const char *inputs[] = {
      "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1}",
      "{\"a\":[1,{\"b\":\"c\\u00e9\\n\"},[],{}],\"a\":-7,\"k\\\"ey\":null}",
      "{\"a\":tru}",
      "[1,2",
      "{\"x\": \"unterminated",
  };
  for (const char *input : inputs) {
    SCOPED_TRACE(input);
    char *outside_error = nullptr;
    JsonValue *outside = JsonParse(input, &outside_error);
    std::string outside_text = outside ? json_text(outside) : "<none>";
    JsonFree(outside);
    JsonArenaBegin(&test_arena);
    char *inside_error = nullptr;
    JsonValue *inside = JsonParse(input, &inside_error);
    std::string inside_text = inside ? json_text(inside) : "<none>";
    JsonArenaEnd();
    EXPECT_EQ(inside_text, outside_text);
    EXPECT_EQ(std::string(inside_error ? inside_error : "<none>"),
              std::string(outside_error ? outside_error : "<none>"));
    gen_free(inside_error);
    gen_free(outside_error);
  }
}

} // namespace
