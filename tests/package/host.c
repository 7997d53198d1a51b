/*
** A host written in C, the way an integrator writes one: it links the installed library
** (no run-time loading), calls every export once and checks one answer byte for byte.
** Exit status 0 when everything matches; otherwise what differed, on standard error.
*/
#include <stdio.h>
#include <string.h>

#include <cpudetect/codes.h>
#include <cpudetect/cpudetect.h>
#if defined(CPUDETECT_BUILDING) || defined(CPUDETECT_STATIC)
#error "the library's own build symbols reached a host"
#endif

/* The request and its answer, with the family code written by name. */
static const char REQUEST[] =
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":%d},\"id\":1}";
static const char EXPECTED[] = "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuInfo\" : { \"cpuType\" : %d, "
                               "\"cpuServiceName\" : \"ARMService\", \"cpuAcronym\" : \"arm\" }, \"error\" : "
                               "{ \"msg\" : \"\", \"fatal\" : false } }, \"id\" : 1 }";

int main(int argc, char **argv) {
  /* A descriptor without functions: the library keeps no event log for this host. */
  void *descriptor[8] = {0};
  int failures = 0;

  LUMEN_SharedLibraryRegistrationCallbackV2(descriptor);
  if (LUMEN_GetSharedLibraryLoggingVersion() != 4) {
    fprintf(stderr, "host: logging version %d, expected 4\n", LUMEN_GetSharedLibraryLoggingVersion());
    failures++;
  }
  GSwitch_SORegistrationCallback(argv[0], argc, argv);
  InitCpuDetect(argc, argv);

  char request[128], expected[256];
  snprintf(request, sizeof request, REQUEST, CPUDETECT_FAMILY_ARM);
  snprintf(expected, sizeof expected, EXPECTED, CPUDETECT_FAMILY_ARM);
  const char *response = CpuDetectDispatch(request);
  if (!response || strcmp(response, expected) != 0) {
    fprintf(stderr, "host: response\n  %s\nexpected\n  %s\n", response ? response : "(null)", expected);
    failures++;
  }
  if (failures == 0) puts(response);
  return failures == 0 ? 0 : 1;
}
