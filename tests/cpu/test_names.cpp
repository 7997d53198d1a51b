/*
** Tests of "CpuNameLookup" and "CpuShortNameLookup" through the dispatcher, and of the name
** list files of the site default configuration directory, each in a fresh process.
*/
#include <gtest/gtest.h>

#include <string>

#include "cpudetect/codes.h"
#include "method_calls.h"
#include "startup/dirs.h"
#include "testlib/cpumap_tree.h"
#include "testlib/descriptor_limit.h"
#include "testlib/fresh_process.h"

namespace {

using cputest::call;
using cputest::kMissing;

// Text goes between the quotes without any escaping, so an expected name must not hold a quote or
// a backslash. A null pointer gives the bare word null, which keeps "no name" apart from the empty
// name: V810 variant 2 expects "" while an FR processor expects null.
std::string quoted_or_null(const char *text) {
  return text ? std::string("\"") + text + "\"" : "null";
}

/* The response text of "CpuNameLookup" answering names and the family-name flag. */
std::string names_answer(const char *cpu, const char *coproc, bool family) {
  // The whole response is compared as text, so the spacing, the member order and the fixed id 1
  // are all part of what is expected.
  return "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuName\" : " + quoted_or_null(cpu) +
         ", \"coprocName\" : " + quoted_or_null(coproc) +
         ", \"cpuNameIsFamilyName\" : " + (family ? "true" : "false") +
         ", \"error\" : { \"msg\" : \"\", \"fatal\" : false } }, \"id\" : 1 }";
}

// A null name still belongs to a successful response with an empty error message; it is not the
// same as kMissing, which stands for a request lacking a usable member.
std::string short_answer(const char *name) {
  return "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuShortName\" : " + quoted_or_null(name) +
         ", \"error\" : { \"msg\" : \"\", \"fatal\" : false } }, \"id\" : 1 }";
}

// The first three numbers go into the request and the rest is the answer wanted for them.
struct NameCase {
  int family, variant, coproc;
  const char *cpu; /* null: "cpuName" null */
  const char *coproc_name;
  // In the tables below this is true exactly where cpu is null: the caller is told to use the name
  // of the family instead.
  bool family_name;
};

// Runs inside the body handed to the fresh process and reports through its ChildChecks. Each case
// is one request built from the three numbers, compared with the text from names_answer.
void check_names(testlib::ChildChecks &checks, const NameCase *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const NameCase &c = cases[i];
    // The numbers are written bare, so -1 reaches the lookup as a negative JSON number. A case
    // {16, 100, 0} becomes {"cpuMajorType":16,"cpuMinorType":100,"cpuCoprocType":0}.
    std::string params = "{\"cpuMajorType\":" + std::to_string(c.family) +
                         ",\"cpuMinorType\":" + std::to_string(c.variant) +
                         ",\"cpuCoprocType\":" + std::to_string(c.coproc) + "}";
    std::string got = call("CpuNameLookup", params);
    std::string want = names_answer(c.cpu, c.coproc_name, c.family_name);
    // The request leads the message because the cases of a table share this one check and nothing
    // else tells them apart.
    checks.expect(got == want, params + "\n  got  " + got + "\n  want " + want);
  }
}

