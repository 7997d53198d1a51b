/*
** Cost of "AnalyzeExecFile": one round trip through CpuDetectDispatch for an ELF file, a
** PE file and a refused file, and a batch over the real fixtures, beside the floor (open,
** read 64 bytes, close) and libelf reading the same headers; and damaged copies of the
** fixtures (truncations, 0xFF words over the tables), reporting the slowest one.
*/
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpudetect/cpudetect.h"

#if defined(HAVE_LIBELF)
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>
#endif

namespace {

std::string fixture(const char *name) {
  return std::string(CPUDETECT_FIXTURES) + "/exec/" + name;
}

void start_library() {
  static bool started = false;
  if (started) return;
  static char program[] = "bench_exec";
  char *argv[] = {program, nullptr};
  InitCpuDetect(1, argv);
  started = true;
}

std::string request_for(const std::string &path) {
  return "{\"jsonrpc\":\"2.0\",\"method\":\"AnalyzeExecFile\",\"params\":{\"filename\":\"" + path +
         "\"},\"id\":1}";
}

/* The real fixtures, in a fixed order. */
std::vector<std::string> real_files() {
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(std::string(CPUDETECT_FIXTURES) + "/exec")) {
    std::string name = entry.path().filename().string();
    if (name != "expected.tsv" && name.rfind("LICENSE.", 0) != 0) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void round_trip(benchmark::State &state, const char *name) {
  start_library();
  std::string request = request_for(fixture(name));
  for (auto _ : state) {
    const char *response = CpuDetectDispatch(request.c_str());
    benchmark::DoNotOptimize(response);
  }
  if (!strstr(CpuDetectDispatch(request.c_str()), "\"result\"")) state.SkipWithError("no result");
}

void BM_AnalyzeElf(benchmark::State &state) {
  round_trip(state, "x86-64.o");
}
void BM_AnalyzePe(benchmark::State &state) {
  round_trip(state, "pe-amd64.exe");
}
void BM_AnalyzeRefused(benchmark::State &state) {
  round_trip(state, "coff-arm64.obj");
}

/* The least any analysis costs: open the file, read its first bytes, close it. */
void floor_once(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return;
  char head[64];
  size_t got = fread(head, 1, sizeof head, f);
  benchmark::DoNotOptimize(got);
  fclose(f);
}

void BM_FloorOpenRead64Close(benchmark::State &state) {
  std::string path = fixture("x86-64.o");
  for (auto _ : state)
    floor_once(path);
}

void BM_AnalyzeBatch(benchmark::State &state) {
  start_library();
  std::vector<std::string> requests;
  for (const std::string &file : real_files())
    requests.push_back(request_for(file));
  for (auto _ : state)
    for (const std::string &request : requests)
      benchmark::DoNotOptimize(CpuDetectDispatch(request.c_str()));
  state.SetItemsProcessed(state.iterations() * (int64_t)requests.size());
}

void BM_FloorBatch(benchmark::State &state) {
  std::vector<std::string> files = real_files();
  for (auto _ : state)
    for (const std::string &file : files)
      floor_once(file);
  state.SetItemsProcessed(state.iterations() * (int64_t)files.size());
}

#if defined(HAVE_LIBELF)
/* libelf reading the ELF header and the section count, as the analysis does. */
bool libelf_once(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool ok = false;
  if (Elf *elf = elf_begin(fd, ELF_C_READ, nullptr)) {
    GElf_Ehdr header;
    size_t sections = 0;
    ok = gelf_getehdr(elf, &header) != nullptr && elf_getshdrnum(elf, &sections) == 0;
    benchmark::DoNotOptimize(header.e_machine);
    elf_end(elf);
  }
  close(fd);
  return ok;
}

void BM_LibelfElf(benchmark::State &state) {
  elf_version(EV_CURRENT);
  std::string path = fixture("x86-64.o");
  for (auto _ : state)
    benchmark::DoNotOptimize(libelf_once(path));
}

void BM_LibelfBatch(benchmark::State &state) {
  elf_version(EV_CURRENT);
  std::vector<std::string> files = real_files();
  for (auto _ : state)
    for (const std::string &file : files)
      benchmark::DoNotOptimize(libelf_once(file));
  state.SetItemsProcessed(state.iterations() * (int64_t)files.size());
}
BENCHMARK(BM_LibelfElf);
BENCHMARK(BM_LibelfBatch);
#endif

BENCHMARK(BM_FloorOpenRead64Close);
BENCHMARK(BM_AnalyzeElf);
BENCHMARK(BM_AnalyzePe);
BENCHMARK(BM_AnalyzeRefused);
BENCHMARK(BM_FloorBatch);
BENCHMARK(BM_AnalyzeBatch);

} // namespace

/* Damaged copies of every fixture: truncations at every 7th length and 0xFF words at every
** 29th offset. Each iteration analyses all of them; "slowest_us" is the worst single file. */
void BM_AnalyzeDamaged(benchmark::State &state) {
  start_library();
  std::string path = (std::filesystem::temp_directory_path() / "cpudetect-bench-damaged").string();
  std::vector<std::string> forms;
  for (const std::string &file : real_files()) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t n = 0; n < bytes.size(); n += 7)
      forms.push_back(bytes.substr(0, n));
    for (size_t at = 0; at + 8 <= bytes.size(); at += 29) {
      std::string copy = bytes;
      copy.replace(at, 8, std::string(8, '\xFF'));
      forms.push_back(copy);
    }
  }
  std::string request = request_for(path);
  double slowest = 0;
  FILE *quiet = freopen("/dev/null", "w", stderr); /* MIPS copies report on every analysis */
  for (auto _ : state) {
    for (const std::string &form : forms) {
      state.PauseTiming();
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(form.data(), (std::streamsize)form.size());
      }
      state.ResumeTiming();
      auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(CpuDetectDispatch(request.c_str()));
      std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      slowest = std::max(slowest, took.count());
    }
  }
  (void)quiet;
  std::filesystem::remove(path);
  state.counters["files"] = (double)forms.size();
  state.counters["slowest_us"] = slowest;
  state.SetItemsProcessed((int64_t)(state.iterations() * forms.size()));
}
BENCHMARK(BM_AnalyzeDamaged)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
