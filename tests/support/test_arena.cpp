/*
** Tests of the bump allocator: alignment and independence of blocks across chunks, large
** blocks in chunks of their own, growing blocks in every place they can be, and clearing.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/arena.h"

namespace {

struct Arena : ::testing::Test {
  GenArena arena{};
  ~Arena() override { gen_arena_clear(&arena); }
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
    void *block = gen_arena_alloc(&arena, c.old_size);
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

TEST_F(Arena, ClearingReleasesEverythingAndKeepsTheFirstChunk) {
  void *first = gen_arena_alloc(&arena, 16);
  for (int i = 0; i < 1000; i++)
    gen_arena_alloc(&arena, 512); /* several shared chunks */
  gen_arena_alloc(&arena, GEN_ARENA_OWN_CHUNK * 4);
  gen_arena_clear(&arena);
  /* The next round starts at the beginning of the chunk kept. */
  EXPECT_EQ(gen_arena_alloc(&arena, 16), first);
  gen_arena_clear(&arena);
  gen_arena_clear(&arena); /* clearing an empty arena does nothing */
  EXPECT_EQ(gen_arena_alloc(&arena, 8), first);
}

TEST(ArenaUnused, ClearingAnArenaThatHandedOutNothingIsHarmless) {
  GenArena arena{};
  gen_arena_clear(&arena);
  EXPECT_EQ(arena.chunks, nullptr);
  void *block = gen_arena_alloc(&arena, GEN_ARENA_OWN_CHUNK); /* only a chunk of its own */
  Fill(block, GEN_ARENA_OWN_CHUNK, 3);
  EXPECT_TRUE(Holds(block, GEN_ARENA_OWN_CHUNK, 3));
  gen_arena_clear(&arena);
  EXPECT_EQ(arena.chunks, nullptr);
}

} // namespace
