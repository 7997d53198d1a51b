/*
** InitCpuDetect: starts the support library and binds the service's methods, in the
** order of the table below, into a fresh method table.
*/
#include "cpu/cores.h"
#include "cpu/family.h"
#include "cpu/names.h"
#include "cpudetect/cpudetect.h"
#include "exec/analyze.h"
#include "service/service.h"
#include "support/startup.h"

struct JrMethodRow {
  const char *name;      /* method name, matched byte for byte */
  MethodHandler handler; /* its handler */
};

/* The six methods, bound in this order. */
/* clang-format off */
static const JrMethodRow jr_method_rows[] = {
    /* name                   handler */
    {"ChooseCpuService",      ChooseCpuService},
    {"AnalyzeExecFile",       AnalyzeExecFile},
    {"CpuMinorFromCpuList",   CpuMinorFromCpuList},
    {"NextCompatibleCore",    NextCompatibleCore},
    {"CpuNameLookup",         CpuNameLookup},
    {"CpuShortNameLookup",    CpuShortNameLookup},
};
/* clang-format on */
static_assert(sizeof jr_method_rows / sizeof jr_method_rows[0] == 6, "the service has six methods");

extern "C" CPUDETECT_API void InitCpuDetect(int argc, char **argv) {
  /* The event log makes the thread's buffer on its first record; start-up need not. */
  ThreadLogSetUpDone = true;
  gen_init_from_program_path(argv ? argv[0] : nullptr, 0);

  JrNewMethodTable();
  for (const JrMethodRow &row : jr_method_rows)
    JrRegisterMethod(row.name, row.handler);
}
