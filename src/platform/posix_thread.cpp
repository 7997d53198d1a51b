/*
** POSIX side of the thread, error-code, time and immediate-exit calls: errno stands in for
** the last system error code, pthread keys for thread-local slots.
*/
#include <cerrno>
#include <ctime>

#include <pthread.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "platform/platform.h"

uint32_t plat_get_last_error(void) {
  return (uint32_t)errno;
}

void plat_set_last_error(uint32_t code) {
  errno = (int)code;
}

/* A POSIX key is an unsigned int, so the host's 32-bit slot index is the key itself. */
void *plat_tls_get(uint32_t index) {
  return pthread_getspecific((pthread_key_t)index);
}

uint64_t plat_timestamp_counter(void) {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
#endif
}

void plat_exit_immediately(int status) {
  _exit(status);
}
