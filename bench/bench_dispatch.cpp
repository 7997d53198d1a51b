/*
** The round trip of CpuDetectDispatch for "ChooseCpuService" and for the error paths, and,
** beside it, parsing plus re-serialising the same request text with other JSON libraries.
*/
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "cpudetect/cpudetect.h"
#include "support/memory.h"
#include "json/json.h"

#ifdef HAVE_NLOHMANN_JSON
#include <nlohmann/json.hpp>
#endif
#ifdef HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

// Sends fixed request texts through CpuDetectDispatch in one shared loop, RoundTrip, which also
// reports the mean response length. The parse-and-write benchmarks leave the dispatcher out and
// work on kChoose directly, so their times compare with one another on equal input. main starts
// the library before any benchmark runs.
const char kChoose[] =
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1}";

void RoundTrip(benchmark::State &state, const char *request) {
  size_t bytes = 0;
  for (auto _ : state) {
    const char *response = CpuDetectDispatch(request);
    benchmark::DoNotOptimize(response);
    // The strlen is inside the timed loop, so a long response adds its own scan to the figure.
    bytes += strlen(response);
  }
  // Read after the loop, when the iteration count is final: 3 responses of 120 bytes give 360 / 3
  // = 120.
  state.counters["response_bytes"] = benchmark::Counter((double)bytes / (double)state.iterations());
}

void BM_Dispatch_ChooseCpuService(benchmark::State &state) {
  RoundTrip(state, kChoose);
}
void BM_Dispatch_UnknownFamily(benchmark::State &state) {
  RoundTrip(state, "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":99},\"id\":1}");
}
// params is present but empty, so what is missing is the type, not the object around it.
void BM_Dispatch_MissingParameter(benchmark::State &state) {
  RoundTrip(state, "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{},\"id\":1}");
}
void BM_Dispatch_UnknownMethod(benchmark::State &state) {
  RoundTrip(state, "{\"jsonrpc\":\"2.0\",\"method\":\"Nope\",\"params\":{},\"id\":7}");
}
void BM_Dispatch_MissingId(benchmark::State &state) {
  RoundTrip(state, "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{}}");
}
// Well-formed JSON, so the refusal comes after parsing, unlike the broken literal in the next
// benchmark.
void BM_Dispatch_NotAnObject(benchmark::State &state) {
  RoundTrip(state, "[1]");
}
void BM_Dispatch_ParseErrorThreeLines(benchmark::State &state) {
  RoundTrip(state, "{\"a\":tru}");
}
void BM_Dispatch_Empty(benchmark::State &state) {
  RoundTrip(state, "");
}

void BM_Dispatch_TooDeep(benchmark::State &state) {
  // Brackets that are never closed, so the text could not parse at any permitted depth. Built
  // once, outside the timing.
  std::string deep(100000, '[');
  RoundTrip(state, deep.c_str());
}

/* One request whose params object has 100,000 members with distinct names: the reader
** indexes a large object by name, so this stays linear in the member count. */
void BM_Dispatch_WideParams(benchmark::State &state) {
  std::string request = "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{";
  for (int i = 0; i < 100000; i++) {
    if (i) request += ',';
    request += "\"m" + std::to_string(i) + "\":" + std::to_string(i);
  }
  // type follows all the numbered members, so it is the last one the reader meets. The whole text
  // is about 1.5 million bytes.
  request += ",\"type\":24},\"id\":1}";
  RoundTrip(state, request.c_str());
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)request.size());
}

/* Our reader and writer alone over the same text, for comparison with the libraries. */
void BM_Ours_ParseWrite(benchmark::State &state) {
  for (auto _ : state) {
    JsonValue *value = JsonParse(kChoose, nullptr);
    TextBuffer buffer;
    TextBufferInit(&buffer);
    JsonWrite(&buffer, value);
    benchmark::DoNotOptimize(buffer.text);
    // Both releases are timed too, matching the other libraries, whose objects are destroyed
    // within each iteration.
    TextBufferDestroy(&buffer);
    JsonFree(value);
  }
}

#ifdef HAVE_NLOHMANN_JSON
void BM_Nlohmann_ParseDump(benchmark::State &state) {
  for (auto _ : state) {
    std::string text = nlohmann::json::parse(kChoose).dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Nlohmann_ParseDump);
#endif

#ifdef HAVE_RAPIDJSON
void BM_RapidJSON_ParseWrite(benchmark::State &state) {
  for (auto _ : state) {
    // Document, buffer and writer are made anew each time, so no memory they hold carries over to
    // the next iteration.
    rapidjson::Document document;
    document.Parse(kChoose);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
}
BENCHMARK(BM_RapidJSON_ParseWrite);
#endif

BENCHMARK(BM_Dispatch_ChooseCpuService);
BENCHMARK(BM_Dispatch_UnknownFamily);
BENCHMARK(BM_Dispatch_MissingParameter);
BENCHMARK(BM_Dispatch_UnknownMethod);
BENCHMARK(BM_Dispatch_MissingId);
BENCHMARK(BM_Dispatch_NotAnObject);
BENCHMARK(BM_Dispatch_ParseErrorThreeLines);
BENCHMARK(BM_Dispatch_Empty);
BENCHMARK(BM_Dispatch_TooDeep);
BENCHMARK(BM_Dispatch_WideParams);
BENCHMARK(BM_Ours_ParseWrite);

} // namespace

int main(int argc, char **argv) {
  // A writable array, since argv elements are char *. The library gets this argument list of its
  // own and does not see the benchmark options.
  char program[] = "bench_dispatch";
  char *host_argv[] = {program, nullptr};
  InitCpuDetect(1, host_argv);
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the options it knows; anything left ends the run before a benchmark
  // starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
