/*
** The bump allocator: shared chunks that grow with the round, chunks of their own for blocks
** that are resized and for large blocks that do not fit, and the clearing that keeps them for
** the next round.
*/
#include "support/arena.h"

#include <cstring>

#include "support/memory.h"

static_assert(sizeof(GenArenaChunk) % 8 == 0, "blocks after the header stay aligned");

/* The least a shared chunk holds. A new shared chunk holds a 32nd of what the round holds
** already, so a round of any size takes a number of chunks that grows with the logarithm of its
** size, and the last chunk's unused bytes stay within a 32nd of the round. The most a
** shared chunk holds leaves room within the kept bound for its header and the runtime's. */
constexpr uint64_t ARENA_FIRST_CHUNK = 8192;
constexpr uint64_t ARENA_GROWTH_SHARE = 32;
constexpr uint64_t ARENA_LARGEST_CHUNK = GEN_ARENA_KEPT_BOUND - 4096;
static_assert(ARENA_FIRST_CHUNK > GEN_ARENA_OWN_CHUNK,
              "a block below the own-chunk size fits any shared chunk");

static char *chunk_bytes(GenArenaChunk *chunk) {
  return (char *)(chunk + 1);
}

static uint64_t round_up8(uint64_t size) {
  return (size + 7) & ~(uint64_t)7;
}

/* A spare chunk of at least size bytes, taken off the spares; null when there is none. Its
** memory was touched by the last round, so it costs no page faults again. A round like the last
** one asks for chunks in the same order, so the next spare, the one made next in the last
** round, is taken when it is large enough, whatever its size (a table's chunk ended larger than
** it began); else the smallest spare of size to twice size bytes. A much larger one is left,
** so that a small round after a large one leaves the large one's memory to be given back. */
static GenArenaChunk *take_spare(GenArena *arena, uint64_t size) {
  GenArenaChunk **best = nullptr;
  if (arena->spares->size >= size)
    best = &arena->spares;
  else
    for (GenArenaChunk **link = &arena->spares->next; *link; link = &(*link)->next) {
      uint64_t spare = (*link)->size;
      if (spare >= size && spare / 2 <= size && (!best || spare < (*best)->size)) best = link;
    }
  if (!best) return nullptr;
  GenArenaChunk *chunk = *best;
  *best = chunk->next;
  arena->spare_held -= chunk->size;
  return chunk;
}

/* A new chunk, first in the list: a spare one of at least least bytes when there is one, else
** one of size bytes; null when memory is short and the caller takes null (fallible), else
** memory exhaustion ends the process. */
static GenArenaChunk *new_chunk(GenArena *arena, uint64_t size, uint64_t least, bool own, bool fallible) {
  if (size > (uint64_t)INT64_MAX - sizeof(GenArenaChunk)) {
    if (fallible) return nullptr;
    gen_out_of_memory(size);
  }
  GenArenaChunk *chunk = arena->spares ? take_spare(arena, least) : nullptr;
  if (!chunk) {
    uint64_t bytes = sizeof(GenArenaChunk) + size;
    chunk = (GenArenaChunk *)(fallible ? gen_try_malloc(bytes) : gen_malloc(bytes));
    if (!chunk) return nullptr;
    chunk->size = size;
  }
  chunk->own = own;
  chunk->prev = nullptr;
  chunk->next = arena->chunks;
  if (arena->chunks) arena->chunks->prev = chunk;
  arena->chunks = chunk;
  arena->held += chunk->size;
  return chunk;
}

/* A block in a chunk of its own of rounded bytes, or null (fallible). */
static void *own_block(GenArena *arena, uint64_t rounded, bool fallible) {
  GenArenaChunk *own = new_chunk(arena, rounded, rounded, true, fallible);
  if (!own) return nullptr;
  own->used = rounded;
  return chunk_bytes(own);
}

/* Makes chunk the current shared chunk. */
static void make_current(GenArena *arena, GenArenaChunk *chunk) {
  chunk->own = false;
  arena->cursor = chunk_bytes(chunk);
  arena->limit = chunk_bytes(chunk) + chunk->size;
}

