/*
** Windows side of the thread, error-code, time and immediate-exit calls: GetLastError and
** SetLastError, TlsGetValue, the processor's time-stamp counter and the runtime's _exit.
*/
#include <cstdlib>

#include <windows.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "platform/platform.h"

uint32_t plat_get_last_error(void) {
  return (uint32_t)GetLastError();
}

void plat_set_last_error(uint32_t code) {
  SetLastError((DWORD)code);
}

void *plat_tls_get(uint32_t index) {
  return TlsGetValue((DWORD)index);
}

uint64_t plat_timestamp_counter(void) {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return (uint64_t)now.QuadPart;
#endif
}

void plat_exit_immediately(int status) {
  _exit(status);
}
