/*
** Helpers for the processor-database tests: an installation tree a fresh process can start
** in, and the run of a test body in such a process with its failures reported back.
*/
#ifndef CPUDETECT_TESTS_CPUMAP_TREE_H
#define CPUDETECT_TESTS_CPUMAP_TREE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "testlib/testlib.h"

namespace testlib {

/* An installation: <root>/cpudetect.exe (the program file), <root>/target and
** <root>/defaults. A death-test child re-running the test body finds the parent's tree
** through the environment and reuses it, so the tree is made (and removed) once. */
struct CpumapTree {
  std::string root;
  std::unique_ptr<TempDir> own; /* null in a child that reuses its parent's tree */
  /* variable names the environment entry through which children find the tree. */
  explicit CpumapTree(const char *variable = "CPUDETECT_TEST_CPUMAP_ROOT");
  /* Writes a file below the root; gives its path. */
  std::string write(const std::string &relative, const std::string &bytes) const;
  std::string program() const { return root + "/cpudetect.exe"; }
  /* Publishes the root to child processes started from now on, and makes death tests start
  ** their children afresh; unpublish() ends the publishing. */
  void publish() const;
  void unpublish() const;
  std::string variable;
};

/* Starts the library in this process as a host would, with the tree's program path. */
void cpumap_start(const CpumapTree &tree);

/* The process-wide tree of tests that use their own architecture tables: started once. */
const CpumapTree &cpumap_shared_tree();

/* Failures of checks made in a child process, written to its standard error on exit. */
struct ChildChecks {
  std::string failures;
  void expect(bool ok, const std::string &what) {
    if (!ok) failures += what + "\n";
  }
  void expect_eq(int64_t actual, int64_t expected, const std::string &what);
  void expect_str(const char *actual, const char *expected, const std::string &what);
  /* Ends the process: status 0 with no failures, else 1 with them on standard error. */
  [[noreturn]] void finish();
};

} // namespace testlib

/* Runs body (taking testlib::ChildChecks &) in a fresh process started in tree: the process
** tables and directories there are empty, whatever this process has done. */
#define CPUMAP_IN_FRESH_PROCESS(tree, body)                                                                  \
  do {                                                                                                       \
    (tree).publish();                                                                                        \
    EXPECT_EXIT(                                                                                             \
        {                                                                                                    \
          testlib::cpumap_start(tree);                                                                       \
          testlib::ChildChecks checks_;                                                                      \
          body(checks_);                                                                                     \
          checks_.finish();                                                                                  \
        },                                                                                                   \
        ::testing::ExitedWithCode(0), "");                                                                   \
    (tree).unpublish();                                                                                      \
  } while (0)

#endif
