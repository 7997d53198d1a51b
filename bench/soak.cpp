/*
** A soak through the loaded library: a million mixed requests (all six methods, valid and
** malformed, AnalyzeExecFile over every fixture) in one process, resident memory printed every
** tenth of the way, and whether it stayed flat; every answer must equal the first one given.
*/
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

/* Requests of every method, valid and not, and texts that are no request at all. */
const char *const kRequests[] = {
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":99},\"id\":2}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":\"24\"},\"id\":\"s\"}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{},\"id\":3}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuNameLookup\",\"params\":{\"cpuMajorType\":16,\"cpuMinorType\":100,"
    "\"cpuCoprocType\":0},\"id\":4}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuNameLookup\",\"params\":{\"cpuMajorType\":3,\"cpuMinorType\":6,"
    "\"cpuCoprocType\":3},\"id\":5}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuNameLookup\",\"params\":{\"cpuMajorType\":10,\"cpuMinorType\":1,"
    "\"cpuCoprocType\":20},\"id\":6}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuNameLookup\",\"params\":{\"cpuMajorType\":6,\"cpuMinorType\":-1,"
    "\"cpuCoprocType\":7},\"id\":7}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuNameLookup\",\"params\":{\"cpuMajorType\":16},\"id\":8}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuShortNameLookup\",\"params\":{\"cpuMajorType\":24,\"cpuMinorType\":"
    "48},"
    "\"id\":9}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuShortNameLookup\",\"params\":{\"cpuMajorType\":16,\"cpuMinorType\":"
    "99999},\"id\":10}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuMinorFromCpuList\",\"params\":{\"cpuMajorType\":24,"
    "\"cpuMinorType\":"
    "9999,\"coreList\":\"foo,CortexA9\"},\"id\":11}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuMinorFromCpuList\",\"params\":{\"cpuMajorType\":24,"
    "\"cpuMinorType\":"
    "9999,\"coreList\":\"foo, cortexa9,,\"},\"id\":12}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuMinorFromCpuList\",\"params\":{\"cpuMajorType\":24,"
    "\"cpuMinorType\":"
    "1,\"coreList\":7},\"id\":13}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"NextCompatibleCore\",\"params\":{\"cpuMajorType\":16,\"cpuMinorType\":"
    "100},"
    "\"id\":14}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"NextCompatibleCore\",\"params\":{\"cpuMajorType\":4,\"cpuMinorType\":"
    "8},"
    "\"id\":15}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"NextCompatibleCore\",\"params\":{\"cpuMajorType\":52,\"cpuMinorType\":"
    "-1},"
    "\"id\":16}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"AnalyzeExecFile\",\"params\":{\"filename\":\"/nonexistent/"
    "file\"},\"id\":17}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"AnalyzeExecFile\",\"params\":{\"filename\":\"/\"},\"id\":18}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"AnalyzeExecFile\",\"params\":{\"filename\":7},\"id\":19}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"Nope\",\"params\":{},\"id\":20}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24}}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"id\":21}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":[24],\"id\":22}",
    "{\"jsonrpc\":\"2.0\",\"method\":7,\"params\":{},\"id\":23}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":99999999999999999999},\"id\":"
    "24}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"type\":4},\"id\":25}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"CpuShortNameLookup\",\"params\":{\"cpuMajorType\":24,\"cpuMinorType\":"
    "48,"
    "\"x\":\"\\u0000\\ud800\\n\"},\"id\":26}",
    "",
    "{",
    "[1]",
    "{\"a\":tru}",
    "{\"a\":\"\xff\xfe\"}",
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1} trailing",
    "null",
    "nul",
};

/* Resident memory in KiB, from /proc/self/status; -1 when it cannot be read. */
long resident_kib() {
  FILE *status = fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kib = -1;
  // A line such as "VmRSS:    5120 kB" gives 5120: the offset 6 skips the label, and strtol passes
  // over the blanks and stops at the unit.
  while (fgets(line, sizeof line, status))
    if (!strncmp(line, "VmRSS:", 6)) kib = strtol(line + 6, nullptr, 10);
  fclose(status);
  return kib;
}

} // namespace

