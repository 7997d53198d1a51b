/*
** The command-line host through the real built program: where options may stand and what
** a usage error says, analyze's lines, lists and directory walks, cpus errors, help per
** command, and the order in which the library is looked for.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "cli/host_run.h"
#include "testlib/testlib.h"

namespace fs = std::filesystem;
using cli_test::host;
using cli_test::HostRun;

namespace {

// Runs the built host as a child process and compares its exit status and output with expected
// texts. The KNOWN table holds the description of each fixture; known_line puts a path in front of
// it, while m68k_json and couldnt_open build the JSON line and the line for a file that cannot be
// opened. Tables of cases start a new process for each case and use SCOPED_TRACE to say which one
// failed. The tests of directory walks and of the library search first build their own file trees
// in temporary directories.
std::string exec_fixture(const std::string &name) {
  return testlib::fixture("exec/" + name);
}

/* How analyze has always described some fixtures: the line after "FILE: ". Rows of one
** family with other variants or coprocessors follow one another, so names looked up once
** per run would show up here if they were kept under the wrong codes. */
struct Known {
  const char *file;
  const char *line;
};
// The texts have no line end; known_line adds it. Rows differ in their parts: pe-i386.obj stops
// after the variant, and the two refused ELF files name no family but end in an error.
const Known KNOWN[] = {
    {"mips-be.o",
     "mips (MIPSService) variant 40 \"MIPS32 Compatible\" coprocessor 8, 32-bit, ELF, flags 0x70001007"},
    {"mips-plain.o", "mips (MIPSService) variant 0 \"R3000\", 32-bit, ELF, flags 0x00000000"},
    {"mips64el-cpic.o",
     "mips (MIPSService) variant 0 \"R3000\" coprocessor 8, 64-bit, ELF, flags 0x20000007"},
    {"mips64-be.o", "mips (MIPSService) variant 41 \"MIPS64 Compatible\", 64-bit, ELF, flags 0x80000007"},
    {"arm-hf.elf", "arm (ARMService) variant 3 \"ARM 8\", 32-bit, ELF, flags 0x05000400"},
    {"arm-hf.o", "arm (ARMService) variant -1 \"Unknown\", 32-bit, ELF, flags 0x05000000"},
    {"x86.o", "x86 (x86Service) variant 0 \"386\", 32-bit, ELF, flags 0x00000000"},
    {"pe-i386.exe", "x86 (x86Service) variant 3 \"Pentium Pro (686)\", 32-bit, PE, flags 0x00000000"},
    {"x86-64.o", "x86 (x86Service) variant 4 \"x64\", 64-bit, ELF, flags 0x00000000"},
    {"pe-amd64.exe", "x86 (x86Service) variant 5 \"Win64\", 64-bit, PE, flags 0x00000000"},
    {"pe-i386.obj", "x86 (x86Service) variant 0 \"386\""},
    {"ia64.o", "ia64 (IA64Service) variant 16, 64-bit, ELF, flags 0x00000010"},
    {"aarch64-be.o",
     "arm64 (ARM64Service) variant 0 \"ARM v8\", 64-bit, ELF, flags 0x00000000, cross-endian"},
    {"sh4.o", "sh (SHService) variant 0 \"SH1\", 32-bit, ELF, flags 0x00000001"},
    {"m68k.o", "68k (68kService) variant 0 \"68000\", 32-bit, ELF, flags 0x00000000"},
    {"bogus-sh-size.elf", "ELF, flags 0x00000000; error: Unknown or unsupported ELF machine number: 0"},
    {"loongarch64.o", "64-bit, ELF, flags 0x00000043; error: Unknown or unsupported ELF machine number: 258"},
};

// The path printed and the fixture looked up are separate, so a copy or a link under another name
// can be expected to give the description of the original: a copy of sh4.o called b.o is looked up
// as "sh4.o".
std::string known_line(const std::string &path, const char *file) {
  for (const Known &k : KNOWN)
    if (std::string(k.file) == file) return path + ": " + k.line + "\n";
  // ADD_FAILURE records the failure and goes on; the ASSERT macros return without a value and
  // cannot be used in a function that gives a string.
  ADD_FAILURE() << "no known line for " << file;
  return std::string();
}
std::string known_line(const char *file) {
  return known_line(exec_fixture(file), file);
}

std::string m68k_json(const std::string &path) {
  return "{\"file\":\"" + path +
         "\",\"cpuFamilyType\":3,\"cpuMinorType\":0,\"cpuMinorSeriesType\":0,\"cpuCoprocType\":0,"
         "\"fCodeCrossEndian\":false,\"flags\":0,\"binClass\":32,\"binFormat\":3,\"error\":{\"msg\":\"\","
         "\"fatal\":false},\"cpuAcronym\":\"68k\",\"cpuServiceName\":\"68kService\",\"cpuName\":\"68000\"}\n";
}

/* A path as a JSON string holds it (Windows paths have backslashes). */
std::string json_escaped(const std::string &path) {
  std::string out;
  for (char ch : path) {
    if (ch == '\\' || ch == '"') out += '\\';
    out += ch;
  }
  return out;
}

