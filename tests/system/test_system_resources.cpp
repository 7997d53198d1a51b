/*
** The installation read while the host's process can open no more files: its first lookups
** answer as an installation without the files would, with one warning, and the lookups after
** descriptors are to be had again give the installation's answers.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "system/loader.h"
#include "testlib/descriptor_limit.h"
#include "testlib/host_faults.h"

namespace fs = std::filesystem;

namespace {

#if defined(__linux__)
void write_file(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string response(const std::string &result) {
  return "{ \"jsonrpc\" : \"2.0\", \"result\" : { " + result +
         ", \"error\" : { \"msg\" : \"\", \"fatal\" : false } }, \"id\" : 1 }";
}

struct LookupCase {
  const char *method;
  const char *params;
  const char *without_files; /* the result's fields when the installation's files are missing */
  const char *installed;     /* and when they are read */
};

const LookupCase kLookups[] = {
    {"CpuShortNameLookup", R"({"cpuMajorType":16,"cpuMinorType":301})", R"("cpuShortName" : null)",
     R"("cpuShortName" : "ppcextra")"},
    {"CpuShortNameLookup", R"({"cpuMajorType":24,"cpuMinorType":302})", R"("cpuShortName" : null)",
     R"("cpuShortName" : "armextra")"},
    {"NextCompatibleCore", R"({"cpuMajorType":52,"cpuMinorType":5})", R"("cpuMinorResponse" : -1)",
     R"("cpuMinorResponse" : 0)"},
    {"CpuNameLookup", R"({"cpuMajorType":6,"cpuMinorType":0,"cpuCoprocType":0})",
     R"("cpuName" : "SPARC", "coprocName" : null, "cpuNameIsFamilyName" : false)",
     R"("cpuName" : "Own SPARC", "coprocName" : null, "cpuNameIsFamilyName" : false)"},
};

/* The child: an installation of its own, the library started there, the lookups made first
** with descriptors short and then with them back. Failed checks go to standard error, where
** only the warning is expected. */
[[noreturn]] void look_up_short_then_installed() {
  fs::path root = fs::temp_directory_path() / ("cpudetect-resources-" + std::to_string((long long)getpid()));
  fs::path bin = root / "bin";
  write_file(bin / "cpudetect", "");
  write_file(bin / "target" / "ppc" / "cpumapping" / "cpus_extra.txt",
             "CPUENUM(301, ppcextra, \"PowerPC Extra\", 4)\n");
  write_file(bin / "target" / "arm" / "cpumapping" / "cpus_extra.txt",
             "CPUENUM(302, armextra, \"ARM Extra\", 1)\n");
  write_file(bin / "target" / "riscv" / "cpumapping" / "cpus_extra.txt",
             "CPUCORE(5, rvextra, \"RV Extra\", 3, 1)\n");
  write_file(bin / "defaults" / "spc_cpus.txt", "CPU(Own SPARC)\n");
  LoadedLibrary library = LoadLibraryStartedAs((bin / "cpudetect").string());
  if (!library.CpuDetectDispatch) std::_Exit(2);

  std::string failures;
  auto check = [&](const LookupCase &c, const char *want, const char *when) {
    std::string request = std::string("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"") + c.method +
                          "\",\"params\":" + c.params + "}";
    std::string got = library.CpuDetectDispatch(request.c_str());
    if (got != response(want)) failures += std::string(when) + " " + request + "\n  got  " + got + "\n";
  };
  {
    testlib::DescriptorShortage shortage;
    if (!shortage.lowered) failures += "descriptor limit not lowered\n";
    for (const LookupCase &c : kLookups)
      check(c, c.without_files, "short:");
  }
  for (const LookupCase &c : kLookups)
    check(c, c.installed, "after:");
  std::error_code ec;
  fs::remove_all(root, ec);
  fputs(failures.c_str(), stderr);
  fflush(stderr);
  std::_Exit(failures.empty() ? 0 : 1);
}

TEST(SystemResources, AnInstallationUnreadForWantOfDescriptorsIsReadOnceTheyAreBack) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind keeps descriptors of its own within the limit";
  /* Afresh: the library must not be loaded, nor its directories found, before the child's own
  ** start. */
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  /* The first file the lookups open is the redirect file beside the program. */
  EXPECT_EXIT(
      look_up_short_then_installed(), ::testing::ExitedWithCode(0),
      "^cpudetect: warning: Unable to read '[^\n]*/bin/\\.redirect_host32': Too many open files; until "
      "it can be read, lookups answer as if it were missing\n$");
}
#endif

} // namespace
