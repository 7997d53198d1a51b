/*
** Feature switches: hashing and file comparison, the switch-file reader's warnings, the
** precedence of the four sources, option rewriting, aliases and the fatal declarations.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cpudetect/cpudetect.h"
#include "platform/platform.h"
#include "support/env.h"
#include "support/memory.h"
#include "support/text.h"
#include "switches/switches.h"
#include "testlib/fresh_process.h"
#include "testlib/gswitch_log.h"
#include "testlib/testlib.h"

namespace {

// Takes a std::string as its text, which is printed when the part is not found. The text
// expression is expanded more than once, so it should have no side effects.
#define EXPECT_CONTAINS(text, part) EXPECT_NE((text).find(part), std::string::npos) << (text)

std::string switch_file_path() {
  // The path is owned by the caller; it is copied into a string and released here. A null result
  // becomes an empty text.
  char *path = gen_switch_file_path();
  std::string text = path ? path : "";
  gen_free(path);
  return text;
}

/* The GSWITCH texts that name one switch. */
std::vector<std::string> records_of(const std::string &name) {
  std::vector<std::string> out;
  // Comparing the name together with the blank after it keeps a name from matching a longer one
  // that starts the same way. For "SampleGSwitch" that is 13 + 1 = 14 characters. Letter case
  // counts, which the alias test at the end depends on.
  for (const std::string &text : testlib::gswitch_log_texts())
    if (text.compare(0, name.size() + 1, name + " ") == 0) out.push_back(text);
  return out;
}

/* The switch file sits beside this test program; whatever a child leaves there is removed. */
class SwitchFileTest : public ::testing::Test {
protected:
  // Worked out in the parent, and valid for a child too, because the child is the same program and
  // so has the same module file.
  std::string gsw = switch_file_path();
  // Also clears a file left by a run that broke off before its clean-up. A missing file just makes
  // remove fail, which is ignored.
  void SetUp() override { std::remove(gsw.c_str()); }
  void TearDown() override { std::remove(gsw.c_str()); }
  void write_switch_file(const std::string &text) const {
    // Binary mode keeps line ends exactly as the test wrote them on Windows too.
    FILE *out = std::fopen(gsw.c_str(), "wb");
    // A failed assertion returns from this helper alone; the calling test carries on with its
    // failure recorded.
    ASSERT_NE(out, nullptr) << gsw;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
};

TEST(SwitchHash, FoldsAsciiCaseAndWidensBytesWithTheirSign) {
  struct Case {
    const char *name;
    uint64_t hash;
  } cases[] = {
      {"", 0},
      {"a", 97},
      {"A", 97},
      {"ab", 97 * 37 + 98},
      {"AB", 97 * 37 + 98},
      {"\xe9", (uint64_t)(int64_t)-23}, /* 0xE9 is -23 as a signed byte, and is not folded */
      {"\xc9", (uint64_t)(int64_t)-55}, /* nor is its "upper-case" partner in Latin-1 */
      {"b:", 98 * 37 + 58},
      {"a_", 97 * 37 + 95}, /* one hash for two names */
  };
  // Each step multiplies by 37 and adds the next byte: "ab" is 97 * 37 + 98 = 3687. "b:" is 98 *
  // 37 + 58 and "a_" is 97 * 37 + 95, both 3684, the pair used again by the test of colliding
  // declarations.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gen_switch_hash(c.name), c.hash);
  }
  /* 37 to the 13th power no longer fits: the hash wraps instead of saturating. */
  uint64_t expected = 0;
  // Computes the expected hash by the same rule in unsigned 64-bit arithmetic, where overflow is
  // defined to wrap.
  for (int i = 0; i < 20; i++)
    expected = expected * 37 + 'z';
  EXPECT_EQ(gen_switch_hash("zzzzzzzzzzzzzzzzzzzz"), expected);
}

TEST(SwitchSameFile, SeparatorsAndLetterCaseDoNotMatter) {
  struct Case {
    const char *a, *b;
    int same;
  } cases[] = {
      {"shared/gen_switch", "SHARED\\Gen_Switch", 1},
      {"shared/gen_switch", "shared/gen_switch2", 0},
      {"a/b", "a/c", 0},
      {nullptr, "", 1},
      {nullptr, nullptr, 1},
      {"x", nullptr, 0},
      {"/", "\\", 1},
      {"a1", "a2", 0},
      {"a_", "a-", 0},
  };
  // A null path counts as an empty one, so null and "" are the same file while null and "x" are
  // not.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " | " + (c.b ? c.b : "(null)"));
    EXPECT_EQ(gen_switch_same_file(c.a, c.b), c.same);
  }
}

