/*
** Tests of the bump allocator: alignment and independence of blocks across chunks, large
** blocks in chunks of their own, growing and shrinking blocks in every place they can be, and
** clearing, which keeps one chunk of the size the round needed within a bound.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/arena.h"

namespace {

struct Arena : ::testing::Test {
  GenArena arena{};
  ~Arena() override { gen_arena_release(&arena); }
};

/* Fills a block with a pattern that names it, and checks the pattern back. */
void Fill(void *block, uint64_t size, unsigned seed) {
  unsigned char *bytes = (unsigned char *)block;
  for (uint64_t i = 0; i < size; i++)
    bytes[i] = (unsigned char)(seed * 31 + i);
}

bool Holds(const void *block, uint64_t size, unsigned seed) {
  const unsigned char *bytes = (const unsigned char *)block;
  for (uint64_t i = 0; i < size; i++)
    if (bytes[i] != (unsigned char)(seed * 31 + i)) return false;
  return true;
}

TEST_F(Arena, BlocksOfEverySizeAreAlignedAndKeepTheirBytes) {
  /* Sizes on both sides of the rounding to 8 and of the own-chunk size, many times over, so
  ** that the blocks span several shared chunks and several chunks of their own. */
  const uint64_t sizes[] = {0,
                            1,
                            7,
                            8,
                            9,
                            24,
                            100,
                            GEN_ARENA_OWN_CHUNK - 9,
                            GEN_ARENA_OWN_CHUNK - 8,
                            GEN_ARENA_OWN_CHUNK - 7,
                            GEN_ARENA_OWN_CHUNK,
                            GEN_ARENA_OWN_CHUNK + 1,
                            100000};
  struct Made {
    void *block;
    uint64_t size;
    unsigned seed;
  };
  std::vector<Made> made;
  for (unsigned round = 0; round < 40; round++) {
    for (uint64_t size : sizes) {
      void *block = gen_arena_alloc(&arena, size);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ((uintptr_t)block % 8, 0u) << size;
      unsigned seed = (unsigned)made.size();
      Fill(block, size, seed);
      made.push_back({block, size, seed});
    }
  }
  for (const Made &m : made)
    EXPECT_TRUE(Holds(m.block, m.size, m.seed)) << "block of " << m.size << " bytes, number " << m.seed;
}

TEST_F(Arena, GrowingKeepsTheBytesWhereverTheBlockLives) {
  struct Case {
    const char *where;
    uint64_t old_size, new_size;
    bool last; /* the block is the last one made */
  } cases[] = {
      {"last block of a shared chunk", 24, 200, true},
      {"shared block with others after it", 24, 200, false},
      {"shared block grown past the own-chunk size", 1000, GEN_ARENA_OWN_CHUNK * 3, true},
      {"block with a chunk of its own", GEN_ARENA_OWN_CHUNK * 2, GEN_ARENA_OWN_CHUNK * 64, false},
      {"same size", 64, 64, true},
  };
  unsigned seed = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.where);
    void *before = gen_arena_alloc(&arena, 40);
    Fill(before, 40, ++seed);
    /* A block of the own-chunk size or more is resized only when made for it. */
    void *block = c.old_size >= GEN_ARENA_OWN_CHUNK ? gen_arena_try_alloc_own(&arena, c.old_size)
                                                    : gen_arena_alloc(&arena, c.old_size);
    Fill(block, c.old_size, ++seed);
    unsigned block_seed = seed;
    void *after = nullptr;
    if (!c.last) {
      after = gen_arena_alloc(&arena, 40);
      Fill(after, 40, ++seed);
    }
    void *grown = gen_arena_resize(&arena, block, c.old_size, c.new_size);
    EXPECT_EQ((uintptr_t)grown % 8, 0u);
    EXPECT_TRUE(Holds(grown, c.old_size, block_seed));
    memset((char *)grown + c.old_size, 0x5A, (size_t)(c.new_size - c.old_size));
    EXPECT_TRUE(Holds(before, 40, block_seed - 1));
    if (after) {
      EXPECT_TRUE(Holds(after, 40, block_seed + 1));
    }
    /* A block made next never overlaps the grown one. */
    void *next = gen_arena_alloc(&arena, 16);
    EXPECT_TRUE((char *)next >= (char *)grown + c.new_size || (char *)next + 16 <= (char *)grown);
  }
}

/* A round of blocks, some too large for the shared chunks; gives the first block. */
void *Round(GenArena *arena, int blocks) {
  void *first = gen_arena_alloc(arena, 16);
  for (int i = 0; i < blocks; i++) {
    gen_arena_alloc(arena, 24 + i % 100);
    if (i % 500 == 0) gen_arena_alloc(arena, GEN_ARENA_OWN_CHUNK * 4);
  }
  return first;
}

