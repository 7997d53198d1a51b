/*
** Processor names: the replaceable name lists (each loaded once from a list file in the
** site default configuration directory, or built in), the per-family naming rules, and the
** "CpuNameLookup" and "CpuShortNameLookup" methods.
*/
#include "cpu/names.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "cpu/name_tables.h"
#include "cpudetect/codes.h"
#include "cpumap/cpumap.h"
#include "platform/platform.h"
#include "startup/dirs.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/paths.h"
#include "support/text.h"

/* The replaceable lists, by the index of their row in CpuNameListTable. */
enum CpuNameListId {
  LIST_68K_CPUS,
  LIST_68K_COCPUS,
  LIST_MIPS_CPUS,
  LIST_MIPS_COCPUS,
  LIST_PPC,
  LIST_V810,
  LIST_V850,
  LIST_X86,
  LIST_SPARC_CPUS,
  LIST_SPARC_COCPUS,
  LIST_ARM,
  LIST_ARM64,
  LIST_BLACKFIN,
  LIST_COUNT,
  LIST_NONE = -1 /* a rule that reads no replaceable list */
};

struct CpuNameListRow {
  const char *file;            /* list file in the site default configuration directory */
  const CpuNameTable *builtin; /* names used when the file is missing or malformed */
};

// clang-format off
/* In CpuNameListId order. */
static const CpuNameListRow CpuNameListTable[] = {
    /* file               builtin */
    {"68k_cpus.txt",      &Names68kCpus},
    {"68k_cocpus.txt",    &Names68kCocpus},
    {"mips_cpus.txt",     &NamesMipsCpus},
    {"mips_cocpus.txt",   &NamesMipsCocpus},
    {"ppc_cpus.txt",      &NamesPpc},
    {"v810_cpus.txt",     &NamesV810},
    {"v850_cpus.txt",     &NamesV850},
    {"x86_cpus.txt",      &NamesX86},
    {"spc_cpus.txt",      &NamesSparcCpus},
    {"spc_cocpus.txt",    &NamesSparcCocpus},
    {"arm_cpus.txt",      &NamesArm},
    {"arm64_cpus.txt",    &NamesArm64},
    {"bf_cpus.txt",       &NamesBlackfin},
};
// clang-format on
static_assert(std::size(CpuNameListTable) == LIST_COUNT, "one row per replaceable list");

/* Filled once, under a guard: each list is loaded on first use, under PLAT_LOCK_NAME_LISTS,
** and kept for the process. A list's count is published last, so a thread that reads a count
** other than 0 reads the names that go with it, without the lock. A list whose file the
** system lacked the resources to open is not published: until a lookup opens the file, each
** one takes the lock, tries again and meanwhile gets the built-in names. */
static CpuNameList CpuNameLists[LIST_COUNT];

/* The names a lookup reads: a list's own, or those standing in for it. */
struct CpuNameListView {
  const char *const *names;
  int32_t count;
};

/* How a family's processor (and coprocessor) name is made when the database has none. */
enum CpuNameRule {
  NAME_RULE_LIST,     /* the replaceable list at the variant */
  NAME_RULE_FIXED,    /* the fixed table at the variant, else "Unknown" */
  NAME_RULE_68K,      /* list, plus the coprocessor list and its "NONE (" entries */
  NAME_RULE_SPARC,    /* list with "UltraSPARC" beyond it, "+" names made Fujitsu's, coprocessor bits */
  NAME_RULE_MIPS,     /* list, "R3905" for variant 3 with coprocessor bit 1, coprocessor suffixes */
  NAME_RULE_STARCORE, /* the fixed table; beyond it the family's name stands in */
};

struct CpuNameSourceRow {
  int32_t family; /* CpudetectFamily */
  CpuNameRule rule;
  int32_t list;              /* CpuNameListId for the list rules, else LIST_NONE */
  const CpuNameTable *fixed; /* the fixed table for NAME_RULE_FIXED and NAME_RULE_STARCORE */
};

