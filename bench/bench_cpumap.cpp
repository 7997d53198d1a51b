/*
** Benchmarks of the processor database: lookups by processor ID, core ID and short name,
** and the reading of a definition directory at several sizes.
*/
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cpumap/cpumap.h"
#include "startup/startup.h"
#include "support/memory.h"

namespace {

/* An installation below the system temporary directory, started once for the whole run. */
struct BenchTree {
  std::filesystem::path root;
  BenchTree() {
    root = std::filesystem::temp_directory_path() / ("cpudetect-bench-" + std::to_string(getpid_like()));
    std::filesystem::create_directories(root / "target");
    std::FILE *program = std::fopen((root / "cpudetect.exe").string().c_str(), "wb");
    if (program) std::fclose(program);
    gen_init_from_program_path((root / "cpudetect.exe").string().c_str(), 0);
  }
  ~BenchTree() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  static long getpid_like() { return (long)std::chrono::steady_clock::now().time_since_epoch().count(); }
  /* <target>/<dirname>/cpumapping/cpus_bench.txt: one core (its own fallback, as the table
  ** holds no built-in rows) and lines - 1 processors on it. */
  void definitions(const std::string &dirname, int lines) const {
    std::filesystem::path dir = root / "target" / dirname / "cpumapping";
    std::filesystem::create_directories(dir);
    std::FILE *out = std::fopen((dir / "cpus_bench.txt").string().c_str(), "wb");
    std::fprintf(out, "CPUCORE(300, core_bench, \"Bench Core\", 60, 60)\n");
    for (int i = 1; i < lines; i++)
      std::fprintf(out, "CPUENUM(%d, bench%d, \"Bench Chip %d\", 60)\n", 300 + i, i, i);
    std::fclose(out);
  }
};

const BenchTree &tree() {
  static BenchTree made;
  return made;
}

void BM_FindById(benchmark::State &state) {
  tree();
  for (auto _ : state)
    benchmark::DoNotOptimize(cpumap_find_by_id(CPU_ARCH_PPC, 100));
}
BENCHMARK(BM_FindById);

void BM_FindByCore(benchmark::State &state) {
  tree();
  for (auto _ : state)
    benchmark::DoNotOptimize(cpumap_find_by_core(CPU_ARCH_PPC, 44));
}
BENCHMARK(BM_FindByCore);

/* Names are found through an index: ppc577xkz7260, the last PowerPC row, costs what the first does. */
void BM_FindByNameLastPowerPC(benchmark::State &state) {
  tree();
  for (auto _ : state)
    benchmark::DoNotOptimize(cpumap_find_by_name(CPU_ARCH_PPC, "PPC577XKZ7260"));
}
BENCHMARK(BM_FindByNameLastPowerPC);

void BM_FindByNameFirstPowerPC(benchmark::State &state) {
  tree();
  for (auto _ : state)
    benchmark::DoNotOptimize(cpumap_find_by_name(CPU_ARCH_PPC, "rsc"));
}
BENCHMARK(BM_FindByNameFirstPowerPC);

/* Reading and entering a definition file of range(0) lines into a fresh PowerPC table. */
void BM_ReadDefinitionDirectory(benchmark::State &state) {
  int lines = (int)state.range(0);
  std::string dirname = "bench" + std::to_string(lines);
  tree().definitions(dirname, lines);
  for (auto _ : state) {
    CpuArchData data{CPU_ARCH_PPC, dirname.c_str(), nullptr, nullptr, 0, 0, true, false};
    cpumap_init_dynamic(&data);
    benchmark::DoNotOptimize(data.procs);
    state.PauseTiming();
    cpumap_release(&data);
    state.ResumeTiming();
  }
  state.SetComplexityN(lines);
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ReadDefinitionDirectory)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
