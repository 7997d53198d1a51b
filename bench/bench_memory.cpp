/*
** The heap a request takes, through the loaded library, beside RapidJSON's DOM reading the same
** text: the most heap each holds while it works, over the request's size, for every request
** shape at 64 KiB to 100 MB, and what the library still holds once it has answered the same
** request a second time, which is what it keeps for requests like it. Both are
** counted by this program's own allocation functions, which the library's and RapidJSON's
** calls reach alike.
*/
#include <cstdio>
#include <string>

#include <rapidjson/document.h>

#include "harness.h"
#include "heap_count.h"
#include "request_shapes.h"

namespace {

const int64_t kSizes[] = {64 * bench::KiB, 1 * bench::MiB, 16 * bench::MiB, 100000000};

/* What the library may keep between requests. */
const int64_t kKeptBound = 64 * bench::MiB;

/* The peer: RapidJSON's DOM, as it reads a text by default. Gives false on a parse error. */
bool rapidjson_read(const std::string &text) {
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  return !document.HasParseError();
}

/* "1.23x" of a peak over a size. */
std::string per_byte(int64_t peak, int64_t size) {
  char text[32];
  snprintf(text, sizeof text, "%.2fx", (double)peak / (double)size);
  return text;
}

std::string mib(int64_t bytes) {
  char text[32];
  snprintf(text, sizeof text, "%.1f", (double)bytes / (double)bench::MiB);
  return text;
}

const char kSmall[] =
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1}";

} // namespace

int main(int argc, char **argv) {
  bench::plan_from_args(argc, argv); /* takes --quick; every row is the same requests either way */
  bench::start_library(argv[0]);
  CpuDetectDispatch(kSmall);

  printf(
      "Peak heap per request byte: ours through CpuDetectDispatch beside RapidJSON's DOM (Document::Parse)\n"
      "of the same ChooseCpuService request, both counted by the program's allocation functions;\n"
      "held after: what the library still holds once it has answered the same request twice\n"
      "(goal: <= %s MiB)\n\n",
      mib(kKeptBound).c_str());
  printf("%-13s %7s %10s %9s %10s %9s %7s  %-46s %10s\n", "shape", "size", "ours MiB", "per byte",
         "Rapid MiB", "per byte", "ratio", "goal (<= RapidJSON, <= 8.00x)", "held after");
  int faults = 0;
  for (const bench::Shape &shape : bench::kShapes) {
    for (int64_t size : kSizes) {
      std::string request = bench::make_request(shape, size);
      int64_t bytes = (int64_t)request.size();

      /* The peak of the request made once; what is held after it was made a second time,
      ** when the library has what it keeps for a request like it. */
      heap::start();
      const char *response = CpuDetectDispatch(request.c_str());
      int64_t ours = heap::peak;
      response = CpuDetectDispatch(request.c_str());
      int64_t held = heap::held > 0 ? heap::held : 0;
      heap::stop();
      if (!strstr(response, bench::kShapeAnswer)) {
        fprintf(stderr, "%s %s: unexpected response: %.200s\n", shape.name, bench::size_name(size).c_str(),
                response);
        faults++;
      }
      /* back to small requests, so that the next row starts alike: the first leaves what the
      ** library kept for this row unused, the second gives it back */
      CpuDetectDispatch(kSmall);
      CpuDetectDispatch(kSmall);

      heap::start();
      bool read = rapidjson_read(request);
      int64_t peer = heap::peak;
      heap::stop();
      if (!read) {
        fprintf(stderr, "%s %s: RapidJSON did not read the request\n", shape.name,
                bench::size_name(size).c_str());
        faults++;
      }

      double ratio = (double)ours / (double)peer, scale = (double)ours / (double)bytes;
      std::string goal;
      if (ratio <= 1.0 && scale <= 8.0) goal = "met";
      if (ratio > 1.0) goal = "MISSED by " + bench::ratio_text(ours, peer) + " of RapidJSON";
      if (scale > 8.0)
        goal += std::string(goal.empty() ? "" : "; ") + "MISSED by " + bench::ratio_text(scale, 8.0);
      std::string kept = mib(held) + (held <= kKeptBound ? " met" : " MISSED");
      printf("%-13s %7s %10s %9s %10s %9s %7s  %-46s %10s\n", shape.name, bench::size_name(size).c_str(),
             mib(ours).c_str(), per_byte(ours, bytes).c_str(), mib(peer).c_str(),
             per_byte(peer, bytes).c_str(), bench::ratio_text(ours, peer).c_str(), goal.c_str(),
             kept.c_str());
      fflush(stdout);
    }
  }
  return faults ? 1 : 0;
}
