/*
** GenArena: a bump allocator for blocks that all die together. Blocks are handed out from
** shared chunks; a large block gets a chunk of its own, which can grow in place. Clearing
** the arena releases every block at once and keeps one chunk for the next round.
*/
#ifndef CPUDETECT_SUPPORT_ARENA_H
#define CPUDETECT_SUPPORT_ARENA_H

#include <cstdint>

struct GenArenaChunk;

struct GenArena {
  char *cursor;          /* next free byte of the current shared chunk */
  char *limit;           /* end of the current shared chunk */
  GenArenaChunk *chunks; /* every chunk, newest first; null before the first block */
  uint64_t next_size;    /* bytes of the next shared chunk */
};

/* Blocks of at least this many bytes (rounded up to a multiple of 8) get a chunk of their
** own; every shared chunk is larger. */
constexpr uint64_t GEN_ARENA_OWN_CHUNK = 4096;

/* Whether a block of size bytes comes from the current shared chunk. The cursor and the
** limit are multiples of 8 apart, so a block that fits still fits once its size is rounded
** up. The test is strict so that an arena without a chunk (both null) never hands out its
** null cursor. */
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
** null: memory exhaustion ends the process. */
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

/* The block made larger: the first old_size bytes are kept, the rest is not cleared. A
** block with a chunk of its own is resized in place by the runtime; the last block of a
** shared chunk grows where it is when there is room; any other is copied to a new block. */
void *gen_arena_resize(GenArena *arena, void *block, uint64_t old_size, uint64_t new_size);
/* As gen_arena_resize, but null, with the block and the arena as they were, when memory is
** short. */
void *gen_arena_try_resize(GenArena *arena, void *block, uint64_t old_size, uint64_t new_size);

/* Releases every block. The first shared chunk is kept for the blocks that follow; the
** arena may be used again straight away. */
void gen_arena_clear(GenArena *arena);

/* Releases every block and every chunk: the arena holds no memory afterwards. */
void gen_arena_release(GenArena *arena);

#endif
