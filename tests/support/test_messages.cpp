/*
** Message reporting tests: the exact line on standard error for every level and for the
** system-error forms, its event-log copy and the cut of long copies, one write per line,
** a standard error whose reader has gone, and the exit paths.
*/
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "eventlog/eventlog.h"
#include "platform/platform.h"
#include "support/memory.h"
#include "support/messages.h"
#include "testlib/fresh_process.h"
#include "testlib/host_faults.h"
#include "testlib/logcapture.h"

namespace {

void message(int level, const char *format, ...) GEN_PRINTF_FORMAT(2, 3);
void message(int level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  domessage(level, format, args);
  va_end(args);
}

/* An empty format, which the format check takes for a slip, is the case under test here. */
void info_empty_format() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
  gen_info("");
#pragma GCC diagnostic pop
}

using testlib::exactly;

// Taken from the C library at run time because the wording differs between systems, and copied
// because strerror may reuse its buffer.
const std::string no_entry = strerror(ENOENT);
// The record tag expected for levels 0, 6, 42 and 106, which have no tag of their own.
const char unknown[] = "DOMESSAGE Unknown Code";

class Messages : public ::testing::Test {
protected:
  void SetUp() override {
    testlib::log_attach();
    gen_set_program_name("prog");
  }
  void TearDown() override { gen_set_program_name(nullptr); }
};

TEST_F(Messages, LineAndRecordForEachLevelAndForm) {
  struct Case {
    const char *what;
    const char *program; /* null: none set */
    int errno_before;
    void (*report)();
    std::string line;   /* on standard error */
    std::string tag;    /* of the event-log record */
    std::string record; /* its text */
  } cases[] = {
      {"info", "prog", 0, [] { gen_info("x=%d", 5); }, "prog: info: x=5\n", "info", "prog: info: x=5"},
      {"warning", "prog", 0, [] { gen_warning("careful"); }, "prog: warning: careful\n", "warning",
       "prog: warning: careful"},
      {"error ending in newline", "prog", 0, [] { gen_error("bad %s\n", "file"); }, "prog: error: bad file\n",
       "error", "prog: error: bad file\n"},
      {"disaster", "prog", 0, [] { message(1, "gone"); }, "prog: disaster: gone\n", "disaster",
       "prog: disaster: gone"},
      {"fatal level", "prog", 0, [] { message(2, "stop"); }, "prog: fatal: stop\n", "fatal",
       "prog: fatal: stop"},
      {"level 0", "prog", 0, [] { message(0, "plain"); }, "prog: plain\n", unknown, "prog: plain"},
      {"level 6 raw", "prog", 0, [] { message(6, "raw %d", 6); }, "raw 6\n", unknown, "raw 6"},
      {"level 42", "prog", 0, [] { message(42, "odd"); }, "prog: odd\n", unknown, "prog: odd"},
      {"no program name", nullptr, 0, [] { gen_error("bad"); }, "error: bad\n", "error", "error: bad"},
      {"empty program name", "", 0, [] { gen_error("bad"); }, "error: bad\n", "error", "error: bad"},
      {"empty format", "prog", 0, [] { info_empty_format(); }, "prog: info: \n", "info", "prog: info: "},
      {"null format", "prog", 0, [] { gen_info(nullptr); }, "prog: info: ", "info", "prog: info: "},
      {"perror", "prog", ENOENT, [] { gen_perror("open %s", "a.txt"); },
       "prog: fatal: open a.txt: " + no_entry + "\n", "fatal", "prog: fatal: open a.txt: " + no_entry},
      {"perror, errno 0", "prog", 0, [] { gen_perror("open a.txt"); }, "prog: fatal: open a.txt\n", "fatal",
       "prog: fatal: open a.txt"},
      {"perror, errno 0, newline", "prog", 0, [] { gen_perror("open\n"); }, "prog: fatal: open\n", "fatal",
       "prog: fatal: open\n"},
      {"perror, null format", "prog", ENOENT, [] { gen_perror(nullptr); },
       "prog: fatal: : " + no_entry + "\n", "fatal", "prog: fatal: : " + no_entry},
      {"raw with error text", "prog", ENOENT, [] { message(106, "raw"); }, "raw: " + no_entry + "\n", unknown,
       "raw: " + no_entry},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    gen_set_program_name(c.program);
    testlib::log_clear();
    ::testing::internal::CaptureStderr();
    errno = c.errno_before;
    c.report();
    int errno_after = errno;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    if (c.errno_before != 0) {
      EXPECT_EQ(errno_after, 0) << "the reported error is consumed";
    }
    std::vector<CliLogRecord> records = testlib::log_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 4u);
    EXPECT_EQ(records[0].tag, c.tag);
    EXPECT_EQ(records[0].text, c.record);
  }
}

