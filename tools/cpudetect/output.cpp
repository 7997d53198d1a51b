/*
** The command-line host's output: standard output kept and written in whole lines, never a
** line split between two writes, and standard error's lines each in one write after it.
*/
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "cli.h"

#if defined(_WIN32)
#include <fcntl.h>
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

/* The lines wait in the standard library's own buffer, so that a diagnostic of the library,
** which flushes standard output before it, still comes after the answers before it. The
** buffer is larger than any write made of it, so it never flushes itself partway. */
constexpr size_t STREAM_BUFFER = 2 * FILE_WRITE;

std::mutex out_lock; /* one writer at a time */
size_t held;         /* bytes put in the stream since it was last flushed here */
size_t write_limit;  /* 0 until the kind of standard output is known */
bool eager;

#if defined(_WIN32)
/* Text mode writes its translated bytes in pieces of about a kilobyte, so standard output is
** made binary and its line ends are made here, as text mode makes them. */
void add_line_ends(std::string_view text, std::string *out) {
  out->clear();
  for (char ch : text) {
    if (ch == '\n') *out += '\r';
    *out += ch;
  }
}

void write_bytes(int fd, std::string_view bytes) {
  HANDLE handle = (HANDLE)_get_osfhandle(fd);
  DWORD done = 0;
  for (size_t at = 0; at < bytes.size(); at += done)
    if (!WriteFile(handle, bytes.data() + at, (DWORD)(bytes.size() - at), &done, nullptr) || done == 0)
      return;
}

void write_text(int fd, std::string_view text) {
  std::string crlf;
  add_line_ends(text, &crlf);
  write_bytes(fd, crlf);
}

size_t limit_for(int fd) {
  return GetFileType((HANDLE)_get_osfhandle(fd)) == FILE_TYPE_DISK ? FILE_WRITE : SHARED_WRITE;
}

bool is_terminal(int fd) {
  return _isatty(fd) != 0;
}
#else
void write_bytes(int fd, std::string_view bytes) {
  const char *data = bytes.data();
  size_t size = bytes.size();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return; /* a closed pipe or a full disk: the rest is lost, as with stdio */
    data += n;
    size -= (size_t)n;
  }
}

void write_text(int fd, std::string_view text) {
  write_bytes(fd, text);
}

size_t limit_for(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? FILE_WRITE : SHARED_WRITE;
}

bool is_terminal(int fd) {
  return isatty(fd) != 0;
}
#endif

/* A person reading a terminal sees each line as soon as it is known. */
void first_use(void) {
  if (write_limit) return;
  fflush(stdout);
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  setvbuf(stdout, nullptr, _IOFBF, STREAM_BUFFER);
  write_limit = limit_for(1);
  eager = eager || is_terminal(1);
}

void flush_held(void) {
  if (held == 0) return;
  fflush(stdout);
  held = 0;
}

/* One whole line, its end included. */
void put_line(std::string_view line) {
#if defined(_WIN32)
  static std::string crlf;
  add_line_ends(line, &crlf);
  line = crlf;
#endif
  /* A line that does not fit beside those held waits for the next write; one longer than a
  ** write goes out alone, past the stream, which would cut it into blocks. */
  if (held > 0 && held + line.size() > write_limit) flush_held();
  if (line.size() > write_limit) {
    write_bytes(1, line);
    return;
  }
  fwrite(line.data(), 1, line.size(), stdout);
  held += line.size();
}

} // namespace

void cli_out(std::string_view text) {
  std::lock_guard<std::mutex> hold(out_lock);
  first_use();
  for (size_t at = 0, next; at < text.size(); at = next) {
    size_t end = text.find('\n', at);
    next = end == std::string_view::npos ? text.size() : end + 1;
    put_line(text.substr(at, next - at));
  }
  if (eager) flush_held();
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

void cli_out_flush(void) {
  std::lock_guard<std::mutex> hold(out_lock);
  flush_held();
}

void cli_out_eager(bool at_once) {
  std::lock_guard<std::mutex> hold(out_lock);
  eager = at_once;
}

void cli_err(std::string_view text) {
  std::lock_guard<std::mutex> hold(out_lock);
  fflush(stdout);
  held = 0;
  fflush(stderr);
  write_text(2, text);
}
