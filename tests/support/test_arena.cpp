/*
** Tests of the bump allocator: alignment and independence of blocks across chunks, large
** blocks in chunks of their own, growing and shrinking blocks in every place they can be, and
** clearing, which keeps a round's memory, within a bound, for the next round to take again.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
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

/* A round of blocks, some too large for the shared chunks, one of them grown as a large table
** grows; gives every block with its size. */
std::vector<std::pair<char *, uint64_t>> Round(GenArena *arena, int blocks) {
  std::vector<std::pair<char *, uint64_t>> made;
  uint64_t table_size = GEN_ARENA_OWN_CHUNK;
  char *table = (char *)gen_arena_try_alloc_own(arena, table_size);
  for (int i = 0; i < blocks; i++) {
    uint64_t size = 24 + i % 100;
    made.push_back({(char *)gen_arena_alloc(arena, size), size});
    if (i % 500 == 0)
      made.push_back({(char *)gen_arena_alloc(arena, GEN_ARENA_OWN_CHUNK * 4), GEN_ARENA_OWN_CHUNK * 4});
    if (i % 1000 == 0) {
      table = (char *)gen_arena_try_resize(arena, table, table_size, table_size + GEN_ARENA_OWN_CHUNK);
      table_size += GEN_ARENA_OWN_CHUNK;
    }
  }
  made.push_back({table, table_size});
  return made;
}

/* All the bytes the arena holds, in use or kept. */
uint64_t Holding(const GenArena &arena) {
  return arena.held + arena.spare_held;
}

TEST_F(Arena, ARoundLikeTheLastFindsItsMemoryInPlace) {
  Round(&arena, 20000); /* several shared chunks and chunks of their own */
  gen_arena_clear(&arena);
  uint64_t kept = Holding(arena);
  ASSERT_GT(kept, 0u);
  EXPECT_LE(kept, GEN_ARENA_KEPT_BOUND);
  EXPECT_EQ(arena.held, 0u) << "every block was released";
  std::vector<std::pair<char *, uint64_t>> spans;
  for (GenArenaChunk *chunk = arena.spares; chunk; chunk = chunk->next)
    spans.push_back({(char *)(chunk + 1), chunk->size});
  /* The same round again takes every block from the memory the last one left, and so does the
  ** one after it. */
  for (int again = 0; again < 2; again++) {
    for (auto [block, size] : Round(&arena, 20000)) {
      bool inside = false;
      for (auto [start, bytes] : spans)
        inside = inside || (block >= start && block + size <= start + bytes);
      ASSERT_TRUE(inside) << "round " << again + 2 << ": a block of " << size << " bytes in new memory";
      memset(block, 0x5A, (size_t)size); /* and it is the round's to write */
    }
    gen_arena_clear(&arena);
    EXPECT_EQ(Holding(arena), kept);
  }
  /* A small round after it gives the rest back, and does not take it again. */
  Round(&arena, 10);
  gen_arena_clear(&arena);
  EXPECT_LT(Holding(arena), kept / 8);
  Round(&arena, 10);
  EXPECT_LT(Holding(arena), kept / 8);
  gen_arena_clear(&arena);
  gen_arena_clear(&arena); /* clearing an empty round keeps what there is */
  EXPECT_LT(Holding(arena), kept / 8);
}

TEST_F(Arena, ASmallRoundWithALargeBlockGivesALargeRoundsMemoryBack) {
  /* A large round: a few small blocks, then a block of its own grown large, as a long string
  ** grows while it is read. */
  gen_arena_alloc(&arena, 100);
  void *grown = gen_arena_try_alloc_own(&arena, GEN_ARENA_OWN_CHUNK);
  ASSERT_NE(gen_arena_try_resize(&arena, grown, GEN_ARENA_OWN_CHUNK, 16u << 20), nullptr);
  gen_arena_clear(&arena);
  ASSERT_GT(Holding(arena), 16u << 20) << "kept for a round like it";
  /* Small rounds, each with one block that does not fit the shared chunk's rest, which may take
  ** the large chunk but does not need it. */
  for (int round = 0; round < 3; round++) {
    gen_arena_alloc(&arena, 100);
    Fill(gen_arena_alloc(&arena, 2 * GEN_ARENA_OWN_CHUNK), 2 * GEN_ARENA_OWN_CHUNK, 1);
    gen_arena_clear(&arena);
  }
  EXPECT_LT(Holding(arena), 1u << 20);
}

TEST_F(Arena, EachBlockTakesTheSmallestSpareItFits) {
  /* Spares of 8, 30 and 20 thousand bytes, in that order; blocks of 16 and then 24 thousand
  ** bytes both find theirs when the first takes the 20, not the 30. */
  for (uint64_t size : {8192, 30000, 20000})
    ASSERT_NE(gen_arena_try_alloc_own(&arena, size), nullptr);
  gen_arena_clear(&arena);
  std::vector<GenArenaChunk *> spares;
  for (GenArenaChunk *chunk = arena.spares; chunk; chunk = chunk->next)
    spares.push_back(chunk);
  ASSERT_EQ(spares.size(), 3u);
  for (uint64_t size : {16384, 24000}) {
    GenArenaChunk *chunk = (GenArenaChunk *)gen_arena_try_alloc_own(&arena, size) - 1;
    EXPECT_NE(std::find(spares.begin(), spares.end(), chunk), spares.end()) << size << " bytes in new memory";
    EXPECT_LE(chunk->size, 2 * size) << size;
  }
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
  EXPECT_LE(Holding(arena), GEN_ARENA_OWN_CHUNK); /* that chunk at most stays */
  gen_arena_release(&arena);
  EXPECT_EQ(arena.chunks, nullptr);
}

} // namespace
