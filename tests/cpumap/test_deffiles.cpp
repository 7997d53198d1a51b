/*
** Tests of the processor definition files: the line grammar, and whole definition
** directories in an installation tree read into tables of the tests' own.
*/
#include <gtest/gtest.h>

#include <string>

#include "cpumap/cpumap.h"
#include "support/memory.h"
#include "testlib/cpumap_tree.h"

namespace {

// Parsing judges a line by itself. Whether its IDs are within the limit and its core exists is
// settled later, so an empty long name and core 2147483647 both pass here.
TEST(CpumapParseLine, ValidLines) {
  // Numbers follow the C notation: 0x3C is 60, 060 is octal 48, and 0x12E is 302. BASE gives 0.
  // The last number of a CPUENUM line is the core it maps to and lands in next, so its core stays
  // 0, while CPUCORE has its own core ID before that.
  struct Case {
    const char *line;
    int32_t proc;
    const char *shortname;
    const char *longname;
    int32_t core, next;
    uint8_t is_core;
  } cases[] = {
      {"CPUCORE(300, core_custom, \"Custom Core\", 60, 4)", 300, "core_custom", "Custom Core", 60, 4, 1},
      {"CPUENUM( 301 , custom1 , \"Custom Chip 1\" , 60 )", 301, "custom1", "Custom Chip 1", 0, 60, 0},
      {"CPUENUM(302,chip2,\"Chip 2\",0x3C)", 302, "chip2", "Chip 2", 0, 60, 0},
      {"CPUENUM(302,chip2,\"Chip 2\",060)", 302, "chip2", "Chip 2", 0, 48, 0},
      {"CPUENUM(0x12E,chip2,\"Chip 2\",+7)", 302, "chip2", "Chip 2", 0, 7, 0},
      {"CPUENUM(100, ppc8641, \"PowerPC 8641\", BASE)", 100, "ppc8641", "PowerPC 8641", 0, 0, 0},
      {"CPUCORE(179, core_ppce600, \"e600\", 3, BASE) // trailing words", 179, "core_ppce600", "e600", 3, 0,
       1},
      {"\tCPUENUM\t(5,A_b9,\"with, comma (and) parens\",1)x", 5, "A_b9", "with, comma (and) parens", 0, 1, 0},
      {"CPUENUM(6,esc,\"tab\\there \\\"q\\\"\",1)", 6, "esc", "tab\there \"q\"", 0, 1, 0},
      {"CPUENUM(7,empty,\"\",2147483647)", 7, "empty", "", 0, 2147483647, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    // The starting values occur in no expected result, so an output the parser forgot to set would
    // show, such as the core of a CPUENUM line, which has to become 0.
    int32_t proc = -5, core = -5, next = -5;
    char *shortname = nullptr, *longname = nullptr;
    uint8_t is_core = 9;
    ASSERT_EQ(cpumap_parse_line(c.line, &proc, &shortname, &longname, &core, &next, &is_core), 1);
    EXPECT_EQ(proc, c.proc);
    EXPECT_STREQ(shortname, c.shortname);
    EXPECT_STREQ(longname, c.longname);
    EXPECT_EQ(core, c.core);
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(is_core, c.is_core);
    // Both strings belong to the caller after a successful parse and are released with gen_free.
    gen_free(shortname);
    gen_free(longname);
  }
}

// The keyword and BASE must match in case, comments are not recognised, and the number of
// arguments must fit the keyword.
TEST(CpumapParseLine, EveryOtherFormIsRejectedWithNothingHandedOut) {
  // Two lines test the range of numbers: 2147483648 is one more than 32 signed bits hold, and
  // 4294967598 is 2^32 + 302, which would pass for 302 if it were cut to 32 bits. BASE is valid
  // only as the last argument.
  const char *lines[] = {
      "",
      "   ",
      "# CPUENUM(302, chip2, \"Chip 2\", 60)",
      "// CPUENUM(302, chip2, \"Chip 2\", 60)",
      "cpuenum(302, chip2, \"Chip 2\", 60)",
      "CPUENUM(302, chip-2, \"Chip 2\", 60)",
      "CPUENUM(302, chip2, Chip2, 60)",
      "CPUENUM(-1, chip2, \"Chip 2\", 60)",
      "CPUENUM(302, chip2, \"Chip 2\")",
      "CPUENUM(302, chip2, \"Chip 2\", -60)",
      "CPUENUM(302, chip2, \"Chip 2\", 60, 4)",
      "CPUCORE(302, chip2, \"Chip 2\", 60)",
      "CPUCORE(302, chip2, \"Chip 2\", BASE, 4)",
      "CPUENUM(BASE, chip2, \"Chip 2\", 60)",
      "CPUENUM(302, chip2, \"Chip 2\", 60",
      "CPUENUM 302, chip2, \"Chip 2\", 60)",
      "CPUENUM(302 chip2, \"Chip 2\", 60)",
      "CPUENUM(302, , \"Chip 2\", 60)",
      "CPUENUM(302, chip2, \"Chip 2\", 2147483648)",
      "CPUENUM(4294967598, chip2, \"Chip 2\", 60)",
      "CPUENUM(0x, chip2, \"Chip 2\", 60)",
      "CPUENUM(3o2, chip2, \"Chip 2\", 60)",
      "CPUENUM(302, \"chip2\", \"Chip 2\", 60)",
      "CPUENUM(302, chip2, \"Chip 2\", base)",
      "CPUENUM(302, chip2, \"Chip 2\" 60)",
      "CPUENUMX(302, chip2, \"Chip 2\", 60)",
  };
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    // The pointers start out null and must still be null after a refused line, so the caller has
    // nothing to free, even when the fault comes after both names.
    int32_t proc = 0, core = 0, next = 0;
    char *shortname = nullptr, *longname = nullptr;
    uint8_t is_core = 0;
    EXPECT_EQ(cpumap_parse_line(line, &proc, &shortname, &longname, &core, &next, &is_core), 0);
    EXPECT_EQ(shortname, nullptr);
    EXPECT_EQ(longname, nullptr);
  }
}

/* A table of the tests' own whose definition directory is <target>/<dirname>/cpumapping of
** the shared installation tree; each test names its own directory. */
struct DefinitionDir {
  // The table keeps a pointer into this string, so the string must stay unchanged while the table
  // is in use. A copy of the struct would still point at the string of the original.
  std::string dirname;
  CpuArchData data;
  // The name is copied, so a caller may pass the text of a temporary string. Both initialisation
  // flags start as false, as for a table nobody has used.
  explicit DefinitionDir(const char *name, int32_t arch = CPU_ARCH_PPC)
      : dirname(name), data{arch, nullptr, nullptr, nullptr, 0, 0, false, false} {
    data.dirname = dirname.c_str();
    // Called for its effect: it brings up the installation tree even for a test that writes no
    // file.
    testlib::cpumap_shared_tree();
  }
  // Files must be written before read(), which goes through the directory once and cannot be
  // repeated on the same table.
  void file(const std::string &file_name, const std::string &text) const {
    testlib::cpumap_shared_tree().write("target/" + dirname + "/cpumapping/" + file_name, text);
  }
  // The built-in rows have to come first: definition lines are checked against them, and
  // cpumap_init_dynamic asserts that they are in place.
  void read() {
    cpumap_init_from_precompiled(&data);
    cpumap_init_dynamic(&data);
  }
  // Searches by processor ID alone; core 0 and a null name leave the other two keys out. The
  // result is null when there is no record.
  const CpuRecord *at(int32_t proc) const { return cpumap_lookup(&data, proc, 0, nullptr); }
};

// A definition equal in every field to an existing record is accepted, so a directory may repeat
// what is built in without a conflict.
TEST(CpumapDefinitionFiles, RepeatingEveryBuiltInRowChangesNothing) {
  DefinitionDir dir("repeat_builtin");
  std::string text;
  for (const CpuPrecompiledRow &row : CpuPrecompiledTable) {
    if (row.arch != CPU_ARCH_PPC) continue;
    // A row without a fallback is written as BASE. That is allowed for a record already built in,
    // while a new one with BASE ends the process.
    std::string last = row.next_core ? std::to_string(row.next_core) : "BASE";
    if (row.is_core)
      text += "CPUCORE(" + std::to_string(row.proc_num) + ", " + cpumap_row_shortname(row) + ", \"" +
              cpumap_row_longname(row) + "\", " + std::to_string(row.core_num) + ", " + last + ")\r\n";
    else
      text += "CPUENUM(" + std::to_string(row.proc_num) + ", " + cpumap_row_shortname(row) + ", \"" +
              cpumap_row_longname(row) + "\", " + last + ")\r\n";
  }
  dir.file("cpus_builtin.txt", text);
  dir.read();
  EXPECT_TRUE(dir.data.did_init_dynamic);
  EXPECT_EQ(dir.data.num_procs, 512);
  int used = 0;
  // The table has more slots than records, and a processor ID of -1 marks an empty one.
  for (int32_t i = 0; i < dir.data.num_procs; i++) {
    if (dir.data.procs[i].proc_num == -1) continue;
    used++;
    // The flag stays 1 because the repeated line leaves the first record in place; a replacement
    // would have come from a file and hold 0.
    EXPECT_EQ(dir.data.procs[i].is_builtin, 1) << i;
  }
  EXPECT_EQ(used, 282);
}

// A file is read line by line, and a line that does not parse is passed over without harm to the
// others. This differs from the name lists, where one bad line discards the file.
TEST(CpumapDefinitionFiles, NewRecordsLinkAcrossFilesAndToBuiltInCores) {
  DefinitionDir dir("custom");
  /* The chip maps to a core defined in the other file: the check runs after all files. */
  dir.file("cpus_a.txt", "CPUENUM( 301 , custom1 , \"Custom Chip 1\" , 60 )\n"
                         "CPUENUM(302,chip2,\"Chip 2\",0x3C)\n"
                         "CPUENUM(303,chip3,\"Chip 3\",060)\n"
                         "CPUENUM(304,PPC8641,\"Same name, later ID\",3)\n");
  // Five lines here are malformed and one is empty, yet cores 60 and 48 after them are still
  // defined. Core 48 names itself as its fallback, which is accepted.
  dir.file("cpus_b.txt", "cpuenum(305, chip5, \"Chip 5\", 60)\n"
                         "CPUENUM(306, chip-6, \"Chip 6\", 60)\n"
                         "CPUENUM(307, chip7, Chip7, 60)\n"
                         "CPUENUM(-1, chip8, \"Chip 8\", 60)\n"
                         "CPUENUM(309, chip9, \"Chip 9\")\n"
                         "\n"
                         "CPUCORE(300, core_custom, \"Custom Core\", 60, 4)\n"
                         "CPUCORE(310, core_octal, \"Octal Core\", 48, 48)\n");
  dir.read();
  // Chip 303 gets core 48 because its file says 060, which is octal; core_octal exists so that
  // this link has a target.
  struct Case {
    int32_t proc;
    const char *shortname; /* null: no record */
    int32_t next_core;
  } cases[] = {
      {300, "core_custom", 4}, {301, "custom1", 60},    {302, "chip2", 60}, {303, "chip3", 48},
      {304, "PPC8641", 3},     {305, nullptr, 0},       {306, nullptr, 0},  {307, nullptr, 0},
      {309, nullptr, 0},       {310, "core_octal", 48},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.proc);
    const CpuRecord *record = dir.at(c.proc);
    if (!c.shortname) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->shortname, c.shortname);
    EXPECT_EQ(record->next_core, c.next_core);
    EXPECT_EQ(record->is_builtin, 0);
  }
  // A processor ID of -1 leaves the search to the core ID, which returns the record defining that
  // core and not a chip mapped to it.
  EXPECT_EQ(cpumap_lookup(&dir.data, -1, 60, nullptr)->proc_num, 300);
  // Records 100 and 304 have the same short name when case is ignored, and the later one is
  // accepted without taking the name over.
  EXPECT_EQ(cpumap_lookup(&dir.data, -1, 0, "ppc8641")->proc_num, 100) << "the lower ID keeps the name";
}

