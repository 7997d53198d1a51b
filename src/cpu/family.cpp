/*
** The family table (25 processor family codes with their host service and acronym) and
** the "ChooseCpuService" method over it.
*/
#include "cpu/family.h"

#include <iterator>

#include "cpudetect/codes.h"

/* Searched linearly in this order. */
// clang-format off
constexpr CpuServiceInfo CpuServiceTable[] = {
    /* code                   cpuServiceName     cpuAcronym */
    {CPUDETECT_FAMILY_MIPS,     "MIPSService",     "mips"},
    {CPUDETECT_FAMILY_68K,      "68kService",      "68k"},
    {CPUDETECT_FAMILY_FR,       "FRService",       "fr"},
    {CPUDETECT_FAMILY_ARC,      "ARCService",      "arc"},
    {CPUDETECT_FAMILY_ARM,      "ARMService",      "arm"},
    {CPUDETECT_FAMILY_BLACKFIN, "BlackfinService", "bf"},
    {CPUDETECT_FAMILY_C6000,    "C6000Service",    "c6000"},
    {CPUDETECT_FAMILY_FIREFLY,  "FireFlyService",  "fly"},
    {CPUDETECT_FAMILY_FIREPATH, "FirePathService", "firepath"},
    {CPUDETECT_FAMILY_X86,      "x86Service",      "x86"},
    {CPUDETECT_FAMILY_IA64,     "IA64Service",     "ia64"},
    {CPUDETECT_FAMILY_M32R,     "M32RService",     "m32r"},
    {CPUDETECT_FAMILY_MEP,      "MePService",      "mep"},
    {CPUDETECT_FAMILY_PIC30,    "PIC30Service",    "pic30"},
    {CPUDETECT_FAMILY_PPC,      "PPCService",      "ppc"},
    {CPUDETECT_FAMILY_SH,       "SHService",       "sh"},
    {CPUDETECT_FAMILY_SPARC,    "SparcService",    "sparc"},
    {CPUDETECT_FAMILY_SPU,      "SPUService",      "spu"},
    {CPUDETECT_FAMILY_STARCORE, "StarCoreService", "sc"},
    {CPUDETECT_FAMILY_ETPU,     "ETPUService",     "etpu"},
    {CPUDETECT_FAMILY_TRICORE,  "TriCoreService",  "tri"},
    {CPUDETECT_FAMILY_V850,     "V850Service",     "v850"},
    {CPUDETECT_FAMILY_NANO,     "NanoService",     "nano"},
    {CPUDETECT_FAMILY_ARM64,    "ARM64Service",    "arm64"},
    {CPUDETECT_FAMILY_RISCV,    "RiscvService",    "riscv"},
};
// clang-format on
static_assert(std::size(CpuServiceTable) == CPU_SERVICE_TABLE_ROWS, "the family table has 25 rows");

/* True when no two rows share a code, so the first match is the only one. */
static constexpr bool family_codes_unique() {
  // Each pair is compared once: starting j at i + 1 keeps a row from matching itself, so 25 rows
  // take 300 comparisons, all done at compile time.
  for (size_t i = 0; i < std::size(CpuServiceTable); i++)
    for (size_t j = i + 1; j < std::size(CpuServiceTable); j++)
      if (CpuServiceTable[i].cpuType == CpuServiceTable[j].cpuType) return false;
  return true;
}
static_assert(family_codes_unique(), "family codes are unique");

// The extern declaration in the header gives this const object external linkage; without it, a
// namespace-scope const would be local to this file.
const CpuServiceInfo CpuServiceEmptyRow = {CPUDETECT_FAMILY_NONE, "", ""};

// The result points into the static table, so it stays valid for the whole run and must not be
// freed. Code 16 stops at the fifteenth row, "ppc"; code 51 matches no row and gives null.
const CpuServiceInfo *CpuServiceFind(int32_t code) {
  for (const CpuServiceInfo &row : CpuServiceTable)
    if (row.cpuType == code) return &row;
  return nullptr;
}

void LookupCpuService(int32_t code, CpuServiceInfo *out, CallError *error) {
  CallErrorClear(error);
  const CpuServiceInfo *row = CpuServiceFind(code);
  // The copy is shallow: both texts in out still point at string literals, so the caller frees
  // nothing.
  if (row) {
    *out = *row;
    return;
  }
  *out = CpuServiceEmptyRow;
  CallErrorSet(error, 0, "Unknown CPU type");
}

// An unknown type still gets a full cpuInfo beside the error. Type 35, which has no row, answers
// cpuType 0 rather than 35, with two empty texts and "Unknown CPU type".
JsonValue *ChooseCpuService(JsonValue *params) {
  int32_t type = 0;
  const MethodParam wanted[] = {{"type", &type, nullptr}};
  JsonValue *result;
  CallError error;
  // When the parameters are refused, the result goes back with the error and no cpuInfo, so type
  // is looked up only after MethodBegin succeeds.
  if (!MethodBegin(params, wanted, std::size(wanted), &result, &error))
    return CallErrorAttach(result, &error);
  CpuServiceInfo row;
  LookupCpuService(type, &row, &error);
  JsonValue *info = JsonNewObject();
  JsonObjectAddInt32(info, "cpuType", row.cpuType);
  JsonObjectAddString(info, "cpuServiceName", row.cpuServiceName);
  JsonObjectAddString(info, "cpuAcronym", row.cpuAcronym);
  JsonObjectAdd(result, "cpuInfo", info);
  // This is reached for known and unknown types alike; error still holds what LookupCpuService
  // left in it.
  return CallErrorAttach(result, &error);
}