// PowerPC shows the order of the sources: 100 has a database record, 158 is an ID the built-in
// table leaves free and so gets its name from the list, and 500 lies past both and reads
// "Unknown".
TEST(CpuNameLookup, PerFamilyRules) {
  testlib::CpumapTree tree;
  auto body = [&](testlib::ChildChecks &checks) {
    // The coprocessor number can change the processor name. 68k variant 6 with 3 turns into
    // "68LC040" and has no coprocessor, with 1 it stays "68040" beside "MC68881", and with 99 only
    // the coprocessor is "Unknown". For SPARC the number is a set of bits: 1 gives "FPU", 7 gives
    // "FPU and MMU", and 4 alone gives no name.
    const NameCase cases[] = {
        /* From the database, then the lists where the database has no record. */
        {CPUDETECT_FAMILY_PPC, 100, 0, "PowerPC 8641", nullptr, false},
        {CPUDETECT_FAMILY_PPC, 158, 0, "PowerPC Unknown", nullptr, false},
        {CPUDETECT_FAMILY_PPC, 500, 0, "Unknown", nullptr, false},
        {CPUDETECT_FAMILY_PPC, -1, 0, "Unknown", nullptr, false},
        /* 68k: a "NONE (" coprocessor entry names the variant; "NONE" is no coprocessor. */
        {CPUDETECT_FAMILY_68K, 6, 3, "68LC040", nullptr, false},
        {CPUDETECT_FAMILY_68K, 6, 1, "68040", "MC68881", false},
        {CPUDETECT_FAMILY_68K, 6, 0, "68040", nullptr, false},
        {CPUDETECT_FAMILY_68K, 7, 6, "68LC060", nullptr, false},
        {CPUDETECT_FAMILY_68K, 6, 99, "68040", "Unknown", false},
        /* MIPS suffixes, and R3905. */
        {CPUDETECT_FAMILY_MIPS, 1, 1, "R4000 (64 bit)", nullptr, false},
        {CPUDETECT_FAMILY_MIPS, 3, 2, "R3905", nullptr, false},
        {CPUDETECT_FAMILY_MIPS, 3, 7, "R3905", nullptr, false},
        {CPUDETECT_FAMILY_MIPS, 1, 20, "R4000 Unknown", nullptr, false},
        {CPUDETECT_FAMILY_MIPS, 11, 0, "MIPS-X", nullptr, false},
        /* SPARC: Fujitsu names, UltraSPARC beyond the list, two coprocessor bits. */
        {CPUDETECT_FAMILY_SPARC, 1, 0, "Fujitsu SPARClite MB86930", nullptr, false},
        {CPUDETECT_FAMILY_SPARC, 0, 7, "SPARC", "FPU and MMU", false},
        {CPUDETECT_FAMILY_SPARC, 99, 4, "UltraSPARC", nullptr, false},
        {CPUDETECT_FAMILY_SPARC, -1, 1, "UltraSPARC", "FPU", false},
        /* Fixed tables: unsigned bounds; StarCore lets the family name stand in. */
        {CPUDETECT_FAMILY_I960, 4, 0, "i960HX", nullptr, false},
        {CPUDETECT_FAMILY_I960, -1, 0, "Unknown", nullptr, false},
        {CPUDETECT_FAMILY_SH, 8, 0, "SH4A", nullptr, false},
        {CPUDETECT_FAMILY_STARCORE, 10, 0, "MSC711x", nullptr, false},
        {CPUDETECT_FAMILY_STARCORE, 11, 0, nullptr, nullptr, true},
        {CPUDETECT_FAMILY_STARCORE, -1, 0, nullptr, nullptr, true},
        {CPUDETECT_FAMILY_MEP, 0, 0, "MeP", nullptr, false},
        {CPUDETECT_FAMILY_MEP, 1, 0, "Unknown", nullptr, false},
        {CPUDETECT_FAMILY_PIC30, 1, 0, "dsPIC30/33", nullptr, false},
        /* Families without a name source. */
        {CPUDETECT_FAMILY_FR, 0, 0, nullptr, nullptr, true},
        {CPUDETECT_FAMILY_TRICORE, 3, 0, nullptr, nullptr, true},
        {CPUDETECT_FAMILY_RISCV, 0, 0, "RV32", nullptr, false},
        {CPUDETECT_FAMILY_RISCV, 9, 0, nullptr, nullptr, true},
        /* Lists of families with tables, past the database. */
        {CPUDETECT_FAMILY_V810, 4, 0, "V830R", nullptr, false},
        {CPUDETECT_FAMILY_V810, 2, 0, "", nullptr, false},
        {CPUDETECT_FAMILY_ARM, 62, 0, "ARM Example", nullptr, false},
        {CPUDETECT_FAMILY_X86, 8, 0, "Pentium 4", nullptr, false},
        {CPUDETECT_FAMILY_BLACKFIN, 23, 0, "BF518", nullptr, false},
    };
    // The count is taken here because check_names receives a plain pointer, from which sizeof
    // could not tell the number of cases.
    check_names(checks, cases, sizeof(cases) / sizeof(cases[0]));
    // Variant 100 is known, so the absent cpuCoprocType alone must cause this answer; it is not
    // read as 0.
    checks.expect(call("CpuNameLookup", R"({"cpuMajorType":16,"cpuMinorType":100})") == kMissing,
                  "no coprocessor");
    // A JSON true is not converted to the number 1.
    checks.expect(call("CpuNameLookup", R"({"cpuMajorType":16,"cpuMinorType":true,"cpuCoprocType":0})") ==
                      kMissing,
                  "variant of another kind");
  };
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}

