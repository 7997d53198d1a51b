/*
** Processor and core records: the eight architecture tables, the family-to-architecture
** map, cpumap_add, the one way a record enters a table, and where a record of an ID lies:
** a dense slot below CPUMAP_DENSE_LIMIT, a hashed side table above.
*/
#include "cpumap/cpumap.h"

#include <iterator>

#include "cpudetect/codes.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/text.h"

/* The tables start empty and are filled on first use (see lookup.cpp). The x86 row comes
** before MIPS, and its directory is "86", as installations lay them out. */
// clang-format off
static CpuArchData CpuArchTable[] = {
    /* arch              dirname     procs    core_map  num_procs  num_core_map  precompiled  dynamic */
    {CPU_ARCH_PPC,       "ppc",      nullptr, nullptr,  0,         0,            false,       false},
    {CPU_ARCH_ARM,       "arm",      nullptr, nullptr,  0,         0,            false,       false},
    {CPU_ARCH_ARM64,     "arm64",    nullptr, nullptr,  0,         0,            false,       false},
    {CPU_ARCH_COLDFIRE,  "coldfire", nullptr, nullptr,  0,         0,            false,       false},
    {CPU_ARCH_X86,       "86",       nullptr, nullptr,  0,         0,            false,       false},
    {CPU_ARCH_MIPS,      "mips",     nullptr, nullptr,  0,         0,            false,       false},
    {CPU_ARCH_V850,      "v800",     nullptr, nullptr,  0,         0,            false,       false},
    {CPU_ARCH_RISCV,     "riscv",    nullptr, nullptr,  0,         0,            false,       false},
};
// clang-format on
static_assert(std::size(CpuArchTable) == CPU_ARCH_NONE, "one table per architecture");

struct CpuArchForFamilyRow {
  int32_t family; /* CpudetectFamily */
  int32_t arch;   /* CpuArch serving it */
};

// clang-format off
static const CpuArchForFamilyRow CpuArchForFamily[] = {
    /* family                 arch */
    {CPUDETECT_FAMILY_PPC,    CPU_ARCH_PPC},
    {CPUDETECT_FAMILY_ARM,    CPU_ARCH_ARM},
    {CPUDETECT_FAMILY_ARM64,  CPU_ARCH_ARM64},
    {CPUDETECT_FAMILY_MIPS,   CPU_ARCH_MIPS},
    {CPUDETECT_FAMILY_68K,    CPU_ARCH_COLDFIRE},
    {CPUDETECT_FAMILY_X86,    CPU_ARCH_X86},
    {CPUDETECT_FAMILY_V850,   CPU_ARCH_V850},
    {CPUDETECT_FAMILY_RISCV,  CPU_ARCH_RISCV},
};
// clang-format on
static_assert(std::size(CpuArchForFamily) == CPU_ARCH_NONE, "one family per architecture table");

int32_t cpumap_arch_for_family(int32_t family) {
  for (const CpuArchForFamilyRow &row : CpuArchForFamily)
    if (row.family == family) return row.arch;
  return CPU_ARCH_NONE;
}

CpuArchData *cpumap_get_arch(int32_t arch) {
  for (CpuArchData &data : CpuArchTable)
    if (data.arch == arch) return &data;
  gen_fatal(1, "Could not find CPUs for the requested architecture.");
}

/* The size a dense table must have to hold index id: size itself when id already fits, else
** size doubled (from 1) until it does. Only IDs below CPUMAP_DENSE_LIMIT come here. */
static int32_t grown_size(int32_t size, int32_t id) {
  int32_t n = size;
  while (id >= n)
    n = n == 0 ? 1 : n * 2;
  return n;
}

static void grow_procs(CpuArchData *data, int32_t proc_num) {
  int32_t n = grown_size(data->num_procs, proc_num);
  if (n == data->num_procs) return;
  data->procs = (CpuRecord *)gen_realloc_array(data->procs, (uint64_t)n, sizeof(CpuRecord));
  for (int32_t i = data->num_procs; i < n; i++)
    data->procs[i] = CpuRecord{-1, nullptr, nullptr, 0, 0, 0, 0};
  data->num_procs = n;
}

static void grow_core_map(CpuArchData *data, int32_t core_num) {
  int32_t n = grown_size(data->num_core_map, core_num);
  if (n == data->num_core_map) return;
  data->core_map = (int32_t *)gen_realloc_array(data->core_map, (uint64_t)n, sizeof(int32_t));
  for (int32_t i = data->num_core_map; i < n; i++)
    data->core_map[i] = -1;
  data->num_core_map = n;
}

