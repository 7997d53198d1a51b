/*
** The platform seam: directory listings, full paths and positional reads, as the layers above
** rely on them.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/files.h"
#include "testlib/testlib.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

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

/* The bytes gen_pread gives for count bytes at offset, with its failure flag. */
std::string pread_text(PlatFile file, size_t count, int64_t offset, bool *failed) {
  std::string bytes(count, '?');
  bytes.resize(gen_pread(file, &bytes[0], count, offset, failed));
  return bytes;
}

TEST(Platform, PositionalReadsTakeTheirOffsetAndNoPosition) {
  testlib::TempDir tmp;
  std::string path = tmp.write("ten", "0123456789");
  PlatFile file = gen_open_regular(path.c_str());
  ASSERT_NE(PLAT_NO_FILE, file);
  EXPECT_EQ(10, gen_file_size(file));
  struct Case {
    int64_t offset;
    size_t count;
    const char *bytes;
  } cases[] = {
      {3, 4, "3456"}, {0, 4, "0123"}, /* no position moved by the read before */
      {8, 10, "89"},  {10, 1, ""},    {(int64_t)1 << 40, 8, ""}, {-1, 4, ""}, /* no seek reaches it */
      {0, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    bool failed = false;
    EXPECT_EQ(c.bytes, pread_text(file, c.count, c.offset, &failed));
    EXPECT_FALSE(failed);
  }
  char byte = 0;
  EXPECT_EQ(1, plat_pread(file, &byte, 1, 9));
  EXPECT_EQ('9', byte);
  EXPECT_EQ(0, plat_pread(file, &byte, 1, 10)); /* the end of the file is no failure */
  EXPECT_EQ(0, plat_close(file));
  gen_close_file(PLAT_NO_FILE); /* nothing to close */
}

TEST(Platform, OpenForPositionalReadsRefusesWhatIsNoRegularFile) {
  testlib::TempDir tmp;
  errno = 0;
  EXPECT_EQ(PLAT_NO_FILE, gen_open_regular((tmp.str() + "/missing").c_str()));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(PLAT_NO_FILE, gen_open_regular(tmp.mkdir("sub").c_str()));
  if (!PLAT_WINDOWS) {
    EXPECT_EQ(EISDIR, errno);
  }
  EXPECT_EQ(PLAT_NO_FILE, gen_open_regular(PLAT_WINDOWS ? "NUL" : "/dev/zero"));
  EXPECT_EQ(ENXIO, errno);
  EXPECT_EQ(PLAT_NO_FILE, gen_open_regular(nullptr));
  EXPECT_EQ(0, errno);
}

#if !defined(_WIN32)
TEST(Platform, AFailedPositionalReadIsToldFromTheEndOfTheFile) {
  // A directory opened as a descriptor: every read of it fails.
  testlib::TempDir tmp;
  int fd = open(tmp.str().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  bool failed = false;
  EXPECT_EQ("", pread_text((PlatFile)fd, 4, 0, &failed));
  EXPECT_TRUE(failed);
  close(fd);
}
#endif

} // namespace
