/*
** Runs the built command-line host as a child process: fork and exec on POSIX systems,
** CreateProcess on Windows, with standard streams redirected to temporary files.
*/
#include "cli/host_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testlib/testlib.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace cli_test {

// Starts a program as a child process with redirected streams and hands back its exit status and
// output. host() fills a HostCall with the path of the host beside the test program and passes it
// to run(), which has one body for Windows and one for POSIX. Both write the input to a temporary
// directory, let the child write its two streams to files there, wait for its end and only then
// read the files. With files in place of pipes, a child that writes much to both streams cannot
// block while the parent waits.
std::string build_directory(void) {
  char path[4096] = {0};
#if defined(_WIN32)
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path - 1);
  if (n == 0 || n >= sizeof path - 1) return ".";
#else
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  // readlink does not terminate the text; the size passed leaves one byte free, so index n is in
  // range.
  path[n] = 0;
#endif
  return fs::path(path).parent_path().string();
}

std::string host_path(void) {
  return (fs::path(build_directory()) / HOST_FILE).string();
}
std::string library_path(void) {
  return (fs::path(build_directory()) / LIBRARY_FILE).string();
}

HostRun host(const std::vector<std::string> &args, const std::string &input) {
  HostCall call;
  call.program = host_path();
  call.args = args;
  call.input = input;
  return run(call);
}

#if defined(_WIN32)

/* One argument quoted the way the C runtime splits a command line: backslashes are
** literal except before a quote, where they are doubled. */
static std::string quote_argument(const std::string &arg) {
  std::string q = "\"";
  size_t backslashes = 0;
  for (char ch : arg) {
    if (ch == '\\') {
      backslashes++;
      continue;
    }
    // The backslashes held back are written once it is known what follows them: one backslash
    // before a quote gives three and the quote, one before a letter stays one.
    q.append(ch == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    q.push_back(ch);
  }
  q.append(backslashes * 2, '\\');
  return q + "\"";
}

static std::string without_carriage_returns(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

static HANDLE inheritable(const std::string &path, bool write) {
  // TRUE marks the handle inheritable, which the child needs to use it as a standard stream.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &sa, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HostRun run(const HostCall &call) {
  HostRun result;
  testlib::TempDir dir;
  std::string in = dir.write("in", call.input), out = dir.str() + "\\out", err = dir.str() + "\\err";
  std::string command = quote_argument(call.program);
  for (const std::string &a : call.args)
    command += " " + quote_argument(a);

  /* The child inherits this process's environment: change it for the start, then restore. */
  std::vector<std::pair<std::string, std::string>> saved;
  for (const auto &[name, value] : call.env) {
    char old[32768];
    DWORD n = GetEnvironmentVariableA(name.c_str(), old, sizeof old);
    saved.emplace_back(name, n > 0 && n < sizeof old ? std::string(old, n) : std::string());
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  }
  HANDLE hin = inheritable(in, false), hout = inheritable(out, true), herr = inheritable(err, true);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = hin;
  si.hStdOutput = hout;
  si.hStdError = herr;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(call.program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                call.cwd.empty() ? nullptr : call.cwd.c_str(), &si, &pi);
  // The child received its own copy of the environment when it was created, so restoring before
  // the wait does not change what it sees.
  for (const auto &[name, value] : saved)
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  if (started) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code)) result.status = (int)code;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(hin);
  CloseHandle(hout);
  CloseHandle(herr);
  /* The host writes its streams in text mode, so lines end in CR LF here. */
  result.out = without_carriage_returns(testlib::read_file(out));
  result.err = without_carriage_returns(testlib::read_file(err));
  return result;
}

#else

HostRun run(const HostCall &call) {
  HostRun result;
  testlib::TempDir dir;
  std::string in = dir.write("in", call.input), out = dir.str() + "/out", err = dir.str() + "/err";
  // The array points into the strings of call, which must stay unchanged until execv has read
  // them.
  std::vector<char *> argv{const_cast<char *>(call.program.c_str())};
  for (const std::string &a : call.args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // Empties the stdio buffers first, so the child does not start with a copy of output the parent
  // has yet to write.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fin = open(in.c_str(), O_RDONLY);
    int fout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fin < 0 || fout < 0 || ferr < 0) _exit(126);
    dup2(fin, 0);
    dup2(fout, 1);
    dup2(ferr, 2);
    for (const auto &[name, value] : call.env) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (!call.cwd.empty() && chdir(call.cwd.c_str()) != 0) _exit(126);
    execv(call.program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  int status = 0;
  // A child ended by a signal fails WIFEXITED, so status keeps its initial -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = testlib::read_file(out);
  result.err = testlib::read_file(err);
  return result;
}

#endif

} // namespace cli_test
