/*
** Start-up in fresh processes: dlopen of the library + InitCpuDetect + one ChooseCpuService
** request, beside libelf's dlopen + elf_version(EV_CURRENT). Each sample is a new process
** (this program run again with --child), the two run in turn (A B A B ...), and the table
** shows the medians, their ratio, the page faults of the timed part, and each library's
** relocations and relocated data as its file states them.
*/
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <libelf.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

const char kUsage[] = "usage: bench_startup [--quick] [--repetitions N]\n";
const char kRequest[] =
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1}";
const char kExpected[] = "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuInfo\" : { \"cpuType\" : 24, "
                         "\"cpuServiceName\" : \"ARMService\", \"cpuAcronym\" : \"arm\" }, \"error\" : { "
                         "\"msg\" : \"\", \"fatal\" : false } }, \"id\" : 1 }";

/* What one child measured: nanoseconds and minor page faults up to the end of each step. */
struct Sample {
  double ns[3] = {0, 0, 0};
  long faults[3] = {0, 0, 0};
  std::string path; /* the file the dynamic loader mapped */
};

long minor_faults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

/* Prints "ns0 ns1 ns2 faults0 faults1 faults2 path" or exits non-zero. */
int run_child(const char *kind, const char *library) {
  bool ours = strcmp(kind, "ours") == 0;
  double start = bench::now_ns();
  long faults_before = minor_faults();
  Sample s;
  void *handle = dlopen(ours ? library : "libelf.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    fprintf(stderr, "bench_startup: %s\n", dlerror());
    return 1;
  }
  s.ns[0] = bench::now_ns() - start;
  s.faults[0] = minor_faults() - faults_before;
  const char *response = nullptr;
  if (ours) {
    auto init = (void (*)(int, char **))dlsym(handle, "InitCpuDetect");
    auto dispatch = (const char *(*)(const char *))dlsym(handle, "CpuDetectDispatch");
    if (!init || !dispatch) return 1;
    char *argv[] = {const_cast<char *>("bench_startup"), nullptr};
    init(1, argv);
    s.ns[1] = bench::now_ns() - start;
    s.faults[1] = minor_faults() - faults_before;
    response = dispatch(kRequest);
  } else {
    auto version = (unsigned (*)(unsigned))dlsym(handle, "elf_version");
    if (!version) return 1;
    s.ns[1] = s.ns[0];
    s.faults[1] = s.faults[0];
    if (version(EV_CURRENT) == EV_NONE) return 1;
  }
  s.ns[2] = bench::now_ns() - start;
  s.faults[2] = minor_faults() - faults_before;
  if (ours && (!response || strcmp(response, kExpected) != 0)) {
    fprintf(stderr, "bench_startup: unexpected response %s\n", response ? response : "(null)");
    return 1;
  }
  link_map *map = nullptr;
  dlinfo(handle, RTLD_DI_LINKMAP, &map);
  printf("%.0f %.0f %.0f %ld %ld %ld %s\n", s.ns[0], s.ns[1], s.ns[2], s.faults[0], s.faults[1], s.faults[2],
         map && map->l_name ? map->l_name : "?");
  return 0;
}

/* One fresh process of this program measuring kind; false when it failed. */
bool spawn_child(const char *self, const char *kind, const char *library, Sample *out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execl(self, self, "--child", kind, library, (char *)nullptr);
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
  char path[4096] = "";
  int got = sscanf(text.c_str(), "%lf %lf %lf %ld %ld %ld %4095s", &out->ns[0], &out->ns[1], &out->ns[2],
                   &out->faults[0], &out->faults[1], &out->faults[2], path);
  out->path = path;
  return got == 7;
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
    if (names.sh_offset + sh.sh_name < image.size() &&
        strcmp((const char *)image.data() + names.sh_offset + sh.sh_name, ".data.rel.ro") == 0)
      r.data_rel_ro = (long)sh.sh_size;
    if (sh.sh_type != SHT_RELA || sh.sh_entsize != sizeof(Elf64_Rela)) continue;
    for (uint64_t at = sh.sh_offset;
         at + sizeof(Elf64_Rela) <= sh.sh_offset + sh.sh_size && at + sizeof(Elf64_Rela) <= image.size();
         at += sizeof(Elf64_Rela)) {
      Elf64_Rela rela;
      memcpy(&rela, image.data() + at, sizeof rela);
      r.total++;
      if (ELF64_R_TYPE(rela.r_info) == R_X86_64_RELATIVE) r.relative++;
    }
  }
  return r;
}