// A name must start with "cpus_" and end in ".txt", in that case, with nothing required in
// between, so "cpus_.txt" counts. Subdirectories are not searched.
TEST(CpumapDefinitionFiles, OnlyCaseExactCpusTxtNamesAreRead) {
  DefinitionDir dir("names");
  struct Case {
    const char *file;
    int32_t proc;
    bool read;
  } cases[] = {
      {"cpus_.txt", 301, true},         {"cpus_extra.txt", 302, true},  {"cpus_upper.TXT", 303, false},
      {"Cpus_capital.txt", 304, false}, {"cpus.txt", 305, false},       {"xcpus_a.txt", 306, false},
      {"cpus_a.txt.bak", 307, false},   {"sub/cpus_a.txt", 308, false},
  };
  /* Distinct base names: on Windows names differing only in case are one file. */
  std::string core = "CPUCORE(300, core_n, \"Core N\", 60, 4)\n";
  // Each file carries the core its chip maps to, so it does not matter which of them are read. The
  // repeated core lines are equal and therefore no conflict.
  for (const Case &c : cases)
    dir.file(c.file,
             core + "CPUENUM(" + std::to_string(c.proc) + ", n" + std::to_string(c.proc) + ", \"N\", 60)\n");
  /* A directory whose name matches is not a file to read. */
  testlib::cpumap_shared_tree().write("target/names/cpumapping/cpus_dir.txt/cpus_x.txt", "junk\n");
  dir.read();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(dir.at(c.proc) != nullptr, c.read);
  }
}

