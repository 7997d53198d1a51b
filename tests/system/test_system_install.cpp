/*
** The library installed the way a host ships it: the host program and the library copied
** into a fresh directory with a switch file beside the library, processor-definition files
** below target/, and name lists in defaults/. The real command-line host runs there.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(__linux__)
#include <sys/stat.h>
#endif

#include "system/loader.h"

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
const char *const HOST_FILE = "cpudetect.exe";
const char *const LIBRARY_FILE = "cpudetect.dll";
const char *const SWITCH_FILE = "cpudetect.gsw";
#define popen _popen
#define pclose _pclose
#else
const char *const HOST_FILE = "cpudetect";
const char *const LIBRARY_FILE = "libcpudetect.so.1";
const char *const SWITCH_FILE = "libcpudetect.gsw";
#endif

void write(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

/* Runs a command line and gives what it printed on standard output, and its exit status. */
std::string run(const std::string &command, int *status) {
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) {
    *status = -1;
    return output;
  }
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
    output.append(chunk, n);
  int rc = pclose(pipe);
#if defined(_WIN32)
  *status = rc;
#else
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
  return output;
}

struct Installation {
  fs::path root;
  fs::path bin;
  Installation() {
    /* Cases of this program run side by side, and two processes may read the same clock
    ** value: a name is taken only by creating it, never by clearing what another left. */
    static int made = 0;
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
      root = fs::temp_directory_path() /
             ("cpudetect-install-" + std::to_string((long long)stamp) + "-" + std::to_string(made++));
      if (fs::create_directory(root)) break;
    }
    bin = root / "bin";
    fs::create_directories(bin);
    fs::path built = fs::path(Library().path).parent_path();
    fs::copy_file(built / HOST_FILE, bin / HOST_FILE);
    fs::copy_file(built / LIBRARY_FILE, bin / LIBRARY_FILE);
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string host(const std::string &args, int *status) const {
    std::string command = "\"" + (bin / HOST_FILE).string() + "\" " + args;
#if defined(_WIN32)
    command = "\"" + command + "\""; /* cmd.exe strips one pair of quotes */
#endif
    return run(command, status);
  }
};

TEST(SystemInstall, SwitchFileDefinitionFilesAndNameListsOfTheInstallation) {
  Installation inst;
  write(inst.bin / SWITCH_FILE, "# settings of this installation\nFixEscAbortPython 0\n");
  write(inst.bin / "target" / "ppc" / "cpumapping" / "cpus_extra.txt",
        "CPUENUM(900, ppcextra, \"PowerPC Extra\", 4)\n");
  write(inst.bin / "defaults" / "v810_cpus.txt", "CPU(First)\nCPU(Second (rev B))\n");

  int status = 0;
  std::string out = inst.host(
      "--log call CpuShortNameLookup \"{\\\"cpuMajorType\\\":16,\\\"cpuMinorType\\\":900}\" 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  /* The definition file below target/ was found and read. */
  EXPECT_NE(out.find("\"cpuShortName\" : \"ppcextra\""), std::string::npos) << out;
  /* The switch file beside the library was read: the switch starts on, then the file turns it off. */
  EXPECT_NE(out.find("GSWITCH: FixEscAbortPython on: Compiled In"), std::string::npos) << out;
  EXPECT_NE(out.find("GSWITCH: FixEscAbortPython off: GSW File"), std::string::npos) << out;

  /* The name list in defaults/ replaces the built-in V810 names. */
  out = inst.host(
      "call CpuNameLookup \"{\\\"cpuMajorType\\\":8,\\\"cpuMinorType\\\":1,\\\"cpuCoprocType\\\":0}\"",
      &status);
  EXPECT_NE(out.find("\"cpuName\" : \"Second (rev B)\""), std::string::npos) << out;

  /* A processor the installation does not define is still unknown. */
  out = inst.host("call CpuShortNameLookup \"{\\\"cpuMajorType\\\":16,\\\"cpuMinorType\\\":901}\"", &status);
  EXPECT_EQ(out.find("ppcextra"), std::string::npos) << out;
}

TEST(SystemInstall, AFaultyDefinitionFileEndsTheHostWithItsMessage) {
  Installation inst;
  write(inst.bin / "target" / "ppc" / "cpumapping" / "cpus_bad.txt",
        "CPUENUM(1, ppc601, \"Not the 601\", 0)\n");
  write(inst.bin / "defaults" / "README", "name lists go here\n");
  int status = 0;
  std::string out = inst.host(
      "call CpuShortNameLookup \"{\\\"cpuMajorType\\\":16,\\\"cpuMinorType\\\":900}\" 2>&1", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("fatal: CPU definition conflict for CPU ppc601"), std::string::npos) << out;
}

#if defined(__linux__)
/* Installation files that are no regular files are passed over as if absent, and at once:
** a FIFO would hold start-up in its open or its first read, /dev/zero would grow one line
** without end. One installation has a FIFO for each of the four, the other a link to
** /dev/zero: the switch file, the redirect file, a definition file and a name list. */
TEST(SystemInstall, InstallationFilesThatAreNoRegularFilesArePassedOver) {
  for (const std::string special : {"FIFO", "/dev/zero"}) {
    SCOPED_TRACE(special);
    Installation inst;
    fs::path cpumapping = inst.bin / "target" / "ppc" / "cpumapping";
    write(cpumapping / "cpus_extra.txt", "CPUENUM(900, ppcextra, \"PowerPC Extra\", 4)\n");
    for (const fs::path &path : {inst.bin / SWITCH_FILE, inst.bin / ".redirect_host32",
                                 cpumapping / "cpus_special.txt", inst.bin / "defaults" / "ppc_cpus.txt"}) {
      fs::create_directories(path.parent_path());
      if (special == "FIFO") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
      } else {
        fs::create_symlink(special, path);
      }
    }
    // A host held by a file would hold this test too: timeout ends it (status 124) long after
    // any answer.
    std::string host = "timeout 60 \"" + (inst.bin / HOST_FILE).string() + "\" ";
    int status = 0;
    std::string out =
        run(host + "--log call CpuShortNameLookup \"{\\\"cpuMajorType\\\":16,\\\"cpuMinorType\\\":900}\" 2>&1",
            &status);
    EXPECT_EQ(status, 0) << out;
    /* The redirect file was passed over, so target/ beside the host was found and read. */
    EXPECT_NE(out.find("\"cpuShortName\" : \"ppcextra\""), std::string::npos) << out;
    EXPECT_EQ(out.find("GSW File"), std::string::npos) << out;
    /* The PowerPC names are the built-in ones. */
    out = run(host + "call CpuNameLookup \"{\\\"cpuMajorType\\\":16,\\\"cpuMinorType\\\":158,"
                     "\\\"cpuCoprocType\\\":0}\"",
              &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\"cpuName\" : \"PowerPC Unknown\""), std::string::npos) << out;
  }
}
#endif

} // namespace