TEST(SwitchFile, SettingsAndWarningsLineByLine) {
  // A valid line is a name, blanks and the value 0 or 1. The value is read as a number, so "01"
  // passes as 1 and a number too large for an int is reported as 2147483647, while "+1" and "-0"
  // are refused. Line feed, carriage return and both together end a line.
  struct Case {
    const char *text;
    std::vector<std::pair<std::string, int>> settings; /* in file order */
    std::vector<std::string> warnings;                 /* each must appear */
  } cases[] = {
      {"speeduprefresh 0\n", {{"speeduprefresh", 0}}, {}},
      {"  \tSampleGSwitch\t1   \n", {{"SampleGSwitch", 1}}, {}},
      {"# comment\n\n   \nA 1\r\nB 0\rC 1", {{"A", 1}, {"B", 0}, {"C", 1}}, {}},
      {"A 1\nA 0\n", {{"A", 1}, {"A", 0}}, {}},
      {"speeduprefresh 0 # comment\n",
       {},
       {"Trailing garbage after switch on line 1 for switch speeduprefresh"}},
      {"SpeedupRefresh\n", {}, {"Invalid switch format on line 1: SpeedupRefresh"}},
      {"  SpeedupRefresh\n", {}, {"Invalid switch format on line 1:   SpeedupRefresh"}},
      {"SpeedupRefresh 2\n", {}, {"Invalid switch value 2 on line 1 for switch SpeedupRefresh"}},
      {"SpeedupRefresh -1\n", {}, {"Invalid switch value -1 on line 1 for switch SpeedupRefresh"}},
      {"SpeedupRefresh 99999999999\n",
       {},
       {"Invalid switch value 2147483647 on line 1 for switch SpeedupRefresh"}},
      {"SpeedupRefresh x\n", {}, {"Invalid switch value format on line 1 for switch SpeedupRefresh"}},
      {"SpeedupRefresh \n", {}, {"Invalid switch value format on line 1 for switch SpeedupRefresh"}},
      {"SpeedupRefresh +1\n", {}, {"Trailing garbage after switch on line 1 for switch SpeedupRefresh"}},
      {"SpeedupRefresh -0\n", {}, {"Trailing garbage after switch on line 1 for switch SpeedupRefresh"}},
      {"SpeedupRefresh 01\n", {{"SpeedupRefresh", 1}}, {}},
      /* A bad line is skipped and reading goes on; line numbers count every line. */
      {"A 1\n# x\nB 7\nC 0\n", {{"A", 1}, {"C", 0}}, {"Invalid switch value 7 on line 3 for switch B"}},
      /* Names are printable characters: a control character ends the name without a blank. */
      {"Bad\x01name 1\n", {}, {"Invalid switch format on line 1: Bad\x01name 1"}},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string path = dir.write("switches.gsw", c.text);
    // Starts after the file is written and is read straight after the call, so the text holds what
    // the reader itself printed.
    testlib::StderrCapture capture;
    GenSwitchPending *list = gen_switch_read_file(path.c_str());
    std::string err = capture.text();
    std::vector<std::pair<std::string, int>> got;
    // Repeated names stay in the list in file order; choosing the last one is left to the code
    // that applies the settings.
    for (GenSwitchPending *p = list; p; p = p->next)
      got.emplace_back(p->name, p->value);
    // The names were copied into strings above, so the list can go before the comparison.
    gen_switch_free_pending(list);
    EXPECT_EQ(got, c.settings);
    // A row without warnings demands a silent reader. The loop below would pass on unexpected
    // output, because it looks just for the texts it was given.
    if (c.warnings.empty()) {
      EXPECT_EQ(err, "");
    }
    for (const std::string &w : c.warnings)
      EXPECT_CONTAINS(err, "warning: " + w);
  }
}

