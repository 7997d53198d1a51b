/*
** Runs the built command-line host as a child process: fork and exec on POSIX systems,
** CreateProcess on Windows, with standard streams redirected to temporary files, or to pipes
** for a session that speaks to the host line by line.
*/
#include "cli/host_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testlib/testlib.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

/* Starts call.program with call.args, the three handles (inheritable) as its standard
** streams and cwd as its directory when given; the process handle, or null. */
static HANDLE start_process(const HostCall &call, HANDLE in, HANDLE out, HANDLE err, const std::string &cwd) {
  std::string command = quote_argument(call.program);
  for (const std::string &a : call.args)
    command += " " + quote_argument(a);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(call.program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      cwd.empty() ? nullptr : cwd.c_str(), &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

/* Waits for the process and closes its handle: its exit status, -1 when there is none. */
static int wait_process(HANDLE process) {
  if (!process) return -1;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  int status = GetExitCodeProcess(process, &code) ? (int)code : -1;
  CloseHandle(process);
  return status;
}

HostRun run(const HostCall &call) {
  HostRun result;
  testlib::TempDir dir;
  std::string in = dir.write("in", call.input), out = dir.str() + "\\out", err = dir.str() + "\\err";
  /* The child inherits this process's environment: change it for the start, then restore. */
  std::vector<std::pair<std::string, std::string>> saved;
  for (const auto &[name, value] : call.env) {
    char old[32768];
    DWORD n = GetEnvironmentVariableA(name.c_str(), old, sizeof old);
    saved.emplace_back(name, n > 0 && n < sizeof old ? std::string(old, n) : std::string());
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  }
  HANDLE hin = inheritable(in, false), hout = inheritable(out, true), herr = inheritable(err, true);
  HANDLE process = start_process(call, hin, hout, herr, call.cwd);
  for (const auto &[name, value] : saved)
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  result.status = wait_process(process);
  CloseHandle(hin);
  CloseHandle(hout);
  CloseHandle(herr);
  /* The host writes its streams in text mode, so lines end in CR LF here. */
  result.out = without_carriage_returns(testlib::read_file(out));
  result.err = without_carriage_returns(testlib::read_file(err));
  return result;
}

bool start(const HostCall &call, HostSession *session, bool terminal) {
  if (terminal) return false;
  session->err_path = session->dir.str() + "\\err";
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE host_in = nullptr, host_out = nullptr, to_host = nullptr, from_host = nullptr;
  if (!CreatePipe(&host_in, &to_host, &sa, 0)) return false;
  if (!CreatePipe(&from_host, &host_out, &sa, 0)) {
    CloseHandle(host_in);
    CloseHandle(to_host);
    return false;
  }
  /* This side's ends stay here, so the host sees the end of its input when it is closed. */
  SetHandleInformation(to_host, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(from_host, HANDLE_FLAG_INHERIT, 0);
  HANDLE herr = inheritable(session->err_path, true);
  HANDLE process = start_process(call, host_in, host_out, herr, std::string());
  CloseHandle(host_in);
  CloseHandle(host_out);
  CloseHandle(herr);
  if (!process) {
    CloseHandle(to_host);
    CloseHandle(from_host);
    return false;
  }
  session->process = process;
  session->to_host = to_host;
  session->from_host = from_host;
  session->running = true;
  return true;
}

bool send(HostSession &session, const std::string &text) {
  DWORD written = 0;
  return WriteFile((HANDLE)session.to_host, text.data(), (DWORD)text.size(), &written, nullptr) &&
         written == text.size();
}

/* Appends what the host has written, waiting at most until the deadline (GetTickCount64)
** for something to come; false at the end of the output or the deadline. */
static bool read_more(HostSession &session, ULONGLONG deadline) {
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe((HANDLE)session.from_host, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available > 0) {
      char chunk[4096];
      DWORD got = 0;
      if (!ReadFile((HANDLE)session.from_host, chunk, sizeof chunk, &got, nullptr) || got == 0) return false;
      session.pending.append(chunk, got);
      return true;
    }
    if (GetTickCount64() >= deadline) return false;
    Sleep(5);
  }
}

bool read_line(HostSession &session, int seconds, std::string *line) {
  ULONGLONG deadline = GetTickCount64() + (ULONGLONG)seconds * 1000;
  size_t end;
  while ((end = session.pending.find('\n')) == std::string::npos)
    if (!read_more(session, deadline)) return false;
  *line = session.pending.substr(0, end > 0 && session.pending[end - 1] == '\r' ? end - 1 : end);
  session.pending.erase(0, end + 1);
  return true;
}

HostRun finish(HostSession &session) {
  HostRun result;
  if (!session.running) return result;
  CloseHandle((HANDLE)session.to_host);
  while (read_more(session, ~0ull)) {
  }
  CloseHandle((HANDLE)session.from_host);
  result.status = wait_process((HANDLE)session.process);
  session.running = false;
  result.out = without_carriage_returns(session.pending);
  result.err = without_carriage_returns(testlib::read_file(session.err_path));
  return result;
}

std::string run_sharing_output(const std::vector<HostCall> &calls, std::vector<int> *statuses) {
  testlib::TempDir dir;
  std::string in = dir.write("in", "");
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE reader = nullptr, writer = nullptr;
  statuses->assign(calls.size(), -1);
  if (!CreatePipe(&reader, &writer, &sa, 0)) return std::string();
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  HANDLE hin = inheritable(in, false), herr = inheritable(dir.str() + "\\err", true);
  std::vector<HANDLE> processes;
  for (const HostCall &call : calls)
    processes.push_back(start_process(call, hin, writer, herr, std::string()));
  CloseHandle(writer);
  CloseHandle(hin);
  CloseHandle(herr);
  std::string out;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(reader, chunk, sizeof chunk, &got, nullptr) && got > 0)
    out.append(chunk, got);
  CloseHandle(reader);
  for (size_t i = 0; i < processes.size(); i++)
    (*statuses)[i] = wait_process(processes[i]);
  return without_carriage_returns(out);
}

#else

/* In the child: in, out and err become its standard streams and call.program runs there
** with call.args; status 126 when the streams cannot be set, 127 when it cannot run. */
[[noreturn]] static void exec_host(const HostCall &call, int in, int out, int err) {
  std::vector<char *> argv{const_cast<char *>(call.program.c_str())};
  for (const std::string &a : call.args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  execv(call.program.c_str(), argv.data());
  _exit(127);
}

/* The exit status of the child, or -1 when it was killed or never started. */
static int wait_host(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HostRun run(const HostCall &call) {
  HostRun result;
  testlib::TempDir dir;
  std::string in = dir.write("in", call.input), out = dir.str() + "/out", err = dir.str() + "/err";
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto &[name, value] : call.env) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (!call.cwd.empty() && chdir(call.cwd.c_str()) != 0) _exit(126);
    exec_host(call, open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
              open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  }
  result.status = wait_host(pid);
  result.out = testlib::read_file(out);
  result.err = testlib::read_file(err);
  return result;
}

/* A terminal: out[0] the side this process reads, out[1] the one the host writes on. */
static bool open_terminal(int out[2]) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  const char *name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  int slave = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    close(master);
    return false;
  }
  out[0] = master;
  out[1] = slave;
  return true;
}

