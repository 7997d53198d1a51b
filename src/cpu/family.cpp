/*
** The family table (25 processor family codes with their host service and acronym) and
** the "ChooseCpuService" method over it.
*/
#include "cpu/family.h"

/* Searched linearly in this order; codes are unique. */
/* clang-format off */
const CpuServiceInfo CpuServiceTable[CPU_SERVICE_TABLE_ROWS] = {
    /* code  cpuServiceName     cpuAcronym     family */
    {10,   "MIPSService",       "mips"},       /* MIPS */
    {3,    "68kService",        "68k"},        /* 68k */
    {21,   "FRService",         "fr"},         /* FR */
    {39,   "ARCService",        "arc"},        /* ARC */
    {24,   "ARMService",        "arm"},        /* ARM */
    {36,   "BlackfinService",   "bf"},         /* Blackfin */
    {41,   "C6000Service",      "c6000"},      /* C6000 */
    {46,   "FireFlyService",    "fly"},        /* FireFly */
    {33,   "FirePathService",   "firepath"},   /* FirePath */
    {4,    "x86Service",        "x86"},        /* x86 */
    {43,   "IA64Service",       "ia64"},       /* IA-64 */
    {38,   "M32RService",       "m32r"},       /* M32R */
    {37,   "MePService",        "mep"},        /* MeP */
    {48,   "PIC30Service",      "pic30"},      /* PIC30 */
    {16,   "PPCService",        "ppc"},        /* PowerPC */
    {17,   "SHService",         "sh"},         /* SH */
    {6,    "SparcService",      "sparc"},      /* SPARC */
    {44,   "SPUService",        "spu"},        /* SPU */
    {30,   "StarCoreService",   "sc"},         /* StarCore */
    {47,   "ETPUService",       "etpu"},       /* ETPU */
    {25,   "TriCoreService",    "tri"},        /* TriCore */
    {14,   "V850Service",       "v850"},       /* V850 */
    {49,   "NanoService",       "nano"},       /* Nano */
    {50,   "ARM64Service",      "arm64"},      /* ARM64 */
    {52,   "RiscvService",      "riscv"},      /* RISC-V */
};
/* clang-format on */
static_assert(sizeof(CpuServiceTable) / sizeof(CpuServiceTable[0]) == 25, "the family table has 25 rows");

const CpuServiceInfo CpuServiceEmptyRow = {0, "", ""};

const CpuServiceInfo *CpuServiceFind(int32_t code) {
  for (const CpuServiceInfo &row : CpuServiceTable)
    if (row.cpuType == code) return &row;
  return nullptr;
}

void LookupCpuService(int32_t code, CpuServiceInfo *out, CallError *error) {
  CallErrorClear(error);
  const CpuServiceInfo *row = CpuServiceFind(code);
  if (row) {
    *out = *row;
    return;
  }
  *out = CpuServiceEmptyRow;
  CallErrorSet(error, 0, "Unknown CPU type");
}

JsonValue *ChooseCpuService(JsonValue *params) {
  JsonValue *result = JsonNewObject();
  CallError error;
  CallErrorClear(&error);
  int32_t type = 0;
  if (!JsonObjectGetInt32(params, "type", &type)) {
    CallErrorSet(&error, 0, "Required parameter missing");
    return CallErrorAttach(result, &error);
  }
  CpuServiceInfo row;
  LookupCpuService(type, &row, &error);
  JsonValue *info = JsonNewObject();
  JsonObjectAddInt32(info, "cpuType", row.cpuType);
  JsonObjectAddString(info, "cpuServiceName", row.cpuServiceName);
  JsonObjectAddString(info, "cpuAcronym", row.cpuAcronym);
  JsonObjectAdd(result, "cpuInfo", info);
  return CallErrorAttach(result, &error);
}
