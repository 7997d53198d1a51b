/*
** One start-up sample, in the fresh process this program is: loads the library named (or
** libelf.so.1), starts it and sends it its first requests, and prints the time and minor page
** faults up to the end of each step. It uses the C library alone, so that whether the C++
** runtime is already in the process is settled by how it is linked: bench_startup_child has
** only the C library, bench_startup_cxx_child has libstdc++, libm and libgcc_s loaded too, as a
** C++ host has. bench_startup runs both and reads what they print.
**
**   bench_startup_child ours|libelf LIBRARY      (libelf loads libelf.so.1, not LIBRARY)
**   prints: ns faults (four times: dlopen, start, first request, first table lookup) PATH
*/
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <libelf.h>
#include <link.h>
#include <sys/resource.h>

namespace {

/* The requests, each with the response it must get. */
const char kChoose[] =
    "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24},\"id\":1}";
const char kChooseAnswer[] = "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuInfo\" : { \"cpuType\" : 24, "
                             "\"cpuServiceName\" : \"ARMService\", \"cpuAcronym\" : \"arm\" }, \"error\" : { "
                             "\"msg\" : \"\", \"fatal\" : false } }, \"id\" : 1 }";
/* PowerPC has the largest built-in table. */
const char kShortName[] = "{\"jsonrpc\":\"2.0\",\"method\":\"CpuShortNameLookup\",\"params\":{"
                          "\"cpuMajorType\":16,\"cpuMinorType\":3},"
                          "\"id\":2}";
const char kShortNameAnswer[] =
    "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuShortName\" : \"ppc403\", \"error\" : "
    "{ \"msg\" : \"\", \"fatal\" : false } }, \"id\" : 2 }";

/* The steps timed, each from the start of the first. libelf has only the first two; its
** later steps repeat the second's figures. */
enum Step { STEP_DLOPEN, STEP_INIT, STEP_FIRST_REQUEST, STEP_TABLE_REQUEST, STEP_COUNT };

double now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

long minor_faults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

bool answered(const char *response, const char *expected) {
  if (response && strcmp(response, expected) == 0) return true;
  fprintf(stderr, "bench_startup_child: unexpected response %s\n", response ? response : "(null)");
  return false;
}

} // namespace

int main(int argc, char **argv) {
  bool ours = argc == 3 && strcmp(argv[1], "ours") == 0;
  if (argc != 3 || (!ours && strcmp(argv[1], "libelf") != 0)) {
    fputs("usage: bench_startup_child ours|libelf LIBRARY\n", stderr);
    return 2;
  }
  double ns[STEP_COUNT] = {};
  long faults[STEP_COUNT] = {};
  double start = now_ns();
  long faults_before = minor_faults();
  auto mark = [&](int step) {
    ns[step] = now_ns() - start;
    faults[step] = minor_faults() - faults_before;
  };
  void *handle = dlopen(ours ? argv[2] : "libelf.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    fprintf(stderr, "bench_startup_child: %s\n", dlerror());
    return 1;
  }
  mark(STEP_DLOPEN);
  if (ours) {
    auto init = (void (*)(int, char **))dlsym(handle, "InitCpuDetect");
    auto dispatch = (const char *(*)(const char *))dlsym(handle, "CpuDetectDispatch");
    if (!init || !dispatch) return 1;
    /* A relative program name, as a host started from a shell passes it. */
    char *host_argv[] = {const_cast<char *>("bench_startup_child"), nullptr};
    init(1, host_argv);
    mark(STEP_INIT);
    const char *choose = dispatch(kChoose);
    mark(STEP_FIRST_REQUEST);
    /* The response text is the library's until the next request: checked before that, and
    ** the check left out of the next step. */
    if (!answered(choose, kChooseAnswer)) return 1;
    double checked = now_ns();
    const char *short_name = dispatch(kShortName);
    mark(STEP_TABLE_REQUEST);
    ns[STEP_TABLE_REQUEST] -= checked - start - ns[STEP_FIRST_REQUEST];
    if (!answered(short_name, kShortNameAnswer)) return 1;
  } else {
    auto version = (unsigned (*)(unsigned))dlsym(handle, "elf_version");
    if (!version || version(EV_CURRENT) == EV_NONE) return 1;
    mark(STEP_INIT);
    for (int step = STEP_FIRST_REQUEST; step < STEP_COUNT; step++) {
      ns[step] = ns[STEP_INIT];
      faults[step] = faults[STEP_INIT];
    }
  }
  link_map *map = nullptr;
  dlinfo(handle, RTLD_DI_LINKMAP, &map);
  for (int step = 0; step < STEP_COUNT; step++)
    printf("%.0f %ld ", ns[step], faults[step]);
  printf("%s\n", map && map->l_name ? map->l_name : "?");
  return 0;
}