const CpuRecord *cpumap_record(const CpuArchData *data, int32_t proc_num) {
  if (proc_num < 0) return nullptr;
  if (proc_num < CPUMAP_DENSE_LIMIT) {
    if (proc_num >= data->num_procs || data->procs[proc_num].proc_num == -1) return nullptr;
    return &data->procs[proc_num];
  }
  int32_t at = cpumap_hash_get(&data->far_index, (uint32_t)proc_num);
  return at < 0 ? nullptr : &data->far_procs[at];
}

int32_t cpumap_core_owner(const CpuArchData *data, int32_t core_num) {
  if (core_num <= 0) return -1;
  if (core_num < CPUMAP_DENSE_LIMIT) return core_num < data->num_core_map ? data->core_map[core_num] : -1;
  return cpumap_hash_get(&data->far_cores, (uint32_t)core_num);
}

/* Stores a new record where its ID belongs. */
static void store_record(CpuArchData *data, const CpuRecord *record) {
  if (record->proc_num < CPUMAP_DENSE_LIMIT) {
    data->procs[record->proc_num] = *record;
    return;
  }
  if (data->num_far_procs == data->far_procs_room) {
    data->far_procs_room = data->far_procs_room ? data->far_procs_room * 2 : 16;
    data->far_procs =
        (CpuRecord *)gen_realloc_array(data->far_procs, (uint64_t)data->far_procs_room, sizeof(CpuRecord));
  }
  data->far_procs[data->num_far_procs] = *record;
  cpumap_hash_set(&data->far_index, (uint32_t)record->proc_num, data->num_far_procs);
  data->num_far_procs++;
}

/* A later core with the same core ID takes the core ID over; the earlier keeps its record. */
static void set_core_owner(CpuArchData *data, int32_t core_num, int32_t proc_num) {
  if (core_num < CPUMAP_DENSE_LIMIT)
    data->core_map[core_num] = proc_num;
  else
    cpumap_hash_set(&data->far_cores, (uint32_t)core_num, proc_num);
}

static bool records_equal(const CpuRecord *a, const CpuRecord *b) {
  return a->proc_num == b->proc_num && gen_strcmp0(a->shortname, b->shortname) == 0 &&
         gen_strcmp0(a->longname, b->longname) == 0 && a->core_num == b->core_num &&
         a->next_core == b->next_core && a->is_core == b->is_core;
}

int cpumap_add(CpuArchData *data, const CpuRecord *record) {
  if (record->proc_num >= CPUMAP_ID_LIMIT) gen_fatal(1, "%s", "Processor ID too large");
  if (record->is_core && record->core_num >= CPUMAP_ID_LIMIT) gen_fatal(1, "%s", "Core ID too large");
  if (record->proc_num < 0) gen_fatal(1, "Negative processor ID number is not allowed");
  if (record->core_num < 0) gen_fatal(1, "Negative core ID number is not allowed");
  if (record->is_core && record->core_num == 0) gen_fatal(1, "Core must have a valid core ID");
  if (record->next_core < 0) gen_fatal(1, "Negative core fallback ID is not allowed");

  if (record->proc_num < CPUMAP_DENSE_LIMIT) grow_procs(data, record->proc_num);
  if (record->is_core && record->core_num < CPUMAP_DENSE_LIMIT) grow_core_map(data, record->core_num);

  const CpuRecord *held = cpumap_record(data, record->proc_num);
  if (!held) {
    store_record(data, record);
    if (record->is_core) set_core_owner(data, record->core_num, record->proc_num);
    cpumap_name_index_add(data, record);
    return 1;
  }
  if (records_equal(held, record)) return 0;
  gen_fatal(1, "CPU definition conflict for CPU %s", held->shortname);
}

/* Frees the texts a record from a definition file owns. */
static void free_texts(CpuRecord *record) {
  if (record->proc_num == -1 || record->is_builtin) return;
  gen_free(const_cast<char *>(record->shortname));
  gen_free(const_cast<char *>(record->longname));
}

void cpumap_release(CpuArchData *data) {
  for (int32_t i = 0; i < data->num_procs; i++)
    free_texts(&data->procs[i]);
  for (int32_t i = 0; i < data->num_far_procs; i++)
    free_texts(&data->far_procs[i]);
  gen_free(data->procs);
  gen_free(data->core_map);
  gen_free(data->far_procs);
  cpumap_hash_free(&data->far_index);
  cpumap_hash_free(&data->far_cores);
  cpumap_hash_free(&data->names);
  *data = CpuArchData{data->arch, data->dirname, nullptr, nullptr, 0, 0, false, false};
}
