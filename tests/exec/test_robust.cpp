/*
** Robustness of the analysis over damaged real files: every truncation of a file's first
** bytes and byte flips across its headers and tables answer in little memory and never
** end or crash the process. (How long they take is measured in bench/bench_exec.cpp.)
*/
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "exec/analyze.h"
#include "exec/elf_reader.h"
#include "exec/objcodes.h"
#include "exec_builder.h"
#include "support/files.h"
#include "testlib/testlib.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

using namespace exectest;

namespace {

/* Peak resident memory in KiB, or -1 where it cannot be asked. */
long peak_kib() {
#if defined(__linux__) && !defined(EXEC_SANITIZED)
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) == 0) return usage.ru_maxrss;
#endif
  return -1;
}

/* The real fixtures and a few built files whose note and PE paths the fixtures lack. */
std::vector<std::pair<std::string, std::string>> originals() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto &entry : std::filesystem::directory_iterator(testlib::fixture("exec"))) {
    std::string name = entry.path().filename().string();
    if (name == "expected.tsv" || name.rfind("LICENSE.", 0) == 0) continue; /* answers and notices */
    files.emplace_back(name, testlib::read_file(entry.path().string()));
  }
  std::string note = renesas_note(3, 1, false) + renesas_note(4, 2, false);
  files.emplace_back(
      "v850-32",
      build_elf({32, false, EM_V850, 0xF0100000, {{".text", 1, "code"}, {".note.renesas", 7, note}}}));
  files.emplace_back(
      "v850-64-be",
      build_elf({64, true, EM_V800, 0xF0300000, {{".note.renesas", 7, renesas_note(11, 1, true)}}}));
  files.emplace_back("pe-alpha", build_pe(0x84, 0x01));
  files.emplace_back("ti-coff", build_coff(0xC2, 0x00, 0x40, false));
  return files;
}

/* Hands each damaged form of one file to use, one at a time: truncations and byte
** replacements. */
void damaged_forms(const std::string &bytes, const std::function<void(const std::string &)> &use) {
  size_t size = bytes.size();
  for (size_t n = 0; n < size && n <= 200; n++)
    use(bytes.substr(0, n));
  for (size_t n = 201; n < size; n += 97)
    use(bytes.substr(0, n));
  const char values[] = {'\x00', '\xFF', '\x80', '\x7F'};
  auto flip = [&](size_t at) {
    for (char v : values) {
      if (bytes[at] == v) continue;
      std::string copy = bytes;
      copy[at] = v;
      use(copy);
    }
  };
  for (size_t at = 0; at < size && at < 96; at++)
    flip(at);
  for (size_t at = 96; at < size; at += 13)
    flip(at);
  // Whole words of 0xFF over the section tables: the largest counts, offsets and sizes.
  for (size_t at = 96; at + 8 <= size; at += 53) {
    std::string copy = bytes;
    copy.replace(at, 8, std::string(8, '\xFF'));
    use(copy);
  }
}

TEST(Robustness, DamagedFilesAnswerInLittleMemoryAndNeverEndTheProcess) {
  testlib::TempDir dir;
  long before = peak_kib();
  double slowest = 0;
  std::string slowest_what;
  size_t analysed = 0, refused = 0;
  testing::internal::CaptureStderr(); /* MIPS flags without variant report on every damaged copy */
  for (const auto &original : originals()) {
    /* Plain references: clang before 16 cannot capture a structured binding in a lambda. */
    const std::string &name = original.first;
    const std::string &bytes = original.second;
    std::string path = dir.write(name, "");
    size_t index = 0;
    damaged_forms(bytes, [&](const std::string &form) {
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(form.data(), (std::streamsize)form.size());
      }
      ExecFileInfo info;
      auto start = std::chrono::steady_clock::now();
      analyze_exec_file(path.c_str(), &info);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (ms > slowest) {
        slowest = ms;
        slowest_what = name + " form " + std::to_string(index);
      }
      analysed++;
      if (info.error.fatal) refused++;
      ASSERT_LT(strlen(info.error.msg), sizeof info.error.msg);
      index++;
    });
  }
  testing::internal::GetCapturedStderr();
  long after = peak_kib();
  EXPECT_GT(analysed, 10000u);
  EXPECT_GT(refused, 0u);
  if (before >= 0 && after >= 0) {
    EXPECT_LT(after - before, 4 * 1024) << "peak memory grew by " << after - before << " KiB";
  }
  printf("analysed %zu damaged files, %zu refused; slowest %.3f ms (%s)\n", analysed, refused, slowest,
         slowest_what.c_str());
}

} // namespace
