/*
** Core compatibility methods: "CpuMinorFromCpuList" picks a usable processor or core for a
** family, "NextCompatibleCore" follows one core link of the processor database.
*/
#ifndef CPUDETECT_CPU_CORES_H
#define CPUDETECT_CPU_CORES_H

#include <cstdint>

#include "method/method.h"
#include "json/json.h"

/* The processor ID itself when the database knows it, else the first core named in the
** comma-separated list, else -1 (always -1 for a family without a processor table). */
int32_t cpu_minor_from_cpu_list(int32_t family, int32_t proc_num, const char *core_list, CallError *error);
/* The processor ID of the core a processor maps to or a core falls back to, or -1. */
int32_t next_compatible_core(int32_t family, int32_t proc_num, CallError *error);

/* Method handlers: borrowed params, a new result object owned by the caller. */
JsonValue *CpuMinorFromCpuList(JsonValue *params);
JsonValue *NextCompatibleCore(JsonValue *params);

#endif
