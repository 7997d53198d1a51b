/*
** Processor families: the one table of family codes with the host service and acronym of
** each, and the "ChooseCpuService" method that answers them.
*/
#ifndef CPUDETECT_CPU_FAMILY_H
#define CPUDETECT_CPU_FAMILY_H

#include <cstddef>
#include <cstdint>

#include "method/method.h"
#include "json/json.h"

struct CpuServiceInfo {
  int32_t cpuType;            /* processor family code (CpudetectFamily) */
  const char *cpuServiceName; /* host service that serves the family */
  const char *cpuAcronym;     /* short lower-case name of the family */
};

/* The family table: CPU_SERVICE_TABLE_ROWS rows, codes unique. */
constexpr size_t CPU_SERVICE_TABLE_ROWS = 25;
extern const CpuServiceInfo CpuServiceTable[];
/* The row for codes of no family: code 0 and two empty (not absent) texts. */
extern const CpuServiceInfo CpuServiceEmptyRow;

/* The table's row for a family code, or null when the code names no family. */
const CpuServiceInfo *CpuServiceFind(int32_t code);
/* Clears error, then copies the code's row to out; for an unknown code out becomes the empty
** row and error says "Unknown CPU type" (not fatal). */
void LookupCpuService(int32_t code, CpuServiceInfo *out, CallError *error);

/* The "ChooseCpuService" method: params {"type"} -> {"cpuInfo", "error"}; the caller owns
** the result. */
JsonValue *ChooseCpuService(JsonValue *params);

#endif
