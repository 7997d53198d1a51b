/*
** The fuzz targets' helpers. Built without coverage instrumentation: the harness is not what is
** fuzzed, and a child's coverage is found through the linker's bounds of the counter section,
** which an instrumented file may not name.
*/
#include "fuzzlib.h"

#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cpudetect/cpudetect.h"
#include "startup/dirs.h"

namespace fs = std::filesystem;

/* The coverage counters of the instrumented code, one byte per edge, which the fuzzer reads
** after every input. */
extern "C" __attribute__((weak, visibility("hidden"))) uint8_t __start___sancov_cntrs[];
extern "C" __attribute__((weak, visibility("hidden"))) uint8_t __stop___sancov_cntrs[];

/* Standard error as the program started with it: the fuzzer may silence descriptor 2 (the
** library's warnings about bad input are expected by the thousand), never a finding. */
static int report_fd = dup(2);

void fuzz_fail(const char *format, ...) {
  char text[16384];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) n = 0;
  if ((size_t)n >= sizeof text) n = sizeof text - 1;
  dprintf(report_fd >= 0 ? report_fd : 2, "\nFUZZ FINDING: %.*s\n", n, text);
  abort();
}

static std::string scratch;

static void remove_scratch() {
  std::error_code ignored;
  if (!scratch.empty()) fs::remove_all(scratch, ignored);
}

const std::string &fuzz_scratch_dir() {
  if (!scratch.empty()) return scratch;
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / "cpudetect-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    fuzz_fail("cannot make a scratch directory from %s: %s", pattern.c_str(), strerror(errno));
  scratch = pattern;
  atexit(remove_scratch);
  return scratch;
}

void fuzz_write_file(const std::string &path, const void *bytes, size_t size) {
  /* Written over in place and cut to its size, never emptied first: ext4 writes a file out to
  ** disk when it is truncated to nothing and written again, which had the targets that write
  ** a file per input waiting for the disk most of their time. */
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT) {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  }
  FUZZ_REQUIRE(fd >= 0, "cannot write %s: %s", path.c_str(), strerror(errno));
  const char *at = (const char *)bytes;
  for (size_t left = size; left > 0;) {
    ssize_t n = write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    FUZZ_REQUIRE(n > 0, "cannot write %s: %s", path.c_str(), strerror(errno));
    at += n;
    left -= (size_t)n;
  }
  FUZZ_REQUIRE(ftruncate(fd, (off_t)size) == 0, "cannot cut %s: %s", path.c_str(), strerror(errno));
  close(fd);
}

const FuzzInstallation &fuzz_start_installation() {
  static FuzzInstallation installation;
  if (!installation.program.empty()) return installation;
  std::string bin = fuzz_scratch_dir() + "/bin";
  installation.program = bin + "/host";
  installation.target_dir = bin + "/target";
  installation.defaults_dir = bin + "/defaults";
  static const char program_text[] = "not a real program\n";
  fuzz_write_file(installation.program, program_text, sizeof program_text - 1);
  std::error_code error;
  fs::create_directories(installation.target_dir, error);
  fs::create_directories(installation.defaults_dir, error);
  std::string program = installation.program;
  char *argv[] = {program.data(), nullptr};
  InitCpuDetect(1, argv);
  /* Found now, once, so that no child spends its time on them. */
  FUZZ_REQUIRE(installation.target_dir == gen_gettargetdir(), "target directory %s", gen_gettargetdir());
  FUZZ_REQUIRE(installation.defaults_dir == gen_getsitedefaultconfigdir(2), "defaults directory %s",
               gen_getsitedefaultconfigdir(2));
  return installation;
}

FuzzPieces fuzz_split(const uint8_t *data, size_t size, int count) {
  FuzzPieces pieces;
  if (count > 8) count = 8;
  pieces.count = 1;
  const char *text = (const char *)data;
  size_t start = 0;
  for (size_t i = 0; i < size; i++) {
    if (text[i] != '\0' || pieces.count == count) continue;
    pieces.piece[pieces.count - 1].assign(text + start, i - start);
    pieces.count++;
    start = i + 1;
  }
  pieces.piece[pieces.count - 1].assign(text + start, size - start);
  return pieces;
}

/* ---- Children ---- */

/* Shared with every child: where it leaves its counters before it ends. */
static uint8_t *shared_counters = nullptr;

