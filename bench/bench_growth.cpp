/*
** How cost grows with size, through the loaded library: requests of 1 KiB to 16 MiB in five
** shapes (time per byte made first in a fresh process and made again and again in one, and the
** heap's peak over the request's size), and definition directories of 1,000 to 100,000 lines
** (the first lookup that reads them, per line).
*/
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "heap_count.h"
#include "request_shapes.h"

namespace {

using bench::KiB;
using bench::kShapes;
using bench::MiB;
using bench::size_name;

const int64_t kSizes[] = {1 * KiB, 64 * KiB, 1 * MiB, 16 * MiB};

/* Per byte at 16 MiB over per byte at 64 KiB, at most. */
const double kFlatGoal = 1.3;

/* The heap's peak over the request's size, at most. */
const double kPeakGoal = 8.0;

const char kSmall[] =
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1}";

struct Row {
  const bench::Shape *shape;
  int64_t size;
  std::string request;
  int64_t peak; /* heap bytes the library held at most during the request, beyond before */
};

/* What a large request leaves to the next one: the time of a 64 KiB long-string request right
** after each shape's 16 MiB request, beside the same request after another 64 KiB one. */
int carry_over_table(const std::vector<Row> &rows, const bench::Plan &plan) {
  const std::string &next = rows[1].request;
  int repetitions = std::max(3, plan.repetitions / 3);
  std::vector<std::vector<double>> after(std::size(kShapes));
  std::vector<double> alone;
  for (int rep = 0; rep < repetitions; rep++) {
    for (size_t s = 0; s < std::size(kShapes); s++) {
      CpuDetectDispatch(rows[s * std::size(kSizes) + 3].request.c_str());
      double start = bench::now_ns();
      CpuDetectDispatch(next.c_str());
      after[s].push_back(bench::now_ns() - start);
      CpuDetectDispatch(next.c_str());
      start = bench::now_ns();
      CpuDetectDispatch(next.c_str());
      alone.push_back(bench::now_ns() - start);
    }
  }
  printf("\nThe next request after a 16 MiB one: a 64 KiB long string, ms (median of %d)\n", repetitions);
  printf("%-13s %10s %10s %7s\n", "after", "ms", "alone ms", "ratio");
  double base = bench::median(alone);
  for (size_t s = 0; s < std::size(kShapes); s++) {
    double took = bench::median(after[s]);
    printf("%-13s %10.3f %10.3f %7s\n", kShapes[s].name, took / 1e6, base / 1e6,
           bench::ratio_text(took, base).c_str());
  }
  return 0;
}

/* Per byte at 16 MiB over per byte at 64 KiB, and the largest over the smallest per byte, of
** each shape; ns holds the time of every row, shape by shape in the order of kSizes. */
void flatness_lines(const std::vector<Row> &rows, const std::vector<double> &ns) {
  for (size_t s = 0; s < std::size(kShapes); s++) {
    size_t first = s * std::size(kSizes);
    double at64k = ns[first + 1] / (double)rows[first + 1].request.size();
    double at16m = ns[first + 3] / (double)rows[first + 3].request.size();
    double least = 1e300, most = 0;
    for (size_t i = first; i < first + std::size(kSizes); i++) {
      double per = ns[i] / (double)rows[i].request.size();
      least = std::min(least, per);
      most = std::max(most, per);
    }
    printf("%-13s per byte at 16 MiB over 64 KiB: %.2fx (%s); largest over smallest per byte: %.2fx\n",
           kShapes[s].name, at16m / at64k, bench::goal_text(at16m / at64k, kFlatGoal).c_str(), most / least);
  }
}

