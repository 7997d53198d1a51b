/*
** A host written in C, the way an integrator writes one: it links the installed library
** (no run-time loading), calls every export once and checks one answer byte for byte.
** Exit status 0 when everything matches; otherwise what differed, on standard error.
*/
#include <stdio.h>
#include <string.h>

#include <cpudetect/cpudetect.h>
#if defined(CPUDETECT_BUILDING) || defined(CPUDETECT_STATIC)
#error "the library's own build symbols reached a host"
#endif
#if defined(__has_include)
#if __has_include(<cpudetect/codes.h>)
#include <cpudetect/codes.h> /* the public codes compile in a C host */
#endif
#endif

static const char REQUEST[] =
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1}";
static const char EXPECTED[] = "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuInfo\" : { \"cpuType\" : 24, "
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

  const char *response = CpuDetectDispatch(REQUEST);
  if (!response || strcmp(response, EXPECTED) != 0) {
    fprintf(stderr, "host: response\n  %s\nexpected\n  %s\n", response ? response : "(null)", EXPECTED);
    failures++;
  }
  if (failures == 0) puts(response);
  return failures == 0 ? 0 : 1;
}