int main(int argc, char **argv) {
  long count = 1000000;
  // Options are applied in turn, so the last one that sets the count wins. A trailing --requests
  // without a number falls through to the usage text.
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--requests") && i + 1 < argc)
      count = atol(argv[++i]);
    else if (!strcmp(argv[i], "--quick"))
      count = 200000;
    else {
      fputs("usage: soak [--quick | --requests N]\n", stderr);
      // Status 2 keeps a wrong command line apart from status 1, a soak that failed.
      return 2;
    }
  }
  // Keeps step below at 1 or more, as n % step would otherwise divide by zero. Text that atol
  // reads as 0 also ends up as 10 requests.
  if (count < 10) count = 10;

  std::vector<std::string> requests(std::begin(kRequests), std::end(kRequests));
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(std::string(CPUDETECT_FIXTURES) + "/exec"))
    files.push_back(entry.path().string());
  // The directory iterator promises no order; sorting gives each file the same index from run to
  // run, and so the same place in the pseudo-random sequence.
  std::sort(files.begin(), files.end());
  for (const std::string &file : files)
    requests.push_back("{\"jsonrpc\":\"2.0\",\"method\":\"AnalyzeExecFile\",\"params\":{\"filename\":\"" +
                       file + "\"},\"id\":100}");
  /* a deep nest and a wide object, refused and answered */
  requests.push_back(std::string(100000, '['));
  // A thousand members named m0 to m999 come before "type", the one the other ChooseCpuService
  // requests use. Each is followed by a comma, so "type" can be appended directly.
  std::string wide = "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{";
  for (int i = 0; i < 1000; i++)
    wide += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  requests.push_back(wide + "\"type\":24},\"id\":101}");

  bench::start_library(argv[0]);
  // Only standard error is silenced; the table goes to standard output and stays visible.
  bench::quiet_stderr(true); /* the MIPS fixtures report at every analysis */
  // One pass over all requests records the reference answers, first[i] belonging to requests[i],
  // so neither vector may be reordered or resized afterwards. The answers are copied into strings
  // because the later comparisons need them long after the call. The pass also runs each request
  // once before memory is first sampled.
  std::vector<std::string> first(requests.size());
  for (size_t i = 0; i < requests.size(); i++)
    first[i] = CpuDetectDispatch(requests[i].c_str());

  printf("soak: %ld requests, %zu different ones (%zu files analysed), in one process\n", count,
         requests.size(), files.size());
  printf("%10s %12s\n", "requests", "VmRSS KiB");
  // Rounds down, so a count that is not a multiple of ten prints extra rows: 25 requests give a
  // step of 2 and 12 rows, the last at request 24.
  long step = count / 10;
  // The -1 in after_warm_up marks that no sample has been taken yet.
  long after_warm_up = -1, last = -1, differing = 0;
  /* A fixed pseudo-random order, so neighbours vary from one pass to the next. */
  uint64_t state = 0x9E3779B97F4A7C15ull;
  // The time taken includes the comparisons and the memory samples, so the figure per request is
  // slightly above the cost of the call alone.
  double start = bench::now_ns();
  // Counts from 1, so the first sample falls after a full step of requests: with 1000000 the rows
  // come at 100000, 200000 and so on up to the end.
  for (long n = 1; n <= count; n++) {
    // A linear congruential step that relies on unsigned overflow wrapping modulo 2 to the 64th.
    // The start value is fixed, so a run over the same request list repeats the same order.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the shift keeps the upper 31
    // bits before the remainder picks an index.
    size_t which = (size_t)((state >> 33) % requests.size());
    const char *response = CpuDetectDispatch(requests[which].c_str());
    // Compared before the next dispatch, so no copy is needed. A difference is counted and the run
    // goes on, which lets the summary tell one stray answer from many.
    if (strcmp(response, first[which].c_str())) differing++;
    if (n % step == 0) {
      last = resident_kib();
      // The baseline is the sample after the first tenth, so memory the library takes while
      // settling in is not held against it.
      if (after_warm_up < 0) after_warm_up = last;
      printf("%10ld %12ld\n", n, last);
      fflush(stdout);
    }
  }
  double seconds = (bench::now_ns() - start) / 1e9;
  bench::quiet_stderr(false);
  // From 14200 KiB at the baseline to 14900 at the end is +700 and flat, while +1024 is already
  // not flat. Memory that shrank gives a negative number and counts as flat. Only the two end
  // samples matter; a peak between them shows in the rows but does not change the verdict.
  long grew = last - after_warm_up;
  bool flat = grew < 1024;
  // Seconds become microseconds per request: 5.0 s over 1000000 requests prints as 5.00 us.
  printf("%.1f s, %.2f us per request; answers differing from the first: %ld\n", seconds,
         seconds * 1e6 / (double)count, differing);
  printf("resident memory %s: %+ld KiB from request %ld to %ld (flat means under 1024 KiB)\n",
         flat ? "flat" : "NOT flat", grew, step, count);
  // Success needs both flat memory and no differing answer; either failure alone gives status 1.
  return flat && differing == 0 ? 0 : 1;
}
