/*
** Start-up in fresh processes: dlopen of the library + InitCpuDetect + one ChooseCpuService
** request, beside libelf's dlopen + elf_version(EV_CURRENT). Each sample is a new process
** (bench_startup_child or bench_startup_cxx_child, beside this program), the subjects run in
** turn (A B C D A B C D ...), and the table shows the medians, their ratio and the page faults
** of the timed part, in a host that has the C++ runtime loaded already and in one that has
** only the C library; then the library's steps one by one, the first request that fills a
** processor table, and each library's relocations and relocated data as its file states them.
*/
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <elf.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

const char kUsage[] = "usage: bench_startup [--quick] [--repetitions N] [--library PATH]\n"
                      "PATH: the library to load (default: the one built beside this program)\n";

/* The steps a child times, as bench_startup_child prints them. */
enum Step { STEP_DLOPEN, STEP_INIT, STEP_FIRST_REQUEST, STEP_TABLE_REQUEST, STEP_COUNT };

/* What one child measured: nanoseconds and minor page faults up to the end of each step. */
struct Sample {
  double ns[STEP_COUNT] = {};
  long faults[STEP_COUNT] = {};
  std::string path; /* the file the dynamic loader mapped */
};

/* One fresh process of a child program measuring kind; false when it failed. */
bool spawn_child(const std::string &child, const char *kind, const char *library, Sample *out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execl(child.c_str(), child.c_str(), kind, library, (char *)nullptr);
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string text;
  char chunk[512];
  for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, (size_t)n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  const char *p = text.c_str();
  for (int step = 0; step < STEP_COUNT; step++) {
    int used = 0;
    if (sscanf(p, "%lf %ld %n", &out->ns[step], &out->faults[step], &used) != 2) return false;
    p += used;
  }
  out->path.assign(p, strcspn(p, "\n"));
  return !out->path.empty();
}

/* What a shared library's file says about its relocation work: relative relocations, all
** dynamic relocations, and the bytes of .data.rel.ro (the data that holds pointers). */
struct Relocations {
  long relative = 0;
  long total = 0;
  long data_rel_ro = 0;
};

Relocations relocations_of(const std::string &path) {
  Relocations r;
  FILE *in = fopen(path.c_str(), "rb");
  if (!in) return r;
  std::vector<unsigned char> image;
  unsigned char chunk[65536];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;)
    image.insert(image.end(), chunk, chunk + n);
  fclose(in);
  Elf64_Ehdr header;
  if (image.size() < sizeof header) return r;
  memcpy(&header, image.data(), sizeof header);
  if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return r;
  auto section = [&](int i, Elf64_Shdr *out) {
    uint64_t at = header.e_shoff + (uint64_t)i * header.e_shentsize;
    if (at + sizeof *out > image.size()) return false;
    memcpy(out, image.data() + at, sizeof *out);
    return true;
  };
  Elf64_Shdr names;
  if (!section(header.e_shstrndx, &names)) return r;
  for (int i = 0; i < header.e_shnum; i++) {
    Elf64_Shdr sh;
    if (!section(i, &sh)) break;
    uint64_t name_at = names.sh_offset + sh.sh_name;
    if (name_at < image.size() && strcmp((const char *)image.data() + name_at, ".data.rel.ro") == 0)
      r.data_rel_ro = (long)sh.sh_size;
    if (sh.sh_type != SHT_RELA || sh.sh_entsize != sizeof(Elf64_Rela)) continue;
    uint64_t end = std::min<uint64_t>(sh.sh_offset + sh.sh_size, image.size());
    for (uint64_t at = sh.sh_offset; at + sizeof(Elf64_Rela) <= end; at += sizeof(Elf64_Rela)) {
      Elf64_Rela rela;
      memcpy(&rela, image.data() + at, sizeof rela);
      r.total++;
      if (ELF64_R_TYPE(rela.r_info) == R_X86_64_RELATIVE) r.relative++;
    }
  }
  return r;
}

/* The median microseconds and page faults of the part between two steps (from the start of
** the first when from is -1). */
struct Part {
  double us;
  double faults;
};

Part median_part(const std::vector<Sample> &samples, int from, int to) {
  std::vector<double> ns, faults;
  for (const Sample &s : samples) {
    ns.push_back(s.ns[to] - (from < 0 ? 0 : s.ns[from]));
    faults.push_back((double)(s.faults[to] - (from < 0 ? 0 : s.faults[from])));
  }
  return Part{bench::median(ns) / 1000, bench::median(faults)};
}

} // namespace