TEST_F(Messages, LongMessageWholeOnStderrAndCutInTheRecord) {
  const std::string body(5000, 'm');
  // "prog: fatal: " has 13 characters, so 4094 - 13 = 4081 characters of the body fit in the
  // record. "prog: error: " is just as long, hence the same sum in the first case.
  const std::string kept = "prog: fatal: " + body.substr(0, 4094 - 13);
  struct Case {
    const char *what;
    int errno_before;
    // The body comes in as a parameter because a lambda without captures cannot reach the local
    // string.
    void (*report)(const char *body);
    std::string line;
    std::string record;
  } cases[] = {
      {"error", 0, [](const char *b) { gen_error("%s", b); }, "prog: error: " + body + "\n",
       "prog: error: " + body.substr(0, 4094 - 13)},
      /* The error text is appended while fewer than 4095 characters are in: one more fits. */
      {"perror", ENOENT, [](const char *b) { gen_perror("%s", b); },
       "prog: fatal: " + body + ": " + no_entry + "\n", kept + ":"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testlib::log_clear();
    ::testing::internal::CaptureStderr();
    errno = c.errno_before;
    c.report(body.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    std::vector<CliLogRecord> records = testlib::log_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, c.record);
  }
  // Checks the 13 used above: a changed prefix would make the sum differ from 4094.
  ASSERT_EQ(kept.size(), 4094u);
}

TEST_F(Messages, LoggingKeepsTheThreadsLastErrorCode) {
  /* The host's slot is read with the system's thread-local lookup, which on Windows resets
  ** the last error code on success. */
  testlib::log_clear();
  // An arbitrary nonzero value, so that a reset to 0 would show.
  plat_set_last_error(777);
  LUMEN_LogString("tag", "text");
  // Read before the records are fetched, so that only the logging call can have changed it.
  EXPECT_EQ(plat_get_last_error(), 777u);
  std::vector<CliLogRecord> records = testlib::log_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "text");
}

TEST_F(Messages, HostPrintsTheRecordsAsTagAndText) {
  testlib::log_clear();
  ::testing::internal::CaptureStderr();
  // One message ends in a newline and the other only contains one. The printout must end both with
  // a single newline and leave the inner one alone.
  gen_warning("disk %d low\n", 2);
  gen_info("two\nlines");
  ::testing::internal::GetCapturedStderr();
  FILE *out = tmpfile();
  ASSERT_NE(out, nullptr);
  cli_log_print(out);
  // A stream open for both reading and writing needs a reposition between the two, and the reading
  // has to start at the beginning.
  rewind(out);
  char text[256] = {};
  size_t n = fread(text, 1, sizeof text - 1, out);
  fclose(out);
  EXPECT_EQ(std::string(text, n), "warning: prog: warning: disk 2 low\ninfo: prog: info: two\nlines\n");
}

TEST_F(Messages, FatalReportsEndTheProcess) {
  // The first argument is the exit status, not a message level.
  EXPECT_EXIT(gen_fatal(1, "broken %s", "file"), ::testing::ExitedWithCode(1),
              exactly("prog: fatal: broken file\n"));
  // With status 0 the line loses its "fatal: " label, though the process still ends.
  EXPECT_EXIT(gen_fatal(0, "done"), ::testing::ExitedWithCode(0), exactly("prog: done\n"));
  EXPECT_EXIT(
      {
        errno = ENOENT;
        gen_perror_exit(1, "open %s", "x");
      },
      ::testing::ExitedWithCode(1), exactly("prog: fatal: open x: " + no_entry + "\n"));
  // A bare exit passes its status on and writes nothing.
  EXPECT_EXIT(gen_exit(5), ::testing::ExitedWithCode(5), exactly(""));
}

// Closing descriptor 1 while "pending" still sits in the buffer makes the flush at exit fail. The
// line must still carry the text for ENOENT, so the reporting code has to take errno before it
// flushes.
TEST_F(Messages, ErrorTextIsThatOfTheFailureReported) {
  /* Flushing standard output first fails here and sets errno of its own. */
  EXPECT_EXIT(
      {
        setvbuf(stdout, nullptr, _IOFBF, 256);
        fputs("pending", stdout);
        close(1);
        errno = ENOENT;
        gen_perror_exit(1, "open %s", "x");
      },
      ::testing::ExitedWithCode(1), exactly("prog: fatal: open x: " + no_entry + "\n"));
}

