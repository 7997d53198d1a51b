/*
** Conditions a host process may be in when it calls the library, made by the tests: a standard
** error whose reader has gone, an address space near its limit, and the large texts of many
** numbered units that such a limit is tried with. Header-only, so that the system tests, which
** link nothing of the library, share it with the tests of the layers.
*/
#ifndef CPUDETECT_TESTS_TESTLIB_HOST_FAULTS_H
#define CPUDETECT_TESTS_TESTLIB_HOST_FAULTS_H

#include <cstdint>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#endif
#if !defined(RUNNING_ON_VALGRIND)
#define RUNNING_ON_VALGRIND 0
#endif

#if defined(__SANITIZE_THREAD__)
#define TESTLIB_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESTLIB_UNDER_TSAN 1
#endif
#endif

namespace testlib {

/* Why a test of a process limit cannot be run here, or null when it can: valgrind keeps
** descriptors and memory of its own within the process's limits, and ThreadSanitizer maps
** shadow memory that no address-space limit leaves room for. */
inline const char *process_limits_unusable() {
  if (RUNNING_ON_VALGRIND) return "valgrind's own descriptors and memory count against the limits";
#if defined(TESTLIB_UNDER_TSAN)
  return "ThreadSanitizer's shadow memory takes more address space than any limit leaves";
#else
  return nullptr;
#endif
}

/* Makes standard error the writing end of a pipe whose reading end is closed, as a host's is
** once its reader has gone; on POSIX with SIGPIPE at its default action, which ends the
** process. Gives the descriptor standard error was, to put back with dup2, or -1. */
inline int stderr_to_readerless_pipe() {
  int ends[2];
  fflush(stderr);
#if defined(_WIN32)
  if (_pipe(ends, 4096, _O_BINARY) != 0) return -1;
  _close(ends[0]);
  int saved = _dup(2);
  _dup2(ends[1], 2);
  _close(ends[1]);
#else
  if (pipe(ends) != 0) return -1;
  signal(SIGPIPE, SIG_DFL);
  close(ends[0]);
  int saved = dup(2);
  dup2(ends[1], 2);
  close(ends[1]);
#endif
  return saved;
}

/* Puts back the standard error that stderr_to_readerless_pipe gave. */
inline void stderr_back(int saved) {
#if defined(_WIN32)
  _dup2(saved, 2);
  _close(saved);
#else
  dup2(saved, 2);
  close(saved);
#endif
}

#if defined(__linux__)
/* Limits the process's address space to what it uses now plus budget bytes; false if it
** cannot. Memory the heap holds free already stays usable beyond the limit. */
inline bool limit_address_space(uint64_t budget) {
  FILE *statm = fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  bool read = statm && fscanf(statm, "%lu", &pages) == 1;
  if (statm) fclose(statm);
  struct rlimit limit;
  if (!read || getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = (rlim_t)((uint64_t)pages * (uint64_t)sysconf(_SC_PAGESIZE) + budget);
  return setrlimit(RLIMIT_AS, &limit) == 0;
}
#endif

/* Appends count units to text, the numbered one from unit (a format taking the number), with
** a comma between two units where comma is set. The caller reserves the room, so that no
** large block is released on the way (the heap would keep its memory beyond a later limit). */
inline void append_units(std::string &text, const char *unit, uint32_t count, bool comma) {
  char piece[64];
  for (uint32_t i = 0; i < count; i++) {
    snprintf(piece, sizeof piece, unit, (unsigned)i);
    if (comma && i) text += ',';
    text += piece;
  }
}

} // namespace testlib

#endif