TEST_F(Arena, ClearingKeepsOneChunkOfTheSizeTheRoundNeeded) {
  Round(&arena, 20000); /* several shared chunks and chunks of their own */
  gen_arena_clear(&arena);
  EXPECT_EQ(arena.chunks, nullptr) << "no chunk of the round could hold it";
  /* The next round like it takes the chunk wished for, which stays. */
  Round(&arena, 20000);
  gen_arena_clear(&arena);
  uint64_t kept = arena.held;
  EXPECT_GT(kept, 0u);
  /* Rounds like it from then on find that chunk in place and take nothing more. */
  void *first = Round(&arena, 20000);
  EXPECT_EQ(arena.held, kept);
  gen_arena_clear(&arena);
  EXPECT_EQ(Round(&arena, 20000), first);
  EXPECT_EQ(arena.held, kept);
  gen_arena_clear(&arena);
  EXPECT_EQ(arena.held, kept);
  /* A small round after it gives the large chunk back, and does not take it again. */
  Round(&arena, 10);
  gen_arena_clear(&arena);
  EXPECT_LT(arena.held, kept / 8);
  Round(&arena, 10);
  EXPECT_LT(arena.held, kept / 8);
  gen_arena_clear(&arena);
  gen_arena_clear(&arena); /* clearing an empty round keeps what there is */
  EXPECT_LT(arena.held, kept / 8);
}

TEST_F(Arena, ARoundLargerThanTheBoundLeavesNoMoreThanTheBound) {
  for (int round = 0; round < 3; round++) {
    /* a block larger than the bound, which cannot stay, beside blocks that fill more than it */
    ASSERT_NE(gen_arena_try_alloc_own(&arena, GEN_ARENA_KEPT_BOUND + 4096), nullptr);
    for (uint64_t taken = 0; taken < GEN_ARENA_KEPT_BOUND + (GEN_ARENA_KEPT_BOUND >> 2); taken += 2000)
      gen_arena_alloc(&arena, 2000);
    gen_arena_clear(&arena);
    EXPECT_LE(arena.held, GEN_ARENA_KEPT_BOUND);
    /* From the second round on, a chunk of about the bound is there to take. */
    if (round) {
      EXPECT_GT(arena.held, GEN_ARENA_KEPT_BOUND / 2);
    }
  }
  gen_arena_release(&arena);
  EXPECT_EQ(arena.held, 0u);
  EXPECT_EQ(arena.chunks, nullptr);
}

TEST_F(Arena, OwnChunksGrowAndShrinkWithTheirBytes) {
  void *block = gen_arena_try_alloc_own(&arena, GEN_ARENA_OWN_CHUNK);
  ASSERT_NE(block, nullptr);
  Fill(block, GEN_ARENA_OWN_CHUNK, 7);
  void *after = gen_arena_alloc(&arena, 40);
  Fill(after, 40, 8);
  uint64_t held = arena.held;
  block = gen_arena_try_resize(&arena, block, GEN_ARENA_OWN_CHUNK, GEN_ARENA_OWN_CHUNK * 100);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(Holds(block, GEN_ARENA_OWN_CHUNK, 7));
  EXPECT_EQ(arena.held, held + GEN_ARENA_OWN_CHUNK * 99);
  Fill(block, GEN_ARENA_OWN_CHUNK * 100, 9);
  block = gen_arena_try_resize(&arena, block, GEN_ARENA_OWN_CHUNK * 100, GEN_ARENA_OWN_CHUNK * 2 + 8);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(Holds(block, GEN_ARENA_OWN_CHUNK * 2 + 8, 9));
  EXPECT_EQ(arena.held, held + GEN_ARENA_OWN_CHUNK + 8);
  /* Shrunk below the own-chunk size, it stays a chunk of that size, known for one. */
  block = gen_arena_try_resize(&arena, block, GEN_ARENA_OWN_CHUNK * 2 + 8, 16);
  EXPECT_EQ(arena.held, held);
  EXPECT_TRUE(Holds(block, 16, 9));
  EXPECT_TRUE(Holds(after, 40, 8));
}

TEST(ArenaUnused, ClearingAnArenaThatHandedOutNothingIsHarmless) {
  GenArena arena{};
  gen_arena_clear(&arena);
  EXPECT_EQ(arena.chunks, nullptr);
  void *block = gen_arena_alloc(&arena, GEN_ARENA_OWN_CHUNK); /* only a chunk of its own */
  Fill(block, GEN_ARENA_OWN_CHUNK, 3);
  EXPECT_TRUE(Holds(block, GEN_ARENA_OWN_CHUNK, 3));
  gen_arena_clear(&arena);
  EXPECT_LE(arena.held, GEN_ARENA_OWN_CHUNK); /* that chunk at most stays */
  gen_arena_release(&arena);
  EXPECT_EQ(arena.chunks, nullptr);
}

} // namespace
