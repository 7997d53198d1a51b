/*
** The hash indexes of a processor table: IDs beyond the dense slots, core IDs beyond the
** dense core map, and short names without ASCII case, each found in constant time.
*/
#include "cpumap/cpumap.h"

#include "support/memory.h"
#include "support/text.h"

constexpr int32_t HASH_FIRST_CAPACITY = 16;
constexpr int32_t HASH_MAX_CAPACITY = 1 << 30;

/* The slot a key's probe starts at: the key mixed, so that IDs in a run spread out. */
static uint32_t first_slot(uint32_t key, int32_t capacity) {
  uint32_t h = key * 0x9E3779B1u;
  h ^= h >> 16;
  return h & (uint32_t)(capacity - 1);
}

static uint32_t next_slot(uint32_t slot, int32_t capacity) {
  return (slot + 1) & (uint32_t)(capacity - 1);
}

/* Puts a slot into the first free place of its probe; the caller has made room. */
static void place(CpuHashSlot *slots, int32_t capacity, uint32_t key, int32_t value) {
  uint32_t i = first_slot(key, capacity);
  while (slots[i].value != -1)
    i = next_slot(i, capacity);
  slots[i] = CpuHashSlot{key, value};
}

/* Makes room for one more slot, doubling the index whenever it would be more than half full. */
static void reserve_slot(CpuHash *hash) {
  if ((int64_t)(hash->used + 1) * 2 <= hash->capacity) return;
  if (hash->capacity >= HASH_MAX_CAPACITY)
    gen_out_of_memory((uint64_t)hash->capacity * 2 * sizeof(CpuHashSlot));
  int32_t capacity = hash->capacity ? hash->capacity * 2 : HASH_FIRST_CAPACITY;
  CpuHashSlot *slots = (CpuHashSlot *)gen_calloc((uint64_t)capacity, sizeof(CpuHashSlot));
  for (int32_t i = 0; i < capacity; i++)
    slots[i].value = -1;
  for (int32_t i = 0; i < hash->capacity; i++)
    if (hash->slots[i].value != -1) place(slots, capacity, hash->slots[i].key, hash->slots[i].value);
  gen_free(hash->slots);
  hash->slots = slots;
  hash->capacity = capacity;
}

/* The first slot holding key whose value match accepts, or null. */
template <typename Match> static CpuHashSlot *find_slot(const CpuHash *hash, uint32_t key, Match match) {
  if (hash->capacity == 0) return nullptr;
  for (uint32_t i = first_slot(key, hash->capacity); hash->slots[i].value != -1;
       i = next_slot(i, hash->capacity))
    if (hash->slots[i].key == key && match(hash->slots[i].value)) return &hash->slots[i];
  return nullptr;
}

static bool any_value(int32_t) {
  return true;
}

/* Enters a new slot; the caller has found none that it would replace. */
static void add_slot(CpuHash *hash, uint32_t key, int32_t value) {
  reserve_slot(hash);
  place(hash->slots, hash->capacity, key, value);
  hash->used++;
}

int32_t cpumap_hash_get(const CpuHash *hash, uint32_t key) {
  const CpuHashSlot *slot = find_slot(hash, key, any_value);
  return slot ? slot->value : -1;
}

void cpumap_hash_set(CpuHash *hash, uint32_t key, int32_t value) {
  CpuHashSlot *slot = find_slot(hash, key, any_value);
  if (slot)
    slot->value = value;
  else
    add_slot(hash, key, value);
}

void cpumap_hash_free(CpuHash *hash) {
  gen_free(hash->slots);
  *hash = CpuHash{};
}

/* ASCII letters folded as gen_strcasecmp folds them, so names it finds equal hash alike. */
uint32_t cpumap_name_hash(const char *name) {
  uint32_t hash = 2166136261u; /* FNV-1a */
  for (const unsigned char *p = (const unsigned char *)(name ? name : ""); *p; p++) {
    unsigned char c = *p >= 'A' && *p <= 'Z' ? (unsigned char)(*p - 'A' + 'a') : *p;
    hash = (hash ^ c) * 16777619u;
  }
  return hash;
}

/* The slot of the name index that holds name, or null. */
static CpuHashSlot *name_slot(const CpuArchData *data, const char *name) {
  return find_slot(&data->names, cpumap_name_hash(name), [&](int32_t proc_num) {
    return gen_strcasecmp(cpumap_record(data, proc_num)->shortname, name) == 0;
  });
}

void cpumap_name_index_add(CpuArchData *data, const CpuRecord *record) {
  CpuHashSlot *slot = name_slot(data, record->shortname);
  if (!slot)
    add_slot(&data->names, cpumap_name_hash(record->shortname), record->proc_num);
  else if (record->proc_num < slot->value)
    slot->value = record->proc_num; /* the lowest ID keeps a name that a definition file reuses */
}

const CpuRecord *cpumap_name_index_find(const CpuArchData *data, const char *name) {
  const CpuHashSlot *slot = name_slot(data, name);
  return slot ? cpumap_record(data, slot->value) : nullptr;
}
