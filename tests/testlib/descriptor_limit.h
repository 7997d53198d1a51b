/*
** A process that can open no more files: the soft limit on descriptors lowered to the three
** standard streams, for the cases of files the system lacks the resources to open (POSIX).
** Header only, so that the system tests, which link no test library, use it too.
*/
#ifndef CPUDETECT_TESTS_TESTLIB_DESCRIPTOR_LIMIT_H
#define CPUDETECT_TESTS_TESTLIB_DESCRIPTOR_LIMIT_H

#if !defined(_WIN32)
#include <sys/resource.h>

#include <string>

namespace testlib {

/* While it lives every open and directory listing fails with EMFILE; what is open stays open.
** Meant for a child process: the limit is the whole process's. */
struct DescriptorShortage {
  rlimit saved{};
  bool lowered = false;

  DescriptorShortage() {
    if (getrlimit(RLIMIT_NOFILE, &saved) != 0) return;
    rlimit shortage = saved;
    shortage.rlim_cur = 3;
    lowered = setrlimit(RLIMIT_NOFILE, &shortage) == 0;
  }
  ~DescriptorShortage() { end(); }
  DescriptorShortage(const DescriptorShortage &) = delete;
  DescriptorShortage &operator=(const DescriptorShortage &) = delete;

  /* Gives the process its limit back. */
  void end() {
    if (lowered) setrlimit(RLIMIT_NOFILE, &saved);
    lowered = false;
  }
};

/* The one line the library writes when it first cannot read path for want of descriptors. */
inline std::string descriptor_shortage_warning(const std::string &program_name, const std::string &path) {
  return program_name + ": warning: Unable to read '" + path +
         "': Too many open files; until it can be read, lookups answer as if it were missing\n";
}

} // namespace testlib

#endif
#endif