// The switch file is optional, so its absence gives an empty list and no warning.
TEST(SwitchFile, MissingFileIsSilent) {
  testlib::TempDir dir;
  testlib::StderrCapture capture;
  EXPECT_EQ(gen_switch_read_file((dir.str() + "/none.gsw").c_str()), nullptr);
  EXPECT_EQ(capture.text(), "");
}

TEST(SwitchFile, NamedAfterTheModuleFileBesideIt) {
  /* The registry is linked into this program, so its module is the program itself. */
  std::string path = switch_file_path();
  std::filesystem::path p(path);
  EXPECT_TRUE(p.is_absolute()) << path;
  // The program's own name with its extension replaced or, on Linux, added. Renaming the test
  // program breaks this check and the one for the file beside it.
  EXPECT_EQ(p.filename().string(), "test_switches.gsw");
  EXPECT_TRUE(std::filesystem::is_directory(p.parent_path())) << path;
  EXPECT_TRUE(
      std::filesystem::exists(p.parent_path() / (PLAT_WINDOWS ? "test_switches.exe" : "test_switches")));
}

TEST(SwitchFile, ModuleExtensionIsReplacedAndVersionedLibraryNamesShareOneFile) {
  struct Case {
    const char *module;
    const char *linux_gsw;   /* numbered shared-library names are cut back first */
    const char *windows_gsw; /* names are taken as they stand */
  } cases[] = {
      {"C:\\tools\\bin\\cpudetect.dll", "C:\\tools\\bin\\cpudetect.gsw", "C:\\tools\\bin\\cpudetect.gsw"},
      {"/opt/lib/libcpudetect.so", "/opt/lib/libcpudetect.gsw", "/opt/lib/libcpudetect.gsw"},
      {"/opt/lib/libcpudetect.so.1", "/opt/lib/libcpudetect.gsw", "/opt/lib/libcpudetect.so.gsw"},
      {"/opt/lib/libcpudetect.so.1.0.0", "/opt/lib/libcpudetect.gsw", "/opt/lib/libcpudetect.so.1.0.gsw"},
      {"/opt/lib/libcpudetect.so.x", "/opt/lib/libcpudetect.so.gsw", "/opt/lib/libcpudetect.so.gsw"},
      {"/opt/a.so.1/host", "/opt/a.so.1/host.gsw", "/opt/a.so.1/host.gsw"},
      {"/opt/bin/.hidden", "/opt/bin/.gsw", "/opt/bin/.gsw"},
      {"UNABLE_TO_LOAD_MODULE_FILENAME", "UNABLE_TO_LOAD_MODULE_FILENAME.gsw",
       "UNABLE_TO_LOAD_MODULE_FILENAME.gsw"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.module);
    char *gsw = gen_switch_file_for_module(c.module);
    // On Linux a purely numeric tail after ".so" is cut before the extension is replaced, so
    // ".so", ".so.1" and ".so.1.0.0" share one file, while ".so.x" loses just ".x". The cut looks
    // at the file name alone: the directory "a.so.1" stays. On Windows the last extension is
    // replaced whatever it is, and ".hidden" counts as one entirely.
    EXPECT_STREQ(gsw, PLAT_WINDOWS ? c.windows_gsw : c.linux_gsw);
    gen_free(gsw);
  }
}