// ARM variant 62 has no built-in row. The definition file gives it one, and with it a short name;
// the name lists hold display names and cannot supply one.
TEST(CpuShortNameLookup, ShortNamesFromTheDatabaseOnly) {
  testlib::CpumapTree tree;
  // The line has to map to a core that exists, here built-in core 23, since a definition naming an
  // unknown core ends the process.
  tree.write("target/arm/cpumapping/cpus_more.txt", "CPUENUM(62, armex, \"ARM Example\", 23)\n");
  auto body = [&](testlib::ChildChecks &checks) {
    // An unknown processor, an unknown family and a negative variant are all answered with a null
    // name. Only a request without its members gets kMissing.
    struct Case {
      const char *params;
      std::string response;
    } cases[] = {
        {R"({"cpuMajorType":24,"cpuMinorType":48})", short_answer("cortexa9")},
        {R"({"cpuMajorType":24,"cpuMinorType":62})", short_answer("armex")},
        {R"({"cpuMajorType":24,"cpuMinorType":77})", short_answer(nullptr)},
        {R"({"cpuMajorType":6,"cpuMinorType":0})", short_answer(nullptr)},
        {R"({"cpuMajorType":16,"cpuMinorType":-5})", short_answer(nullptr)},
        {R"({"cpuMajorType":24})", kMissing},
        {"{}", kMissing},
    };
    for (const Case &c : cases) {
      std::string got = call("CpuShortNameLookup", c.params);
      checks.expect(got == c.response, std::string(c.params) + "\n  got  " + got + "\n  want " + c.response);
    }
  };
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}

// A list file takes the place of the whole built-in list and is not merged with it. With two V810
// entries, variant 4 reads "Unknown" although the built-in list has "V830R" there.
TEST(CpuNameLists, AValidListFileReplacesTheBuiltInList) {
  testlib::CpumapTree tree;
  // Both line endings are accepted, and the name runs to the last closing parenthesis, so "Second
  // (rev B)" keeps its own pair.
  tree.write("defaults/v810_cpus.txt", "CPU(First)\r\nCPU(Second (rev B))\n");
  // The blanks around MyVariant are dropped before it becomes the variant name. The empty third
  // entry is valid: coprocessor 2 is named "", while 3 is past the end and reads "Unknown".
  tree.write("defaults/68k_cocpus.txt", "CPU(NONE)\nCPU(NONE ( MyVariant ) )\nCPU()\n");
  // The database is asked before the list, so 100 keeps its record's name. IDs 126 and 158 have no
  // record and are past this one entry.
  tree.write("defaults/ppc_cpus.txt", "CPU(List 0)\n");
  auto body = [&](testlib::ChildChecks &checks) {
    // Some rows use literal family codes instead of the constants, which pins the numbers a client
    // sends: 8, 3 and 16.
    const NameCase cases[] = {
        {CPUDETECT_FAMILY_V810, 0, 0, "First", nullptr, false},
        {8, 1, 0, "Second (rev B)", nullptr, false},
        {CPUDETECT_FAMILY_V810, 2, 0, "Unknown", nullptr, false},
        {8, 4, 0, "Unknown", nullptr, false},
        {CPUDETECT_FAMILY_68K, 0, 1, "MyVariant", nullptr, false},
        {3, 0, 2, "68000", "", false},
        {CPUDETECT_FAMILY_68K, 0, 3, "68000", "Unknown", false},
        {16, 100, 0, "PowerPC 8641", nullptr, false},
        {CPUDETECT_FAMILY_PPC, 126, 0, "Unknown", nullptr, false},
        {16, 158, 0, "Unknown", nullptr, false},
    };
    check_names(checks, cases, sizeof(cases) / sizeof(cases[0]));
  };
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}

