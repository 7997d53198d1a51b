/*
** Helpers shared by the test programs: temporary directory trees and small files.
*/
#ifndef CPUDETECT_TESTS_TESTLIB_H
#define CPUDETECT_TESTS_TESTLIB_H

#include <filesystem>
#include <string>

namespace testlib {

/* A fresh directory below the system's temporary directory, removed with its contents when
** the object goes out of scope. */
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  /* Writes bytes to a file below the directory (parent directories made); gives its path. */
  std::string write(const std::string &relative, const std::string &bytes) const;
  std::string mkdir(const std::string &relative) const;
  std::string str() const { return path.string(); }
};

/* The bytes of a file, or an empty text when it cannot be read. */
std::string read_file(const std::string &path);

/* Path of a committed fixture below tests/fixtures. */
std::string fixture(const std::string &relative);

} // namespace testlib

#endif
