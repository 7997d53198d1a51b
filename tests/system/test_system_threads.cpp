/*
** Host threads calling the library at once, once InitCpuDetect has returned: every answer is
** the one the same request gets alone, a thread's response stays as it was while the others
** call, and a thread that ends leaves none of its memory behind.
*/
#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "system/loader.h"
#include "testlib/requests.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CPUDETECT_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CPUDETECT_SANITIZER_HEAP 1
#endif
#if defined(CPUDETECT_SANITIZER_HEAP)
/* The sanitizers' own allocator counts the bytes it has handed out and not had back. */
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace fs = std::filesystem;

namespace {

const int kThreads = 8;

#if defined(_WIN32)
const char *const kLibraryFile = "cpudetect.dll";
const char *const kProgramFile = "host.exe";
#else
const char *const kLibraryFile = "libcpudetect.so";
const char *const kProgramFile = "host";
#endif

/* The calls of the processor methods; the analysis calls are added for every file. Some read
** the installation's definition files and name lists, the others the built-in tables of
** several families, so threads meet in every lazily filled table. */
const struct {
  const char *method;
  const char *params;
} kCalls[] = {
    {"ChooseCpuService", R"({"type":24})"},
    {"ChooseCpuService", R"({"type":52})"},
    {"ChooseCpuService", R"({"type":-1})"},
    {"ChooseCpuService", "null"},
    {"CpuMinorFromCpuList", R"({"cpuMajorType":24,"cpuMinorType":9999,"coreList":"foo,CortexA9"})"},
    {"CpuMinorFromCpuList", R"({"cpuMajorType":24,"cpuMinorType":-1,"coreList":"cortexm3"})"},
    {"CpuMinorFromCpuList", R"({"cpuMajorType":16,"cpuMinorType":9999,"coreList":"ppcextra,core_ppce600"})"},
    {"CpuMinorFromCpuList", R"({"cpuMajorType":10,"cpuMinorType":9999,"coreList":"x"})"},
    {"NextCompatibleCore", R"({"cpuMajorType":16,"cpuMinorType":100})"},
    {"NextCompatibleCore", R"({"cpuMajorType":16,"cpuMinorType":901})"},
    {"NextCompatibleCore", R"({"cpuMajorType":4,"cpuMinorType":8})"},
    {"NextCompatibleCore", R"({"cpuMajorType":52,"cpuMinorType":0})"},
    {"NextCompatibleCore", R"({"cpuMajorType":50,"cpuMinorType":64})"},
    {"NextCompatibleCore", R"({"cpuMajorType":3,"cpuMinorType":6})"},
    {"CpuNameLookup", R"({"cpuMajorType":16,"cpuMinorType":100,"cpuCoprocType":0})"},
    {"CpuNameLookup", R"({"cpuMajorType":16,"cpuMinorType":158,"cpuCoprocType":0})"},
    {"CpuNameLookup", R"({"cpuMajorType":8,"cpuMinorType":1,"cpuCoprocType":0})"},
    {"CpuNameLookup", R"({"cpuMajorType":3,"cpuMinorType":6,"cpuCoprocType":1})"},
    {"CpuNameLookup", R"({"cpuMajorType":10,"cpuMinorType":1,"cpuCoprocType":1})"},
    {"CpuNameLookup", R"({"cpuMajorType":6,"cpuMinorType":0,"cpuCoprocType":7})"},
    {"CpuNameLookup", R"({"cpuMajorType":4,"cpuMinorType":8,"cpuCoprocType":0})"},
    {"CpuNameLookup", R"({"cpuMajorType":24,"cpuMinorType":62,"cpuCoprocType":0})"},
    {"CpuNameLookup", R"({"cpuMajorType":36,"cpuMinorType":23,"cpuCoprocType":0})"},
    {"CpuNameLookup", R"({"cpuMajorType":52,"cpuMinorType":0,"cpuCoprocType":0})"},
    {"CpuShortNameLookup", R"({"cpuMajorType":16,"cpuMinorType":900})"},
    {"CpuShortNameLookup", R"({"cpuMajorType":24,"cpuMinorType":48})"},
    {"CpuShortNameLookup", R"({"cpuMajorType":24,"cpuMinorType":62})"},
    {"CpuShortNameLookup", R"({"cpuMajorType":50,"cpuMinorType":0})"},
    {"CpuShortNameLookup", R"({"cpuMajorType":5,"cpuMinorType":0})"},
    {"CpuShortNameLookup", R"({"cpuMajorType":14,"cpuMinorType":1})"},
    {"CpuShortNameLookup", R"({"cpuMajorType":24})"},
    {"NoSuchMethod", "{}"},
};

/* Requests that fail before any method runs. */
const char *const kMalformed[] = {"", "[1]", "{\"id\":1,\"params\":{}}", "{\"id\":\"x\",\"method\":"};

std::string JsonString(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

/* A data installation in a temporary directory: the program path the library is started
** with, processor definition files below target/, name lists in defaults/, a FIFO to analyse
** (the NUL device on Windows) and copies of the built library. The library keeps itself
** loaded until the process ends, and Windows removes no loaded file, so the tree is named
** after the process and cleared again by a later process of the same number. */
struct DataTree {
  fs::path root;
  fs::path bin;
  std::vector<std::string> files; /* to analyse */

  DataTree() {
#if defined(_WIN32)
    std::string process = std::to_string(GetCurrentProcessId());
#else
    std::string process = std::to_string(getpid());
#endif
    root = fs::temp_directory_path() / ("cpudetect-threads-" + process);
    std::error_code ec;
    fs::remove_all(root, ec); /* left by an earlier process of the same number */
    bin = root / "bin";
    write(kProgramFile, "not a program\n");
    write("target/ppc/cpumapping/cpus_extra.txt", "CPUENUM(900, ppcextra, \"PowerPC Extra\", 4)\n"
                                                  "CPUCORE(901, core_extra, \"Extra Core\", 900, 4)\n");
    write("target/arm/cpumapping/cpus_more.txt", "CPUENUM(62, armex, \"ARM Example\", 23)\n");
    write("defaults/v810_cpus.txt", "CPU(First)\nCPU(Second (rev B))\n");
    write("defaults/68k_cocpus.txt", "CPU(NONE)\nCPU(MC68881)\n");
    for (const auto &entry : fs::directory_iterator(fs::path(CPUDETECT_FIXTURES) / "exec"))
      files.push_back(entry.path().string());
    files.push_back((root / "no-such-file.o").string());
#if defined(_WIN32)
    files.push_back("NUL");
#else
    std::string fifo = (root / "fifo").string();
    if (mkfifo(fifo.c_str(), 0600) == 0)
      files.push_back(fifo);
    else
      ADD_FAILURE() << "cannot make " << fifo;
#endif
  }
  ~DataTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void write(const std::string &relative, const std::string &text) const {
    fs::create_directories((bin / relative).parent_path());
    std::ofstream(bin / relative, std::ios::binary) << text;
  }
  /* The built library copied into the tree as name, loaded and started there. */
  LoadedLibrary load(const std::string &name) const {
    fs::copy_file(Library().path, bin / name, fs::copy_options::overwrite_existing);
    return LoadLibraryFile((bin / name).string(), (bin / kProgramFile).string());
  }
  /* Every request of the table, each once, their ids telling thread from thread. */
  std::vector<std::string> requests(int thread) const {
    std::vector<std::string> out;
    std::string tag = "\"t" + std::to_string(thread) + "-";
    for (const auto &call : kCalls)
      out.push_back(
          testlib::method_request(call.method, call.params, tag + std::to_string(out.size()) + "\""));
    for (const std::string &file : files)
      out.push_back(testlib::method_request("AnalyzeExecFile", "{\"filename\":" + JsonString(file) + "}",
                                            tag + std::to_string(out.size()) + "\""));
    for (const char *text : kMalformed)
      out.push_back(text);
    return out;
  }
};

/* The first few mismatches a thread saw; the main thread reports them. */
struct Faults {
  std::vector<std::string> texts;
  int count = 0;
  void add(const std::string &text) {
    if (count++ < 4) texts.push_back(text);
  }
};

/* The response to request on this thread, compared with want. */
const char *Ask(const LoadedLibrary &library, const std::string &request, const std::string &want,
                Faults *faults) {
  const char *response = library.CpuDetectDispatch(request.c_str());
  if (!response)
    faults->add("no response to " + request);
  else if (want != response)
    faults->add(request + "\n  got  " + response + "\n  want " + want);
  return response;
}

/* The threads start together on a library no request has reached yet, so its tables are
** filled while several threads ask. The answers they must give come from a second copy of the
** library, asked one request at a time on this thread: a library loaded from another file is
** a library of its own (its own tables, response and state), so asking it leaves the copy
** under test cold, in the same process and the same installation. Then, twice, half of the
** threads hold a response while the other half runs its requests again: the held text must
** be where it was, as it was. */
TEST(SystemThreads, ThreadsAskingAtOnceGetTheAnswersOfOneThreadAlone) {
  DataTree tree;
  LoadedLibrary alone = tree.load("alone-" + std::string(kLibraryFile));
  LoadedLibrary cold = tree.load("cold-" + std::string(kLibraryFile));
  ASSERT_TRUE(alone.CpuDetectDispatch && cold.CpuDetectDispatch);
  ASSERT_NE((void *)alone.CpuDetectDispatch, (void *)cold.CpuDetectDispatch) << "one library loaded twice";

  std::vector<std::vector<std::string>> requests(kThreads), wants(kThreads);
  std::vector<std::string> hold_requests(kThreads), hold_wants(kThreads);
  for (int t = 0; t < kThreads; t++) {
    requests[t] = tree.requests(t);
    for (const std::string &request : requests[t])
      wants[t].push_back(alone.CpuDetectDispatch(request.c_str()));
    hold_requests[t] =
        testlib::method_request("CpuNameLookup", R"({"cpuMajorType":8,"cpuMinorType":0,"cpuCoprocType":0})",
                                "\"hold-" + std::to_string(t) + "\"");
    hold_wants[t] = alone.CpuDetectDispatch(hold_requests[t].c_str());
  }

  std::barrier gate(kThreads);
  std::vector<Faults> faults(kThreads);
  auto run = [&](int t) {
    const std::vector<std::string> &mine = requests[t];
    size_t n = mine.size();
    auto ask_all = [&] {
      for (size_t i = 0; i < n; i++) {
        size_t k = (i + (size_t)t * n / kThreads) % n; /* each thread starts elsewhere in the table */
        Ask(cold, mine[k], wants[t][k], &faults[t]);
      }
    };
    gate.arrive_and_wait();
    ask_all();
    for (int holders = 0; holders < 2; holders++) {
      gate.arrive_and_wait();
      if (t % 2 != holders) {
        gate.arrive_and_wait();
        ask_all();
        gate.arrive_and_wait();
        continue;
      }
      const char *held = Ask(cold, hold_requests[t], hold_wants[t], &faults[t]);
      gate.arrive_and_wait();
      gate.arrive_and_wait(); /* the others have asked all theirs */
      if (held && hold_wants[t] != held)
        faults[t].add("the held response changed while other threads called: " + std::string(held));
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back(run, t);
  for (std::thread &thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; t++) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(faults[t].count, 0) << [&] {
      std::string all;
      for (const std::string &text : faults[t].texts)
        all += text + "\n";
      return all;
    }();
  }
  UnloadLibraryFile(cold);
  UnloadLibraryFile(alone);
}

/* Bytes the program holds from the heap. */
long long HeapBytesInUse() {
#if defined(CPUDETECT_SANITIZER_HEAP)
  return (long long)__sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
  /* Every busy block of every heap: wine gives no private-bytes figure to watch. */
  HANDLE heaps[256];
  DWORD count = GetProcessHeaps(256, heaps);
  long long total = 0;
  for (DWORD i = 0; i < count && i < 256; i++) {
    PROCESS_HEAP_ENTRY entry{};
    HeapLock(heaps[i]);
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += (long long)entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return total;
#else
  return (long long)mallinfo2().uordblks;
#endif
}

const long long kHeapGrowthBound = 64 * 1024;

/* Asks each request on a thread of its own, then a thousand more threads, one at a time, and
** gives how far the heap grew over the thousand. */
long long HeapGrowthOverThreads(Faults *faults) {
  DataTree tree;
  std::vector<std::string> requests = tree.requests(0);
  const LoadedLibrary &library = Library();
  std::vector<std::string> wants;
  for (const std::string &request : requests)
    wants.push_back(library.CpuDetectDispatch(request.c_str()));
  auto ask_on_a_thread = [&](size_t i) {
    std::thread([&] { Ask(library, requests[i], wants[i], faults); }).join();
  };
  for (size_t i = 0; i < requests.size(); i++) /* whatever the library fills once for all threads */
    ask_on_a_thread(i);
  long long before = HeapBytesInUse();
  for (size_t i = 0; i < 1000; i++)
    ask_on_a_thread(i % requests.size());
  return HeapBytesInUse() - before;
}

/* A thousand threads start, ask one request and end; the heap holds no more than before. A
** thread's last response kept after it ends (a few hundred bytes) comes to four times the
** bound, its request arena (kilobytes) to a hundred times. The run is a process of its own
** with the leak check of AddressSanitizer on, so there a block no longer reachable is also
** reported with where it was allocated. */
TEST(SystemThreads, AThreadThatEndsLeavesNoMemoryBehind) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto body = [] {
    Faults faults;
    long long grown = HeapGrowthOverThreads(&faults);
    for (const std::string &text : faults.texts)
      fprintf(stderr, "%s\n", text.c_str());
    if (grown > kHeapGrowthBound) fprintf(stderr, "the heap grew by %lld bytes over 1000 threads\n", grown);
    fflush(stderr);
    std::exit(faults.count == 0 && grown <= kHeapGrowthBound ? 0 : 1);
  };
#if !defined(_WIN32)
  std::string saved = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
#endif
  EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
#if !defined(_WIN32)
  setenv("ASAN_OPTIONS", saved.c_str(), 1);
#endif
}

} // namespace
