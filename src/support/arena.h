/*
** GenArena: a bump allocator for blocks that all die together, a round at a time. Blocks are
** handed out from shared chunks that grow with what the round has taken; a block that is to be
** resized gets a chunk of its own, which the runtime resizes. Clearing the arena releases every
** block at once and keeps the memory of a round that took no more than a bound, so that a round
** like the last one finds its memory in place, already touched, from its first request on.
*/
#ifndef CPUDETECT_SUPPORT_ARENA_H
#define CPUDETECT_SUPPORT_ARENA_H

#include <cstdint>

/* A chunk: this header, then its bytes. */
struct GenArenaChunk {
  GenArenaChunk *next; /* the chunk made before this one, or null */
  GenArenaChunk *prev; /* the chunk made after this one, or null */
  uint64_t size;       /* bytes after the header */
  uint64_t used;       /* of one that holds one block: that block's bytes, fewer than size in a
                       ** larger spare chunk taken for it */
  bool own;            /* holds one block */
};

struct GenArena {
  char *cursor;          /* next free byte of the current shared chunk */
  char *limit;           /* end of the current shared chunk */
  GenArenaChunk *chunks; /* every chunk in use, newest first; null before the first block */
  uint64_t held;         /* bytes of the chunks in use */
  uint64_t next_size;    /* bytes of the first shared chunk of a round that starts without one */
  GenArenaChunk *spares; /* the last round's chunks not yet taken again, oldest first */
  uint64_t spare_held;   /* bytes of the spare chunks */
};

/* Blocks of at least this many bytes (rounded up to a multiple of 8) that do not fit the
** current shared chunk get a chunk of their own, and so does every block of this size that
** is to be resized. */
constexpr uint64_t GEN_ARENA_OWN_CHUNK = 4096;

/* The most a cleared arena keeps for the next round: a round that needed more finds this much
** in place and takes the rest anew. */
constexpr uint64_t GEN_ARENA_KEPT_BOUND = (uint64_t)64 << 20;

/* Whether a block of size bytes comes from the current shared chunk by the inline path. The
** cursor and the limit are multiples of 8 apart, so a block that fits still fits once its
** size is rounded up. The test is strict so that an arena without a chunk (both null) never
** hands out its null cursor. Larger blocks take the slow path, which also bumps when they fit. */
inline bool gen_arena_fits(const GenArena *arena, uint64_t size) {
  return size < (uint64_t)(arena->limit - arena->cursor) && size <= GEN_ARENA_OWN_CHUNK - 8;
}

/* The next block of the current shared chunk, where gen_arena_fits says it is. Such a chunk
** exists, so the block is never null: saying so lets the test of a fallible caller for a
** failed allocation drop out of this path. */
inline void *gen_arena_bump(GenArena *arena, uint64_t size) {
  char *block = arena->cursor;
  if (!block) __builtin_unreachable();
  arena->cursor += (size + 7) & ~(uint64_t)7;
  return block;
}

/* A block of size bytes, aligned to 8 and not cleared, valid until gen_arena_clear. Never
** null: memory exhaustion ends the process. A block of GEN_ARENA_OWN_CHUNK bytes or more made
** here is never resized. */
void *gen_arena_alloc_slow(GenArena *arena, uint64_t size);
inline void *gen_arena_alloc(GenArena *arena, uint64_t size) {
  if (gen_arena_fits(arena, size)) return gen_arena_bump(arena, size);
  return gen_arena_alloc_slow(arena, size);
}

/* As gen_arena_alloc, but null, with the arena as it was, when memory is short. */
void *gen_arena_try_alloc_slow(GenArena *arena, uint64_t size);
inline void *gen_arena_try_alloc(GenArena *arena, uint64_t size) {
  if (gen_arena_fits(arena, size)) return gen_arena_bump(arena, size);
  return gen_arena_try_alloc_slow(arena, size);
}

/* A block of size bytes (at least GEN_ARENA_OWN_CHUNK) in a chunk of its own, for a block that
** grows or shrinks; null, with the arena as it was, when memory is short. */
void *gen_arena_try_alloc_own(GenArena *arena, uint64_t size);

/* The block resized: the first old_size bytes are kept (or new_size, when that is fewer); the
** rest is not cleared. A block of GEN_ARENA_OWN_CHUNK bytes or more must have come from
** gen_arena_try_alloc_own or from these functions: it has a chunk of its own, which the runtime
** resizes, also to give bytes back, and a block grown to that size is given one. The last
** block of a shared chunk grows where it is when there is room; any other smaller block is
** copied to a new one, and stays where it is when it shrinks. */
void *gen_arena_resize(GenArena *arena, void *block, uint64_t old_size, uint64_t new_size);
/* As gen_arena_resize, but null, with the block and the arena as they were, when memory is
** short. */
void *gen_arena_try_resize(GenArena *arena, void *block, uint64_t old_size, uint64_t new_size);

/* Releases every block. A round whose chunks hold no more than GEN_ARENA_KEPT_BOUND, and
** which used at least about half of them, leaves them all for the next round, which takes them
** again in place of new ones, in the order they were made; the next clearing gives back those
** it did not take. Of any other round one chunk stays, up to the bound: a chunk of the round
** when one is about that size, else one made when the next round takes its first block. The
** arena may be used again straight away. */
void gen_arena_clear(GenArena *arena);

/* Releases every block and every chunk: the arena holds no memory afterwards. */
void gen_arena_release(GenArena *arena);

#endif
