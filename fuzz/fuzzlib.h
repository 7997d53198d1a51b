/*
** Helpers shared by the fuzz targets: findings that end the run, a scratch directory of the
** process for the files a target writes, and inputs run in a child process whose coverage
** reaches the fuzzer, for readers whose fatal reports end the process.
*/
#ifndef CPUDETECT_FUZZ_FUZZLIB_H
#define CPUDETECT_FUZZ_FUZZLIB_H

#include <cstddef>
#include <cstdint>
#include <string>

/* A finding: the message on standard error, then abort, which the fuzzer records with the input. */
[[noreturn]] void fuzz_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
#define FUZZ_REQUIRE(condition, ...)                                                                         \
  do {                                                                                                       \
    if (!(condition)) fuzz_fail(__VA_ARGS__);                                                                \
  } while (0)

/* A directory of this process only, made on first use below TMPDIR (or /tmp) and removed at
** exit; parallel fuzzing jobs each get their own. */
const std::string &fuzz_scratch_dir();
/* Writes bytes to path, making the missing directories; a failure is a finding. */
void fuzz_write_file(const std::string &path, const void *bytes, size_t size);

/* An installation in the scratch directory: the program file bin/host beside the target
** and defaults directories, with the library started in it as a host starts it. Made once. */
struct FuzzInstallation {
  std::string program;      /* the program path the library was started with */
  std::string target_dir;   /* the architectures' definition-file directories go below it */
  std::string defaults_dir; /* the site default configuration directory: name lists */
};
const FuzzInstallation &fuzz_start_installation();

/* The input cut at its NUL bytes into at most count pieces; the last piece keeps the rest. */
struct FuzzPieces {
  std::string piece[8];
  int count; /* pieces found, 1 to the count asked for */
};
FuzzPieces fuzz_split(const uint8_t *data, size_t size, int count);

/* How a child process ended. */
struct FuzzChildOutcome {
  int status;         /* exit status, or -1 when a signal ended it */
  int signal;         /* the signal, or 0 */
  std::string output; /* what it wrote on standard error */
};

/* Exit statuses of a child that fuzz_run_in_child gives itself. */
constexpr int FUZZ_CHILD_SANITIZER = 97; /* a sanitizer report; the report is in the output */
constexpr int FUZZ_CHILD_RUNAWAY = 99;   /* one allocation above FUZZ_CHILD_ALLOCATION_LIMIT */

/* The largest single allocation a child may make: inputs are a few kilobytes, so memory
** beyond this is not proportional to what was read. */
constexpr size_t FUZZ_CHILD_ALLOCATION_LIMIT = 64u << 20;
/* Seconds a child may run before it is ended as hung. */
constexpr unsigned FUZZ_CHILD_SECONDS = 20;

/* Runs body (arg) in a forked child, whose coverage is added to this process's so the fuzzer
** is guided by it. The child's standard error is collected; it ends with status 0 when body
** returns, with the status of a process exit inside body (a fatal report), or with one of
** the FUZZ_CHILD_ statuses. This process's state is never touched. The child is not checked
** for leaks: the check costs more than the rest of a run, and every path out of a fatal
** report leaves blocks behind; targets check what they can for leaks in their own process. */
FuzzChildOutcome fuzz_run_in_child(void (*body)(void *arg), void *arg);

/* Fails the run, showing the child's output, unless it ended with status 0. */
void fuzz_require_child_success(const FuzzChildOutcome &outcome, const char *what);

#endif
