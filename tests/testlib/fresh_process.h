/*
** Runs checks in a child process: start-up, switch initialisation and the directories are
** computed once per process, so each case that needs them fresh gets a process of its own.
** A death test's standard error can be matched as a whole text (exactly).
*/
#ifndef CPUDETECT_TESTS_TESTLIB_FRESH_PROCESS_H
#define CPUDETECT_TESTS_TESTLIB_FRESH_PROCESS_H

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace testlib {

/* Prints the failed checks of the child on standard error, where the parent shows them,
** and ends the child: status 0 when every check held, else 1. */
[[noreturn]] void exit_with_results(const ::testing::TestPartResultArray &results);

/* Collects what is written to the standard error stream (descriptor 2) while it lives;
** unlike GoogleTest's own capture it also works inside a death-test child. */
struct StderrCapture {
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture &operator=(const StderrCapture &) = delete;
  /* Ends the capture (once) and gives everything written since it began. */
  std::string text();

private:
  std::string path;
  int saved = -1;
  bool done = false;
  std::string captured;
};

} // namespace testlib

namespace testlib {

/* The child's side: collects the body's check results, then exits with them. */
template <typename Body> [[noreturn]] void run_checks_and_exit(Body &body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    body();
  }
  exit_with_results(results);
}

} // namespace testlib

namespace testlib {

/* Runs body in a child process; EXPECT_ and ASSERT_ checks work inside it, and the parent
** reports the child's failures. The parent's own state is never touched. */
template <typename Body> void expect_in_fresh_process(Body body) {
  EXPECT_EXIT(run_checks_and_exit(body), ::testing::ExitedWithCode(0), "");
}

/* body must end the process with status and a diagnostic matching pattern. */
template <typename Body> void expect_fresh_process_exit(int status, const char *pattern, Body body) {
  EXPECT_EXIT(body(), ::testing::ExitedWithCode(status), pattern);
}

/* A death test's standard error matched as the whole text, byte for byte, not as a pattern. */
inline ::testing::Matcher<const std::string &> exactly(const std::string &text) {
  return ::testing::Eq(text);
}

} // namespace testlib

#endif
