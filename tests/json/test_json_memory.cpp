/*
** The reader when memory runs short: a text too large for the memory given is refused as such
** wherever the reading is, in the request arena and outside it, and leaves no heap block
** behind; JsonParse still ends the process. Each case runs in a child whose address space is
** limited, which the sanitizer's own reservations do not allow.
*/
#include <gtest/gtest.h>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

#include "support/arena.h"
#include "support/memory.h"
#include "testlib/fresh_process.h"
#include "testlib/host_faults.h"
#include "json/json.h"

namespace {

/* About 4 MiB of text: count units (see append_units) inside open and close. */
std::string Text(const char *open, const char *unit, const char *close, uint32_t count) {
  std::string text;
  text.reserve((size_t)count * (strlen(unit) + 8) + 16);
  text += open;
  testlib::append_units(text, unit, count, *open != '"');
  text += close;
  return text;
}

/* Bytes the heap holds in blocks now. */
size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

/* Each text takes its memory in another part of the reader: value records and slot tables,
** string values, members and the sort keys that fold their names, names copied out of the
** text, decoded strings, a long string copied as it is read. */
struct Case {
  const char *what;
  std::string text;
  uint64_t budget_mib;
};

/* The texts are made without releasing a large block on the way: the heap would keep such a
** block's memory for the reading, beyond the limit. */
std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.reserve(7);
  cases.push_back({"numbers", Text("[", "1", "]", 2u << 20), 16});
  cases.push_back({"arrays", Text("[", "[1]", "]", 1u << 20), 16});
  cases.push_back({"strings", Text("[", "\"a\"", "]", 1u << 20), 16});
  cases.push_back({"members", Text("{", "\"%07x\":1", "}", 350000), 8});
  cases.push_back({"names with escapes", Text("{", "\"\\u0041%07x\":0", "}", 200000), 4});
  cases.push_back({"a string of escapes", Text("\"", "\\n\\n\\n\\n\\n\\n\\n\\n", "\"", 1u << 18), 2});
  cases.push_back({"a long string", Text("\"", "abcdefgh", "\"", 1u << 19), 2});
  return cases;
}

TEST(JsonMemory, ATextTooLargeForTheMemoryIsRefusedAndLeavesNothingBehind) {
  /* The heap's count of bytes in use is exact only without its per-thread cache, whose blocks
  ** it counts as in use: each child is a new run of this program, which reads the setting as
  ** it starts. */
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0", 1);
  for (const Case &c : Cases()) {
    for (bool in_arena : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (in_arena ? " in the arena" : " outside it"));
      testlib::expect_in_fresh_process([&c, in_arena] {
        static GenArena arena{};
        char *error = nullptr;
        bool short_of_memory = false;
        ASSERT_TRUE(testlib::limit_address_space(c.budget_mib << 20));
        size_t before = HeapInUse();
        if (in_arena) JsonArenaBegin(&arena);
        JsonValue *value = JsonParseWithin(c.text.c_str(), &error, &short_of_memory);
        if (in_arena) JsonArenaEnd(); /* it asks for a chunk of what the text took, next time */
        EXPECT_TRUE(short_of_memory);
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(error, nullptr);
        /* The memory is there again for a text that fits, also in the arena, whether or not
        ** it can have that chunk. */
        if (in_arena) JsonArenaBegin(&arena);
        value = JsonParseWithin("[1,{\"a\":\"\\n\"}]", &error, &short_of_memory);
        EXPECT_FALSE(short_of_memory);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->count, 2u);
        JsonFree(value);
        if (in_arena) {
          JsonArenaEnd();
          gen_arena_release(&arena);
        }
        EXPECT_EQ(HeapInUse(), before);
      });
    }
  }
}

TEST(JsonMemory, JsonParseEndsTheProcessWhenMemoryRunsShort) {
  std::string text = Cases()[0].text;
  EXPECT_EXIT(
      {
        if (!testlib::limit_address_space(16u << 20)) std::_Exit(2);
        JsonParse(text.c_str(), nullptr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "fatal: Out of memory \\(0x[0-9A-F]{16} bytes requested\\)");
}

} // namespace
#endif