bool start(const HostCall &call, HostSession *session, bool terminal) {
  session->err_path = session->dir.str() + "/err";
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (terminal ? !open_terminal(out) : pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  signal(SIGPIPE, SIG_IGN); /* a host that has ended makes send fail instead */
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0)
    exec_host(call, in[0], out[1], open(session->err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return false;
  }
  session->pid = pid;
  session->to_host = in[1];
  session->from_host = out[0];
  session->running = true;
  return true;
}

bool send(HostSession &session, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(session.to_host, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

/* Appends what the host has written, waiting at most timeout_ms (-1: for ever) for something
** to come; false at the end of the output or the time. */
static bool read_more(HostSession &session, int timeout_ms) {
  pollfd p{session.from_host, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char chunk[4096];
  ssize_t got = read(session.from_host, chunk, sizeof chunk);
  if (got <= 0) return false;
  session.pending.append(chunk, (size_t)got);
  return true;
}

bool read_line(HostSession &session, int seconds, std::string *line) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  size_t end;
  while ((end = session.pending.find('\n')) == std::string::npos) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_more(session, (int)left.count())) return false;
  }
  /* A terminal ends its lines in CR LF. */
  *line = session.pending.substr(0, end > 0 && session.pending[end - 1] == '\r' ? end - 1 : end);
  session.pending.erase(0, end + 1);
  return true;
}

HostRun finish(HostSession &session) {
  HostRun result;
  if (!session.running) return result;
  close(session.to_host);
  /* Until the end of the pipe, or a terminal's error once the host has closed it. */
  while (read_more(session, -1)) {
  }
  close(session.from_host);
  result.status = wait_host(session.pid);
  session.running = false;
  result.out = session.pending;
  result.err = testlib::read_file(session.err_path);
  return result;
}

std::string run_sharing_output(const std::vector<HostCall> &calls, std::vector<int> *statuses) {
  statuses->assign(calls.size(), -1);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::string();
  std::vector<pid_t> pids;
  fflush(nullptr);
  for (const HostCall &call : calls) {
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      exec_host(call, null, out[1], null);
    }
    pids.push_back(pid);
  }
  close(out[1]);
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(out[0], chunk, sizeof chunk)) > 0)
    text.append(chunk, (size_t)got);
  close(out[0]);
  for (size_t i = 0; i < pids.size(); i++)
    (*statuses)[i] = wait_host(pids[i]);
  return text;
}

#endif

} // namespace cli_test