// clang-format off
/* Families not listed have no name source: the family's name stands in. */
static const CpuNameSourceRow CpuNameSources[] = {
    /* family                   rule                list              fixed */
    {CPUDETECT_FAMILY_68K,      NAME_RULE_68K,      LIST_68K_CPUS,   nullptr},
    {CPUDETECT_FAMILY_X86,      NAME_RULE_LIST,     LIST_X86,        nullptr},
    {CPUDETECT_FAMILY_SPARC,    NAME_RULE_SPARC,    LIST_SPARC_CPUS, nullptr},
    {CPUDETECT_FAMILY_V810,     NAME_RULE_LIST,     LIST_V810,       nullptr},
    {CPUDETECT_FAMILY_MIPS,     NAME_RULE_MIPS,     LIST_MIPS_CPUS,  nullptr},
    {CPUDETECT_FAMILY_V850,     NAME_RULE_LIST,     LIST_V850,       nullptr},
    {CPUDETECT_FAMILY_I960,     NAME_RULE_FIXED,    LIST_NONE,       &NamesI960},
    {CPUDETECT_FAMILY_PPC,      NAME_RULE_LIST,     LIST_PPC,        nullptr},
    {CPUDETECT_FAMILY_SH,       NAME_RULE_FIXED,    LIST_NONE,       &NamesSh},
    {CPUDETECT_FAMILY_ARM,      NAME_RULE_LIST,     LIST_ARM,        nullptr},
    {CPUDETECT_FAMILY_STARCORE, NAME_RULE_STARCORE, LIST_NONE,       &NamesStarCore},
    {CPUDETECT_FAMILY_BLACKFIN, NAME_RULE_LIST,     LIST_BLACKFIN,   nullptr},
    {CPUDETECT_FAMILY_MEP,      NAME_RULE_FIXED,    LIST_NONE,       &NamesMep},
    {CPUDETECT_FAMILY_ARC,      NAME_RULE_FIXED,    LIST_NONE,       &NamesArc},
    {CPUDETECT_FAMILY_C6000,    NAME_RULE_FIXED,    LIST_NONE,       &NamesC6000},
    {CPUDETECT_FAMILY_SPU,      NAME_RULE_FIXED,    LIST_NONE,       &NamesSpu},
    {CPUDETECT_FAMILY_ETPU,     NAME_RULE_FIXED,    LIST_NONE,       &NamesEtpu},
    {CPUDETECT_FAMILY_PIC30,    NAME_RULE_FIXED,    LIST_NONE,       &NamesPic30},
    {CPUDETECT_FAMILY_ARM64,    NAME_RULE_LIST,     LIST_ARM64,      nullptr},
};
// clang-format on

/* Reads a list file: true with the names (new texts) and their count when it has at least
** one line and every line is CPU(name); false, with nothing kept, otherwise. */
static bool load_name_file(FILE *stream, char ***names_out, int32_t *count_out) {
  GenLineBuffer line{nullptr, 0};
  int32_t count = 0;
  while (gen_read_line(stream, &line)) {
    if (count == INT32_MAX) break;
    count++;
  }
  bool ok = count > 0 && gen_fseek(stream, 0, SEEK_SET) == 0;
  char **names = ok ? (char **)gen_calloc((uint64_t)count, sizeof(char *)) : nullptr;
  int32_t read = 0;
  const char *text;
  while (ok && (text = gen_read_line(stream, &line)) != nullptr) {
    size_t length = strlen(text);
    /* A file that grew since it was counted is not used either. */
    if (read >= count || length < 5 || !gen_starts_with(text, "CPU(") || text[length - 1] != ')') {
      ok = false;
      break;
    }
    names[read++] = gen_strndup(text + 4, (int64_t)length - 5);
  }
  if (ok && read != count) ok = false;
  gen_free(line.text);
  if (!ok) {
    for (int32_t i = 0; i < read; i++)
      gen_free(names[i]);
    gen_free(names);
    return false;
  }
  *names_out = names;
  *count_out = count;
  return true;
}