TEST(SwitchInit, CleanStartLogsEveryDistinctSwitchOnceAsCompiledIn) {
  // Initialisation takes effect once per process, so each scenario that needs an untouched
  // registry runs in a process of its own. Run together, later tests would see the values and log
  // of earlier ones.
  testlib::expect_in_fresh_process([&] {
    // Must come before initialisation, which is when the compiled-in records are written.
    testlib::gswitch_log_attach();
    int argc = 1;
    char prog[] = "prog";
    char *argv[] = {prog, nullptr};
    gen_switch_init(&argc, argv);
    /* One record per distinct name, in declaration order; the second SupportHexFloatFormat is
       an alias and adds none. */
    const std::vector<std::string> expected = {
        "FixEscAbortPython on: Compiled In",
        "RegPlusOffsetOkForHWBP on: Compiled In",
        "SharedHBPBitfieldCode on: Compiled In",
        "HbpExpandsMacros on: Compiled In",
        "ExecCoreThreadCleanupFix on: Compiled In",
        "ITMRunZombieFixes on: Compiled In",
        "CheckReenableLumenHistory on: Compiled In",
        "HardwareThreadAtExitFixes on: Compiled In",
        "BreakpointSupportFlag on: Compiled In",
        "FixParserForLambda on: Compiled In",
        "FixRegValueFromClpcSavedState on: Compiled In",
        "FixMips32BitStructInReg on: Compiled In",
        "SpeedupRefresh on: Compiled In",
        "SupportHexFloatFormat on: Compiled In",
        "FixFloatExpFormat on: Compiled In",
        "SupportFloatF on: Compiled In",
        "HostProcessorsEnvVariable on: Compiled In",
        "LumenLogArgsOnStartup on: Compiled In",
        "SampleGSwitch off: Compiled In",
    };
    EXPECT_EQ(testlib::gswitch_log_texts(), expected);
    EXPECT_EQ(argc, 1);

    // The indexes follow the declaration order of the list above, counted from 0. Index 14 is the
    // repeated declaration that has no record, so entries after it stand one place further on in
    // the table than in the log.
    GSwitch *first = &gen_switch_builtin[13], *second = &gen_switch_builtin[14];
    EXPECT_EQ(first->real_switch_ptr, first);
    // The alias is marked as registered but points at the first record, and lookups return that
    // first record. Code holding either one therefore reaches the same value.
    EXPECT_EQ(second->real_switch_ptr, first);
    EXPECT_EQ(second->registered, 1);
    EXPECT_EQ(gen_switch_lookup("supporthexfloatformat"), first);
    EXPECT_EQ(gen_switch_lookup("NoSuchSwitch"), nullptr);
    // Covers the alias too, so asking an alias for its source has to work as well.
    for (const GSwitch &sw : gen_switch_builtin)
      EXPECT_STREQ(gen_switch_source_name(&sw), "Compiled In");

    /* A value written through the alias lands in the first record. */
    gen_switch_set(second, 0, GSW_SOURCE_RUNTIME);
    // Reading through first what was written through second shows that the alias keeps no value of
    // its own. The log names the first record for the same reason.
    EXPECT_EQ(gen_switch_value(first), 0);
    EXPECT_STREQ(gen_switch_source_name(first), "Runtime");
    EXPECT_EQ(testlib::gswitch_log_texts().back(), "SupportHexFloatFormat off: Runtime");
    /* A second initialisation does nothing at all. */
    char opt[] = "-TVKXSampleGSwitch";
    char *again[] = {prog, opt, nullptr};
    int count = 2;
    gen_switch_init(&count, again);
    // The option is still counted, so the second call did not even look at the arguments.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(gen_switch_value(gen_switch_lookup("SampleGSwitch")), 0);
  });
}

