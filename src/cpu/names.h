/*
** Processor names: the "CpuNameLookup" and "CpuShortNameLookup" methods, the per-family
** name lists an installation may replace with list files, and the fixed name tables.
*/
#ifndef CPUDETECT_CPU_NAMES_H
#define CPUDETECT_CPU_NAMES_H

#include <cstdint>

#include "method/method.h"
#include "json/json.h"

/* One replaceable name list: empty until first used, then loaded once for the process. */
struct CpuNameList {
  int32_t count;            /* number of names; 0 until the list is first used */
  const char *const *names; /* indexed by variant (or coprocessor) number from 0 */
};

/* The answer of "CpuNameLookup"; the two texts are owned by the record (gen_free them). */
struct CpuNameResult {
  char *cpu_name;           /* processor name, or null */
  char *coproc_name;        /* coprocessor name, or null */
  bool name_is_family_name; /* the host should show the family's name instead */
  CallError error;
};

/* The name at index, owned by the list; "Unknown" when the index is outside it. On first use
** the list is read from file in the site default configuration directory, or takes the
** built-in names when that file is missing, empty or has a line not of the form CPU(name).
** A file the system lacks the resources to open gives the built-in names for this call and
** is tried again on the next. */
const char *cpu_name_list_get(CpuNameList *list, int32_t index, const char *file, const char *const *builtin,
                              int32_t builtin_count);

void cpu_name_lookup(int32_t family, int32_t variant, int32_t coproc, CpuNameResult *out);
/* The short name is the processor table's own text, or null. */
void cpu_short_name_lookup(int32_t family, int32_t variant, const char **out, CallError *error);

/* Method handlers: borrowed params, a new result object owned by the caller. */
JsonValue *CpuNameLookup(JsonValue *params);
JsonValue *CpuShortNameLookup(JsonValue *params);

#endif
