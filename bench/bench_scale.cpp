/*
** Calls per second through the loaded library with 1, 2, 4 and 8 threads calling
** CpuDetectDispatch at once, each thread its own loop over the same requests, all started
** together and stopped together after a fixed time: the six method requests of the round-trip
** table in turn, and AnalyzeExecFile over a list of files. Prints the speed-up over one thread
** beside its goal. Before the timed runs every thread count answers for a while with every
** response compared with the one-thread answer, so that a figure never stands for wrong answers.
*/
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "harness.h"
#include "method_cases.h"

namespace {

const char kUsage[] = "usage: bench_scale [--quick] [--repetitions N] [--threads N,N,...] LIST\n"
                      "LIST: a file naming one file to analyse per line\n";

/* The thread counts timed unless --threads says otherwise, and the speed-up each must reach
** over one thread; a goal is judged only where the machine has a processor for every thread. */
struct ThreadGoal {
  int threads;
  double speed_up; /* 0: none */
};
const ThreadGoal kThreadGoals[] = {{1, 0}, {2, 0}, {4, 3.5}, {8, 6.0}};

/* Requests sent in turn, and the answer to each given on one thread. */
struct Load {
  std::string name;
  std::vector<std::string> requests;
  std::vector<std::string> answers;
};

/* What one run of all its threads did. */
struct RunResult {
  long calls = 0;
  long differing = 0; /* answers unlike the one-thread answer; counted only when checking */
  double ns = 0;
};

/* Runs threads callers of the load at once for duration_ns. Every thread loops over the
** requests from its own starting place, so that they do not ask for the same file at the same
** moment; they wait until all are up, start on one signal and stop on another. The time is
** taken from the start signal until the last thread has returned. */
RunResult run_threads(const Load &load, int threads, double duration_ns, bool check) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false}, stop{false};
  std::vector<long> calls(threads), differing(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) {
    pool.emplace_back([&, t] {
      size_t n = load.requests.size();
      size_t i = (size_t)t * n / (size_t)threads;
      long count = 0, bad = 0;
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire))
        std::this_thread::yield();
      while (!stop.load(std::memory_order_relaxed)) {
        const char *response = CpuDetectDispatch(load.requests[i].c_str());
        if (check && strcmp(response, load.answers[i].c_str())) bad++;
        bench::keep(response);
        count++;
        if (++i == n) i = 0;
      }
      calls[t] = count;
      differing[t] = bad;
    });
  }
  while (ready.load() < threads)
    std::this_thread::yield();
  double start = bench::now_ns();
  go.store(true, std::memory_order_release);
  std::this_thread::sleep_for(std::chrono::nanoseconds((long)duration_ns));
  stop.store(true);
  for (std::thread &thread : pool)
    thread.join();
  RunResult result;
  result.ns = bench::now_ns() - start;
  for (int t = 0; t < threads; t++) {
    result.calls += calls[t];
    result.differing += differing[t];
  }
  return result;
}

Load make_load(std::string name, std::vector<std::string> requests) {
  Load load;
  load.name = std::move(name);
  load.requests = std::move(requests);
  for (const std::string &request : load.requests)
    load.answers.push_back(bench::dispatch_copy(request.c_str()));
  return load;
}

/* Processors this process may run on, as nproc counts them. */
int usable_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? (int)online : 1;
}

std::string processor_model() {
  std::string model = "unknown processor";
  FILE *info = fopen("/proc/cpuinfo", "r");
  if (!info) return model;
  char line[512];
  while (fgets(line, sizeof line, info)) {
    const char *colon = strchr(line, ':');
    if (strncmp(line, "model name", 10) || !colon) continue;
    model = colon + 1 + strspn(colon + 1, " \t");
    model.erase(model.find_last_not_of("\r\n") + 1);
    break;
  }
  fclose(info);
  return model;
}

/* The thread counts of a --threads list such as "1,2,4": false when one is not a count. */
bool parse_counts(const char *text, std::vector<ThreadGoal> *counts) {
  counts->clear();
  for (const char *at = text; *at;) {
    char *end;
    long n = strtol(at, &end, 10);
    if (end == at || n < 1 || n > 1024 || (*end && *end != ',')) return false;
    double goal = 0;
    for (const ThreadGoal &g : kThreadGoals)
      if (g.threads == n) goal = g.speed_up;
    counts->push_back({(int)n, goal});
    at = *end ? end + 1 : end;
  }
  return !counts->empty();
}

} // namespace