// Each source overrides the one before it. A record is written, and the source text replaced, when
// a source changes the value; a source that repeats the current value leaves both alone.
TEST_F(SwitchFileTest, SourcesApplyInOrderCompiledInEnvironmentFileCommandLine) {
  struct Case {
    const char *label;
    const char *name;                 /* the switch looked at */
    const char *env;                  /* TVK_GSW_<name>, or null for unset */
    const char *file;                 /* switch file text, or null for no file */
    const char *option;               /* one command-line option, or null */
    int value;                        /* expected value */
    const char *source;               /* expected source text */
    std::vector<std::string> records; /* expected GSWITCH records for the switch */
  } cases[] = {
      {"compiled in",
       "SampleGSwitch",
       nullptr,
       nullptr,
       nullptr,
       0,
       "Compiled In",
       {"SampleGSwitch off: Compiled In"}},
      {"environment",
       "SampleGSwitch",
       "1",
       nullptr,
       nullptr,
       1,
       "Environment Variable",
       {"SampleGSwitch off: Compiled In", "SampleGSwitch on: Environment Variable"}},
      {"environment yes ignored",
       "SampleGSwitch",
       "yes",
       nullptr,
       nullptr,
       0,
       "Compiled In",
       {"SampleGSwitch off: Compiled In"}},
      {"environment 10 ignored",
       "SampleGSwitch",
       "10",
       nullptr,
       nullptr,
       0,
       "Compiled In",
       {"SampleGSwitch off: Compiled In"}},
      {"unchanged value logs nothing",
       "SpeedupRefresh",
       "1",
       nullptr,
       nullptr,
       1,
       "Compiled In",
       {"SpeedupRefresh on: Compiled In"}},
      {"file, any case",
       "SpeedupRefresh",
       nullptr,
       "speeduprefresh 0\n",
       nullptr,
       0,
       "GSW File",
       {"SpeedupRefresh on: Compiled In", "SpeedupRefresh off: GSW File"}},
      {"file beats environment",
       "SampleGSwitch",
       "1",
       "samplegswitch 0\n",
       nullptr,
       0,
       "GSW File",
       {"SampleGSwitch off: Compiled In", "SampleGSwitch on: Environment Variable",
        "SampleGSwitch off: GSW File"}},
      {"last file line wins",
       "SampleGSwitch",
       nullptr,
       "SampleGSwitch 1\nSAMPLEGSWITCH 0\n",
       nullptr,
       0,
       "GSW File",
       {"SampleGSwitch off: Compiled In", "SampleGSwitch on: GSW File", "SampleGSwitch off: GSW File"}},
      {"command line beats both",
       "SampleGSwitch",
       "0",
       "SampleGSwitch 0\n",
       "-TVKXSampleGSwitch",
       1,
       "Command Line",
       {"SampleGSwitch off: Compiled In", "SampleGSwitch on: Command Line"}},
      {"arg form",
       "SampleGSwitch",
       nullptr,
       "SampleGSwitch 1\n",
       "-TVKArgZSampleGSwitch",
       0,
       "Command Line Arg",
       {"SampleGSwitch off: Compiled In", "SampleGSwitch on: GSW File",
        "SampleGSwitch off: Command Line Arg"}},
      {"command line, already off",
       "SampleGSwitch",
       nullptr,
       nullptr,
       "-TVKZSampleGSwitch",
       0,
       "Compiled In",
       {"SampleGSwitch off: Compiled In"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::remove(gsw.c_str()); /* each row's child writes its own */
    testlib::expect_in_fresh_process([&] {
      // File and variable must both exist before initialisation, which reads them a single time.
      if (c.file) write_switch_file(c.file);
      std::string variable = std::string("TVK_GSW_") + c.name;
      // The variable carries the name as the row spells it. Its value must be exactly "0" or "1":
      // "yes" and "10" are ignored without a warning.
      if (c.env) gen_setenv(variable.c_str(), c.env);
      testlib::gswitch_log_attach();
      std::string option = c.option ? c.option : "";
      char prog[] = "prog";
      // Initialisation gets a writable copy of the option. In rows without one the second entry is
      // an empty text, which the count of 1 keeps out of reach.
      char *argv[] = {prog, option.data(), nullptr};
      int argc = c.option ? 2 : 1;
      testlib::StderrCapture capture;
      gen_switch_init(&argc, argv);
      std::string err = capture.text();
      EXPECT_EQ(err, "");
      // The option, if there was one, has been removed, so the program name alone remains in every
      // row.
      EXPECT_EQ(argc, 1);
      GSwitch *sw = gen_switch_lookup(c.name);
      // Stops the row here, because the checks below pass the pointer on.
      ASSERT_NE(sw, nullptr);
      EXPECT_EQ(gen_switch_value(sw), c.value);
      EXPECT_STREQ(gen_switch_source_name(sw), c.source);
      // In the row "command line beats both" the environment and the file both say 0, which is the
      // compiled-in value, so neither leaves a record and the log goes straight from off to on.
      EXPECT_EQ(records_of(c.name), c.records);
      if (c.option) {
        // An option also writes the switch's variable, replacing what the environment held: in
        // "command line beats both" it goes from "0" to "1". This happens even when the value does
        // not change, as "command line, already off" shows.
        EXPECT_STREQ(gen_getenv(variable.c_str(), nullptr), c.value ? "1" : "0");
      }
    });
  }
}

TEST_F(SwitchFileTest, UnclaimedFileSettingIsReportedOnceDuringInitialisation) {
  testlib::expect_in_fresh_process([&] {
    // Two spellings of an undeclared name surround a declared one. Each undeclared line must be
    // reported in its own spelling, and the line between them must still take effect.
    write_switch_file("NoSuchSwitch 1\nSampleGSwitch 1\nnosuchswitch 0\n");
    int argc = 1;
    char prog[] = "prog";
    char *argv[] = {prog, nullptr};
    testlib::StderrCapture capture;
    gen_switch_init(&argc, argv);
    std::string err = capture.text();
    const std::string warning = "warning: Unknown switch specified in .gsw file: ";
    // The search respects letter case, which is what tells the two warnings apart.
    size_t first = err.find(warning + "NoSuchSwitch");
    size_t second = err.find(warning + "nosuchswitch");
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_NE(second, std::string::npos) << err;
    EXPECT_LT(first, second) << "reported in file order";
    // Looks for a third warning after the second. Finding none shows that nothing is reported
    // twice and that the declared switch is not reported at all.
    EXPECT_EQ(err.find(warning, second + 1), std::string::npos) << err;
    EXPECT_EQ(gen_switch_value(gen_switch_lookup("SampleGSwitch")), 1);
  });
}

// Options are taken out up to "--", which itself stays along with everything after it. In the
// first row the option behind "--" therefore neither disappears nor turns the variable back to
// "0".
TEST(SwitchCommandLine, OptionsAreConsumedAndTheRestMovesDown) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> left;
    // The plain form warns about an unknown name and the Arg form does not, yet both set the
    // variable. An option without a name is removed with a warning in either form.
    std::string warning;  /* expected on stderr; empty: nothing at all */
    const char *env_name; /* a variable the option must have set, or null */
    const char *env_value;
  } cases[] = {
      {{"prog", "-TVKXSampleGSwitch", "x", "--", "-TVKZSampleGSwitch"},
       {"prog", "x", "--", "-TVKZSampleGSwitch"},
       "",
       "TVK_GSW_SampleGSwitch",
       "1"},
      {{"prog", "-TVKZSampleGSwitch", "x"}, {"prog", "x"}, "", "TVK_GSW_SampleGSwitch", "0"},
      {{"prog", "-TVKX"},
       {"prog"},
       "warning: No TVK XSwitch name specified, ignoring argument.",
       nullptr,
       nullptr},
      {{"prog", "-TVKArgZ", "y"},
       {"prog", "y"},
       "warning: No TVK XSwitch name specified, ignoring argument.",
       nullptr,
       nullptr},
      {{"prog", "-TVKXNoSuchSwitch"},
       {"prog"},
       "warning: No TVK switch found for NoSuchSwitch, ignoring",
       "TVK_GSW_NoSuchSwitch",
       "1"},
      {{"prog", "-TVKArgXNoSuchSwitch"}, {"prog"}, "", "TVK_GSW_NoSuchSwitch", "1"},
      /* Consecutive options: the index is examined again after each removal. */
      {{"-TVKXSampleGSwitch", "-TVKZSpeedupRefresh", "-TVKArgXFixFloatExpFormat", "z"},
       {"z"},
       "",
       "TVK_GSW_SpeedupRefresh",
       "0"},
      /* Prefixes are case-sensitive; "--" ends the options even as the first argument. */
      {{"prog", "-tvkxSampleGSwitch", "-TVKx"},
       {"prog", "-tvkxSampleGSwitch", "-TVKx"},
       "",
       nullptr,
       nullptr},
      {{"--", "-TVKXSampleGSwitch"}, {"--", "-TVKXSampleGSwitch"}, "", nullptr, nullptr},
  };
  for (const Case &c : cases) {
    std::string label;
    for (const std::string &a : c.args)
      label += a + " ";
    SCOPED_TRACE(label);
    testlib::expect_in_fresh_process([&] {
      // The row is constant, while initialisation rearranges the pointers and takes writable text,
      // so every child works on copies. The strings must outlive argv, which points into them.
      std::vector<std::string> storage = c.args;
      std::vector<char *> argv;
      for (std::string &a : storage)
        argv.push_back(a.data());
      // The closing null is part of the array but not of the count, as in the arguments of main.
      argv.push_back(nullptr);
      int argc = (int)c.args.size();
      testlib::StderrCapture capture;
      gen_switch_init(&argc, argv.data());
      std::string err = capture.text();
      std::vector<std::string> left;
      // Reads by the updated count, so entries beyond it are not looked at.
      for (int i = 0; i < argc; i++)
        left.push_back(argv[i]);
      EXPECT_EQ(left, c.left);
      // The closing null has to move down with the rest: after one of three arguments is removed
      // it belongs at index 2, not 3.
      EXPECT_EQ(argv[argc], nullptr);
      if (c.warning.empty()) {
        // An empty warning means no output at all, not merely that no particular text is expected.
        EXPECT_EQ(err, "");
      } else {
        EXPECT_CONTAINS(err, c.warning);
      }
      if (c.env_name) {
        EXPECT_STREQ(gen_getenv(c.env_name, nullptr), c.env_value);
      }
    });
  }
}