/* Fills an unloaded list from its file or the built-in names, and gives them; leaves it
** unloaded, giving the built-in names, when the file cannot be opened for want of a resource. */
static CpuNameListView load_name_list(CpuNameList *list, const char *file, const char *const *builtin,
                                      int32_t builtin_count) {
  PlatLockHold hold(PLAT_LOCK_NAME_LISTS);
  if (list->count != 0) return {list->names, list->count};
  CpuNameListView view{builtin, builtin_count};
  bool provisional = false;
  char *path = gen_path_join(gen_getsitedefaultconfigdir_checked(2, &provisional), file);
  FILE *stream = provisional ? nullptr : gen_fopen(path, "r");
  bool short_of = provisional || (!stream && gen_note_resource_shortage(path, errno));
  gen_free(path);
  if (short_of) return view;
  if (stream) {
    char **read = nullptr;
    int32_t read_count = 0;
    if (load_name_file(stream, &read, &read_count)) view = {read, read_count};
    gen_fclose(stream);
  }
  list->names = view.names;
  std::atomic_ref<int32_t>(list->count).store(view.count, std::memory_order_release);
  return view;
}

static CpuNameListView name_list_view(CpuNameList *list, const char *file, const char *const *builtin,
                                      int32_t builtin_count) {
  int32_t count = std::atomic_ref<int32_t>(list->count).load(std::memory_order_acquire);
  if (count == 0) return load_name_list(list, file, builtin, builtin_count);
  return {list->names, count};
}

const char *cpu_name_list_get(CpuNameList *list, int32_t index, const char *file, const char *const *builtin,
                              int32_t builtin_count) {
  CpuNameListView view = name_list_view(list, file, builtin, builtin_count);
  if (index < 0 || index >= view.count) return "Unknown";
  return view.names[index];
}

/* The names of a replaceable list, loading it if need be. */
static CpuNameListView list_view(int32_t list) {
  const CpuNameListRow &row = CpuNameListTable[list];
  return name_list_view(&CpuNameLists[list], row.file, row.builtin->names, row.builtin->count);
}

/* The name at index of a replaceable list. */
static const char *list_name(int32_t list, int32_t index) {
  const CpuNameListRow &row = CpuNameListTable[list];
  return cpu_name_list_get(&CpuNameLists[list], index, row.file, row.builtin->names, row.builtin->count);
}

static const CpuNameSourceRow *name_source(int32_t family) {
  for (const CpuNameSourceRow &row : CpuNameSources)
    if (row.family == family) return &row;
  return nullptr;
}

/* "NONE (68LC040)" gives "68LC040": the variant the coprocessor entry really names. */
static char *none_entry_variant(const char *entry) {
  const char *p = entry;
  if (gen_starts_with(p, "NONE")) p += 4;
  while (*p == '(' || gen_is_c_space(*p))
    p++;
  char *name = gen_strdup(p);
  size_t length = strlen(name);
  while (length > 0 && (gen_is_c_space(name[length - 1]) || name[length - 1] == ')'))
    name[--length] = '\0';
  return name;
}

/* A SPARClite entry "+86930" is shown as "Fujitsu SPARClite MB86930". */
static char *sparc_name(int32_t variant) {
  CpuNameListView sparc = list_view(LIST_SPARC_CPUS);
  if (variant < 0 || variant >= sparc.count) return gen_strdup("UltraSPARC");
  const char *name = sparc.names[variant];
  if (name[0] == '+') return gen_strcat2("Fujitsu SPARClite MB", name + 1);
  return gen_strdup(name);
}