int main(int argc, char **argv) {
  bench::Plan plan = bench::plan_from_args(argc, argv);
  std::vector<ThreadGoal> counts(std::begin(kThreadGoals), std::end(kThreadGoals));
  const char *list = nullptr;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--threads") && i + 1 < argc) {
      if (!parse_counts(argv[++i], &counts)) {
        fputs(kUsage, stderr);
        return 2;
      }
    } else if (!list) {
      list = argv[i];
    } else {
      fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!list) {
    fputs(kUsage, stderr);
    return 2;
  }
  std::vector<std::string> paths = bench::read_list(list);
  if (paths.empty()) {
    fprintf(stderr, "bench_scale: %s names no file\n", list);
    return 2;
  }
  bench::start_library(argv[0]);

  /* A run lasts a hundred of the plan's batches: long enough that starting and stopping the
  ** threads and a slow last call are lost in it. */
  double duration_ns = plan.batch_ns * 100;
  int processors = usable_processors();

  std::vector<std::string> mixed;
  for (const bench::MethodCase &c : bench::kMethodCases)
    mixed.push_back(bench::method_request(c));
  std::vector<std::string> analyses;
  for (const std::string &path : paths)
    analyses.push_back(bench::analyze_request(path));
  bench::quiet_stderr(true); /* the library reports on some files at every analysis */
  std::vector<Load> loads;
  loads.push_back(make_load("the six methods in turn", mixed));
  loads.push_back(make_load("AnalyzeExecFile, " + std::to_string(paths.size()) + " files", analyses));

  /* Answers first: each count of threads for half a run, every response compared. */
  long checked = 0, differing = 0;
  std::string differing_at;
  for (const ThreadGoal &count : counts) {
    for (const Load &load : loads) {
      RunResult r = run_threads(load, count.threads, duration_ns / 2, true);
      checked += r.calls;
      differing += r.differing;
      if (r.differing && differing_at.empty())
        differing_at = load.name + " with " + std::to_string(count.threads) + " threads";
    }
  }

  /* Then the timed runs, every count and load in turn inside each repetition. */
  std::vector<std::vector<std::vector<double>>> rates(loads.size(),
                                                      std::vector<std::vector<double>>(counts.size()));
  for (int rep = 0; rep < plan.repetitions; rep++) {
    for (size_t c = 0; c < counts.size(); c++) {
      for (size_t l = 0; l < loads.size(); l++) {
        RunResult r = run_threads(loads[l], counts[c].threads, duration_ns, false);
        rates[l][c].push_back((double)r.calls * 1e9 / r.ns);
      }
    }
  }
  bench::quiet_stderr(false);

  printf("Threads calling CpuDetectDispatch at once, calls per second (each thread its own loop, all\n"
         "  started together, %.0f ms a run; median of %d interleaved repetitions)\n",
         duration_ns / 1e6, plan.repetitions);
  printf("  machine: %s, %d processors available\n", processor_model().c_str(), processors);
  if (differing)
    printf("  answers: %ld of %ld checked calls DIFFER from the one-thread answer (first: %s)\n\n", differing,
           checked, differing_at.c_str());
  else
    printf("  answers: all %ld checked calls equal to the one-thread answer\n\n", checked);
  printf("  %-30s %7s %12s %12s %9s  %s\n", "load", "threads", "calls/s", "per thread", "speed-up",
         "goal (over 1 thread)");
  for (size_t l = 0; l < loads.size(); l++) {
    double one = 0;
    for (size_t c = 0; c < counts.size(); c++)
      if (counts[c].threads == 1) one = bench::median(rates[l][c]);
    for (size_t c = 0; c < counts.size(); c++) {
      int threads = counts[c].threads;
      double rate = bench::median(rates[l][c]);
      std::string goal;
      if (counts[c].speed_up > 0 && one > 0) {
        if (processors >= threads)
          goal = bench::at_least_text(rate / one, counts[c].speed_up);
        else {
          char text[64];
          snprintf(text, sizeof text, ">= %.2fx not judged: %d processors", counts[c].speed_up, processors);
          goal = text;
        }
      }
      printf("  %-30s %7d %12.0f %12.0f %9s  %s\n", c ? "" : loads[l].name.c_str(), threads, rate,
             rate / threads, one > 0 ? bench::ratio_text(rate, one).c_str() : "-", goal.c_str());
    }
  }
  fflush(stdout);
  return differing ? 1 : 0;
}