// One bad line discards the whole file, good lines included. In the first case variant 1 must be
// the built-in "V830"; skipping the blank line would have made it "Second (rev B)".
TEST(CpuNameLists, AnyMalformedLineLeavesTheBuiltInList) {
  // The sh_cpus.txt line is well formed, but SH names come from a fixed table, so the file has no
  // effect. PowerPC is checked with 126, which has no database record and so does reach the list.
  struct Case {
    const char *file;
    const char *text;
    NameCase check;
  } cases[] = {
      {"v810_cpus.txt", "CPU(First)\n\nCPU(Second (rev B))\n", {8, 1, 0, "V830", nullptr, false}},
      {"v810_cpus.txt", "", {8, 0, 0, "V810", nullptr, false}},
      {"v810_cpus.txt", "CPU(First)\nCPU(Second) \n", {8, 0, 0, "V810", nullptr, false}},
      {"v810_cpus.txt", " CPU(First)\n", {8, 0, 0, "V810", nullptr, false}},
      {"v810_cpus.txt", "cpu(First)\n", {8, 0, 0, "V810", nullptr, false}},
      {"v810_cpus.txt", "CPU(First\n", {8, 0, 0, "V810", nullptr, false}},
      {"sh_cpus.txt", "CPU(Not a list)\n", {17, 0, 0, "SH1", nullptr, false}},
      {"ppc_cpus.txt", "CPU(One)\nCPU(", {16, 126, 0, "ETPU", nullptr, false}},
  };
  // Each case needs a new tree and a new process, because a list once settled is kept for the life
  // of the process.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    testlib::CpumapTree tree;
    tree.write(std::string("defaults/") + c.file, c.text);
    auto body = [&](testlib::ChildChecks &checks) { check_names(checks, &c.check, 1); };
    CPUMAP_IN_FRESH_PROCESS(tree, body);
  }
}

#if defined(__linux__)
/* A list file the process had no descriptor to open is not taken for a missing one: the
** built-in names stand in until a lookup can open it. One that is not there, found so once
** descriptors are to be had, stays missing. */
TEST(CpuNameLists, AListFileUnopenedForWantOfDescriptorsIsOpenedAtALaterLookup) {
  testlib::CpumapTree tree;
  tree.write("defaults/spc_cpus.txt", "CPU(Own SPARC)\n");
  auto body = [&](testlib::ChildChecks &checks) {
    gen_getsitedefaultconfigdir(2); /* the installation is found before the shortage */
    // Capturing starts before the shortage so that the warning raised during it is caught.
    testlib::StderrCapture capture;
    {
      // The shortage lasts as long as this object; the closing brace ends it, and the lookups
      // after the block can open files again.
      testlib::DescriptorShortage shortage;
      checks.expect(shortage.lowered, "descriptor limit lowered");
      // V810 has no list file in the tree, but that cannot be established while nothing can be
      // opened, so it too must stay undecided.
      const NameCase built_in[] = {
          {CPUDETECT_FAMILY_SPARC, 0, 0, "SPARC", nullptr, false},
          {CPUDETECT_FAMILY_SPARC, 1, 0, "Fujitsu SPARClite MB86930", nullptr, false},
          {CPUDETECT_FAMILY_V810, 0, 0, "V810", nullptr, false},
      };
      check_names(checks, built_in, sizeof(built_in) / sizeof(built_in[0]));
    }
    // The installed SPARC list has one entry, so variant 1 now falls beyond it and reads
    // "UltraSPARC" instead of the Fujitsu name. The V810 lookup is the one that settles its file
    // as missing.
    const NameCase installed[] = {
        {CPUDETECT_FAMILY_SPARC, 0, 0, "Own SPARC", nullptr, false},
        {CPUDETECT_FAMILY_SPARC, 1, 0, "UltraSPARC", nullptr, false},
        {CPUDETECT_FAMILY_V810, 0, 0, "V810", nullptr, false},
    };
    check_names(checks, installed, sizeof(installed) / sizeof(installed[0]));
    // The file arrives after that lookup, so the built-in "V810" must still be the answer.
    tree.write("defaults/v810_cpus.txt", "CPU(Late)\n");
    check_names(checks, &installed[2], 1);
    // The text is compared whole: two SPARC lookups during the shortage give a single warning, and
    // the absent V810 file gives none.
    std::string err = capture.text();
    checks.expect(err ==
                      testlib::descriptor_shortage_warning("cpudetect", tree.root + "/defaults/spc_cpus.txt"),
                  "one warning, naming the file:\n" + err);
  };
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}
#endif

} // namespace
