/*
** The command-line host's output: standard output kept and written in whole lines, never a
** line split between two writes, and standard error's lines each in one write after it.
*/
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "cli.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

/* What a write to a pipe, a terminal or a socket may hold and stay in one piece beside the
** writes of other processes sharing it; other files take larger writes. */
#if defined(PIPE_BUF)
constexpr size_t SHARED_WRITE = PIPE_BUF;
#else
constexpr size_t SHARED_WRITE = 4096;
#endif
constexpr size_t FILE_WRITE = 64 * 1024;

std::mutex out_lock; /* one writer at a time, and exit's flush after it */
std::string held;    /* whole lines of standard output not yet written */
size_t write_limit;  /* 0 until the kind of standard output is known */
bool eager;

#if defined(_WIN32)
/* The streams are in text mode, whose writes go out in pieces of about a kilobyte: the line
** ends are made here, as text mode makes them, and the bytes go out in one WriteFile. */
void write_all(int fd, const char *data, size_t size) {
  std::string crlf;
  crlf.reserve(size + size / 16);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\n') crlf += '\r';
    crlf += data[i];
  }
  HANDLE handle = (HANDLE)_get_osfhandle(fd);
  DWORD done = 0;
  for (size_t at = 0; at < crlf.size(); at += done)
    if (!WriteFile(handle, crlf.data() + at, (DWORD)(crlf.size() - at), &done, nullptr) || done == 0) return;
}

size_t limit_for(int fd) {
  return GetFileType((HANDLE)_get_osfhandle(fd)) == FILE_TYPE_DISK ? FILE_WRITE : SHARED_WRITE;
}

bool is_terminal(int fd) {
  return _isatty(fd) != 0;
}
#else
void write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return; /* a closed pipe or a full disk: the rest is lost, as with stdio */
    data += n;
    size -= (size_t)n;
  }
}

size_t limit_for(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? FILE_WRITE : SHARED_WRITE;
}

bool is_terminal(int fd) {
  return isatty(fd) != 0;
}
#endif

void write_held(void) {
  if (held.empty()) return;
  write_all(1, held.data(), held.size());
  held.clear();
}

/* Whatever the standard library's stream holds goes first. A person reading a terminal sees
** each line as soon as it is known. */
void first_use(void) {
  if (write_limit) return;
  fflush(stdout);
  write_limit = limit_for(1);
  eager = eager || is_terminal(1);
  atexit(cli_out_flush); /* the library ends the process with exit on a fatal condition */
}

} // namespace

void cli_out(std::string_view text) {
  std::lock_guard<std::mutex> hold(out_lock);
  first_use();
  for (size_t at = 0, next; at < text.size(); at = next) {
    size_t end = text.find('\n', at);
    next = end == std::string_view::npos ? text.size() : end + 1;
    /* A line that does not fit beside those held waits for the next write; one longer than
    ** a write goes out alone. */
    if (!held.empty() && held.size() + (next - at) > write_limit) write_held();
    held.append(text.data() + at, next - at);
    if (held.size() >= write_limit) write_held();
  }
  if (eager) write_held();
}

void cli_out_flush(void) {
  std::lock_guard<std::mutex> hold(out_lock);
  write_held();
}

void cli_out_eager(bool at_once) {
  std::lock_guard<std::mutex> hold(out_lock);
  eager = at_once;
}

void cli_out_format(const char *format, ...) {
  char small[512];
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  std::string text;
  if ((size_t)n < sizeof small) {
    text.assign(small, (size_t)n);
  } else {
    text.resize((size_t)n + 1);
    vsnprintf(text.data(), text.size(), format, again);
    text.resize((size_t)n);
  }
  va_end(again);
  cli_out(text);
}

void cli_err(std::string_view text) {
  std::lock_guard<std::mutex> hold(out_lock);
  write_held();
  fflush(stderr);
  write_all(2, text.data(), text.size());
}
