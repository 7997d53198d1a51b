/*
** The platform seam: directory listings and full paths, as the layers above rely on them.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "testlib/testlib.h"

namespace {

TEST(Platform, DirectoryListingGivesEveryEntry) {
  testlib::TempDir tmp;
  tmp.write("a.txt", "a");
  tmp.write("b", "b");
  tmp.mkdir("c");
  PlatDir *dir = plat_dir_open(tmp.str().c_str());
  ASSERT_NE(nullptr, dir);
  // Each name is copied before the next call, so nothing here depends on how long the returned
  // pointer stays valid.
  std::vector<std::string> names;
  while (const char *name = plat_dir_next(dir))
    names.push_back(name);
  EXPECT_EQ(nullptr, plat_dir_next(dir)); /* the end stays the end */
  plat_dir_close(dir);
  // Sorting keeps the test independent of the order in which the system lists entries. The "." and
  // ".." entries are part of the listing, so a caller that walks a tree must skip them.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{".", "..", "a.txt", "b", "c"}), names);
  EXPECT_EQ(nullptr, plat_dir_open((tmp.str() + "/missing").c_str()));
  EXPECT_EQ(nullptr, plat_dir_open(nullptr));
}

TEST(Platform, FullPathJoinsTheWorkingDirectory) {
  char cwd[4096], full[4096];
  ASSERT_TRUE(plat_getcwd(cwd, sizeof cwd));
  size_t n = plat_full_path("name.txt", full, sizeof full);
  std::string expected = std::string(cwd) + PLAT_NATIVE_SEPARATOR + "name.txt";
  // The returned length does not count the terminating zero.
  EXPECT_EQ(expected.size(), n);
  EXPECT_EQ(expected, std::string(full));
  char small[4];
  EXPECT_GE(plat_full_path("name.txt", small, sizeof small), sizeof small); /* too small: says so */
  // An empty name gives 0 and not the working directory.
  EXPECT_EQ(0u, plat_full_path("", full, sizeof full));
}

} // namespace