/* What measure gives when run in a fresh child process, or a negative value on failure. */
double in_fresh_process(const std::function<double()> &measure) {
  int pipe_fds[2];
  if (pipe(pipe_fds)) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    double took = measure();
    if (write(pipe_fds[1], &took, sizeof took) != (ssize_t)sizeof took) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  double took = -1;
  if (child < 0 || read(pipe_fds[0], &took, sizeof took) != (ssize_t)sizeof took) took = -1;
  close(pipe_fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return took;
}

/* The nanoseconds of one request made first in a fresh process (the library started and one
** small request answered before it), or a negative value on failure. */
double fresh_request_ns(const char *program, const std::string &request) {
  return in_fresh_process([&] {
    bench::start_library(program);
    CpuDetectDispatch(kSmall);
    double start = bench::now_ns();
    const char *response = CpuDetectDispatch(request.c_str());
    double took = bench::now_ns() - start;
    return strstr(response, bench::kShapeAnswer) ? took : -1;
  });
}

std::vector<Row> make_rows() {
  std::vector<Row> rows;
  for (const bench::Shape &shape : kShapes)
    for (int64_t size : kSizes)
      rows.push_back({&shape, size, bench::make_request(shape, size), 0});
  return rows;
}

/* Cold: every request made first in a fresh process, so that each size pays alike for the
** memory it is the first to touch. Runs before this process starts the library. */
int cold_table(const char *program, const bench::Plan &plan) {
  std::vector<Row> rows = make_rows();
  int repetitions = std::max(5, plan.repetitions / 2);
  std::vector<std::vector<double>> samples(rows.size());
  int faults = 0;
  for (int rep = 0; rep < repetitions; rep++) {
    for (size_t i = 0; i < rows.size(); i++) {
      double took = fresh_request_ns(program, rows[i].request);
      if (took < 0)
        faults++;
      else
        samples[i].push_back(took);
    }
  }
  std::vector<double> ns;
  for (const auto &s : samples)
    ns.push_back(bench::median(s));
  printf("Requests by size and shape, cold: each made first in a fresh process (after one small request),\n"
         "ns per byte, median of %d interleaved repetitions\n\n",
         repetitions);
  printf("%-13s %7s %9s %10s\n", "shape", "size", "ns/byte", "ms/request");
  for (size_t i = 0; i < rows.size(); i++)
    printf("%-13s %7s %9.3f %10.3f\n", rows[i].shape->name, size_name(rows[i].size).c_str(),
           ns[i] / (double)rows[i].request.size(), ns[i] / 1e6);
  printf("\n");
  flatness_lines(rows, ns);
  if (faults) printf("%d fresh requests failed\n", faults);
  return faults;
}

/* Warm: each request asked again and again in this process. */
int requests_table(const bench::Plan &plan) {
  std::vector<Row> rows = make_rows();
  int faults = 0;
  CpuDetectDispatch(kSmall);
  for (Row &row : rows) {
    heap::start();
    const char *response = CpuDetectDispatch(row.request.c_str());
    heap::stop();
    row.peak = heap::peak;
    if (!strstr(response, bench::kShapeAnswer)) {
      fprintf(stderr, "%s %s: unexpected response: %.200s\n", row.shape->name, size_name(row.size).c_str(),
              response);
      faults++;
    }
    /* back to small requests, so the next row's count starts alike: the first leaves what the
    ** library kept for this row unused, the second gives it back */
    CpuDetectDispatch(kSmall);
    CpuDetectDispatch(kSmall);
  }

  std::vector<bench::Subject> subjects;
  for (const Row &row : rows)
    subjects.push_back({row.shape->name, [&row](long n) {
                          for (long i = 0; i < n; i++)
                            bench::keep(CpuDetectDispatch(row.request.c_str()));
                        }});
  bench::Plan own = plan;
  own.warm_up = true;
  std::vector<double> ns = bench::measure(subjects, own);

  printf("Requests by size and shape, warm (ChooseCpuService with one large part in its params): ns per\n"
         "byte, median of %d interleaved repetitions, each batch after one untimed request; peak heap held\n"
         "by the library during the request\n\n",
         plan.repetitions);
  printf("%-13s %7s %9s %10s %12s %10s  %s\n", "shape", "size", "ns/byte", "ms/request", "peak heap",
         "peak/size", "goal");
  for (size_t i = 0; i < rows.size(); i++) {
    const Row &row = rows[i];
    double bytes = (double)row.request.size();
    char peak[32];
    snprintf(peak, sizeof peak, "%.1f KiB", (double)row.peak / KiB);
    printf("%-13s %7s %9.3f %10.3f %12s %9.2fx  %s\n", row.shape->name, size_name(row.size).c_str(),
           ns[i] / bytes, ns[i] / 1e6, peak, (double)row.peak / bytes,
           bench::goal_text((double)row.peak / bytes, kPeakGoal).c_str());
  }
  printf("\n");
  flatness_lines(rows, ns);
  return faults + carry_over_table(rows, plan);
}

/* An installation below root for the definition directories: the program file, and a PowerPC
** definition file of the given number of lines: one core, then processors on it. */
std::string make_installation(const std::filesystem::path &root, int lines) {
  std::filesystem::path dir = root / "target" / "ppc" / "cpumapping";
  std::filesystem::create_directories(dir);
  std::string program = (root / "host").string();
  if (FILE *f = fopen(program.c_str(), "wb")) fclose(f);
  FILE *out = fopen((dir / "cpus_bench.txt").string().c_str(), "wb");
  if (!out) return "";
  fprintf(out, "CPUCORE(300, core_bench, \"Bench Core\", 60, 60)\n");
  for (int i = 1; i < lines; i++)
    fprintf(out, "CPUENUM(%d, bench%d, \"Bench Chip %d\", 60)\n", 300 + i, i, i);
  fclose(out);
  return program;
}

/* One fresh process started on the installation: a lookup of a built-in PowerPC processor
** first (the built-in rows), then the timed lookup of the file's last processor, whose miss
** reads the definition files. Gives the nanoseconds, or a negative value on failure. */
double first_lookup_ns(const std::string &program, int lines) {
  return in_fresh_process([&] {
    bench::start_library(program.c_str());
    CpuDetectDispatch(
        "{\"jsonrpc\":\"2.0\",\"method\":\"CpuShortNameLookup\",\"params\":{\"cpuMajorType\":16,"
        "\"cpuMinorType\":100},\"id\":1}");
    std::string request =
        "{\"jsonrpc\":\"2.0\",\"method\":\"CpuShortNameLookup\",\"params\":{\"cpuMajorType\":16,"
        "\"cpuMinorType\":" +
        std::to_string(300 + lines - 1) + "},\"id\":1}";
    double start = bench::now_ns();
    const char *response = CpuDetectDispatch(request.c_str());
    double took = bench::now_ns() - start;
    std::string expected = "\"bench" + std::to_string(lines - 1) + "\"";
    return strstr(response, expected.c_str()) ? took : -1;
  });
}

int definitions_table(const bench::Plan &plan) {
  const int kLines[] = {1000, 10000, 100000};
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("cpudetect-growth-" + std::to_string(getpid()));
  std::vector<std::string> programs;
  for (int lines : kLines)
    programs.push_back(make_installation(root / std::to_string(lines), lines));

  std::vector<std::vector<double>> samples(std::size(kLines));
  int faults = 0;
  for (int rep = 0; rep < plan.repetitions; rep++) {
    for (size_t i = 0; i < std::size(kLines); i++) {
      double took = first_lookup_ns(programs[i], kLines[i]);
      if (took < 0)
        faults++;
      else
        samples[i].push_back(took);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);

  printf("Definition directories: the first lookup that reads a PowerPC definition file, in a fresh "
         "process\n(median of %d interleaved repetitions)\n\n",
         plan.repetitions);
  printf("%8s %12s %10s\n", "lines", "ms", "ns/line");
  double least = 1e300, most = 0;
  for (size_t i = 0; i < std::size(kLines); i++) {
    double ns = bench::median(samples[i]);
    double per = ns / kLines[i];
    least = std::min(least, per);
    most = std::max(most, per);
    printf("%8d %12.3f %10.1f\n", kLines[i], ns / 1e6, per);
  }
  printf("\nper line, largest over smallest: %.2fx: %s\n", most / least,
         most / least <= 1.5 ? "linear (<= 1.50x)" : "NOT linear (> 1.50x)");
  if (faults) printf("%d lookups failed\n", faults);
  return faults;
}

} // namespace

int main(int argc, char **argv) {
  bench::Plan plan = bench::plan_from_args(argc, argv);
  bool requests = true, definitions = true;
  if (argc == 2 && !strcmp(argv[1], "--requests"))
    definitions = false;
  else if (argc == 2 && !strcmp(argv[1], "--definitions"))
    requests = false;
  else if (argc != 1) {
    fputs("usage: bench_growth [--quick] [--repetitions N] [--requests | --definitions]\n", stderr);
    return 2;
  }
  int faults = 0;
  /* Each definition run starts the library in a child of its own, so before this process does. */
  if (definitions) faults += definitions_table(plan);
  if (definitions && requests) printf("\n");
  if (requests) {
    /* The cold requests each start the library in a child of their own, so before this process does. */
    faults += cold_table(argv[0], plan);
    printf("\n");
    bench::start_library(argv[0]);
    faults += requests_table(plan);
  }
  return faults ? 1 : 0;
}