/* Whether the chunk the last round wished for (next_size) is due: the round has shown that it
** is about as large, its chunks holding a quarter of the wish, or a block of rounded bytes being
** half of it. Until then the round takes chunks of the usual size, so that a small round after a
** large one does not take (and clear) the large one's chunk. */
static bool wish_due(const GenArena *arena, uint64_t rounded) {
  return arena->next_size && (arena->held >= arena->next_size / 4 || rounded >= arena->next_size / 2);
}

static void *alloc_slow(GenArena *arena, uint64_t size, bool fallible) {
  uint64_t rounded = round_up8(size);
  if (rounded < size) {
    if (fallible) return nullptr;
    gen_out_of_memory(size);
  }
  /* A large block that fits what is left of the current chunk goes there. */
  if (!arena->cursor || rounded > (uint64_t)(arena->limit - arena->cursor)) {
    GenArenaChunk *chunk = nullptr;
    if (wish_due(arena, rounded)) {
      /* Only a wish: memory that cannot give it now gives the usual chunk instead. */
      chunk = new_chunk(arena, arena->next_size > rounded ? arena->next_size : rounded, rounded, false, true);
      arena->next_size = 0;
    }
    if (!chunk) {
      if (rounded >= GEN_ARENA_OWN_CHUNK) return own_block(arena, rounded, fallible);
      uint64_t share = arena->held / ARENA_GROWTH_SHARE;
      uint64_t chunk_size = share < ARENA_FIRST_CHUNK ? ARENA_FIRST_CHUNK : share;
      if (chunk_size > ARENA_LARGEST_CHUNK) chunk_size = ARENA_LARGEST_CHUNK;
      /* Any spare the block fits will do: the size is only what a new chunk gets. */
      chunk = new_chunk(arena, round_up8(chunk_size), rounded, false, fallible);
      if (!chunk) return nullptr;
    }
    make_current(arena, chunk);
  }
  char *block = arena->cursor;
  arena->cursor += rounded;
  return block;
}

void *gen_arena_alloc_slow(GenArena *arena, uint64_t size) {
  return alloc_slow(arena, size, false);
}

void *gen_arena_try_alloc_slow(GenArena *arena, uint64_t size) {
  return alloc_slow(arena, size, true);
}

void *gen_arena_try_alloc_own(GenArena *arena, uint64_t size) {
  uint64_t rounded = round_up8(size);
  if (rounded < size) return nullptr;
  return own_block(arena, rounded < GEN_ARENA_OWN_CHUNK ? GEN_ARENA_OWN_CHUNK : rounded, true);
}