void cpu_name_lookup(int32_t family, int32_t variant, int32_t coproc, CpuNameResult *out) {
  out->cpu_name = nullptr;
  out->coproc_name = nullptr;
  out->name_is_family_name = false;
  CallErrorClear(&out->error);

  int32_t arch = cpumap_arch_for_family(family);
  if (arch != CPU_ARCH_NONE) {
    const char *longname = cpumap_longname(arch, variant);
    if (longname) out->cpu_name = gen_strdup(longname);
  }

  const CpuNameSourceRow *source = name_source(family);
  if (!source) {
    if (!out->cpu_name) out->name_is_family_name = true;
    return;
  }
  switch (source->rule) {
  case NAME_RULE_LIST:
    if (!out->cpu_name) out->cpu_name = gen_strdup(list_name(source->list, variant));
    break;
  case NAME_RULE_FIXED:
  case NAME_RULE_STARCORE:
    /* Compared unsigned: a negative variant is outside the table. */
    if (!out->cpu_name) {
      if ((uint32_t)variant < (uint32_t)source->fixed->count)
        out->cpu_name = gen_strdup(source->fixed->names[variant]);
      else if (source->rule == NAME_RULE_FIXED)
        out->cpu_name = gen_strdup("Unknown");
      else
        out->name_is_family_name = true;
    }
    break;
  case NAME_RULE_68K:
    if (!out->cpu_name) out->cpu_name = gen_strdup(list_name(LIST_68K_CPUS, variant));
    out->coproc_name = gen_strdup(list_name(LIST_68K_COCPUS, coproc));
    /* Such an entry names a variant without a coprocessor, not a coprocessor. */
    if (gen_starts_with(out->coproc_name, "NONE (")) {
      gen_free(out->cpu_name);
      out->cpu_name = none_entry_variant(out->coproc_name);
      gen_free(out->coproc_name);
      out->coproc_name = nullptr;
    }
    break;
  case NAME_RULE_SPARC:
    if (!out->cpu_name) out->cpu_name = sparc_name(variant);
    out->coproc_name = gen_strdup(list_name(LIST_SPARC_COCPUS, coproc & 3));
    break;
  case NAME_RULE_MIPS:
    if (variant == 3 && (coproc & 2)) {
      gen_free(out->cpu_name);
      out->cpu_name = gen_strdup("R3905");
      break;
    }
    if (!out->cpu_name) out->cpu_name = gen_strdup(list_name(LIST_MIPS_CPUS, variant));
    {
      const char *suffix = list_name(LIST_MIPS_COCPUS, coproc);
      if (suffix[0]) {
        char *name = gen_strjoin_char(out->cpu_name, ' ', suffix);
        gen_free(out->cpu_name);
        out->cpu_name = name;
      }
    }
    break;
  }
  if (out->coproc_name && gen_strequal(out->coproc_name, "NONE")) {
    gen_free(out->coproc_name);
    out->coproc_name = nullptr;
  }
}

void cpu_short_name_lookup(int32_t family, int32_t variant, const char **out, CallError *error) {
  CallErrorClear(error);
  *out = nullptr;
  int32_t arch = cpumap_arch_for_family(family);
  if (arch != CPU_ARCH_NONE) *out = cpumap_shortname(arch, variant);
}

static void add_text_or_null(JsonValue *result, const char *key, const char *text) {
  if (text)
    JsonObjectAddString(result, key, text);
  else
    JsonObjectAddNull(result, key);
}

JsonValue *CpuNameLookup(JsonValue *params) {
  int32_t family = 0, variant = 0, coproc = 0;
  const MethodParam wanted[] = {{"cpuMajorType", &family, nullptr},
                                {"cpuMinorType", &variant, nullptr},
                                {"cpuCoprocType", &coproc, nullptr}};
  JsonValue *result;
  CpuNameResult names;
  if (!MethodBegin(params, wanted, std::size(wanted), &result, &names.error))
    return CallErrorAttach(result, &names.error);
  cpu_name_lookup(family, variant, coproc, &names);
  add_text_or_null(result, "cpuName", names.cpu_name);
  add_text_or_null(result, "coprocName", names.coproc_name);
  JsonObjectAddBool(result, "cpuNameIsFamilyName", names.name_is_family_name ? 1 : 0);
  gen_free(names.cpu_name);
  gen_free(names.coproc_name);
  return CallErrorAttach(result, &names.error);
}

JsonValue *CpuShortNameLookup(JsonValue *params) {
  int32_t family = 0, variant = 0;
  const MethodParam wanted[] = {{"cpuMajorType", &family, nullptr}, {"cpuMinorType", &variant, nullptr}};
  JsonValue *result;
  CallError error;
  if (!MethodBegin(params, wanted, std::size(wanted), &result, &error))
    return CallErrorAttach(result, &error);
  const char *shortname = nullptr;
  cpu_short_name_lookup(family, variant, &shortname, &error);
  add_text_or_null(result, "cpuShortName", shortname);
  return CallErrorAttach(result, &error);
}
