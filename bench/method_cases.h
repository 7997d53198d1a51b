/*
** One request of each of the six methods, as the round-trip table and the thread-scaling
** table send them: the same texts, so that their figures can be read side by side.
*/
#ifndef CPUDETECT_BENCH_METHOD_CASES_H
#define CPUDETECT_BENCH_METHOD_CASES_H

#include <iterator>
#include <string>

namespace bench {

/* One method's request; file names a fixture that is opened by the request. */
struct MethodCase {
  const char *method; /* method name */
  const char *params; /* params object, or null when built from the file */
  const char *file;   /* fixture below tests/fixtures/exec, or null */
  double goal;        /* ours over RapidJSON at most */
};

inline constexpr MethodCase kMethodCases[] = {
    {"ChooseCpuService", "{\"type\":24}", nullptr, 0.5},
    {"CpuNameLookup", "{\"cpuMajorType\":16,\"cpuMinorType\":100,\"cpuCoprocType\":0}", nullptr, 1.0},
    {"CpuShortNameLookup", "{\"cpuMajorType\":24,\"cpuMinorType\":48}", nullptr, 1.0},
    {"CpuMinorFromCpuList", "{\"cpuMajorType\":24,\"cpuMinorType\":9999,\"coreList\":\"foo,CortexA9\"}",
     nullptr, 1.0},
    {"NextCompatibleCore", "{\"cpuMajorType\":16,\"cpuMinorType\":100}", nullptr, 1.0},
    {"AnalyzeExecFile", nullptr, "x86-64.o", 1.0},
};
static_assert(std::size(kMethodCases) == 6, "one row per method");

/* The fixture a case opens, as a path, or "" when it opens none. */
inline std::string method_file(const MethodCase &c) {
  return c.file ? std::string(CPUDETECT_FIXTURES) + "/exec/" + c.file : "";
}

/* The request text of a case. */
inline std::string method_request(const MethodCase &c) {
  std::string params = c.params ? c.params : "{\"filename\":\"" + method_file(c) + "\"}";
  return std::string("{\"jsonrpc\":\"2.0\",\"method\":\"") + c.method + "\",\"params\":" + params +
         ",\"id\":1}";
}

} // namespace bench

#endif
