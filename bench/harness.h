/*
** What the table-printing benchmark programs share: a clock, interleaved repetitions of
** peer subjects (A B C A B C ...) with the median of each, and the ratio and goal columns.
*/
#ifndef CPUDETECT_BENCH_HARNESS_H
#define CPUDETECT_BENCH_HARNESS_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "cpudetect/cpudetect.h"

namespace bench {

inline double now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

/* Keeps the compiler from dropping a computation whose value nothing else reads. */
template <class T> inline void keep(const T &value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

/* The least any file analysis costs: open, read the first 64 bytes, close: 3 system calls. */
inline void floor_once(const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char head[64];
  ssize_t got = read(fd, head, sizeof head);
  keep(got);
  close(fd);
}

/* One thing to time. run(n) does the unit of work n times. */
struct Subject {
  std::string name;
  std::function<void(long n)> run;
};

/* How long one timed batch should last, how many repetitions of every subject, and whether
** one untimed unit goes before each batch, so that what the previous subject left behind (the
** C library merging the blocks it freed) is not charged to this one. */
struct Plan {
  double batch_ns = 2e6;
  int repetitions = 15;
  bool warm_up = false;
};

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

/* The batch length of each subject: doubled from 1 until one batch lasts a tenth of the
** plan's batch time, then scaled up to the whole of it. One untimed run warms up first, so that
** what the subject before left behind (a large request's memory to give back) is not taken
** for this subject's own cost. */
inline long calibrate(const Subject &subject, double batch_ns) {
  long n = 1;
  subject.run(1);
  for (;;) {
    double start = now_ns();
    subject.run(n);
    double took = now_ns() - start;
    if (took >= batch_ns / 10 || n >= (1L << 40)) {
      double per = took / (double)n;
      long want = per > 0 ? (long)(batch_ns / per) : n;
      return std::max(1L, want);
    }
    n *= 2;
  }
}

/* Nanoseconds per unit of every subject: the median over the repetitions, the subjects run
** in turn inside each repetition so that a slow spell of the machine touches all alike. */
inline std::vector<double> measure(const std::vector<Subject> &subjects, const Plan &plan) {
  std::vector<long> batch(subjects.size());
  for (size_t i = 0; i < subjects.size(); i++)
    batch[i] = calibrate(subjects[i], plan.batch_ns);
  std::vector<std::vector<double>> samples(subjects.size());
  for (int rep = 0; rep < plan.repetitions; rep++) {
    for (size_t i = 0; i < subjects.size(); i++) {
      if (plan.warm_up) subjects[i].run(1);
      double start = now_ns();
      subjects[i].run(batch[i]);
      samples[i].push_back((now_ns() - start) / (double)batch[i]);
    }
  }
  std::vector<double> medians;
  for (const auto &s : samples)
    medians.push_back(median(s));
  return medians;
}

/* "1.23x" for ours over a peer. */
inline std::string ratio_text(double ours, double peer) {
  char text[32];
  if (peer <= 0) return "-";
  snprintf(text, sizeof text, "%.2fx", ours / peer);
  return text;
}

/* "<= 0.50x met" or "<= 0.50x MISSED by 2.3x" for a ratio against its goal. */
inline std::string goal_text(double ratio, double goal) {
  char text[64];
  if (ratio <= goal)
    snprintf(text, sizeof text, "<= %.2fx met", goal);
  else
    snprintf(text, sizeof text, "<= %.2fx MISSED by %.2fx", goal, ratio / goal);
  return text;
}

/* ">= 3.50x met" or ">= 3.50x MISSED by 1.20x" for a speed-up against its goal. */
inline std::string at_least_text(double ratio, double goal) {
  char text[64];
  if (ratio >= goal)
    snprintf(text, sizeof text, ">= %.2fx met", goal);
  else
    snprintf(text, sizeof text, ">= %.2fx MISSED by %.2fx", goal, ratio > 0 ? goal / ratio : 0.0);
  return text;
}

/* A figure with three significant digits at most, for time columns. */
inline std::string figure(double value) {
  char text[32];
  if (value >= 1000)
    snprintf(text, sizeof text, "%.0f", value);
  else if (value >= 100)
    snprintf(text, sizeof text, "%.1f", value);
  else
    snprintf(text, sizeof text, "%.2f", value);
  return text;
}

/* The options every table program takes: --quick (shorter batches and fewer repetitions)
** and --repetitions N. Other arguments are left in place for the program. */
inline Plan plan_from_args(int &argc, char **argv) {
  Plan plan;
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--quick")) {
      plan.batch_ns = 1e6;
      plan.repetitions = 7;
    } else if (!strcmp(argv[i], "--repetitions") && i + 1 < argc) {
      plan.repetitions = std::max(1, atoi(argv[++i]));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return plan;
}

/* The lines of a list file, one path per line, empty lines skipped. */
inline std::vector<std::string> read_list(const char *path) {
  std::vector<std::string> lines;
  FILE *in = fopen(path, "r");
  if (!in) return lines;
  char line[4096];
  while (fgets(line, sizeof line, in)) {
    size_t n = strcspn(line, "\r\n");
    line[n] = 0;
    if (n) lines.push_back(line);
  }
  fclose(in);
  return lines;
}

/* A JSON string of a path: quotes, backslashes and control characters escaped. */
inline std::string json_string(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

/* The "AnalyzeExecFile" request of one path. */
inline std::string analyze_request(const std::string &path) {
  return "{\"jsonrpc\":\"2.0\",\"method\":\"AnalyzeExecFile\",\"params\":{\"filename\":" + json_string(path) +
         "},\"id\":1}";
}

/* Sends standard error to /dev/null (quiet true) or back to where it went before: the
** library reports on some files at every analysis, which would flood the table. */
inline void quiet_stderr(bool quiet) {
  static int saved = -1;
  fflush(stderr);
  if (quiet && saved < 0) {
    saved = dup(2);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  } else if (!quiet && saved >= 0) {
    dup2(saved, 2);
    close(saved);
    saved = -1;
  }
}

/* Starts the library with the given program path as argv[0]. */
inline void start_library(const char *program) {
  char *argv[] = {const_cast<char *>(program), nullptr};
  InitCpuDetect(1, argv);
}

/* The library's response to a request, copied, for checks outside the timed loops. */
inline std::string dispatch_copy(const char *request) {
  return CpuDetectDispatch(request);
}

} // namespace bench

#endif
