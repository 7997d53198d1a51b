/*
** Runs the built command-line host as a child process, without a shell in between: given
** arguments, standard input, environment and working directory; gives its exit status and
** what it wrote on standard output and standard error.
*/
#ifndef CPUDETECT_TESTS_CLI_HOST_RUN_H
#define CPUDETECT_TESTS_CLI_HOST_RUN_H

#include <string>
#include <utility>
#include <vector>

#include "testlib/testlib.h"

namespace cli_test {

struct HostRun {
  int status = -1; /* the exit status; -1 when the program could not be started or was killed */
  std::string out; /* standard output */
  std::string err; /* standard error */
};

struct HostCall {
  std::string program;                                  /* the program file */
  std::vector<std::string> args;                        /* after the program name */
  std::string input;                                    /* standard input's whole text */
  std::vector<std::pair<std::string, std::string>> env; /* set for the child; "" unsets */
  std::string cwd;                                      /* the child's working directory, when given */
};

HostRun run(const HostCall &call);

/* A host started with a pipe to its standard input and one from its standard output, for a
** test that speaks to it line by line; its standard error goes to a file. */
struct HostSession {
  testlib::TempDir dir; /* holds the standard error file */
  std::string err_path;
  std::string pending; /* read from the host, not yet given as a line */
  bool running = false;
#if defined(_WIN32)
  void *process = nullptr, *to_host = nullptr, *from_host = nullptr;
#else
  int pid = -1, to_host = -1, from_host = -1;
#endif
};
/* Starts call.program with call.args (call.input, env and cwd are not used); false when it
** cannot be started. With terminal (POSIX systems only), its standard output is a terminal. */
bool start(const HostCall &call, HostSession *session, bool terminal = false);
/* Writes text to the host's standard input. */
bool send(HostSession &session, const std::string &text);
/* The next line the host writes on standard output, without its end; false when none
** comes within seconds or the output ends first. */
bool read_line(HostSession &session, int seconds, std::string *line);
/* Ends the host's standard input, reads the rest of its output and waits for it to exit. */
HostRun finish(HostSession &session);

/* Runs the hosts at once, their standard output one pipe they share, as the processes of
** "xargs -P" share one; gives what came out of it, and each one's exit status in statuses.
** Their standard input is empty and their standard error is dropped. */
std::string run_sharing_output(const std::vector<HostCall> &calls, std::vector<int> *statuses);

/* The directory the test program runs from, where the build puts the host and the library. */
std::string build_directory(void);

#if defined(_WIN32)
inline const char *const HOST_FILE = "cpudetect.exe";
inline const char *const LIBRARY_FILE = "cpudetect.dll";
inline const char *const LIBRARY_SEARCH_VARIABLE = "PATH";
#else
inline const char *const HOST_FILE = "cpudetect";
inline const char *const LIBRARY_FILE = "libcpudetect.so.1";
inline const char *const LIBRARY_SEARCH_VARIABLE = "LD_LIBRARY_PATH";
#endif

/* The built host and library. */
std::string host_path(void);
std::string library_path(void);

/* Runs the built host with the arguments (and standard input). */
HostRun host(const std::vector<std::string> &args, const std::string &input = "");

} // namespace cli_test

#endif
