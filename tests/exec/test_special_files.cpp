/*
** Files that are no regular files get a prompt answer from the analysis, the one for a file
** that cannot be opened: FIFOs with and without a writer, a pipe and a socket named through
** /proc/self/fd, a socket file, a directory, /dev/zero and a link loop on Linux; a named pipe
** and the NUL device on Windows.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>

#include "cpudetect/codes.h"
#include "exec/analyze.h"
#include "testlib/testlib.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

/* The analysis of path on a thread of its own. A file that held the reader would otherwise
** hold the whole test program until the test driver's time limit; after this bound (far above
** any answer) the program ends with a message instead. */
ExecFileInfo analyze_promptly(const std::string &path) {
  auto answer = std::async(std::launch::async, [path] {
    ExecFileInfo info;
    analyze_exec_file(path.c_str(), &info);
    return info;
  });
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    fprintf(stderr, "the analysis of %s gave no answer: it is held by the file\n", path.c_str());
    fflush(stderr);
    std::_Exit(1); /* the held thread cannot be stopped */
  }
  return answer.get();
}

/* The answer for a file that cannot be opened: every field 0, the non-fatal message. */
void expect_refused(const std::string &path) {
  SCOPED_TRACE(path);
  ExecFileInfo info = analyze_promptly(path);
  EXPECT_EQ(std::string(info.error.msg), "Couldn't open " + path);
  EXPECT_EQ(info.error.fatal, 0);
  EXPECT_EQ(info.family, CPUDETECT_FAMILY_NONE);
  EXPECT_EQ(info.variant, 0);
  EXPECT_EQ(info.bin_class, CPUDETECT_CLASS_NONE);
  EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_NONE);
}

#if !defined(_WIN32)

TEST(SpecialFiles, FifosPipesSocketsDevicesAndLoopsAreAnsweredAtOnce) {
  testlib::TempDir dir;
  std::string lonely = dir.str() + "/fifo-without-writer";
  ASSERT_EQ(mkfifo(lonely.c_str(), 0600), 0);
  expect_refused(lonely);

  // A writer that never writes: a reader that opened the FIFO would wait in its first read.
  std::string idle = dir.str() + "/fifo-with-idle-writer";
  ASSERT_EQ(mkfifo(idle.c_str(), 0600), 0);
  int writer = open(idle.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  expect_refused(idle);
  close(writer);

  // The read end of a pipe whose write end stays open, as a host's standard output may be.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  expect_refused("/proc/self/fd/" + std::to_string(pipe_ends[0]));
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  expect_refused("/proc/self/fd/" + std::to_string(sockets[0]));
  close(sockets[0]);
  close(sockets[1]);

  std::string socket_file = dir.str() + "/socket";
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_file.size(), sizeof address.sun_path);
  memcpy(address.sun_path, socket_file.c_str(), socket_file.size() + 1);
  ASSERT_EQ(bind(listener, (struct sockaddr *)&address, sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  expect_refused(socket_file);
  close(listener);

  expect_refused(dir.str());
  expect_refused("/dev/zero");

  std::string loop = dir.str() + "/loop";
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  expect_refused(loop);

  // A link to a regular file is that file.
  std::string elf = dir.write("x86.o", testlib::read_file(testlib::fixture("exec/x86.o")));
  std::string link = dir.str() + "/link.o";
  ASSERT_EQ(symlink(elf.c_str(), link.c_str()), 0);
  ExecFileInfo info = analyze_promptly(link);
  EXPECT_STREQ(info.error.msg, "");
  EXPECT_EQ(info.family, CPUDETECT_FAMILY_X86);
  EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_ELF);
}

#else

TEST(SpecialFiles, NamedPipesAndDevicesAreAnsweredAtOnce) {
  // A pipe with a server waiting: opening it connects, and a reader would then wait for
  // bytes the server never sends.
  std::string name = "\\\\.\\pipe\\cpudetect-test-" + std::to_string(GetCurrentProcessId());
  HANDLE server =
      CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 512, 512, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  expect_refused(name);
  CloseHandle(server);
  expect_refused(name); /* and without a server */

  expect_refused("NUL");
  testlib::TempDir dir;
  expect_refused(dir.str());
}

#endif

} // namespace
