/*
** How cost grows with size, through the loaded library: requests of 1 KiB to 16 MiB in four
** shapes (time per byte, and the heap's peak over the request's size), and definition
** directories of 1,000 to 100,000 lines (the first lookup that reads them, per line).
*/
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

/* The heap as the library sees it: this program's allocation functions stand in for the C
** library's, so the library's calls come here too, and the bytes held are counted while
** counting is on (it is off while timing). */
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

bool g_counting = false;
int64_t g_held = 0; /* bytes held in blocks allocated while counting */
int64_t g_peak = 0; /* the most g_held has been */

void note(int64_t change) {
  g_held += change;
  if (g_held > g_peak) g_peak = g_held;
}

void *noted(void *block) {
  if (block && g_counting) note((int64_t)malloc_usable_size(block));
  return block;
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) void *malloc(size_t size) {
  return noted(__libc_malloc(size));
}
__attribute__((visibility("default"))) void *calloc(size_t count, size_t size) {
  return noted(__libc_calloc(count, size));
}
__attribute__((visibility("default"))) void *memalign(size_t alignment, size_t size) {
  return noted(__libc_memalign(alignment, size));
}
__attribute__((visibility("default"))) void *aligned_alloc(size_t alignment, size_t size) {
  return noted(__libc_memalign(alignment, size));
}
__attribute__((visibility("default"))) int posix_memalign(void **out, size_t alignment, size_t size) {
  void *block = noted(__libc_memalign(alignment, size));
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}
__attribute__((visibility("default"))) void free(void *block) {
  if (block && g_counting) note(-(int64_t)malloc_usable_size(block));
  __libc_free(block);
}
__attribute__((visibility("default"))) void *realloc(void *block, size_t size) {
  int64_t before = block && g_counting ? (int64_t)malloc_usable_size(block) : 0;
  void *resized = __libc_realloc(block, size);
  if (g_counting) {
    if (resized)
      note((int64_t)malloc_usable_size(resized) - before);
    else if (size == 0)
      note(-before);
  }
  return resized;
}
}

namespace {

const int64_t KiB = 1024, MiB = 1024 * 1024;

/* A request shape: a ChooseCpuService request whose params carry one large part. */
struct Shape {
  const char *name;
  const char *prefix; /* the request up to the large part */
  const char *unit;   /* repeated to fill the request; "%d" takes the repetition's number */
  const char *last;   /* after the last unit, when the units end with a separator */
  const char *suffix; /* the rest of the request */
};

const Shape kShapes[] = {
    {"long string", "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"pad\":\"",
     "abcdefghijklmnopqrstuvwxyz012345", "", "\"},\"id\":1}"},
    {"escapes", "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"pad\":\"",
     "\\n\\t\\\"\\\\\\/\\u00e9\\u20ac", "", "\"},\"id\":1}"},
    {"many members", "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{", "\"m%d\":%d,",
     "\"type\":24", "},\"id\":1}"},
    {"long array", "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"pad\":[",
     "%d,", "0", "]},\"id\":1}"},
};

const int64_t kSizes[] = {1 * KiB, 64 * KiB, 1 * MiB, 16 * MiB};

std::string size_name(int64_t bytes) {
  return bytes >= MiB ? std::to_string(bytes / MiB) + " MiB" : std::to_string(bytes / KiB) + " KiB";
}

/* A request of the shape of about the given size (within one unit of it). The numbered
** units count from 0; the array's numbers stay one digit long. */
std::string make_request(const Shape &shape, int64_t bytes) {
  std::string text = shape.prefix;
  int64_t tail = (int64_t)strlen(shape.last) + (int64_t)strlen(shape.suffix);
  bool array = !strcmp(shape.name, "long array");
  char unit[64];
  for (int i = 0; (int64_t)text.size() + tail < bytes; i++) {
    int n = array ? i % 10 : i;
    snprintf(unit, sizeof unit, shape.unit, n, n);
    text += unit;
  }
  return text + shape.last + shape.suffix;
}

struct Row {
  const Shape *shape;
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

int requests_table(const bench::Plan &plan) {
  std::vector<Row> rows;
  for (const Shape &shape : kShapes)
    for (int64_t size : kSizes)
      rows.push_back({&shape, size, make_request(shape, size), 0});

  int faults = 0;
  CpuDetectDispatch(
      "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1}");
  for (Row &row : rows) {
    g_held = g_peak = 0;
    g_counting = true;
    const char *response = CpuDetectDispatch(row.request.c_str());
    g_counting = false;
    row.peak = g_peak;
    if (!strstr(response, "\"cpuServiceName\" : \"ARMService\"")) {
      fprintf(stderr, "%s %s: unexpected response: %.200s\n", row.shape->name, size_name(row.size).c_str(),
              response);
      faults++;
    }
    /* back to a small response, so the next row's count starts alike */
    CpuDetectDispatch(
        "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1}");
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

  printf("Requests by size and shape (ChooseCpuService with one large part in its params): ns per "
         "byte,\nmedian of %d interleaved repetitions, each batch after one untimed request; peak "
         "heap held by\nthe library during the request\n\n",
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
           bench::goal_text((double)row.peak / bytes, 4.0).c_str());
  }
  printf("\n");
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
           kShapes[s].name, at16m / at64k, bench::goal_text(at16m / at64k, 1.5).c_str(), most / least);
  }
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
  int pipe_fds[2];
  if (pipe(pipe_fds)) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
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
    if (!strstr(response, expected.c_str())) took = -1;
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
    bench::start_library(argv[0]);
    faults += requests_table(plan);
  }
  return faults ? 1 : 0;
}