// Having no definition directory is a normal state: the step still counts as done, ID 126 stays
// free and the built-in 100 is there.
TEST(CpumapDefinitionFiles, MissingDirectoryLeavesOnlyBuiltInRecords) {
  DefinitionDir dir("no_such_arch_dir");
  dir.read();
  EXPECT_TRUE(dir.data.did_init_dynamic);
  EXPECT_EQ(dir.at(126), nullptr);
  EXPECT_NE(dir.at(100), nullptr);
}

// A well-formed line with impossible contents is fatal, unlike a malformed one, which is passed
// over.
TEST(CpumapDefinitionFiles, FaultyFilesEndTheProcess) {
  // The first conflict is a single letter, "Powerpc" for "PowerPC", since long names are compared
  // with case. In the second the message names a1, the record already present. The two "too large"
  // cases use 1073741824, which is 2^30, the first ID beyond the limit.
  struct Case {
    const char *dirname;
    const char *text;
    const char *message;
  } cases[] = {
      {"conflict_builtin", "CPUENUM(100, ppc8641, \"Powerpc 8641\", 3)\n",
       "CPU definition conflict for CPU ppc8641"},
      {"conflict_lines", "CPUENUM(301, a1, \"A\", 3)\nCPUENUM(301, a2, \"A\", 3)\n",
       "CPU definition conflict for CPU a1"},
      {"missing_core", "CPUENUM(301, lost, \"Lost\", 99)\n",
       "Processor \"lost\" maps to core 99, but no such core exists"},
      {"base_new", "CPUENUM(301, based, \"Based\", BASE)\n", "Processor \"based\" must map to a core"},
      {"core_base", "CPUCORE(301, core_b, \"Core B\", 70, BASE)\n",
       "Processor \"core_b\" must map to a core"},
      {"core_zero", "CPUCORE(301, core_z, \"Core Z\", 0, 4)\n", "Core must have a valid core ID"},
      {"big_id", "CPUENUM(1073741824, big, \"Big\", 4)\n", "Processor ID too large"},
      {"big_core", "CPUCORE(301, core_big, \"Big\", 1073741824, 4)\n", "Core ID too large"},
      /* Records of high IDs are checked in ID order, as the low ones are, and after them. */
      {"high_order", "CPUENUM(2000000, far_lost, \"Far\", 99)\nCPUENUM(1500000, mid_lost, \"Mid\", 98)\n",
       "Processor \"mid_lost\" maps to core 98, but no such core exists"},
      {"low_first", "CPUENUM(2000000, far_lost, \"Far\", 99)\nCPUENUM(301, near_lost, \"Near\", 97)\n",
       "Processor \"near_lost\" maps to core 97, but no such core exists"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dirname);
    // Every case has its own directory, because files stay in the shared tree and a faulty one
    // would also end the cases after it.
    DefinitionDir dir(c.dirname);
    dir.file("cpus_bad.txt", c.text);
    // The read happens in a child process, so the exit with code 1 does not end the test program
    // and the table here stays unread.
    EXPECT_EXIT(dir.read(), ::testing::ExitedWithCode(1), std::string("fatal: ") + c.message);
  }
}