static size_t counter_count() {
  return __start___sancov_cntrs && __stop___sancov_cntrs
             ? (size_t)(__stop___sancov_cntrs - __start___sancov_cntrs)
             : 0;
}

/* Called on every way out of a child: normal end, process exit, sanitizer report, runaway. */
static void share_coverage() {
  size_t n = counter_count();
  if (n && shared_counters) memcpy(shared_counters, __start___sancov_cntrs, n);
}

static void child_exit(int status, void *) {
  share_coverage();
  _exit(status); /* no leak check and no exit handlers of the library: the fatal report stands */
}

static void child_sanitizer_death() {
  share_coverage();
  _exit(FUZZ_CHILD_SANITIZER);
}

static void child_malloc_hook(const volatile void *, size_t size) {
  if (size <= FUZZ_CHILD_ALLOCATION_LIMIT) return;
  char line[128];
  int n = snprintf(line, sizeof line, "\nrunaway allocation: %zu bytes in one block\n", size);
  if (n > 0 && write(2, line, (size_t)n) < 0) {
  }
  share_coverage();
  _exit(FUZZ_CHILD_RUNAWAY);
}

static void child_free_hook(const volatile void *) {}

FuzzChildOutcome fuzz_run_in_child(void (*body)(void *arg), void *arg) {
  size_t n = counter_count();
  if (n && !shared_counters) {
    void *map = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    FUZZ_REQUIRE(map != MAP_FAILED, "cannot map the shared counters: %s", strerror(errno));
    shared_counters = (uint8_t *)map;
  }
  if (shared_counters) memset(shared_counters, 0, n);

  int pipe_ends[2];
  FUZZ_REQUIRE(pipe(pipe_ends) == 0, "pipe: %s", strerror(errno));
  fflush(nullptr);
  pid_t pid = fork();
  FUZZ_REQUIRE(pid >= 0, "fork: %s", strerror(errno));
  if (pid == 0) {
    close(pipe_ends[0]);
    dup2(pipe_ends[1], 2);
    close(pipe_ends[1]);
    signal(SIGABRT, SIG_DFL); /* a finding in the child is reported by the parent */
    signal(SIGALRM, SIG_DFL);
    alarm(FUZZ_CHILD_SECONDS);
    __sanitizer_set_report_fd((void *)(intptr_t)2); /* to the pipe, wherever the fuzzer sent them */
    __sanitizer_set_death_callback(child_sanitizer_death);
    __sanitizer_install_malloc_and_free_hooks(child_malloc_hook, child_free_hook);
    on_exit(child_exit, nullptr);
    body(arg);
    share_coverage();
    _exit(0);
  }

  close(pipe_ends[1]);
  FuzzChildOutcome outcome{-1, 0, std::string()};
  char buffer[4096];
  for (;;) {
    ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (outcome.output.size() < (1u << 20)) outcome.output.append(buffer, (size_t)got);
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    FUZZ_REQUIRE(errno == EINTR, "waitpid: %s", strerror(errno));
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);

  for (size_t i = 0; i < n; i++)
    if (shared_counters[i] > __start___sancov_cntrs[i]) __start___sancov_cntrs[i] = shared_counters[i];
  /* For reading a seed's or a finding's effect by hand. */
  static const bool show = getenv("CPUDETECT_FUZZ_SHOW_CHILDREN") != nullptr;
  if (show)
    dprintf(report_fd, "child: status %d, signal %d, standard error:\n%s\n", outcome.status, outcome.signal,
            outcome.output.c_str());
  return outcome;
}

void fuzz_require_child_success(const FuzzChildOutcome &outcome, const char *what) {
  if (outcome.status == 0) return;
  const char *why = outcome.status == FUZZ_CHILD_SANITIZER ? "a sanitizer report"
                    : outcome.status == FUZZ_CHILD_RUNAWAY ? "a runaway allocation"
                    : outcome.signal == SIGALRM            ? "a hang"
                                                           : "an unexpected end";
  /* The end of its output holds the report that ended it. */
  size_t shown = outcome.output.size() > 12000 ? outcome.output.size() - 12000 : 0;
  fuzz_fail("%s: the child ended with %s (status %d, signal %d); its standard error:\n%s", what, why,
            outcome.status, outcome.signal, outcome.output.c_str() + shown);
}
