/*
** Memory and assertion tests: the allocation table's results, the overflow and
** out-of-memory reports with their exit status, and the exact assertion lines.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/memory.h"
#include "support/messages.h"
#include "testlib/fresh_process.h"

namespace {

using testlib::exactly;

// Looks at exactly size bytes from block, so a size of 0 gives true without reading anything, and
// a larger size needs that many readable bytes.
bool all_zero(const void *block, size_t size) {
  const unsigned char *p = (const unsigned char *)block;
  for (size_t i = 0; i < size; i++)
    if (p[i] != 0) return false;
  return true;
}

class Memory : public ::testing::Test {
protected:
  // The program name outlives a single call and appears in the expected lines, so every test
  // starts from the same one.
  void SetUp() override { gen_set_program_name("prog"); }
  // Some tests set another name or none; clearing it here keeps that from reaching later tests.
  void TearDown() override { gen_set_program_name(nullptr); }
};

TEST_F(Memory, TableHoldsTheThreeOperationsInOrder) {
  EXPECT_EQ(gen_alloc_table.allocate, &gen_calloc);
  EXPECT_EQ(gen_alloc_table.resize, &gen_realloc);
  EXPECT_EQ(gen_alloc_table.release, &gen_free);
}

TEST_F(Memory, CallocResults) {
  // A zero count gives null, but a zero size with a nonzero count gives a real block that still
  // has to be released.
  EXPECT_EQ(gen_calloc(0, 100), nullptr);
  EXPECT_EQ(gen_calloc(0, UINT64_MAX), nullptr) << "a zero count is never multiplied";
  void *empty = gen_calloc(100, 0);
  EXPECT_NE(empty, nullptr);
  gen_free(empty);
  unsigned char *block = (unsigned char *)gen_calloc(25, 40);
  ASSERT_NE(block, nullptr);
  // 25 items of 40 bytes make the 1000 bytes checked here.
  EXPECT_TRUE(all_zero(block, 1000));
  gen_free(block);
  void *one = gen_malloc(16);
  EXPECT_TRUE(all_zero(one, 16));
  gen_free(one);
  gen_free(nullptr);
}

TEST_F(Memory, ReallocResults) {
  unsigned char *fresh = (unsigned char *)gen_realloc(nullptr, 16);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(all_zero(fresh, 16));
  // Copies 16 characters without the literal's terminator, which fills the block exactly.
  memcpy(fresh, "0123456789abcdef", 16);
  // After this call only grown may be used, since the block may have moved.
  unsigned char *grown = (unsigned char *)gen_realloc(fresh, 4096);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(memcmp(grown, "0123456789abcdef", 16), 0) << "the old bytes move along";
  // A new size of zero or below gives null. The test counts the old block as gone and does not
  // free it again.
  EXPECT_EQ(gen_realloc(grown, 0), nullptr);
  void *other = gen_malloc(8);
  EXPECT_EQ(gen_realloc(other, -5), nullptr);
  unsigned char *array = (unsigned char *)gen_realloc_array(nullptr, 10, 12);
  ASSERT_NE(array, nullptr);
  EXPECT_TRUE(all_zero(array, 120));
  gen_free(array);
}

TEST_F(Memory, OverflowingRequestsEndWithStatus3) {
  // 2^33 * 2^33 is 2^66, which wraps to 0 in 64 bits; likewise 2^62 * 8 below is 2^65. Each report
  // shows the two factors in hexadecimal, not the product. EXPECT_EXIT runs the call in a child
  // process, so the exit does not end the test run.
  EXPECT_EXIT(gen_calloc(1ull << 33, 1ull << 33), ::testing::ExitedWithCode(3),
              exactly("prog: fatal: Attempt to allocate 0x200000000 * 0x200000000 bytes\n"));
  /* A wrapped product would hand back a block smaller than the caller fills. */
  EXPECT_EXIT(gen_realloc_array(nullptr, 1ull << 62, 8), ::testing::ExitedWithCode(3),
              exactly("prog: fatal: Attempt to allocate 0x4000000000000000 * 0x8 bytes\n"));
}