TEST(SwitchCallback, OnlyTheFirstCallActsAndTheHostArrayIsKept) {
  testlib::expect_in_fresh_process([&] {
    // The first entry is passed over like a program name; the option behind it is the one that
    // takes effect.
    char a0[] = "not read", a1[] = "-TVKXSampleGSwitch", a2[] = "keep";
    char *host[] = {a0, a1, a2, nullptr};
    GSwitch_SORegistrationCallback("host", 3, host);
    // Initialisation normally removes options from the array it is given. Here the option must
    // still be in its place afterwards, because the array belongs to the host.
    EXPECT_STREQ(host[1], "-TVKXSampleGSwitch");
    EXPECT_STREQ(host[2], "keep");
    GSwitch *sw = gen_switch_lookup("SampleGSwitch");
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(gen_switch_value(sw), 1);
    EXPECT_STREQ(gen_switch_source_name(sw), "Command Line");

    char b1[] = "-TVKZSampleGSwitch";
    char *later[] = {a0, b1, nullptr};
    // Asks for the opposite value, so a second call that acted would show as 0 at the end.
    GSwitch_SORegistrationCallback("host", 2, later);
    int argc = 2;
    // Calling initialisation directly has no effect either, and the option stays in the array.
    gen_switch_init(&argc, later);
    EXPECT_EQ(argc, 2) << "the registry is initialised already";
    EXPECT_EQ(gen_switch_value(sw), 1);
  });
}