// The first report starts the exit with status 1, whose handlers run the second report. That one
// must print its line and end the process with its own status 7.
TEST_F(Messages, ReportFromAnExitHandlerEndsAtOnce) {
  /* Handlers run last-registered first: if the second report ran the remaining handlers,
  ** the earlier one would end the process with 9. */
  EXPECT_EXIT(
      {
        atexit([] { std::_Exit(9); });
        atexit([] { gen_fatal(7, "second"); });
        gen_fatal(1, "first");
      },
      ::testing::ExitedWithCode(7), exactly("prog: fatal: first\nprog: fatal: second\n"));
}

#if !defined(_WIN32)
/* Every datagram waiting on reader: one per write call made on the other end. */
std::vector<std::string> take_datagrams(int reader) {
  std::vector<std::string> got;
  // 128 KiB, well above the longest line sent here (about 20,000 characters), because recv cuts a
  // datagram that does not fit. Static, to keep it off the stack.
  static char buffer[1 << 17];
  ssize_t n;
  // With nothing waiting recv gives -1 and the loop ends. A result of 0 is an empty datagram and
  // still counts as a write.
  while ((n = recv(reader, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0)
    got.emplace_back(buffer, (size_t)n);
  return got;
}

/* Makes standard error a datagram socket, so that each write call arrives as one datagram
** on the reader. The writing end does not block: a line sent in more pieces than the socket
** queues loses pieces and fails the test instead of hanging it. Gives the reader. */
int stderr_to_datagrams(int *saved_stderr) {
  int pair[2];
  // Datagram sockets keep the border between writes, which a pipe or stream socket would blur. On
  // failure standard error is left as it was.
  if (socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0) return -1;
  fcntl(pair[0], F_SETFL, O_NONBLOCK);
  // Sends out text buffered so far before descriptor 2 changes, or it would arrive on the socket
  // as an extra write.
  fflush(stderr);
  *saved_stderr = dup(2);
  dup2(pair[0], 2);
  // Descriptor 2 now holds the writing end open, and shares its non-blocking mode, so this copy is
  // not needed.
  close(pair[0]);
  // The caller owns both the reader and the saved descriptor, and restores standard error from the
  // latter.
  return pair[1];
}

TEST_F(Messages, EachLineIsOneWrite) {
  const std::string long_body(5000, 'm'), longer_body(20000, 'n');
  struct Case {
    const char *what;
    int errno_before;
    void (*report)(const std::string &long_body, const std::string &longer_body);
    std::string line;
  } cases[] = {
      {"info", 0, [](const std::string &, const std::string &) { gen_info("x=%d", 5); }, "prog: info: x=5\n"},
      {"perror", ENOENT, [](const std::string &, const std::string &) { gen_perror("open %s", "a.txt"); },
       "prog: fatal: open a.txt: " + no_entry + "\n"},
      {"raw", 0, [](const std::string &, const std::string &) { message(6, "raw %d", 6); }, "raw 6\n"},
      {"null format", 0, [](const std::string &, const std::string &) { gen_warning(nullptr); },
       "prog: warning: "},
      {"beyond the stack part", ENOENT,
       [](const std::string &b, const std::string &) { gen_perror("%s", b.c_str()); },
       "prog: fatal: " + long_body + ": " + no_entry + "\n"},
      {"far beyond it", 0, [](const std::string &, const std::string &b) { gen_error("%s\n", b.c_str()); },
       "prog: error: " + longer_body + "\n"},
  };
  int saved_stderr = -1;
  int reader = stderr_to_datagrams(&saved_stderr);
  ASSERT_GE(reader, 0);
  // Results are collected first and checked after standard error is restored, so that failure
  // messages do not end up in the socket.
  std::vector<std::vector<std::string>> writes;
  for (const Case &c : cases) {
    errno = c.errno_before;
    c.report(long_body, longer_body);
    // Emptied after every report, so that writes[i] belongs to cases[i] alone.
    writes.push_back(take_datagrams(reader));
  }
  // Puts the real standard error back; closing the saved copy afterwards does no harm, since
  // descriptor 2 is a duplicate of it.
  dup2(saved_stderr, 2);
  close(saved_stderr);
  close(reader);
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_EQ(writes[i].size(), 1u);
    EXPECT_EQ(writes[i][0], cases[i].line);
  }
}

bool sigpipe_is(bool pending) {
  sigset_t set;
  if (pending)
    sigpending(&set);
  else
    pthread_sigmask(SIG_BLOCK, nullptr, &set);
  return sigismember(&set, SIGPIPE) == 1;
}

TEST_F(Messages, ALineToAPipeWithoutAReaderIsLostAndTheProcessGoesOn) {
  /* SIGPIPE at its default action ends the process that receives it. */
  testlib::expect_in_fresh_process([] {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    int saved = testlib::stderr_to_readerless_pipe();
    ASSERT_GE(saved, 0);
    errno = ENOENT;
    gen_error("lost %d", 1);
    int errno_after = errno;
    bool blocked_after = sigpipe_is(false), pending_after = sigpipe_is(true);
    /* A SIGPIPE that the host holds blocked and pending is not the library's to take. */
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    pthread_kill(pthread_self(), SIGPIPE);
    gen_warning("lost %d", 2);
    bool host_signal_kept = sigpipe_is(true), host_mask_kept = sigpipe_is(false);
    signal(SIGPIPE, SIG_IGN); /* discards the pending one */
    testlib::stderr_back(saved);
    EXPECT_EQ(errno_after, ENOENT);
    EXPECT_FALSE(blocked_after);
    EXPECT_FALSE(pending_after);
    EXPECT_TRUE(host_signal_kept);
    EXPECT_TRUE(host_mask_kept);
  });
}

/* In a child about to end: an exit handler tells the real standard error how many writes
** reached the datagram socket and what they held. */
int exit_reader = -1, exit_stderr = -1;

// Call it only in a child process and before the report, as standard error is not restored
// afterwards. The report itself ends the process, so the counting has to happen in an exit
// handler. The handler cannot capture anything, which is why the descriptors are globals.
void count_writes_until_exit() {
  exit_reader = stderr_to_datagrams(&exit_stderr);
  atexit([] {
    std::vector<std::string> got = take_datagrams(exit_reader);
    std::string summary = std::to_string(got.size()) + " write(s): ";
    for (const std::string &piece : got)
      summary += piece;
    // Goes to the saved descriptor because EXPECT_EXIT matches the child's original standard
    // error. If that write fails, status 99 makes the test fail.
    if (write(exit_stderr, summary.data(), summary.size()) < 0) std::_Exit(99);
  });
}

TEST_F(Messages, FatalAndOutOfMemoryReportsAreOneWriteEach) {
  EXPECT_EXIT(
      {
        count_writes_until_exit();
        gen_fatal(1, "broken %s", "file");
      },
      ::testing::ExitedWithCode(1), exactly("1 write(s): prog: fatal: broken file\n"));
  EXPECT_EXIT(
      {
        count_writes_until_exit();
        gen_out_of_memory(1000);
      },
      ::testing::ExitedWithCode(3),
      exactly("1 write(s): prog: fatal: Out of memory (0x00000000000003E8 bytes requested)\n"));
  /* A name longer than the report's own room goes out first, on its own. */
  static const std::string long_name(600, 'p');
  // The summary joins the pieces without a separator, so the text still reads as one line and only
  // the count of 2 shows the split.
  EXPECT_EXIT(
      {
        gen_set_program_name(long_name.c_str());
        count_writes_until_exit();
        gen_out_of_memory(1000);
      },
      ::testing::ExitedWithCode(3),
      exactly("2 write(s): " + long_name + ": fatal: Out of memory (0x00000000000003E8 bytes requested)\n"));
}
#endif

// Global so that the exit handler, a lambda without captures, can reach it.
unsigned char *kept_block;

TEST_F(Messages, FreeIsInertOnceExitBegins) {
  // The handler ends the child itself, so the status seen is 0 for an intact block or 6 for a
  // changed one, and never the 1 given to gen_exit.
  EXPECT_EXIT(
      {
        kept_block = (unsigned char *)gen_calloc(64, 1);
        memset(kept_block, 0x5A, 64);
        atexit([] {
          // Reading the block afterwards is valid only because this call must do nothing once the
          // exit has begun.
          gen_free(kept_block);
          bool intact = true;
          for (int i = 0; i < 64; i++)
            intact = intact && kept_block[i] == 0x5A;
          std::_Exit(intact ? 0 : 6);
        });
        gen_exit(1);
      },
      ::testing::ExitedWithCode(0), exactly(""));
}

} // namespace
