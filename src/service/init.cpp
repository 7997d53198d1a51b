/*
** The start of the service: starts the support library and binds the service's methods,
** in the order of the table below, into a fresh method table.
*/
#include <iterator>

#include "cpu/cores.h"
#include "cpu/family.h"
#include "cpu/names.h"
#include "exec/analyze.h"
#include "service/service.h"
#include "startup/startup.h"

namespace {

struct JrMethodRow {
  const char *name;      /* method name, matched byte for byte */
  MethodHandler handler; /* its handler */
};

/* The six methods, bound in this order. */
/* clang-format off */
const JrMethodRow jr_method_rows[] = {
    /* name                   handler */
    {"ChooseCpuService",      ChooseCpuService},
    {"AnalyzeExecFile",       AnalyzeExecFile},
    {"CpuMinorFromCpuList",   CpuMinorFromCpuList},
    {"NextCompatibleCore",    NextCompatibleCore},
    {"CpuNameLookup",         CpuNameLookup},
    {"CpuShortNameLookup",    CpuShortNameLookup},
};
/* clang-format on */
static_assert(std::size(jr_method_rows) == 6, "the service has six methods");

} // namespace

void JrStartService(const char *program_path) {
  /* The event log makes the thread's buffer on its first record; start-up need not. */
  ThreadLogSetUpDone = true;
  gen_init_from_program_path(program_path, 0);

  JrThreadSlot();
  JrNewMethodTable();
  for (const JrMethodRow &row : jr_method_rows)
    JrRegisterMethod(row.name, row.handler);
}