/* What standard error says of a file that is not there. */
std::string missing_file(const std::string &name) {
  return "cpudetect: " + name + ": Couldn't open " + name + ": No such file or directory\n";
}

/* The lines of standard error that name a file below dir, in order: the host's reports of
** files it could not analyse, without the messages the library writes there itself. */
std::string lines_naming(const std::string &err, const std::string &dir) {
  std::string kept;
  for (size_t at = 0, end; at < err.size(); at = end + 1) {
    end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    if (err.compare(at, 11 + dir.size(), "cpudetect: " + dir) == 0) kept += err.substr(at, end - at) + "\n";
  }
  return kept;
}

// Each case asks for the same analysis, so one expected text serves all of them: the position of
// an option must change neither the output nor the status.
TEST(CliOptions, StandAnywhereOnTheLine) {
  std::string m68k = exec_fixture("m68k.o"), lib = cli_test::library_path();
  const struct {
    const char *name;
    std::vector<std::string> args;
  } cases[] = {
      {"after the command", {"analyze", "--json", m68k}},
      {"after the file", {"analyze", m68k, "--json"}},
      {"before the command", {"--json", "analyze", m68k}},
      {"--library after the file", {"analyze", m68k, "--json", "--library", lib}},
      {"--library=PATH between", {"analyze", "--library=" + lib, m68k, "--json"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HostRun r = host(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, m68k_json(m68k));
    EXPECT_EQ(r.err, "");
  }
}

TEST(CliOptions, DoubleDashEndsThem) {
  std::string m68k = exec_fixture("m68k.o");
  const struct {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {"an option's name as a file", {"analyze", "--", "--json"}, 1, "", missing_file("--json")},
      {"-f after it is a file", {"analyze", m68k, "--", "-f"}, 1, known_line("m68k.o"), missing_file("-f")},
      {"before the command", {"--", "analyze", m68k}, 0, known_line("m68k.o"), ""},
      {"options before it still count", {"analyze", "--json", "--", m68k}, 0, m68k_json(m68k), ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HostRun r = host(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CliOptions, AUsageErrorSaysWhatIsWrong) {
  std::string m68k = exec_fixture("m68k.o");
  const struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"analyze", m68k, "--library"}, "--library needs a path"},
      {{"--library=", "analyze", m68k}, "--library needs a path"},
      {{"cpus", "ppc", "--switch"}, "--switch needs NAME=0 or NAME=1"},
      {{"analyze", "-f"}, "-f needs a list file"},
      {{"analyze", "--files-from"}, "--files-from needs a list file"},
      {{"analyze", m68k, "-r"}, "-r needs a directory"},
      {{"analyze", "--recursive=", m68k}, "--recursive needs a directory"},
      {{"analyze", "--bogus", m68k}, "unknown option --bogus"},
      {{"analyze", "--json=yes", m68k}, "--json takes no value"},
      {{"rpc", "--json"}, "--json is not an option of rpc"},
      {{"cpus", "ppc", "-r", m68k}, "-r is not an option of cpus"},
      {{"call", "-f", m68k, "ChooseCpuService"}, "-f is not an option of call"},
      {{"nosuch", "--json"}, "unknown command nosuch"},
      {{"--log"}, "no command given"},
      {{"analyze", "--json"}, "analyze takes one or more files"},
      {{"cpus", "ppc", "mips"}, nullptr},
      {{"help", "analyze", "cpus"}, "help takes at most one COMMAND"},
      {{"analyze", m68k, "-j", "0"}, "-j takes a number of threads from 1 to 1024, not 0"},
      {{"analyze", m68k, "-j", "-3"}, "-j takes a number of threads from 1 to 1024, not -3"},
      {{"analyze", m68k, "--jobs", "four"}, "--jobs takes a number of threads from 1 to 1024, not four"},
      {{"analyze", m68k, "--jobs=4x"}, "--jobs takes a number of threads from 1 to 1024, not 4x"},
      {{"analyze", m68k, "-j", "1025"}, "-j takes a number of threads from 1 to 1024, not 1025"},
      {{"analyze", m68k, "-j", "99999999999999999999"},
       "-j takes a number of threads from 1 to 1024, not 99999999999999999999"},
      {{"analyze", m68k, "-j"}, "-j needs a number of threads"},
      {{"cpus", "ppc", "-j", "2"}, "-j is not an option of cpus"},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const std::string &a : c.args)
      line += " " + a;
    SCOPED_TRACE(line);
    HostRun r = host(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    if (c.message)
      EXPECT_EQ(r.err, std::string("cpudetect: ") + c.message + " (see cpudetect --help)\n");
    else
      EXPECT_EQ(r.err, "cpudetect: cpus takes one FAMILY (a family code or acronym) and optional --json\n");
  }
}

/* The event log's records go to standard error, so standard output holds the answers only
** and can be read as JSON. */
TEST(CliOptions, LogRecordsGoToStandardError) {
  std::string m68k = exec_fixture("m68k.o");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--log", "analyze", "--json", m68k}, m68k_json(m68k)},
      {{"--log", "analyze", "--json", m68k, m68k, "-j", "4"}, m68k_json(m68k) + m68k_json(m68k)},
      {{"call", "ChooseCpuService", "{\"type\":3}", "--log"},
       host({"call", "ChooseCpuService", "{\"type\":3}"}).out},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    HostRun r = host(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find("GSWITCH: FixEscAbortPython on: Compiled In\n"), std::string::npos) << r.err;
  }
}

// The wording depends on how the family was written: 999 and 0 are reported as codes, nosuch as a
// name. PPC and 0x10 must both lead to family 16, so capitals and hexadecimal are accepted.
TEST(CliCpus, AFamilyThatDoesNotExistIsAnError) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char *out_begins; /* null: nothing on standard output */
    const char *err;
  } cases[] = {
      {{"cpus", "999"}, 1, nullptr, "cpudetect: no processor family has the code 999\n"},
      {{"cpus", "--json", "999"}, 1, nullptr, "cpudetect: no processor family has the code 999\n"},
      {{"cpus", "0"}, 1, nullptr, "cpudetect: no processor family has the code 0\n"},
      {{"cpus", "nosuch"}, 1, nullptr, "cpudetect: no processor family is called nosuch\n"},
      {{"cpus", "PPC"}, 0, "family 16 ppc: 282 processors and cores\n", ""},
      {{"cpus", "0x10"}, 0, "family 16 ppc: 282 processors and cores\n", ""},
      /* A family the library serves but holds no processors of is no error. */
      {{"cpus", "6"}, 0, "family 6 sparc: the library knows no processors of this family\n", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    HostRun r = host(c.args);
    EXPECT_EQ(r.status, c.status);
    // Only the beginning is compared, because the list of processors follows the heading of a
    // family that has some.
    if (c.out_begins)
      EXPECT_EQ(r.out.substr(0, strlen(c.out_begins)), c.out_begins);
    else
      EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CliAnalyze, LinesAreAsEverWhateverCameBeforeInTheRun) {
  /* Every known file twice in one run: the second time the names come from what the run
  ** has already asked, and must be the same. The files the library refuses are said on
  ** standard error. */
  std::vector<std::string> args{"analyze"};
  std::string expected, refused;
  for (int lap = 0; lap < 2; lap++) {
    for (const Known &k : KNOWN) {
      args.push_back(exec_fixture(k.file));
      if (strstr(k.line, "error: "))
        refused += "cpudetect: " + known_line(k.file);
      else
        expected += known_line(k.file);
    }
  }
  HostRun r = host(args);
  EXPECT_EQ(r.status, 1) << "bogus-sh-size.elf and loongarch64.o are refused";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(lines_naming(r.err, exec_fixture("")), refused);

  std::vector<std::string> names{"analyze", "--json"};
  const char *files[] = {"mips-be.o", "mips-plain.o", "mips64el-cpic.o", "mips-be.o", "m68k.o"};
  for (const char *f : files)
    names.push_back(exec_fixture(f));
  r = host(names);
  EXPECT_EQ(r.status, 0) << r.err;
  auto line = [](const std::string &file, const std::string &middle, const std::string &name) {
    return "{\"file\":\"" + exec_fixture(file) + "\",\"cpuFamilyType\":10," + middle +
           ",\"binFormat\":3,\"error\":{\"msg\":\"\",\"fatal\":false},\"cpuAcronym\":\"mips\","
           "\"cpuServiceName\":\"MIPSService\",\"cpuName\":\"" +
           name + "\"}\n";
  };
  std::string mips_be = line("mips-be.o",
                             "\"cpuMinorType\":40,\"cpuMinorSeriesType\":0,\"cpuCoprocType\":8,"
                             "\"fCodeCrossEndian\":false,\"flags\":1879052295,\"binClass\":32",
                             "MIPS32 Compatible");
  EXPECT_EQ(r.out, mips_be +
                       line("mips-plain.o",
                            "\"cpuMinorType\":0,\"cpuMinorSeriesType\":0,\"cpuCoprocType\":0,"
                            "\"fCodeCrossEndian\":false,\"flags\":0,\"binClass\":32",
                            "R3000") +
                       line("mips64el-cpic.o",
                            "\"cpuMinorType\":0,\"cpuMinorSeriesType\":0,\"cpuCoprocType\":8,"
                            "\"fCodeCrossEndian\":false,\"flags\":536870919,\"binClass\":64",
                            "R3000") +
                       mips_be + m68k_json(exec_fixture("m68k.o")));
}

/* A file that cannot be analysed is said on standard error as other tools say it,
** "cpudetect: FILE: TEXT", with the system's reason when the library could not read it at all;
** standard output keeps the answers. With --json, its line stays among the others. */
TEST(CliAnalyze, AFileThatCannotBeAnalysedIsSaidOnStandardError) {
  testlib::TempDir dir;
  std::string missing = (dir.path / "missing.o").string();
  std::string directory = dir.mkdir("sub");
  std::string text = dir.write("notes.txt", "hello\n");
  std::string bogus = exec_fixture("bogus-sh-size.elf");
  struct Row {
    std::string file, err;
  };
  std::vector<Row> rows = {
      {missing, missing_file(missing)},
      {directory, "cpudetect: " + directory + ": Couldn't open " + directory + ": Is a directory\n"},
      /* The file opens: the library's own reason is the whole story. */
      {text, "cpudetect: " + text + ": error: Unrecognized file format for executable '" + text + "'\n"},
      {bogus, "cpudetect: " + known_line("bogus-sh-size.elf")},
  };
#if !defined(_WIN32)
  std::string locked = dir.write("locked.o", testlib::read_file(exec_fixture("m68k.o")));
  fs::permissions(locked, fs::perms::none);
  if (FILE *f = fopen(locked.c_str(), "rb")) {
    fclose(f); /* a process that may read anything (root) cannot be refused */
  } else {
    rows.push_back({locked, "cpudetect: " + locked + ": Couldn't open " + locked + ": Permission denied\n"});
  }
#endif
  std::vector<std::string> args{"analyze", exec_fixture("m68k.o")};
  std::string err;
  for (const Row &row : rows) {
    args.push_back(row.file);
    err += row.err;
  }
  args.push_back(exec_fixture("sh4.o"));
  for (const char *jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    std::vector<std::string> with_jobs = args;
    with_jobs.insert(with_jobs.end(), {"-j", jobs});
    HostRun r = host(with_jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, known_line("m68k.o") + known_line("sh4.o"));
    EXPECT_EQ(r.err, err);
    with_jobs.push_back("--json");
    r = host(with_jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ((size_t)std::count(r.out.begin(), r.out.end(), '\n'), rows.size() + 2);
    EXPECT_NE(r.out.find("\"error\":{\"msg\":\"Couldn't open " + json_escaped(missing)), std::string::npos)
        << r.out;
  }
}

/* --json writes a name that is valid UTF-8 as it stands, wherever it appears (the file, the
** library's message), and escapes only what JSON requires; a byte that is no part of a UTF-8
** sequence becomes \u00XX. The files are not there, so any bytes can name them here. */
TEST(CliAnalyze, JsonWritesUtf8NamesAsUtf8) {
  const struct {
    const char *name;
    std::string file;
    std::string json; /* the name as a JSON string holds it */
  } cases[] = {
      {"two- and three-byte characters", "caf\xc3\xa9-\xe2\x82\xac.o", "caf\xc3\xa9-\xe2\x82\xac.o"},
      {"a four-byte character", "smile-\xf0\x9f\x98\x80.o", "smile-\xf0\x9f\x98\x80.o"},
      {"quote, backslash, a control byte and DEL", "q\"b\\s\tt\x7f.o", "q\\\"b\\\\s\\u0009t\x7f.o"},
      {"bytes of no sequence", "bad-\xff\xfe-\xc3.o", "bad-\\u00ff\\u00fe-\\u00c3.o"},
      {"an overlong form and a surrogate", "x\xc0\xaf-\xed\xa0\x80.o",
       "x\\u00c0\\u00af-\\u00ed\\u00a0\\u0080.o"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HostRun r = host({"analyze", "--json", c.file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "{\"file\":\"" + c.json +
                  "\",\"cpuFamilyType\":0,\"cpuMinorType\":0,\"cpuMinorSeriesType\":0,\"cpuCoprocType\":0,"
                  "\"fCodeCrossEndian\":false,\"flags\":0,\"binClass\":0,\"binFormat\":0,\"error\":{\"msg\":"
                  "\"Couldn't open " +
                  c.json + "\",\"fatal\":false}}\n");
  }
}

TEST(CliAnalyze, FilesFromAListOrStandardInput) {
  testlib::TempDir dir;
  std::string m68k = exec_fixture("m68k.o"), sh4 = exec_fixture("sh4.o"), mips = exec_fixture("mips-be.o");
  std::string pe = exec_fixture("pe-amd64.exe");
  /* A CR LF end, an empty line, and a last line without its end. */
  std::string names = m68k + "\r\n\n" + sh4 + "\n" + mips;
  std::string list = dir.write("list.txt", names);
  std::string listed = known_line("m68k.o") + known_line("sh4.o") + known_line("mips-be.o");
  std::string long_name(5000, 'n');
  std::string missing = (dir.path / "no-such-list").string();
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;
  } cases[] = {
      {"a list file", {"analyze", "-f", list}, "", 0, listed},
      {"standard input", {"analyze", "--files-from", "-"}, names, 0, listed},
      {"where the option stands",
       {"analyze", pe, "-f", list, m68k},
       "",
       0,
       known_line("pe-amd64.exe") + listed + known_line("m68k.o")},
      {"the long form with =", {"analyze", "--files-from=" + list}, "", 0, listed},
      {"an empty list", {"analyze", "-f", "-"}, "", 0, ""},
      {"a missing list, then a file", {"analyze", "-f", missing, m68k}, "", 1, known_line("m68k.o")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HostRun r = host(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  HostRun r = host({"analyze", "-f", missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("cpudetect: cannot read " + missing + ": ", 0), 0u) << r.err;

  /* A name longer than any read buffer is still one name. */
  r = host({"analyze", "-f", "-"}, long_name + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.size();
  EXPECT_EQ(r.err.rfind("cpudetect: " + long_name + ": ", 0), 0u);
}

/* Every line that is not blank is one request and gets one response line, whatever bytes it
** holds: a CR LF end, a Ctrl-Z (the end of text-mode input on Windows) and a last line
** without its end do not end or split the run. */
TEST(CliRpc, EachLineIsOneRequestWhateverItsBytes) {
  std::string input = "[1]\r\n\n  \t\n{\"jsonrpc\":\"2.0\",\"id\":4}\n[\x1a]\n"
                      "{\"jsonrpc\":\"2.0\",\"method\":\"Nope\",\"params\":{},\"id\":7}";
  const char *const responses[] = {
      R"({ "jsonrpc" : "2.0", "error" : { "code" : -32600, "message" : "expected object at top level"}, "id" : null })",
      R"({ "jsonrpc" : "2.0", "error" : { "code" : -32600, "message" : "missing message name"}, "id" : 4 })",
      (R"({ "jsonrpc" : "2.0", "error" : { "code" : -32700, "message" : "Error: unexpected character '\u001a', )"
       R"(expected a value, got: '\u001a]'"}, "id" : null })"),
      R"({ "jsonrpc" : "2.0", "error" : { "code" : -32601, "message" : "unknown message"}, "id" : 7 })",
  };
  std::string expected;
  for (const char *response : responses)
    expected += std::string(response) + "\n";
  HostRun r = host({"rpc"}, input);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, expected);
}

#if !defined(_WIN32)
/* A standard input that fails to read (here a directory) is a failure with its reason, not an
** end of input answered with success. */
TEST(CliRpc, AnInputThatCannotBeReadFailsTheRun) {
  cli_test::HostCall call;
  call.program = "/bin/sh";
  call.args = {"-c", "exec \"$0\" rpc < /", cli_test::host_path()};
  HostRun r = cli_test::run(call);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "cpudetect: standard input: a request line could not be read\n");
}
#endif

TEST(CliAnalyze, RecursiveWalkAnalysesRegularFilesInSortedOrder) {
  testlib::TempDir dir;
  const std::string sep(1, (char)fs::path::preferred_separator);
  std::string root = dir.str();
  auto copy = [&](const char *fixture, const std::string &relative) {
    return dir.write(relative, testlib::read_file(exec_fixture(fixture)));
  };
  copy("sh4.o", "b.o");
  copy("m68k.o", "a/x.o");
  copy("x86.o", "Z.o"); /* byte order: capitals sort before small letters */
  dir.mkdir("a/empty");
  dir.write("c.txt", "hello\n");
  std::string expected = known_line(root + sep + "Z.o", "x86.o") +
                         known_line(root + sep + "a" + sep + "x.o", "m68k.o") +
                         known_line(root + sep + "b.o", "sh4.o");
  std::string refused = "cpudetect: " + root + sep +
                        "c.txt: error: Unrecognized file format for executable '" + root + sep + "c.txt'\n";
#if !defined(_WIN32)
  /* A link to a directory is not followed (it would analyse a/x.o again), a link to a
  ** file is analysed, and a pipe is skipped: reading it would wait forever. */
  fs::create_directory_symlink(dir.path / "a", dir.path / "d-link");
  fs::create_symlink(dir.path / "b.o", dir.path / "e-link");
  ASSERT_EQ(mkfifo((dir.path / "f-fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.path / "nowhere", dir.path / "g-dangling");
  expected += known_line(root + sep + "e-link", "sh4.o");
#endif
  HostRun r = host({"analyze", "-r", root});
  EXPECT_EQ(r.status, 1) << "c.txt is refused";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, refused);

  /* A trailing separator is not doubled; the long form, and a directory of nothing. */
  EXPECT_EQ(host({"analyze", "--recursive", root + sep}).out, expected);
  r = host({"analyze", "-r", (dir.path / "a" / "empty").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");

  /* A DIR that names a file analyses the file; one that names nothing is reported. */
  std::string file = root + sep + "b.o";
  EXPECT_EQ(host({"analyze", "-r", file}).out, known_line(file, "sh4.o"));
  std::string nowhere = root + sep + "nowhere";
  r = host({"analyze", "-r", nowhere, exec_fixture("m68k.o")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, known_line("m68k.o"));
  EXPECT_EQ(r.err.rfind("cpudetect: cannot read directory " + nowhere + ": ", 0), 0u) << r.err;
}

/* The fixtures' paths, sorted: object files of every kind, files the library refuses and
** text files it does not recognise. */
std::vector<std::string> every_exec_fixture(void) {
  std::vector<std::string> files;
  for (const fs::directory_entry &e : fs::directory_iterator(exec_fixture("")))
    files.push_back(exec_fixture(e.path().filename().string()));
  std::sort(files.begin(), files.end());
  return files;
}

/* Standard error's lines, sorted: the library says some of its refusals there itself, as it
** analyses, so with several threads those lines come as the files are analysed. */
std::vector<std::string> sorted_lines(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

/* However many threads analyse, the output and the exit status are those of one thread:
** over every fixture, a missing file among them, as arguments, from a list file, from standard
** input and below a directory tree, in text and JSON. The names go round many times, so the
** ring of waiting lines fills and wraps again and again. */
TEST(CliJobs, OutputIsThatOfOneThread) {
  testlib::TempDir dir;
  std::vector<std::string> fixtures = every_exec_fixture();
  ASSERT_GT(fixtures.size(), 40u);
  std::string missing_file = (dir.path / "no-such-file").string();
  std::string names;
  for (int lap = 0; lap < 12; lap++) {
    for (const std::string &f : fixtures)
      names += f + "\n";
    names += missing_file + "\n";
  }
  size_t name_count = (size_t)std::count(names.begin(), names.end(), '\n');
  std::string list = dir.write("list.txt", names);
  /* Three levels of copies, and a directory that cannot be read in the middle. */
  for (const char *level : {"tree/", "tree/m/", "tree/m/n/"})
    for (const std::string &f : fixtures)
      dir.write(level + fs::path(f).filename().string(), testlib::read_file(f));
  std::string tree = (dir.path / "tree").string();
  std::string missing_list = (dir.path / "no-such-list").string();
  std::vector<std::string> arguments{"analyze"};
  arguments.insert(arguments.end(), fixtures.begin(), fixtures.end());
  arguments.push_back(missing_file);
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    size_t files; /* analysed */
  } cases[] = {
      {"file arguments", arguments, "", fixtures.size() + 1},
      {"a list file", {"analyze", "-f", list}, "", name_count},
      {"standard input", {"analyze", "-f", "-"}, names, name_count},
      {"a tree", {"analyze", "-r", tree}, "", fixtures.size() * 3},
      {"all of them, and a list that cannot be read",
       {"analyze", fixtures[0], "-f", list, "-r", tree, "-f", missing_list, "-f", "-", fixtures[1]},
       names,
       2 + name_count * 2 + fixtures.size() * 3},
  };
  for (const auto &c : cases) {
    for (bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (json ? ", --json" : ""));
      std::vector<std::string> args = c.args;
      if (json) args.push_back("--json");
      args.insert(args.end(), {"-j", "1"});
      HostRun one = host(args, c.input);
      EXPECT_EQ(one.status, 1) << "the missing file is refused";
      /* A line per file, on standard output or (in text, for a refused file) on standard error. */
      size_t lines = (size_t)std::count(one.out.begin(), one.out.end(), '\n');
      if (!json) lines += (size_t)std::count(one.err.begin(), one.err.end(), '\n');
      EXPECT_GE(lines, c.files);
      EXPECT_GT(one.out.size(), 1000u);
      args.back() = "4";
      HostRun four = host(args, c.input);
      EXPECT_EQ(four.status, one.status);
      EXPECT_TRUE(four.out == one.out) << "not the lines of one thread";
      EXPECT_EQ(sorted_lines(four.err), sorted_lines(one.err));
    }
  }
  /* The default, one thread per processor, and the most threads -j takes, too. */
  std::string one = host({"analyze", "-j", "1", "-f", list}).out;
  EXPECT_EQ(host({"analyze", "-f", list}).out, one);
  EXPECT_EQ(host({"analyze", "--jobs=1024", "-f", list}).out, one);
}

/* Names read from standard input are answered as they come, before the input ends. */
TEST(CliJobs, StandardInputIsAnsweredAsItComes) {
  for (const char *jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    cli_test::HostCall call;
    call.program = cli_test::host_path();
    call.args = {"analyze", "-j", jobs, "-f", "-"};
    cli_test::HostSession session;
    ASSERT_TRUE(cli_test::start(call, &session));
    for (const char *file : {"m68k.o", "sh4.o", "x86-64.o"}) {
      ASSERT_TRUE(cli_test::send(session, exec_fixture(file) + "\n"));
      std::string line;
      /* The time limit only keeps a host that never answers from stalling the run. */
      EXPECT_TRUE(cli_test::read_line(session, 30, &line)) << file << " was not answered";
      EXPECT_EQ(line + "\n", known_line(file));
    }
    HostRun rest = cli_test::finish(session);
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(rest.out, "");
  }
}

/* Four hosts writing into one pipe, as "xargs -P4 cpudetect analyze" runs them: every line
** that comes out of it is whole, one that a host alone writes. */
TEST(CliOutput, HostsSharingAPipeNeverMixTheirLines) {
  testlib::TempDir dir;
  std::string names;
  for (int lap = 0; lap < 40; lap++)
    for (const std::string &f : every_exec_fixture())
      names += f + "\n";
  std::string list = dir.write("list.txt", names);
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    cli_test::HostCall call;
    call.program = cli_test::host_path();
    call.args = {"analyze", "-j", "2", "-f", list};
    if (json) call.args.push_back("--json");
    HostRun alone = cli_test::run(call);
    ASSERT_GT(alone.out.size(), 100000u) << "enough to fill many writes";
    std::vector<int> statuses;
    std::string shared = cli_test::run_sharing_output(std::vector<cli_test::HostCall>(4, call), &statuses);
    EXPECT_EQ(statuses, std::vector<int>(4, alone.status));
    EXPECT_TRUE(sorted_lines(shared) == sorted_lines(alone.out + alone.out + alone.out + alone.out))
        << "lines were split and mixed";
  }
}

#if !defined(_WIN32)
/* On a terminal each line leaves as soon as it is known, wherever the names come from: here
** from a named pipe that stays open. */
TEST(CliOutput, ATerminalGetsEachLineAtOnce) {
  for (const char *jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    testlib::TempDir dir;
    fs::path fifo = dir.path / "names";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cli_test::HostCall call;
    call.program = cli_test::host_path();
    call.args = {"analyze", "-j", jobs, "-f", fifo.string()};
    cli_test::HostSession session;
    ASSERT_TRUE(cli_test::start(call, &session, true));
    FILE *names = fopen(fifo.c_str(), "w"); /* waits for the host to open it */
    ASSERT_NE(names, nullptr);
    for (const char *file : {"m68k.o", "sh4.o"}) {
      fprintf(names, "%s\n", exec_fixture(file).c_str());
      fflush(names);
      std::string line;
      EXPECT_TRUE(cli_test::read_line(session, 30, &line)) << file << " was not answered";
      EXPECT_EQ(line + "\n", known_line(file));
    }
    fclose(names);
    HostRun rest = cli_test::finish(session);
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(rest.out, "");
  }
}
#endif

/* --skip-unrecognized passes over files that are no object file at all, as a walk over a
** tree of sources and objects meets them, without a line and without failing the run; every
** other refusal still counts. */
TEST(CliAnalyze, SkipUnrecognizedPassesOverFilesThatAreNoObjectFiles) {
  testlib::TempDir dir;
  const std::string sep(1, (char)fs::path::preferred_separator);
  std::string root = dir.str();
  std::string object = dir.write("src" + sep + "main.o", testlib::read_file(exec_fixture("m68k.o")));
  dir.write("src" + sep + "main.c", "int main(void) { return 0; }\n");
  dir.write("src" + sep + "empty", "");
  dir.write("README", "notes\n");
  for (bool json : {false, true}) {
    for (const char *jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(json ? "--json" : "text") + ", -j " + jobs);
      std::vector<std::string> args{"analyze", "--skip-unrecognized", "-r", root, "-j", jobs};
      if (json) args.push_back("--json");
      HostRun r = host(args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, json ? m68k_json(json_escaped(object)) : known_line(object, "m68k.o"));
      EXPECT_EQ(r.err, "");
      /* Without the option the three are refused. */
      args.erase(args.begin() + 1);
      r = host(args);
      EXPECT_EQ(r.status, 1);
      size_t lines =
          std::count(r.out.begin(), r.out.end(), '\n') + std::count(r.err.begin(), r.err.end(), '\n');
      EXPECT_EQ(lines, 4u) << r.out << r.err;
    }
  }
  /* A file refused for another reason, or one that is not there, still fails the run. */
  std::string bogus = exec_fixture("bogus-sh-size.elf"), missing = root + sep + "missing.o";
  HostRun r = host({"analyze", "--skip-unrecognized", bogus, missing, object});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, known_line(object, "m68k.o"));
  EXPECT_EQ(r.err, "cpudetect: " + known_line("bogus-sh-size.elf") + missing_file(missing));
}

TEST(CliHelp, EachCommandHasItsOwnAskedThreeWays) {
  // The general help, too, can be asked for in three ways, --help, help and -h, and the texts must
  // be identical.
  HostRun main = host({"--help"});
  EXPECT_EQ(main.status, 0);
  EXPECT_EQ(main.out.rfind("usage: cpudetect [OPTIONS] COMMAND [ARGS]\n", 0), 0u) << main.out;
  EXPECT_EQ(host({"help"}).out, main.out);
  EXPECT_EQ(host({"-h"}).out, main.out);
  const char *commands[] = {"rpc", "call", "analyze", "cpus", "help"};
  for (const char *command : commands) {
    SCOPED_TRACE(command);
    // Only the start of the usage line is fixed here. The other two forms are compared with this
    // output, so the wording of the help can change without touching the test.
    HostRun own = host({command, "--help"});
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.out.rfind(std::string("usage: cpudetect ") + command, 0), 0u) << own.out;
    EXPECT_EQ(host({"help", command}).out, own.out);
    EXPECT_EQ(host({"--help", command}).out, own.out);
  }
  HostRun r = host({"help", "nosuch"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "cpudetect: unknown command nosuch (see cpudetect --help)\n");

  /* Help needs no library: a host on its own still gives it. */
  testlib::TempDir dir;
  // Only the program file is copied, so no library lies beside it. The output is then compared
  // with that of the host in the build directory, which has its library.
  fs::copy_file(cli_test::host_path(), dir.path / cli_test::HOST_FILE);
  cli_test::HostCall alone;
  alone.program = (dir.path / cli_test::HOST_FILE).string();
  alone.args = {"analyze", "--help"};
  alone.cwd = dir.str();
  r = cli_test::run(alone);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, host({"analyze", "--help"}).out);
}

TEST(CliLibrarySearch, BesideTheProgramThenTheLibraryDirectoryThenTheSystem) {
  /* {layout; where --library points ("" none); exit status; texts standard error holds}
  ** {bin} is the program's directory, {lib} the install's library directory the host was
  ** built to look in (../lib by default), {missing} a path of nothing. */
  const struct {
    const char *name;
    // The first two fields put a file under the library's name in bin, a real library or a plain
    // text. in_lib puts a real one in the library directory, and in_search puts one in a directory
    // that is reached only through the environment variable set below.
    bool beside, broken_beside, in_lib, in_search;
    const char *option;
    int status;
    std::vector<std::string> err_has;
  } cases[] = {
      {"beside the program", true, false, false, false, "", 0, {}},
      {"the library directory of an installed prefix", false, false, true, false, "", 0, {}},
      {"beside comes first, and a file that does not load is reported",
       false,
       true,
       true,
       false,
       "",
       2,
       {"{bin}"}},
      {"--library passes over what is beside", false, true, true, false, "{lib}", 0, {}},
      {"--library is the only place tried", true, false, false, false, "{missing}", 2, {"{missing}"}},
      {"the system's search", false, false, false, true, "", 0, {}},
      {"nowhere: every place tried is named",
       false,
       false,
       false,
       false,
       "",
       2,
       {"cannot find", "{bin}", "{lib}", "the system's library search"}},
  };
  // Read once and written into each tree that needs it. An empty text would make the "real"
  // libraries unloadable and the cases meaningless, so the test stops here.
  std::string library = testlib::read_file(cli_test::library_path());
  ASSERT_FALSE(library.empty());
  // Turns the path relative to bin into one relative to the prefix: "bin/../lib" becomes "lib". If
  // the configured path is absolute, the / operator drops "bin" and the result keeps its root,
  // which the check below detects. generic_string gives forward slashes on every platform.
  const std::string lib_below_prefix =
      (fs::path("bin") / CPUDETECT_LIB_FROM_BIN).lexically_normal().generic_string();
  /* A build may fix the library directory at an absolute path, outside any test's tree, or
  ** make it the program's own: a case that puts a library there, or one beside and another
  ** there, does not apply. */
  const fs::path lib_place(lib_below_prefix);
  const bool lib_elsewhere = lib_place.has_root_directory() || lib_place.has_root_name();
  // A configured path of "." normalises to "bin/" with its final slash, which is the form compared
  // here.
  const bool lib_beside = lib_below_prefix == "bin/";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Cases with no library in that directory still run under either configuration.
    if (c.in_lib && (lib_elsewhere || (lib_beside && (c.beside || c.broken_beside)))) continue;
    testlib::TempDir dir;
    // Resolves links in the temporary directory's own path, since paths built from prefix are
    // searched for as text in what the host reports.
    fs::path prefix = fs::canonical(dir.path);
    fs::create_directories(prefix / "bin");
    fs::copy_file(cli_test::host_path(), prefix / "bin" / cli_test::HOST_FILE);
    std::string bin_lib = (prefix / "bin" / cli_test::LIBRARY_FILE).string();
    std::string lib_lib = (prefix / lib_below_prefix / cli_test::LIBRARY_FILE).string();
    std::string search_lib = (prefix / "search" / cli_test::LIBRARY_FILE).string();
    std::string missing = (prefix / "missing" / cli_test::LIBRARY_FILE).string();
    if (c.beside) dir.write("bin/" + std::string(cli_test::LIBRARY_FILE), library);
    if (c.broken_beside) dir.write("bin/" + std::string(cli_test::LIBRARY_FILE), "not a library\n");
    if (c.in_lib) dir.write(lib_below_prefix + "/" + cli_test::LIBRARY_FILE, library);
    if (c.in_search) dir.write("search/" + std::string(cli_test::LIBRARY_FILE), library);

    // Replaces a text only when the whole of it is a mark; others, such as "cannot find", come
    // back unchanged. It serves both the --library value and the texts wanted on standard error.
    auto fill = [&](std::string text) {
      const std::pair<const char *, std::string> marks[] = {
          {"{bin}", bin_lib}, {"{lib}", lib_lib}, {"{missing}", missing}};
      for (const auto &[mark, path] : marks)
        if (text == mark) return path;
      return text;
    };
    cli_test::HostCall call;
    call.program = (prefix / "bin" / cli_test::HOST_FILE).string();
    // Code 16 is the ppc family, so an answer that names PPCService proves that a working library
    // was found and called.
    call.args = {"call", "ChooseCpuService", "{\"type\":16}"};
    if (*c.option) call.args.push_back("--library=" + fill(c.option));
    call.cwd = prefix.string();
#if defined(_WIN32)
    std::string path_now;
    if (const char *p = getenv("PATH")) path_now = p;
    if (c.in_search) call.env.emplace_back("PATH", (prefix / "search").string() + ";" + path_now);
#else
    // An empty value unsets the variable for the child, so a setting inherited from the test run
    // cannot supply a library in the cases that should not find one there.
    call.env.emplace_back("LD_LIBRARY_PATH", c.in_search ? (prefix / "search").string() : "");
#endif
    HostRun r = cli_test::run(call);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find("\"cpuServiceName\" : \"PPCService\""), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
    }
    for (const std::string &text : c.err_has)
      EXPECT_NE(r.err.find(fill(text)), std::string::npos) << "wants " << fill(text) << " in " << r.err;
    // A failure must fit on one line however many places were tried, and a successful search must
    // report nothing.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 0 ? 0 : 1) << r.err;
  }
}

} // namespace
