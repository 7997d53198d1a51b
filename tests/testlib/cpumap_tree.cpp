/*
** Helpers for the processor-database tests: installation trees shared with death-test
** children through the environment, and checks a child reports back on exit.
*/
#include "testlib/cpumap_tree.h"

#include <cstdio>
#include <cstdlib>

#include "cpudetect/cpudetect.h"
#include "platform/platform.h"

namespace testlib {

CpumapTree::CpumapTree(const char *variable_name) : variable(variable_name) {
  const char *inherited = getenv(variable.c_str());
  if (inherited && *inherited) {
    root = inherited;
  } else {
    own = std::make_unique<TempDir>();
    root = own->str();
  }
  write("cpudetect.exe", "");
  std::filesystem::create_directories(root + "/target");
  std::filesystem::create_directories(root + "/defaults");
}

std::string CpumapTree::write(const std::string &relative, const std::string &bytes) const {
  std::filesystem::path p = std::filesystem::path(root) / relative;
  std::filesystem::create_directories(p.parent_path());
  FILE *out = fopen(p.string().c_str(), "wb");
  if (out) {
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
  }
  return p.string();
}

void CpumapTree::publish() const {
  /* A forked child would inherit this process's filled tables and cached directories; a
  ** re-executed one starts empty. Set here, at run time, because a static initializer may
  ** run before the test framework's own flag is initialised. */
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  plat_setenv(variable.c_str(), root.c_str());
}

void CpumapTree::unpublish() const {
  plat_setenv(variable.c_str(), "");
}

void cpumap_start(const CpumapTree &tree) {
  std::string program = tree.program();
  char *argv[2] = {program.data(), nullptr};
  InitCpuDetect(1, argv);
}

const CpumapTree &cpumap_shared_tree() {
  /* Published for the whole run, so every death-test child works in the same tree. */
  static CpumapTree tree("CPUDETECT_TEST_CPUMAP_SHARED_ROOT");
  static bool started = [] {
    tree.publish();
    cpumap_start(tree);
    return true;
  }();
  (void)started;
  return tree;
}

void ChildChecks::expect_eq(int64_t actual, int64_t expected, const std::string &what) {
  if (actual != expected)
    failures += what + ": got " + std::to_string(actual) + ", want " + std::to_string(expected) + "\n";
}

void ChildChecks::expect_str(const char *actual, const char *expected, const std::string &what) {
  bool same = (!actual && !expected) || (actual && expected && std::string(actual) == expected);
  if (!same)
    failures += what + ": got " + (actual ? "\"" + std::string(actual) + "\"" : "null") + ", want " +
                (expected ? "\"" + std::string(expected) + "\"" : "null") + "\n";
}

void ChildChecks::finish() {
  fputs(failures.c_str(), stderr);
  fflush(stderr);
  std::_Exit(failures.empty() ? 0 : 1);
}

} // namespace testlib
