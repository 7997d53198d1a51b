/*
** POSIX side of the thread, error-code, time and immediate-exit calls: errno stands in for
** the last system error code, pthread keys for thread-local slots.
*/
#include <cerrno>
#include <cstdlib>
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

/* Recursive mutexes initialised statically: usable from the first call, with nothing to set up.
** The locks themselves, shared by design. */
static pthread_mutex_t plat_locks[PLAT_LOCK_COUNT] = {
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
    PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP,
};
static_assert(PLAT_LOCK_COUNT == 5, "one initialiser per lock");

void plat_lock(PlatLock lock) {
  // A recursive mutex that is valid fails only when its count would overflow: a fault.
  if (pthread_mutex_lock(&plat_locks[lock]) != 0) abort();
}

void plat_unlock(PlatLock lock) {
  pthread_mutex_unlock(&plat_locks[lock]);
}

int plat_thread_slot_create(uint32_t *slot, void (*on_exit)(void *value)) {
  // The library is linked to stay loaded (-z nodelete), so the destructor stays mapped.
  pthread_key_t key;
  if (pthread_key_create(&key, on_exit) != 0) return 0;
  *slot = (uint32_t)key;
  return 1;
}

void *plat_thread_slot_get(uint32_t slot) {
  return pthread_getspecific((pthread_key_t)slot);
}

int plat_thread_slot_set(uint32_t slot, void *value) {
  return pthread_setspecific((pthread_key_t)slot, value) == 0;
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