static void *resize(GenArena *arena, void *block, uint64_t old_size, uint64_t new_size, bool fallible) {
  uint64_t old_rounded = round_up8(old_size);
  uint64_t new_rounded = round_up8(new_size);
  if (new_rounded < new_size || new_rounded > (uint64_t)INT64_MAX - sizeof(GenArenaChunk)) {
    if (fallible) return nullptr;
    gen_out_of_memory(new_size);
  }
  if (old_rounded >= GEN_ARENA_OWN_CHUNK) {
    /* The block is its chunk: the runtime resizes it, often without copying. It stays at
    ** least the own-chunk size, so that it is still known for one. */
    if (new_rounded < GEN_ARENA_OWN_CHUNK) new_rounded = GEN_ARENA_OWN_CHUNK;
    GenArenaChunk *chunk = (GenArenaChunk *)block - 1;
    /* A spare chunk taken for the block may already have the room. */
    if (new_rounded == chunk->size || (new_rounded >= old_rounded && new_rounded <= chunk->size)) {
      chunk->used = new_rounded;
      return block;
    }
    int64_t bytes = (int64_t)(sizeof(GenArenaChunk) + new_rounded);
    GenArenaChunk *moved =
        (GenArenaChunk *)(fallible ? gen_try_realloc(chunk, bytes) : gen_realloc(chunk, bytes));
    if (!moved) return nullptr;
    arena->held += new_rounded - moved->size;
    moved->size = new_rounded;
    moved->used = new_rounded;
    if (moved->next) moved->next->prev = moved;
    if (moved->prev)
      moved->prev->next = moved;
    else
      arena->chunks = moved;
    return chunk_bytes(moved);
  }
  if (new_size <= old_size) return block;
  void *moved;
  if (new_rounded >= GEN_ARENA_OWN_CHUNK) {
    moved = own_block(arena, new_rounded, fallible);
  } else {
    char *end = (char *)block + old_rounded;
    if (end == arena->cursor && new_rounded - old_rounded <= (uint64_t)(arena->limit - arena->cursor)) {
      arena->cursor += new_rounded - old_rounded;
      return block;
    }
    moved = fallible ? gen_arena_try_alloc(arena, new_size) : gen_arena_alloc(arena, new_size);
  }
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

/* Frees every chunk of the list that starts at chunk. */
static void free_chunks(GenArenaChunk *chunk) {
  while (chunk) {
    GenArenaChunk *next = chunk->next;
    gen_free(chunk);
    chunk = next;
  }
}

void gen_arena_release(GenArena *arena) {
  free_chunks(arena->chunks);
  free_chunks(arena->spares);
  arena->spares = nullptr;
  arena->spare_held = 0;
  arena->chunks = nullptr;
  arena->cursor = nullptr;
  arena->limit = nullptr;
  arena->held = 0;
  arena->next_size = 0;
}

void gen_arena_clear(GenArena *arena) {
  /* What the last round left and this one did not take, this one did not need. */
  free_chunks(arena->spares);
  arena->spares = nullptr;
  arena->spare_held = 0;
  GenArenaChunk *only = arena->chunks;
  if (!only) return;
  /* What the round took: every chunk, less what is left of the current one and of each larger
  ** spare that a block of its own was given. */
  uint64_t needed = arena->held - (uint64_t)(arena->limit - arena->cursor);
  for (GenArenaChunk *chunk = only; chunk; chunk = chunk->next)
    if (chunk->own) needed -= chunk->size - chunk->used;
  if (!only->next && !only->own && (only->size <= 2 * ARENA_FIRST_CHUNK || only->size <= 2 * needed)) {
    /* Most rounds stay in the one chunk they were given, which is about their size: it stays
    ** as the rule below would keep it. */
    arena->cursor = chunk_bytes(only);
    arena->limit = chunk_bytes(only) + only->size;
    return;
  }
  if (arena->held <= GEN_ARENA_KEPT_BOUND && arena->held / 2 <= needed + ARENA_FIRST_CHUNK) {
    /* The round's chunks all stay, for the next round to take again in the order they were
    ** made; chunks that the round left mostly unused (a large round's chunk that a small one
    ** was given) go as below. */
    GenArenaChunk *chunk = arena->chunks;
    while (chunk) {
      GenArenaChunk *next = chunk->next;
      chunk->next = arena->spares;
      arena->spares = chunk;
      chunk = next;
    }
    arena->spare_held = arena->held;
    arena->chunks = nullptr;
    arena->cursor = nullptr;
    arena->limit = nullptr;
    arena->held = 0;
    arena->next_size = 0;
    return;
  }
  /* What the next round may want: as much, and a sixteenth more, so that a round like this one
  ** fits a chunk of that size with its large blocks in it. */
  uint64_t wanted = round_up8(needed + needed / 16);
  if (wanted < ARENA_FIRST_CHUNK) wanted = ARENA_FIRST_CHUNK;
  if (wanted > ARENA_LARGEST_CHUNK) wanted = ARENA_LARGEST_CHUNK;
  /* The largest chunk within the bound, shared or a large block's own, stays if it could hold
  ** this round (as much of it as the bound allows) and is not much larger: its memory is in
  ** place. */
  GenArenaChunk *largest = nullptr;
  for (GenArenaChunk *chunk = arena->chunks; chunk; chunk = chunk->next)
    if (chunk->size <= ARENA_LARGEST_CHUNK && (!largest || chunk->size > largest->size)) largest = chunk;
  uint64_t least = needed < ARENA_LARGEST_CHUNK ? needed : ARENA_LARGEST_CHUNK;
  bool keep = largest && largest->size >= least && largest->size <= 2 * wanted;
  GenArenaChunk *kept = keep ? largest : nullptr;
  GenArenaChunk *chunk = arena->chunks;
  while (chunk) {
    GenArenaChunk *next = chunk->next;
    if (chunk != kept) gen_free(chunk);
    chunk = next;
  }
  arena->chunks = kept;
  if (kept) {
    kept->next = nullptr;
    kept->prev = nullptr;
    make_current(arena, kept);
    arena->held = kept->size;
    arena->next_size = 0;
  } else {
    arena->cursor = nullptr;
    arena->limit = nullptr;
    arena->held = 0;
    arena->next_size = wanted;
  }
}