TEST(SwitchCallback, ZeroCountAndNullArrayAreTakenAsTheFirstArgumentAlone) {
  testlib::expect_in_fresh_process([&] {
    // A successful lookup shows that the built-in switches were registered although there was
    // nothing to read.
    GSwitch_SORegistrationCallback("host", 0, nullptr);
    EXPECT_NE(gen_switch_lookup("SampleGSwitch"), nullptr);
  });
  testlib::expect_in_fresh_process([&] {
    // The count claims four arguments, but with a null array none of them may be read. The host
    // name may be null as well.
    GSwitch_SORegistrationCallback(nullptr, 4, nullptr);
    EXPECT_NE(gen_switch_lookup("SampleGSwitch"), nullptr);
  });
}

/* Declarations that registration refuses end the process. */
TEST(SwitchDeclarationDeathTest, ConflictsEndTheProcess) {
  static GSwitch other_file = {"SampleGSwitch", 0, nullptr, 0, 0, 0, 0, "other/file", 981, {0, 0}};
  static GSwitch other_line = {"samplegswitch", 0, nullptr, 0, 0, 0, 0, "SHARED\\gen_switch", 5, {0, 0}};
  static GSwitch bad_source = {"BadSource", 1, nullptr, 0, 0, 0, 3, "a/b", 1, {0, 0}};
  static GSwitch late = {"Late", 1, nullptr, 0, 0, 0, 0, "a/b", 2, {0, 0}};
  static GSwitch hash_a = {"b:", 1, nullptr, 0, 0, 0, 0, "a/b", 3, {0, 0}};
  static GSwitch hash_b = {"a_", 1, nullptr, 0, 0, 0, 0, "a/b", 4, {0, 0}};
  int argc = 0;
  testlib::expect_fresh_process_exit(
      1, "Error: GSwitch SampleGSwitch is defined in multiple files .shared/gen_switch, other/file.", [&] {
        gen_switch_register(&other_file);
        gen_switch_init(&argc, nullptr);
      });
  testlib::expect_fresh_process_exit(
      1,
      "Error: GSwitch SampleGSwitch is defined on multiple lines of the same file: SHARED.gen_switch#.981,5.",
      [&] {
        gen_switch_register(&other_line);
        gen_switch_init(&argc, nullptr);
      });
  testlib::expect_fresh_process_exit(1, "Error: GSwitch BadSource is not defined with the correct source.",
                                     [&] { gen_switch_register(&bad_source); });
  testlib::expect_fresh_process_exit(1, "Switch Late being registered after initialization is complete.",
                                     [&] {
                                       gen_switch_init(&argc, nullptr);
                                       gen_switch_register(&late);
                                     });
  /* "b:" and "a_" share a hash; lookups could not tell them apart. So do a built-in name and
     "SampleGSwite\x1e" (e * 37 + 0x1e equals c * 37 + h), whichever registers first. */
  static GSwitch like_builtin = {"SampleGSwite\x1e", 1, nullptr, 0, 0, 0, 0, "a/b", 5, {0, 0}};
  const char same_hash[] = "hash_val != entry->key && !gen_strequal.gsw->name, entry->gsw->name.";
  testlib::expect_fresh_process_exit(1, same_hash, [&] {
    gen_switch_register(&hash_a);
    gen_switch_register(&hash_b);
  });
  testlib::expect_fresh_process_exit(1, same_hash, [&] {
    gen_switch_register(&like_builtin);
    gen_switch_init(&argc, nullptr);
  });
  testlib::expect_fresh_process_exit(1, same_hash, [&] {
    gen_switch_register(&gen_switch_builtin[19]);
    gen_switch_register(&like_builtin);
  });
}

