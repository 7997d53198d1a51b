/*
** The round trip of each of the six methods through the loaded library, beside RapidJSON's
** parse plus write and nlohmann-json's parse plus dump of the same request, and simdjson's
** On-Demand parse with a hand-written response of the same text: the least a JSON-RPC
** dispatcher could do. Prints one table row per method, each peer's ratio in the same run.
*/
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "harness.h"
#include "method_cases.h"
#include "simdjson_peer.h"

namespace {

// Returns a std::string copy because the buffer dies with this call. Used only for the untimed
// check in main; the timed loop repeats these steps inline to leave that copy out of the figure.
std::string rapidjson_round_trip(const char *text) {
  rapidjson::Document document;
  document.Parse(text);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return buffer.GetString();
}

} // namespace

int main(int argc, char **argv) {
  bench::Plan plan = bench::plan_from_args(argc, argv);
  bench::start_library(argv[0]);

  printf("Round trips through CpuDetectDispatch, ns per request (median of %d interleaved "
         "repetitions)\n",
         plan.repetitions);
  printf("  peers: RapidJSON parse+write, nlohmann-json parse+dump, simdjson On-Demand parse + "
         "hand-written response;\n  for AnalyzeExecFile every peer also opens, reads 64 bytes of "
         "and closes the file\n\n");
  printf("%-20s %9s %10s %7s %9s %7s %9s %7s  %s\n", "method", "ours", "RapidJSON", "ratio", "nlohmann",
         "ratio", "simdjson", "ratio", "goal (ours/RapidJSON)");

  int faults = 0;
  for (const bench::MethodCase &c : bench::kMethodCases) {
    std::string file = bench::method_file(c);
    std::string request = bench::method_request(c);
    const char *text = request.c_str();
    // Points into file, which lives until the end of this pass; null tells the peers there is no
    // file to open.
    const char *path = c.file ? file.c_str() : nullptr;

    std::string ours = bench::dispatch_copy(text);
    // Searches from the end, so an "id" inside the result is not mistaken for the response's own.
    // The text sought is 7 characters long, hence at + 7 is where the id's value starts.
    size_t at = ours.rfind("\"id\" : ");
    if (at == std::string::npos || ours.find("\"result\"") == std::string::npos) {
      fprintf(stderr, "%s: no result: %s\n", c.method, ours.c_str());
      faults++;
      continue;
    }
    // Cuts the id's digits out of the library's response: one ending in "id" : 1} gives a head up
    // to the space after the colon and a tail of }. The id must be a number with text after it,
    // since substr throws when no other character follows.
    HandWritten *hand = hand_written_make(request, ours.substr(0, at + 7),
                                          ours.substr(ours.find_first_not_of("0123456789", at + 7)));
    // A mismatch makes the exit status 1, but the method is still timed and its row printed.
    if (!hand_round_trip(hand) || hand_response(hand) != ours) {
      fprintf(stderr, "%s: the hand-written response differs: %s\n", c.method, hand_response(hand).c_str());
      faults++;
    }

    // The order fixes the indices of ns below: 0 ours, 1 RapidJSON, 2 nlohmann, 3 simdjson. The
    // lambdas capture by reference, so text, path and hand must outlive measure().
    std::vector<bench::Subject> subjects = {
        {"ours",
         [&](long n) {
           for (long i = 0; i < n; i++)
             bench::keep(CpuDetectDispatch(text));
         }},
        {"RapidJSON",
         [&](long n) {
           for (long i = 0; i < n; i++) {
             // Made anew each time, so setting up and releasing the document and buffer count in
             // the figure.
             rapidjson::Document document;
             document.Parse(text);
             rapidjson::StringBuffer buffer;
             rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
             document.Accept(writer);
             bench::keep(buffer.GetString());
             if (path) bench::floor_once(path);
           }
         }},
        {"nlohmann",
         [&](long n) {
           for (long i = 0; i < n; i++) {
             std::string dumped = nlohmann::json::parse(text).dump();
             bench::keep(dumped.data());
             if (path) bench::floor_once(path);
           }
         }},
        {"simdjson",
         [&](long n) {
           for (long i = 0; i < n; i++) {
             bench::keep(hand_round_trip(hand));
             if (path) bench::floor_once(path);
           }
         }},
    };
    if (rapidjson_round_trip(text).empty()) faults++;
    std::vector<double> ns = bench::measure(subjects, plan);
    // Below 1 the library is faster: 500 ns against 1000 ns gives 0.50, which meets a goal of
    // 0.50.
    double to_rapidjson = ns[0] / ns[1];
    printf("%-20s %9s %10s %7s %9s %7s %9s %7s  %s\n", c.method, bench::figure(ns[0]).c_str(),
           bench::figure(ns[1]).c_str(), bench::ratio_text(ns[0], ns[1]).c_str(),
           bench::figure(ns[2]).c_str(), bench::ratio_text(ns[0], ns[2]).c_str(),
           bench::figure(ns[3]).c_str(), bench::ratio_text(ns[0], ns[3]).c_str(),
           bench::goal_text(to_rapidjson, c.goal).c_str());
    // Shows each row before the next method's long measurement, even into a pipe.
    fflush(stdout);
    hand_written_free(hand);
  }
  // A missed goal leaves the status at 0; only faults change it.
  return faults ? 1 : 0;
}
