/*
** Helpers shared by the test programs: temporary directory trees and small files.
*/
#include "testlib/testlib.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testlib {

TempDir::TempDir() {
  // Shared by all threads of the process, so two objects made at the same clock value still get
  // different names.
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    path = fs::temp_directory_path() /
           ("cpudetect-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code ec;
    // create_directory gives false for a directory that already exists, so a name held by another
    // process is never shared: after "-0" is refused, the next round tries "-1" with the same
    // stamp.
    if (fs::create_directory(path, ec)) break;
  }
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(path, ec);
}

std::string TempDir::write(const std::string &relative, const std::string &bytes) const {
  fs::path p = path / relative;
  fs::create_directories(p.parent_path());
  // Binary mode keeps "\n" from becoming "\r\n" on Windows.
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return p.string();
}

std::string TempDir::mkdir(const std::string &relative) const {
  fs::path p = path / relative;
  fs::create_directories(p);
  return p.string();
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string fixture(const std::string &relative) {
  return std::string(CPUDETECT_FIXTURES) + "/" + relative;
}

} // namespace testlib