int main(int argc, char **argv) {
  bench::Plan plan = bench::plan_from_args(argc, argv);
  const char *library = CPUDETECT_LIBRARY;
  if (argc == 3 && strcmp(argv[1], "--library") == 0) {
    library = argv[2];
    argc = 1;
  }
  if (argc != 1) {
    fputs(kUsage, stderr);
    return 2;
  }
  /* A sample is one process, far shorter than a timed batch of the other programs: more of
  ** them, and an odd count so that the median is one of them. */
  int repetitions = plan.repetitions * 10 + 1;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  std::string dir(self, strrchr(self, '/') - self + 1);

  struct Subject {
    std::string child; /* the program that takes the sample */
    const char *kind;  /* ours or libelf */
    std::vector<Sample> samples;
  } subjects[] = {
      {dir + "bench_startup_cxx_child", "ours", {}},
      {dir + "bench_startup_cxx_child", "libelf", {}},
      {dir + "bench_startup_child", "ours", {}},
      {dir + "bench_startup_child", "libelf", {}},
  };
  Subject &ours = subjects[0], &peer = subjects[1], &ours_c = subjects[2], &peer_c = subjects[3];
  /* One round first, unrecorded, so that every file is in the page cache. */
  for (int rep = -1; rep < repetitions; rep++) {
    for (Subject &subject : subjects) {
      Sample sample;
      if (!spawn_child(subject.child, subject.kind, library, &sample)) {
        fprintf(stderr, "bench_startup: %s %s failed\n", subject.child.c_str(), subject.kind);
        return 1;
      }
      if (rep >= 0) subject.samples.push_back(sample);
    }
  }

  Part whole = median_part(ours.samples, -1, STEP_FIRST_REQUEST);
  Part libelf = median_part(peer.samples, -1, STEP_INIT);
  Part whole_c = median_part(ours_c.samples, -1, STEP_FIRST_REQUEST);
  Part libelf_c = median_part(peer_c.samples, -1, STEP_INIT);
  printf("Start-up in a fresh process, us (median of %d interleaved processes each)\n", repetitions);
  printf("  %-50s %9s %7s %10s  %s\n", "subject", "us", "faults", "ours/this", "goal");
  printf("  a host with the C++ runtime loaded (as the cpudetect host):\n");
  printf("    %-48s %9s %7.0f\n", "dlopen + InitCpuDetect + ChooseCpuService",
         bench::figure(whole.us).c_str(), whole.faults);
  printf("    %-48s %9s %7.0f %10s  %s\n", "libelf: dlopen + elf_version", bench::figure(libelf.us).c_str(),
         libelf.faults, bench::ratio_text(whole.us, libelf.us).c_str(),
         bench::goal_text(whole.us / libelf.us, 1.1).c_str());
  printf("  a host with only the C library loaded (the library needs no other):\n");
  printf("    %-48s %9s %7.0f\n", "dlopen + InitCpuDetect + ChooseCpuService",
         bench::figure(whole_c.us).c_str(), whole_c.faults);
  printf("    %-48s %9s %7.0f %10s  %s\n", "libelf: dlopen + elf_version", bench::figure(libelf_c.us).c_str(),
         libelf_c.faults, bench::ratio_text(whole_c.us, libelf_c.us).c_str(),
         bench::goal_text(whole_c.us / libelf_c.us, 1.1).c_str());
  const struct {
    const char *name;
    int from, to;
  } parts[] = {
      {"dlopen", -1, STEP_DLOPEN},
      {"InitCpuDetect", STEP_DLOPEN, STEP_INIT},
      {"first request (ChooseCpuService)", STEP_INIT, STEP_FIRST_REQUEST},
      {"later: first PowerPC table lookup", STEP_FIRST_REQUEST, STEP_TABLE_REQUEST},
  };
  printf("  ours step by step, C++ host (medians of each step):\n");
  for (const auto &part : parts) {
    Part p = median_part(ours.samples, part.from, part.to);
    printf("    %-48s %9s %7.0f\n", part.name, bench::figure(p.us).c_str(), p.faults);
  }
  printf("  relocations in the files:                         %9s %9s %13s\n", "total", "RELATIVE",
         ".data.rel.ro");
  for (const Subject *subject : {&ours, &peer}) {
    const std::string &path = subject->samples.front().path;
    Relocations r = relocations_of(path);
    std::string base = path.substr(path.rfind('/') + 1);
    printf("    %-48s %9ld %9ld %11ld B\n", base.c_str(), r.total, r.relative, r.data_rel_ro);
  }
  return 0;
}
