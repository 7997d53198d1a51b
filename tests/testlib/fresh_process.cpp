/*
** The child side of EXPECT_IN_FRESH_PROCESS: report the child's failed checks and exit.
*/
#include "testlib/fresh_process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "testlib/testlib.h"

namespace testlib {

void exit_with_results(const ::testing::TestPartResultArray &results) {
  int failed = 0;
  for (int i = 0; i < results.size(); i++) {
    const ::testing::TestPartResult &part = results.GetTestPartResult(i);
    if (!part.failed()) continue;
    failed++;
    fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
            part.message());
  }
  fflush(nullptr);
  std::exit(failed ? 1 : 0);
}

StderrCapture::StderrCapture() {
  /* Named after the process: ctest runs cases of one program side by side, and under wine
  ** their objects often lie at the same addresses. */
  static int counter = 0;
  path = (std::filesystem::temp_directory_path() /
          ("cpudetect-stderr-" + std::to_string((long long)getpid()) + "-" + std::to_string(counter++)))
             .string();
  fflush(stderr);
  FILE *sink = fopen(path.c_str(), "wb");
  if (!sink) return;
  saved = dup(2);
  dup2(fileno(sink), 2);
  fclose(sink);
}

std::string StderrCapture::text() {
  if (!done) {
    done = true;
    fflush(stderr);
    if (saved >= 0) {
      dup2(saved, 2);
      close(saved);
    }
    captured = read_file(path);
    std::remove(path.c_str());
  }
  return captured;
}

StderrCapture::~StderrCapture() {
  text();
}

} // namespace testlib
