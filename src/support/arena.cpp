/*
** The bump allocator: shared chunks that grow in size as a round needs more, chunks of their
** own for large blocks, and the clearing that releases them all.
*/
#include "support/arena.h"

#include <cstring>

#include "support/memory.h"

/* A chunk: this header, then its bytes. */
struct GenArenaChunk {
  GenArenaChunk *next; /* the chunk made before this one, or null */
  GenArenaChunk *prev; /* the chunk made after this one, or null */
  uint64_t size;       /* bytes after the header */
  bool own;            /* holds one large block */
};

static_assert(sizeof(GenArenaChunk) % 8 == 0, "blocks after the header stay aligned");

/* The first shared chunk, kept across rounds, and the largest a shared chunk grows to. */
constexpr uint64_t ARENA_FIRST_CHUNK = 8192;
constexpr uint64_t ARENA_LARGEST_CHUNK = 65536;
static_assert(ARENA_FIRST_CHUNK > GEN_ARENA_OWN_CHUNK,
              "a block below the own-chunk size fits any shared chunk");

static char *chunk_bytes(GenArenaChunk *chunk) {
  return (char *)(chunk + 1);
}

/* A new chunk, first in the list; null when memory is short and the caller takes null
** (fallible), else memory exhaustion ends the process. */
static GenArenaChunk *new_chunk(GenArena *arena, uint64_t size, bool own, bool fallible) {
  if (size > (uint64_t)INT64_MAX - sizeof(GenArenaChunk)) {
    if (fallible) return nullptr;
    gen_out_of_memory(size);
  }
  uint64_t bytes = sizeof(GenArenaChunk) + size;
  GenArenaChunk *chunk = (GenArenaChunk *)(fallible ? gen_try_malloc(bytes) : gen_malloc(bytes));
  if (!chunk) return nullptr;
  chunk->size = size;
  chunk->own = own;
  chunk->prev = nullptr;
  chunk->next = arena->chunks;
  if (arena->chunks) arena->chunks->prev = chunk;
  arena->chunks = chunk;
  return chunk;
}

static void *alloc_slow(GenArena *arena, uint64_t size, bool fallible) {
  uint64_t rounded = (size + 7) & ~(uint64_t)7;
  if (rounded < size) {
    if (fallible) return nullptr;
    gen_out_of_memory(size);
  }
  if (rounded >= GEN_ARENA_OWN_CHUNK) {
    GenArenaChunk *own = new_chunk(arena, rounded, true, fallible);
    return own ? chunk_bytes(own) : nullptr;
  }
  uint64_t chunk_size = arena->next_size ? arena->next_size : ARENA_FIRST_CHUNK;
  GenArenaChunk *chunk = new_chunk(arena, chunk_size, false, fallible);
  if (!chunk) return nullptr;
  if (chunk_size < ARENA_LARGEST_CHUNK) arena->next_size = chunk_size * 2;
  arena->cursor = chunk_bytes(chunk) + rounded;
  arena->limit = chunk_bytes(chunk) + chunk->size;
  return chunk_bytes(chunk);
}

void *gen_arena_alloc_slow(GenArena *arena, uint64_t size) {
  return alloc_slow(arena, size, false);
}

void *gen_arena_try_alloc_slow(GenArena *arena, uint64_t size) {
  return alloc_slow(arena, size, true);
}

static void *resize(GenArena *arena, void *block, uint64_t old_size, uint64_t new_size, bool fallible) {
  if (new_size <= old_size) return block;
  uint64_t old_rounded = (old_size + 7) & ~(uint64_t)7;
  uint64_t new_rounded = (new_size + 7) & ~(uint64_t)7;
  if (new_rounded < new_size || new_rounded > (uint64_t)INT64_MAX - sizeof(GenArenaChunk)) {
    if (fallible) return nullptr;
    gen_out_of_memory(new_size);
  }
  if (old_rounded >= GEN_ARENA_OWN_CHUNK) {
    /* The block is its chunk: the runtime resizes it, often without copying. */
    GenArenaChunk *chunk = (GenArenaChunk *)block - 1;
    int64_t bytes = (int64_t)(sizeof(GenArenaChunk) + new_rounded);
    GenArenaChunk *moved = (GenArenaChunk *)(fallible ? gen_try_realloc(chunk, bytes) : gen_realloc(chunk, bytes));
    if (!moved) return nullptr;
    moved->size = new_rounded;
    if (moved->next) moved->next->prev = moved;
    if (moved->prev)
      moved->prev->next = moved;
    else
      arena->chunks = moved;
    return chunk_bytes(moved);
  }
  char *end = (char *)block + old_rounded;
  if (end == arena->cursor && new_rounded < GEN_ARENA_OWN_CHUNK &&
      new_rounded - old_rounded <= (uint64_t)(arena->limit - arena->cursor)) {
    arena->cursor += new_rounded - old_rounded;
    return block;
  }
  void *moved = fallible ? gen_arena_try_alloc(arena, new_size) : gen_arena_alloc(arena, new_size);
  if (!moved) return nullptr;
  memcpy(moved, block, (size_t)old_size);
  return moved;
}

void *gen_arena_resize(GenArena *arena, void *block, uint64_t old_size, uint64_t new_size) {
  return resize(arena, block, old_size, new_size, false);
}

void *gen_arena_try_resize(GenArena *arena, void *block, uint64_t old_size, uint64_t new_size) {
  return resize(arena, block, old_size, new_size, true);
}

void gen_arena_release(GenArena *arena) {
  GenArenaChunk *chunk = arena->chunks;
  while (chunk) {
    GenArenaChunk *next = chunk->next;
    gen_free(chunk);
    chunk = next;
  }
  arena->chunks = nullptr;
  arena->cursor = nullptr;
  arena->limit = nullptr;
  arena->next_size = 0;
}

void gen_arena_clear(GenArena *arena) {
  GenArenaChunk *kept = nullptr;
  GenArenaChunk *chunk = arena->chunks;
  while (chunk) {
    GenArenaChunk *next = chunk->next;
    if (!kept && !chunk->own && chunk->size == ARENA_FIRST_CHUNK)
      kept = chunk;
    else
      gen_free(chunk);
    chunk = next;
  }
  arena->chunks = kept;
  if (kept) {
    kept->next = nullptr;
    kept->prev = nullptr;
    arena->cursor = chunk_bytes(kept);
    arena->limit = chunk_bytes(kept) + kept->size;
    arena->next_size = ARENA_FIRST_CHUNK * 2;
  } else {
    arena->cursor = nullptr;
    arena->limit = nullptr;
    arena->next_size = 0;
  }
}
