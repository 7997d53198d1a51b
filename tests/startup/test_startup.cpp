/*
** Start-up: the program path and name rules, the binary default file mode,
** switch initialisation once per process, and InitCpuDetect's use of start-up.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cpudetect/cpudetect.h"
#include "platform/platform.h"
#include "startup/startup.h"
#include "support/messages.h"
#include "switches/switches.h"
#include "testlib/fresh_process.h"
#include "testlib/gswitch_log.h"
#include "testlib/testlib.h"

namespace {

// Gives an empty text when the path cannot be had, which the length check in the buffer test then
// reports.
std::string own_program_path() {
  char buffer[4096];
  return plat_executable_path(buffer, sizeof buffer) ? buffer : "";
}

} // namespace

// The extension goes in either letter case but only at the very end, so "tool.exe.bak" stays
// whole. Slash, backslash and a drive colon all end the directory part, and a dot in a directory
// name such as "host.d" does not matter.
TEST(Startup, ProgramNameDropsOnlyAnExeExtension) {
  struct Case {
    const char *path;
    const char *name;
  } cases[] = {
      {"C:\\dir\\Tool.EXE", "Tool"}, {"C:\\dir\\tool.exe.bak", "tool.exe.bak"},
      {"C:\\dir\\tool", "tool"},     {"C:tool.Exe", "tool"},
      {"/opt/bin/host.exe", "host"}, {"/opt/bin/host.d/run", "run"},
  };
  // One process serves all rows because each start replaces the name and path of the one before.
  testlib::expect_in_fresh_process([&] {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.path);
      gen_init_from_program_path(c.path, 0);
      EXPECT_STREQ(gen_get_program_name(), c.name);
      EXPECT_STREQ(gen_program_path, c.path);
    }
  });
}

TEST(Startup, RelativeOrMissingFirstArgumentGivesTheExecutablesOwnPath) {
  // A leading ".\\" counts as relative, and an empty or null argument is handled the same way.
  const char *firsts[] = {"tool", "bin/tool", ".\\tool.exe", "", nullptr};
  for (const char *first : firsts) {
    SCOPED_TRACE(first ? first : "(null)");
    testlib::expect_in_fresh_process([&] {
      gen_init_from_program_path(first, 0);
      std::string own = own_program_path();
      EXPECT_STREQ(gen_program_path, own.c_str());
      EXPECT_TRUE(std::filesystem::path(own).is_absolute()) << own;
      // This is the name of the test executable itself, so renaming that program means changing it
      // here too.
      EXPECT_STREQ(gen_get_program_name(), "test_startup");
    });
  }
}

TEST(Startup, ExecutablePathLongerThanTheBufferIsCutToItsSizeLessOne) {
  /* Start-up reads the path into 261 bytes and keeps 260 characters of a longer one. */
  std::string own = own_program_path();
  ASSERT_GT(own.size(), 8u) << own;
  // Size 8 keeps 7 characters and the terminator. The last two sizes mark the edge: own.size()
  // loses one character, own.size() + 1 holds the whole path.
  for (size_t size : {size_t(2), size_t(8), own.size(), own.size() + 1}) {
    SCOPED_TRACE(size);
    // Filled with 'x' so that a missing terminator is not hidden by zeros already in the buffer.
    std::vector<char> buffer(size, 'x');
    plat_executable_path(buffer.data(), size);
    EXPECT_EQ(std::string(buffer.data()), own.substr(0, size - 1));
  }
}

TEST(Startup, SecondStartReplacesTheNameButNotTheSwitches) {
  testlib::expect_in_fresh_process([&] {
    // Attached before start-up so that the records made while the switches are set up are caught.
    testlib::gswitch_log_attach();
    char first[] = "/opt/one/first.exe", option[] = "-TVKXSampleGSwitch";
    char *argv[] = {first, option, nullptr};
    int argc = 2;
    gen_init(&argc, argv, 0);
    EXPECT_EQ(argc, 1) << "start-up hands the array to the switches, which take their options";
    EXPECT_EQ(argv[1], nullptr);
    EXPECT_STREQ(gen_get_program_name(), "first");
    EXPECT_TRUE(ThreadLogSetUpDone);
    size_t records = testlib::gswitch_log_texts().size();
    EXPECT_EQ(records, 20u) << "19 compiled in, one from the command line";

    char second[] = "/opt/two/second", off[] = "-TVKZSampleGSwitch";
    char *again[] = {second, off, nullptr};
    argc = 2;
    gen_init(&argc, again, 0);
    // The second option stays in the array because nobody parses it, so the switch turned on by
    // the first start still has value 1 below.
    EXPECT_EQ(argc, 2) << "the switches are initialised once";
    EXPECT_STREQ(gen_get_program_name(), "second");
    EXPECT_STREQ(gen_program_path, "/opt/two/second");
    EXPECT_EQ(testlib::gswitch_log_texts().size(), records);
    EXPECT_EQ(gen_switch_value(gen_switch_lookup("SampleGSwitch")), 1);
  });
}

TEST(Startup, InitCpuDetectReadsOnlyArgvZeroAndLeavesTheHostSwitchesAlone) {
  testlib::expect_in_fresh_process([&] {
    char z[] = "-TVKZSpeedupRefresh";
    char *options[] = {nullptr, z, nullptr};
    // The host sets its switches before the library starts; slot 0 of the array is the program
    // name and may be null here.
    GSwitch_SORegistrationCallback("host", 2, options);
    char host[] = "/opt/x/Host.exe", x[] = "-TVKXSampleGSwitch";
    char *argv[] = {host, x, nullptr};
    InitCpuDetect(2, argv);
    EXPECT_STREQ(argv[1], "-TVKXSampleGSwitch") << "the host's array is not changed";
    EXPECT_STREQ(gen_get_program_name(), "Host");
    EXPECT_TRUE(ThreadLogSetUpDone);
    EXPECT_EQ(gen_switch_value(gen_switch_lookup("SpeedupRefresh")), 0);
    // Zero shows that the option in argv[1] was not applied, unlike with gen_init, which takes it
    // out of the array and acts on it.
    EXPECT_EQ(gen_switch_value(gen_switch_lookup("SampleGSwitch")), 0);
  });
  /* A host that hands over no array at all still gets a started library. */
  testlib::expect_in_fresh_process([&] {
    InitCpuDetect(0, nullptr);
    EXPECT_STREQ(gen_get_program_name(), "test_startup");
    EXPECT_NE(gen_switch_lookup("SampleGSwitch"), nullptr);
  });
}

TEST(Startup, FilesOpenedWithoutAModeLetterAreBinaryAfterStart) {
  testlib::TempDir dir;
  std::string path = dir.write("crlf.txt", "a\r\nb\r\n");
  testlib::expect_in_fresh_process([&] {
    gen_init_from_program_path(nullptr, 0);
    // No "b" is given on purpose. In text mode Windows would turn the 6 bytes into the 4 of
    // "a\nb\n"; elsewhere both modes read the same.
    FILE *in = std::fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char buffer[16] = {0};
    size_t n = std::fread(buffer, 1, sizeof buffer, in);
    std::fclose(in);
    EXPECT_EQ(std::string(buffer, n), "a\r\nb\r\n");
  });
}
