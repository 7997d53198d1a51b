/*
** The library's whole interface: the five functions a host calls, with C linkage and no
** other symbol exported. Each hands its arguments to the module that does the work.
*/
#include "cpudetect/cpudetect.h"
#include "eventlog/eventlog.h"
#include "service/service.h"
#include "switches/switches.h"

/* Only argv[0] is read: the host's own options are for the switches, which took them
** through GSwitch_SORegistrationCallback if the host wanted that. */
extern "C" CPUDETECT_API void InitCpuDetect(int /*argc*/, char **argv) {
  JrStartService(argv ? argv[0] : nullptr);
}

extern "C" CPUDETECT_API const char *CpuDetectDispatch(const char *request) {
  return JrDispatch(request);
}

extern "C" CPUDETECT_API void GSwitch_SORegistrationCallback(const char *first, int argc, char **argv) {
  gen_switch_init_from_host(first, argc, argv);
}

extern "C" CPUDETECT_API void LUMEN_SharedLibraryRegistrationCallbackV2(void *descriptor) {
  LUMEN_Register(descriptor);
}

extern "C" CPUDETECT_API int LUMEN_GetSharedLibraryLoggingVersion(void) {
  return LUMEN_LOGGING_VERSION;
}