TEST(SwitchDeclaration, RecordsOfOtherNamesRegisterAliasAndTakeOptionsLikeTheLibrarysOwn) {
  testlib::expect_in_fresh_process([&] {
    static GSwitch feature = {"HostFeature", 0, nullptr, 0, 0, 0, 0, "host/feature", 12, {0, 0}};
    static GSwitch twin = {"hostfeature", 0, nullptr, 0, 0, 0, 0, "HOST\\feature", 12, {0, 0}};
    testlib::gswitch_log_attach();
    gen_switch_register(&feature);
    gen_switch_register(&twin);
    char prog[] = "prog", option[] = "-TVKXHOSTFEATURE";
    char *argv[] = {prog, option, nullptr};
    int argc = 2;
    gen_switch_init(&argc, argv);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(gen_switch_lookup("hostFeature"), &feature);
    EXPECT_EQ(twin.real_switch_ptr, &feature);
    EXPECT_EQ(gen_switch_value(&twin), 1);
    EXPECT_STREQ(gen_switch_source_name(&twin), "Command Line");
    EXPECT_EQ(records_of("HostFeature"),
              (std::vector<std::string>{"HostFeature off: Compiled In", "HostFeature on: Command Line"}));
    /* The library's own switches are still found beside it. */
    EXPECT_EQ(gen_switch_lookup("samplegswitch"), &gen_switch_builtin[19]);
  });
}

TEST(SwitchDeclaration, SameNameFileAndLowLineWordBecomeAnAlias) {
  /* Lines compare as 32-bit numbers; separators and letter case of the path do not count. */
  testlib::expect_in_fresh_process([&] {
    // The line is 981 + 4294967296 = 4294968277, whose low 32 bits are 981 again. With the path
    // equal apart from case and separators, this is the same declaration as the built-in one and
    // not a conflict.
    static GSwitch twin = {"SAMPLEGSWITCH",    1,     nullptr, 0, 0, 0, 0, "Shared\\Gen_Switch",
                           981 + (1ull << 32), {0, 0}};
    testlib::gswitch_log_attach();
    // Coming before initialisation makes this the first record of the name, so the built-in one
    // becomes the alias instead of the other way round.
    gen_switch_register(&twin);
    // Null is accepted for both the count and the array when there is no command line to read.
    gen_switch_init(nullptr, nullptr);
    EXPECT_EQ(gen_switch_lookup("SampleGSwitch"), &twin);
    // Index 19 is the built-in SampleGSwitch. Its own default of off is not used; the first
    // record's value of 1 stands.
    EXPECT_EQ(gen_switch_builtin[19].real_switch_ptr, &twin);
    /* Only the first registration logs; the compiled-in declaration adds nothing. */
    EXPECT_EQ(records_of("SAMPLEGSWITCH"), std::vector<std::string>{"SAMPLEGSWITCH on: Compiled In"});
    // The log uses the spelling of the first registration, so a search by the built-in spelling
    // finds nothing.
    EXPECT_EQ(records_of("SampleGSwitch"), std::vector<std::string>{});
  });
}

} // namespace
