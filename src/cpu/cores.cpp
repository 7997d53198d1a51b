/*
** Core compatibility methods over the processor database: the processor or first usable
** core of a list, and the next core along a processor's fallback chain.
*/
#include "cpu/cores.h"

#include <iterator>

#include "cpumap/cpumap.h"

int32_t cpu_minor_from_cpu_list(int32_t family, int32_t proc_num, const char *core_list, CallError *error) {
  CallErrorClear(error);
  int32_t arch = cpumap_arch_for_family(family);
  if (arch == CPU_ARCH_NONE) return -1;
  /* A processor the database knows is usable as it is, core or not. */
  if (cpumap_exists(arch, proc_num)) return proc_num;
  return cpumap_core_from_list(arch, core_list);
}

int32_t next_compatible_core(int32_t family, int32_t proc_num, CallError *error) {
  CallErrorClear(error);
  int32_t arch = cpumap_arch_for_family(family);
  if (arch == CPU_ARCH_NONE) return -1;
  return cpumap_next_core(arch, proc_num);
}

JsonValue *CpuMinorFromCpuList(JsonValue *params) {
  int32_t family = 0, proc_num = 0;
  const char *core_list = nullptr;
  const MethodParam wanted[] = {{"cpuMajorType", &family, nullptr},
                                {"cpuMinorType", &proc_num, nullptr},
                                {"coreList", nullptr, &core_list}};
  JsonValue *result;
  CallError error;
  if (!MethodBegin(params, wanted, std::size(wanted), &result, &error))
    return CallErrorAttach(result, &error);
  JsonObjectAddInt32(result, "cpuMinorType", cpu_minor_from_cpu_list(family, proc_num, core_list, &error));
  return CallErrorAttach(result, &error);
}

JsonValue *NextCompatibleCore(JsonValue *params) {
  int32_t family = 0, proc_num = 0;
  const MethodParam wanted[] = {{"cpuMajorType", &family, nullptr}, {"cpuMinorType", &proc_num, nullptr}};
  JsonValue *result;
  CallError error;
  if (!MethodBegin(params, wanted, std::size(wanted), &result, &error))
    return CallErrorAttach(result, &error);
  JsonObjectAddInt32(result, "cpuMinorResponse", next_compatible_core(family, proc_num, &error));
  return CallErrorAttach(result, &error);
}