TEST_F(Memory, OutOfMemoryLine) {
  // The size is printed as 16 upper-case hexadecimal digits, so 1000 becomes 00000000000003E8. An
  // empty name still leaves its ": " in front, while a null name leaves nothing.
  struct Case {
    const char *program; /* null: none set */
    uint64_t size;
    std::string line;
  } cases[] = {
      {"prog", 1000, "prog: fatal: Out of memory (0x00000000000003E8 bytes requested)\n"},
      {"", 1000, ": fatal: Out of memory (0x00000000000003E8 bytes requested)\n"},
      {nullptr, 1000, "fatal: Out of memory (0x00000000000003E8 bytes requested)\n"},
      {"prog", UINT64_MAX, "prog: fatal: Out of memory (0xFFFFFFFFFFFFFFFF bytes requested)\n"},
      {"prog", 0xABCDEF0123ull, "prog: fatal: Out of memory (0x000000ABCDEF0123 bytes requested)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    gen_set_program_name(c.program);
    EXPECT_EXIT(gen_out_of_memory(c.size), ::testing::ExitedWithCode(3), exactly(c.line));
  }
}

// A macro rather than a constant, so that the expected text "count < 3" shows the limit was
// expanded before the expression became a string.
#define CHECK_LIMIT 3
// Must name the line of the GEN_ASSERT below: this line plus 2. Anything inserted between the two,
// even a comment, makes the expected line number wrong.
constexpr int CHECK_LINE = __LINE__ + 2;
void limited_check(int count) {
  GEN_ASSERT(count < CHECK_LIMIT);
}

// The same distance of 2 holds here, so keep these lines together as well.
constexpr int NULL_CHECK_LINE = __LINE__ + 2;
void null_check(const char *argv) {
  GEN_ASSERT(argv != GEN_NULL);
}

TEST_F(Memory, AssertionMacroTextsAfterExpansion) {
  limited_check(2); /* holds: returns */
  null_check("");
  const std::string where = std::string("failed in '") + __FILE__ + "' on line " + std::to_string(CHECK_LINE);
  EXPECT_EXIT(limited_check(5), ::testing::ExitedWithCode(1),
              exactly("Assertion (count < 3) " + where + " in prog\n"));
  /* The library's null checks read the same with every compiler. */
  EXPECT_EXIT(null_check(nullptr), ::testing::ExitedWithCode(1),
              exactly(std::string("Assertion (argv != ((void *)0)) failed in '") + __FILE__ + "' on line " +
                      std::to_string(NULL_CHECK_LINE) + " in prog\n"));
  // Without a program name the closing " in prog" disappears and the rest of the line stays.
  gen_set_program_name(nullptr);
  EXPECT_EXIT(limited_check(5), ::testing::ExitedWithCode(1),
              exactly("Assertion (count < 3) " + where + "\n"));
}

// The table fixes which parts appear. The expression is shown in parentheses when it has two
// characters or more, so "xx" appears but "x" and null do not. The number is shown in brackets
// unless it is 0, negatives included. A null or empty program name drops the " in ..." ending.
TEST_F(Memory, AssertionTexts) {
  struct Case {
    const char *expression;
    int number;
    const char *program;
    std::string line;
  } cases[] = {
      {"argc != ((void *)0)", 0, "prog",
       "Assertion (argc != ((void *)0)) failed in 'gswitch.c' on line 113 in prog\n"},
      {"argc != ((void *)0)", 0, nullptr,
       "Assertion (argc != ((void *)0)) failed in 'gswitch.c' on line 113\n"},
      {"argc != ((void *)0)", 0, "", "Assertion (argc != ((void *)0)) failed in 'gswitch.c' on line 113\n"},
      {"x", 0, "prog", "Assertion failed in 'gswitch.c' on line 113 in prog\n"},
      {nullptr, 4, "prog", "Assertion [4] failed in 'gswitch.c' on line 113 in prog\n"},
      {"a > b", -2, nullptr, "Assertion (a > b) [-2] failed in 'gswitch.c' on line 113\n"},
      {"xx", 0, nullptr, "Assertion (xx) failed in 'gswitch.c' on line 113\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    gen_set_program_name(c.program);
    EXPECT_EXIT(gen_assert(0, c.expression, "gswitch.c", 113, c.number), ::testing::ExitedWithCode(1),
                exactly(c.line));
  }
  ::testing::internal::CaptureStderr();
  // A nonzero condition must return and print nothing, so this call runs in the test process
  // itself instead of a child.
  gen_assert(1, "never", "gswitch.c", 1, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
