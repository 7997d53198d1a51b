/*
** "AnalyzeExecFile" per file through the loaded library, beside the floor (open, read 64 bytes,
** close) and libelf (elf_begin and gelf_getehdr), over a list of files; with --once, one pass
** of one of the three over the list, for counting its system calls from outside.
*/
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include "harness.h"

namespace {

/* Ours over the floor (open, read, close), at most. */
const double kFloorGoal = 1.4;

const char kUsage[] = "usage: bench_analyze [--quick] [--repetitions N] LIST\n"
                      "       bench_analyze --once analyze|floor|libelf LIST\n"
                      "LIST: a file naming one file to analyse per line\n";

// Needs elf_version to have been called, or elf_begin gives null and only the open and close get
// timed. A file that is not ELF still costs the attempt: gelf_getehdr then gives null, which is
// kept like any other result.
void libelf_once(const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (Elf *elf = elf_begin(fd, ELF_C_READ, nullptr)) {
    GElf_Ehdr header;
    bench::keep(gelf_getehdr(elf, &header));
    elf_end(elf);
  }
  close(fd);
}

/* The files of a list with their requests, in the list's order. */
struct FileSet {
  std::string name;
  std::vector<std::string> paths;
  std::vector<std::string> requests;
};

/* "ELF", "PE" (an "MZ" header) or "other", from the file's first bytes. */
const char *kind_of(const std::string &path) {
  // Zeroed so that an empty, very short or unopenable file matches neither signature and counts as
  // "other".
  char head[4] = {0};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (read(fd, head, sizeof head) < 0) head[0] = 0;
    close(fd);
  }
  // The literal is split because a hex escape takes every hex digit after it: joined, the E of
  // "ELF" would become part of the escape.
  if (!memcmp(head,
              "\x7f"
              "ELF",
              4))
    return "ELF";
  if (head[0] == 'M' && head[1] == 'Z') return "PE";
  return "other";
}

// Pushes to both vectors together, so index i names the same file in each, and builds the request
// text here, outside the timed loops.
void add(FileSet &set, const std::string &path) {
  set.paths.push_back(path);
  set.requests.push_back(bench::analyze_request(path));
}

int run_once(const char *mode, const std::vector<std::string> &paths) {
  std::vector<std::string> requests;
  // Built in all three modes, so this preparation weighs the same in each count and cancels out
  // when they are compared.
  for (const std::string &path : paths)
    requests.push_back(bench::analyze_request(path));
  if (!strcmp(mode, "analyze")) {
    bench::quiet_stderr(true);
    for (const std::string &request : requests)
      bench::keep(CpuDetectDispatch(request.c_str()));
  } else if (!strcmp(mode, "floor")) {
    for (const std::string &path : paths)
      bench::floor_once(path.c_str());
  } else if (!strcmp(mode, "libelf")) {
    for (const std::string &path : paths)
      libelf_once(path.c_str());
  } else {
    fputs(kUsage, stderr);
    return 2;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  bench::Plan plan = bench::plan_from_args(argc, argv);
  bench::start_library(argv[0]);
  // libelf refuses elf_begin until this has been called, so it comes before both the --once path
  // and the measurements.
  elf_version(EV_CURRENT);
  if (argc == 4 && !strcmp(argv[1], "--once")) return run_once(argv[2], bench::read_list(argv[3]));
  if (argc != 2) {
    fputs(kUsage, stderr);
    return 2;
  }
  std::vector<std::string> paths = bench::read_list(argv[1]);
  if (paths.empty()) {
    fprintf(stderr, "bench_analyze: %s names no file\n", argv[1]);
    return 2;
  }

  // The names of sets 1 to 3 must equal the strings kind_of returns, as files are sorted by that
  // comparison. "all files" equals none of them, so an ELF file lands in sets 0 and 1, once each.
  std::vector<FileSet> sets(4);
  sets[0].name = "all files";
  sets[1].name = "ELF";
  sets[2].name = "PE";
  sets[3].name = "other";
  int answered = 0;
  for (const std::string &path : paths) {
    add(sets[0], path);
    const char *kind = kind_of(path);
    for (FileSet &set : sets)
      if (set.name == kind) add(set, path);
    bench::quiet_stderr(true);
    std::string response = bench::dispatch_copy(bench::analyze_request(path).c_str());
    bench::quiet_stderr(false);
    // Matches the exact spacing around the colon; a response without this text is not counted as
    // answered.
    if (response.find("\"msg\" : \"\"") != std::string::npos) answered++;
  }
  printf("AnalyzeExecFile per file, ns (median of %d interleaved repetitions over the list);\n"
         "  %zu files, %d answered with no error message\n\n",
         plan.repetitions, paths.size(), answered);
  printf("%-12s %6s %9s %9s %7s %-24s %9s %7s  %s\n", "files", "count", "ours", "floor", "ratio",
         "goal (ours/floor)", "libelf", "ratio", "goal (ours/libelf)");
  for (const FileSet &set : sets) {
    // Skipping an empty kind also keeps the division by count below from being by zero.
    if (set.paths.empty()) continue;
    // The order here fixes the indices read from ns below: 0 ours, 1 floor, 2 libelf. One
    // repetition of n is a pass over the whole set.
    std::vector<bench::Subject> subjects = {
        {"ours",
         [&](long n) {
           for (long i = 0; i < n; i++)
             for (const std::string &request : set.requests)
               bench::keep(CpuDetectDispatch(request.c_str()));
         }},
        {"floor",
         [&](long n) {
           for (long i = 0; i < n; i++)
             for (const std::string &path : set.paths)
               bench::floor_once(path.c_str());
         }},
        {"libelf",
         [&](long n) {
           for (long i = 0; i < n; i++)
             for (const std::string &path : set.paths)
               libelf_once(path.c_str());
         }},
    };
    bench::quiet_stderr(true); /* the library reports on some files at every analysis */
    std::vector<double> ns = bench::measure(subjects, plan);
    bench::quiet_stderr(false);
    double count = (double)set.paths.size();
    // Turns time per pass into time per file: 6000 ns over 3 files gives 2000.
    double ours = ns[0] / count, floor = ns[1] / count, libelf = ns[2] / count;
    printf("%-12s %6zu %9s %9s %7s %-24s %9s %7s  %s\n", set.name.c_str(), set.paths.size(),
           bench::figure(ours).c_str(), bench::figure(floor).c_str(), bench::ratio_text(ours, floor).c_str(),
           bench::goal_text(ours / floor, kFloorGoal).c_str(), bench::figure(libelf).c_str(),
           bench::ratio_text(ours, libelf).c_str(), bench::goal_text(ours / libelf, 1.5).c_str());
    // Shows each row before the next set's long measurement, even when stdout is a pipe.
    fflush(stdout);
  }
  return 0;
}