/* The median nanoseconds (or page faults) up to the end of one step. */
double median_ns(const std::vector<Sample> &samples, int step) {
  std::vector<double> values;
  for (const Sample &s : samples)
    values.push_back(s.ns[step]);
  return bench::median(values);
}

double median_faults(const std::vector<Sample> &samples, int step) {
  std::vector<double> values;
  for (const Sample &s : samples)
    values.push_back((double)s.faults[step]);
  return bench::median(values);
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "--child") == 0) return run_child(argv[2], argv[3]);
  bench::Plan plan = bench::plan_from_args(argc, argv);
  if (argc != 1) {
    fputs(kUsage, stderr);
    return 2;
  }
  /* Each sample is one process: many more of them than the timed batches of the others. */
  int repetitions = plan.repetitions * 4 + 1;
  const char *library = CPUDETECT_LIBRARY;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';

  std::vector<Sample> ours, peer;
  /* One of each first, unrecorded, so that both files are in the page cache. */
  Sample warm;
  if (!spawn_child(self, "ours", library, &warm) || !spawn_child(self, "libelf", library, &warm)) {
    fprintf(stderr, "bench_startup: a child failed\n");
    return 1;
  }
  for (int rep = 0; rep < repetitions; rep++) {
    Sample a, b;
    if (!spawn_child(self, "ours", library, &a) || !spawn_child(self, "libelf", library, &b)) {
      fprintf(stderr, "bench_startup: a child failed\n");
      return 1;
    }
    ours.push_back(a);
    peer.push_back(b);
  }

  double ours_us = median_ns(ours, 2) / 1000, peer_us = median_ns(peer, 2) / 1000;
  printf("Start-up in a fresh process, us (median of %d interleaved processes each)\n", repetitions);
  printf("  %-44s %9s %8s %10s  %s\n", "subject", "us", "faults", "ours/this", "goal");
  printf("  %-44s %9s %8.0f\n", "dlopen + InitCpuDetect + ChooseCpuService", bench::figure(ours_us).c_str(),
         median_faults(ours, 2));
  printf("  %-44s %9s %8.0f %10s  %s\n", "libelf: dlopen + elf_version", bench::figure(peer_us).c_str(),
         median_faults(peer, 2), bench::ratio_text(ours_us, peer_us).c_str(),
         bench::goal_text(ours_us / peer_us, 1.1).c_str());
  double steps[3] = {median_ns(ours, 0), median_ns(ours, 1), median_ns(ours, 2)};
  double faults[3] = {median_faults(ours, 0), median_faults(ours, 1), median_faults(ours, 2)};
  printf("  ours by step (medians): dlopen %s us %.0f faults, InitCpuDetect %s us %.0f faults, "
         "first request %s us %.0f faults\n",
         bench::figure(steps[0] / 1000).c_str(), faults[0],
         bench::figure((steps[1] - steps[0]) / 1000).c_str(), faults[1] - faults[0],
         bench::figure((steps[2] - steps[1]) / 1000).c_str(), faults[2] - faults[1]);
  printf("  relocations (from the files): %-14s %6s %6s %14s\n", "", "total", "RELATIVE", ".data.rel.ro");
  const Sample *firsts[2] = {&ours.front(), &peer.front()};
  for (const Sample *s : firsts) {
    Relocations r = relocations_of(s->path);
    std::string base = s->path.substr(s->path.rfind('/') + 1);
    printf("    %-42s %6ld %8ld %11ld B\n", base.c_str(), r.total, r.relative, r.data_rel_ro);
  }
  return 0;
}
