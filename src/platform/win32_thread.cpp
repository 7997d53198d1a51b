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

static_assert(sizeof(void *) == 8, "the fiber-local callback is passed as a plain x64 function");

uint32_t plat_get_last_error(void) {
  return (uint32_t)GetLastError();
}

void plat_set_last_error(uint32_t code) {
  SetLastError((DWORD)code);
}

void *plat_tls_get(uint32_t index) {
  return TlsGetValue((DWORD)index);
}

/* A slim reader/writer lock needs no setting up (all zeros is SRWLOCK_INIT); it is not
** recursive, so the owning thread and its depth are kept beside it. */
struct PlatLockState {
  SRWLOCK srw;
  volatile LONG owner; /* the owning thread's ID, 0 when free */
  unsigned depth;      /* the owner's nested holds */
};
static PlatLockState plat_locks[PLAT_LOCK_COUNT];

void plat_lock(PlatLock lock) {
  PlatLockState *state = &plat_locks[lock];
  LONG self = (LONG)GetCurrentThreadId();
  // Only this thread can have stored its own ID, so the test needs no lock.
  if (InterlockedCompareExchange(&state->owner, 0, 0) == self) {
    state->depth++;
    return;
  }
  AcquireSRWLockExclusive(&state->srw);
  InterlockedExchange(&state->owner, self);
  state->depth = 1;
}

void plat_unlock(PlatLock lock) {
  PlatLockState *state = &plat_locks[lock];
  if (--state->depth != 0) return;
  InterlockedExchange(&state->owner, 0);
  ReleaseSRWLockExclusive(&state->srw);
}

int plat_thread_slot_create(uint32_t *slot, void (*on_exit)(void *value)) {
  // Pinned, the DLL stays mapped until the process ends, and with it the callback.
  // Without the pin a callback could outlive the DLL, so no slot is made then either.
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                          (LPCSTR)(void *)&plat_thread_slot_create, &self))
    return 0;
  // On x64 the callback's convention is the only one there is, so the plain function serves.
  DWORD index = FlsAlloc((PFLS_CALLBACK_FUNCTION)(void *)on_exit);
  if (index == FLS_OUT_OF_INDEXES) return 0;
  *slot = (uint32_t)index;
  return 1;
}

void *plat_thread_slot_get(uint32_t slot) {
  return FlsGetValue((DWORD)slot);
}

int plat_thread_slot_set(uint32_t slot, void *value) {
  return FlsSetValue((DWORD)slot, value) ? 1 : 0;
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
