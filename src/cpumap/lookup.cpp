/*
** Processor lookups: by processor ID, core ID or short name, each in constant time, filling
** an architecture's table from the built-in rows on its first lookup and from its definition
** files on its first miss, plus the core links the methods follow.
**
** Any number of threads look up at once. A table is filled under one lock and only then
** published; a published table is never written again, so lookups read it without a lock.
** The first miss builds a second table, of the built-in rows and the definition files,
** while lookups go on reading the first, and publishes it in the first one's place. When the
** system lacks the resources to read the files, the second table is dropped unpublished and
** the next miss builds it again.
*/
#include "cpumap/cpumap.h"

#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/text.h"

void cpumap_init_from_precompiled(CpuArchData *data) {
  GEN_ASSERT(!data->did_init_from_precompiled);
  GEN_ASSERT(!data->did_init_dynamic);
  data->did_init_from_precompiled = true;
  for (int32_t i = CpuPrecompiledArchStart[data->arch]; i < CpuPrecompiledArchStart[data->arch + 1]; i++) {
    const CpuPrecompiledRow &row = CpuPrecompiledTable[i];
    const char *shortname = cpumap_row_shortname(row), *longname = cpumap_row_longname(row);
    CpuRecord record{row.proc_num, shortname, longname, row.core_num, row.next_core, row.is_core, 1};
    cpumap_add(data, &record);
  }
}

const CpuRecord *cpumap_lookup(const CpuArchData *data, int32_t proc_num, int32_t core_num,
                               const char *name) {
  if (proc_num != -1) return cpumap_record(data, proc_num);
  // A core ID without an owner gives -1, which cpumap_record turns into null.
  if (core_num != 0) return cpumap_record(data, cpumap_core_owner(data, core_num));
  if (!name) gen_fatal(1, "Internal processor lookup error");
  return cpumap_name_index_find(data, name);
}

/* The table each architecture's lookups read, or null before its first lookup: filled once per
** stage under PLAT_LOCK_PROCESSOR_TABLES, published with release order, read without a lock. */
static const CpuArchData *cpumap_published[CPU_ARCH_NONE];
/* PLAT_LOCK_PROCESSOR_TABLES is held while a table is filled; a faulty definition file ends
** the process under it, so the files are read, and their fault reported, once. */

static const CpuArchData *cpumap_published_table(int32_t arch) {
  return std::atomic_ref<const CpuArchData *>(cpumap_published[arch]).load(std::memory_order_acquire);
}

static void cpumap_publish(int32_t arch, const CpuArchData *data) {
  std::atomic_ref<const CpuArchData *>(cpumap_published[arch]).store(data, std::memory_order_release);
}

/* The built-in table of the architecture, filled by the first thread to ask. */
static const CpuArchData *cpumap_builtin_table(int32_t arch) {
  PlatLockHold hold(PLAT_LOCK_PROCESSOR_TABLES);
  if (const CpuArchData *ready = cpumap_published[arch]) return ready;
  CpuArchData *data = cpumap_get_arch(arch);
  cpumap_init_from_precompiled(data);
  cpumap_publish(arch, data);
  return data;
}

/* The table with the definition files too, built once, by the first thread that misses;
** the built-in one while the files cannot be read for want of a resource. */
static const CpuArchData *cpumap_complete_table(int32_t arch) {
  PlatLockHold hold(PLAT_LOCK_PROCESSOR_TABLES);
  const CpuArchData *ready = cpumap_published[arch];
  if (ready->did_init_dynamic) return ready;
  const CpuArchData *builtin = cpumap_get_arch(arch);
  CpuArchData *data = (CpuArchData *)gen_calloc(1, sizeof(CpuArchData));
  *data = CpuArchData{builtin->arch, builtin->dirname, nullptr, nullptr, 0, 0, false, false};
  cpumap_init_from_precompiled(data);
  if (!cpumap_init_dynamic(data)) {
    cpumap_release(data);
    gen_free(data);
    return ready;
  }
  cpumap_publish(arch, data);
  return data;
}

const CpuArchData *cpumap_current(int32_t arch) {
  CpuArchData *empty = cpumap_get_arch(arch);
  const CpuArchData *ready = cpumap_published_table(empty->arch);
  return ready ? ready : empty;
}

const CpuRecord *cpumap_find(int32_t arch, int32_t proc_num, int32_t core_num, const char *name) {
  /* Keys that can name nothing touch no table. */
  if ((proc_num == -1 && core_num == 0 && !name) || proc_num < -1 || core_num < 0) return nullptr;
  bool got_key = proc_num != -1;
  if (core_num != 0) {
    GEN_ASSERT(!got_key);
    got_key = true;
  }
  if (name) GEN_ASSERT(!got_key);

  if (arch < 0 || arch >= CPU_ARCH_NONE) cpumap_get_arch(arch); /* fatal: no such table */
  const CpuArchData *data = cpumap_published_table(arch);
  if (!data) data = cpumap_builtin_table(arch);
  const CpuRecord *record = cpumap_lookup(data, proc_num, core_num, name);
  if (record || data->did_init_dynamic) return record;
  return cpumap_lookup(cpumap_complete_table(arch), proc_num, core_num, name);
}

const CpuRecord *cpumap_find_by_id(int32_t arch, int32_t proc_num) {
  return cpumap_find(arch, proc_num, 0, nullptr);
}

const CpuRecord *cpumap_find_by_core(int32_t arch, int32_t core_num) {
  return cpumap_find(arch, -1, core_num, nullptr);
}

const CpuRecord *cpumap_find_by_name(int32_t arch, const char *name) {
  return cpumap_find(arch, -1, 0, name);
}

int cpumap_exists(int32_t arch, int32_t proc_num) {
  return cpumap_find_by_id(arch, proc_num) ? 1 : 0;
}

// The text stays valid when the table grows, because only the records move; it lasts until
// cpumap_release.
const char *cpumap_shortname(int32_t arch, int32_t proc_num) {
  const CpuRecord *record = cpumap_find_by_id(arch, proc_num);
  return record ? record->shortname : nullptr;
}

const char *cpumap_longname(int32_t arch, int32_t proc_num) {
  const CpuRecord *record = cpumap_find_by_id(arch, proc_num);
  return record ? record->longname : nullptr;
}

int32_t cpumap_next_core(int32_t arch, int32_t proc_num) {
  const CpuRecord *record = cpumap_find_by_id(arch, proc_num);
  if (!record || record->next_core == 0) return -1;
  // next_core is a core ID, not a processor ID, hence the second lookup: if processor 20 links to
  // core 7 and processor 12 holds core 7, the result is 12.
  const CpuRecord *core = cpumap_find_by_core(arch, record->next_core);
  return core ? core->proc_num : -1;
}

int32_t cpumap_core_from_list(int32_t arch, const char *list) {
  if (!list) return -1;
  const char *start = list;
  for (;;) {
    const char *end = start;
    while (*end && *end != ',')
      end++;
    /* No trimming: a blank after a comma belongs to the next name. Names are short: one is
    ** copied to the stack, only a long one to the heap. */
    char local[64];
    uint64_t length = (uint64_t)(end - start);
    char *name = local;
    if (length < sizeof local) {
      memcpy(local, start, (size_t)length);
      local[length] = 0;
    } else {
      name = gen_strndup(start, (int64_t)length);
    }
    const CpuRecord *record = cpumap_find_by_name(arch, name);
    if (name != local) gen_free(name);
    if (record && record->is_core) return record->proc_num;
    if (!*end) return -1;
    start = end + 1;
  }
}