/* A definition line may use any ID below 2^30; the table grows with the records read, not
** to the ID, and the records link and answer as low ones do. */
TEST(CpumapDefinitionFiles, IdsUpToTheLimitCostTheirRecordsOnly) {
  DefinitionDir dir("high_ids");
  // The IDs are 2^28 - 1, 2^30 - 2 and 2^30 - 1, the last being the highest allowed. The top chip
  // and the core it maps to use that same number, once as processor ID and once as core ID, which
  // do not clash.
  dir.file("cpus_high.txt", "CPUENUM(268435455, big, \"Big\", 4)\n"
                            "CPUCORE(1073741822, core_top, \"Top Core\", 1073741823, 4)\n"
                            "CPUENUM(1073741823, top, \"Top\", 1073741823)\n");
  dir.read();
  EXPECT_EQ(dir.data.num_procs, 512) << "the built-in rows' slots, no more";
  EXPECT_EQ(dir.data.num_core_map, 64);
  // The three records are kept apart from the slots indexed by ID; a slot for each ID up to the
  // highest would take about a billion entries.
  EXPECT_EQ(dir.data.num_far_procs, 3);
  // The bound ties the index to the number of records, three here, and leaves it room to grow in
  // steps.
  EXPECT_LE(dir.data.far_index.capacity, 16);
  ASSERT_NE(dir.at(268435455), nullptr);
  EXPECT_STREQ(dir.at(268435455)->longname, "Big");
  EXPECT_EQ(dir.at(1073741823)->next_core, 1073741823);
  EXPECT_EQ(cpumap_lookup(&dir.data, -1, 1073741823, nullptr)->proc_num, 1073741822);
  EXPECT_EQ(cpumap_lookup(&dir.data, -1, 0, "TOP")->proc_num, 1073741823);
  // The ID next to an existing one must find nothing, so a far record answers for its exact ID
  // only.
  EXPECT_EQ(dir.at(268435456), nullptr);
}

