/*
** Message reporting tests: the exact line on standard error for every level and for the
** system-error forms, its event-log copy and the cut of long copies, and the exit paths.
*/
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "eventlog/eventlog.h"
#include "platform/platform.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/startup.h"
#include "testlib/logcapture.h"

namespace {

void set_program_name(const char *name) {
  gen_free(gen_program_name);
  gen_program_name = nullptr;
  if (!name) return;
  gen_program_name = (char *)gen_calloc(strlen(name) + 1, 1);
  memcpy(gen_program_name, name, strlen(name));
}

void message(int level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  domessage(level, format, args);
  va_end(args);
}

::testing::Matcher<const std::string &> exactly(const std::string &text) {
  return ::testing::Eq(text);
}

const std::string no_entry = strerror(ENOENT);
const char unknown[] = "DOMESSAGE Unknown Code";

class Messages : public ::testing::Test {
protected:
  void SetUp() override {
    testlib::log_attach();
    set_program_name("prog");
  }
  void TearDown() override { set_program_name(nullptr); }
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
      {"empty format", "prog", 0, [] { gen_info(""); }, "prog: info: \n", "info", "prog: info: "},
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
    set_program_name(c.program);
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
  const std::string kept = "prog: fatal: " + body.substr(0, 4094 - 13);
  struct Case {
    const char *what;
    int errno_before;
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
  ASSERT_EQ(kept.size(), 4094u);
}

TEST_F(Messages, LoggingKeepsTheThreadsLastErrorCode) {
  /* The host's slot is read with the system's thread-local lookup, which on Windows resets
  ** the last error code on success. */
  testlib::log_clear();
  plat_set_last_error(777);
  LUMEN_LogString("tag", "text");
  EXPECT_EQ(plat_get_last_error(), 777u);
  std::vector<CliLogRecord> records = testlib::log_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "text");
}

TEST_F(Messages, HostPrintsTheRecordsAsTagAndText) {
  testlib::log_clear();
  ::testing::internal::CaptureStderr();
  gen_warning("disk %d low\n", 2);
  gen_info("two\nlines");
  ::testing::internal::GetCapturedStderr();
  FILE *out = tmpfile();
  ASSERT_NE(out, nullptr);
  cli_log_print(out);
  rewind(out);
  char text[256] = {};
  size_t n = fread(text, 1, sizeof text - 1, out);
  fclose(out);
  EXPECT_EQ(std::string(text, n), "warning: prog: warning: disk 2 low\ninfo: prog: info: two\nlines\n");
}

TEST_F(Messages, FatalReportsEndTheProcess) {
  EXPECT_EXIT(gen_fatal(1, "broken %s", "file"), ::testing::ExitedWithCode(1),
              exactly("prog: fatal: broken file\n"));
  EXPECT_EXIT(gen_fatal(0, "done"), ::testing::ExitedWithCode(0), exactly("prog: done\n"));
  EXPECT_EXIT(
      {
        errno = ENOENT;
        gen_perror_exit(1, "open %s", "x");
      },
      ::testing::ExitedWithCode(1), exactly("prog: fatal: open x: " + no_entry + "\n"));
  EXPECT_EXIT(gen_exit(5), ::testing::ExitedWithCode(5), exactly(""));
}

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

unsigned char *kept_block;

TEST_F(Messages, FreeIsInertOnceExitBegins) {
  EXPECT_EXIT(
      {
        kept_block = (unsigned char *)gen_calloc(64, 1);
        memset(kept_block, 0x5A, 64);
        atexit([] {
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