/* When two files define a core with the same core ID, the file read last owns it. Files
** are read in the order Windows lists an NTFS directory (letters compared in upper case, so
** "cpus_a" comes before "cpus_B" and "cpus_B" before "cpus__"), whatever the order the file
** system lists them in, which may follow the order they were made in. */
TEST(CpumapDefinitionFiles, TheOwnerOfACoreIdIsTheSameWhicheverFileWasMadeFirst) {
  // Core 70 is defined in cpus_a and cpus_B, core 71 in cpus_B and cpus__. Reading a, B, _ gives
  // them to 400 and 411. Comparing plain bytes would read B, _, a and give core 70 to 401.
  struct File {
    const char *name, *text;
  } files[] = {
      {"cpus_a.txt", "CPUCORE(401, core_a70, \"A70\", 70, 4)\n"},
      {"cpus_B.txt", "CPUCORE(400, core_b70, \"B70\", 70, 4)\nCPUCORE(410, core_b71, \"B71\", 71, 4)\n"},
      {"cpus__.txt", "CPUCORE(411, core_u71, \"U71\", 71, 4)\n"},
  };
  // Each digit is an index into files, so "210" creates cpus__ first and cpus_a last. If the order
  // of creation decided, that run would give core 70 to 401.
  const char *orders[] = {"012", "210", "102", "201"};
  for (const char *order : orders) {
    SCOPED_TRACE(order);
    // A directory per order keeps the files of one run from being found by the next.
    DefinitionDir dir((std::string("made_") + order).c_str());
    for (const char *p = order; *p; p++)
      dir.file(files[*p - '0'].name, files[*p - '0'].text);
    dir.read();
    EXPECT_EQ(cpumap_lookup(&dir.data, -1, 70, nullptr)->proc_num, 400);
    EXPECT_EQ(cpumap_lookup(&dir.data, -1, 71, nullptr)->proc_num, 411);
  }
}

TEST(CpumapDefinitionFiles, MissingCoreIsReportedAfterEveryLineIsRead) {
  /* The bad link comes first; a conflict further down still ends the process first. */
  DefinitionDir dir("late_check");
  // Line one is already known to lack its core when line two is reached, but links are checked
  // only after all lines, so the conflict is what gets reported.
  dir.file("cpus_bad.txt", "CPUENUM(301, lost, \"Lost\", 99)\nCPUENUM(100, ppc8641, \"Other\", 3)\n");
  EXPECT_EXIT(dir.read(), ::testing::ExitedWithCode(1), "fatal: CPU definition conflict for CPU ppc8641");
  // The same chip line becomes valid once a later line defines core 99, which is why the check has
  // to wait.
  DefinitionDir fixed("late_core");
  fixed.file("cpus_bad.txt", "CPUENUM(301, lost, \"Lost\", 99)\nCPUCORE(302, core_late, \"Late\", 99, 4)\n");
  fixed.read();
  EXPECT_EQ(cpumap_lookup(&fixed.data, -1, 99, nullptr)->proc_num, 302);
}

// The two steps must run once each and in order. The expected texts are the conditions of the
// assertions: the first table is read a second time, the other never had its built-in rows loaded.
TEST(CpumapDefinitionFiles, ReadingTwiceIsAnInternalError) {
  DefinitionDir dir("twice");
  dir.read();
  EXPECT_DEATH(cpumap_init_dynamic(&dir.data), "!data->did_init_dynamic");
  DefinitionDir early("early");
  EXPECT_DEATH(cpumap_init_dynamic(&early.data), "data->did_init_from_precompiled");
}

} // namespace
