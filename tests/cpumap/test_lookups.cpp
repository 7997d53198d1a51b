/*
** Tests of the process-wide lookups: when an architecture's table is filled from the
** built-in rows and from its definition files, and the answers of the lookup operations.
** Each test runs in a fresh process started in an installation tree of its own.
*/
#include <gtest/gtest.h>

#include <string>

#include "cpumap/cpumap.h"
#include "startup/dirs.h"
#include "testlib/cpumap_tree.h"
#include "testlib/descriptor_limit.h"
#include "testlib/fresh_process.h"

namespace {

// Turns a missing record into -1. cpumap_add refuses negative processor IDs, so -1 cannot be
// mistaken for a stored record, and one integer comparison covers both found and not found.
int32_t id_of(const CpuRecord *record) {
  return record ? record->proc_num : -1;
}

// The steps depend on their order: each flag check describes the state left by the lookups before
// it, and the later files are written only once a certain state has been reached. Moving a lookup
// up or down changes what the following checks prove.
TEST(CpumapLazyFill, DefinitionFilesAreReadOnTheFirstMissOnly) {
  testlib::CpumapTree tree;
  tree.write("target/ppc/cpumapping/cpus_a.txt", "CPUENUM(301, custom1, \"Custom Chip 1\", 3)\n");
  auto body = [&](testlib::ChildChecks &checks) {
    // Fetches the table anew for each check without filling it. The first check below relies on
    // that: if cpumap_current filled the table, the flags could not tell which lookup did the
    // work.
    auto ppc = [] { return cpumap_current(CPU_ARCH_PPC); };
    checks.expect(!ppc()->did_init_from_precompiled, "nothing filled before the first lookup");
    checks.expect_str(cpumap_shortname(CPU_ARCH_PPC, 100), "ppc8641", "hit in the built-in rows");
    checks.expect(ppc()->did_init_from_precompiled && !ppc()->did_init_dynamic, "a hit reads no file");
    /* Written after the first lookup but before the first miss: still read. */
    tree.write("target/ppc/cpumapping/cpus_b.txt", "CPUENUM(302, custom2, \"Custom Chip 2\", 3)\n");
    // 126 is a gap in the built-in PowerPC rows, so this lookup has to go on to the definition
    // files. It finds nothing there either, yet it leaves 301 and 302 entered for the two lookups
    // that follow.
    checks.expect_eq(id_of(cpumap_find_by_id(CPU_ARCH_PPC, 126)), -1, "126 is defined nowhere");
    checks.expect(ppc()->did_init_dynamic, "the miss read the files");
    checks.expect_eq(id_of(cpumap_find_by_id(CPU_ARCH_PPC, 301)), 301, "first file");
    checks.expect_eq(id_of(cpumap_find_by_id(CPU_ARCH_PPC, 302)), 302, "second file");
    tree.write("target/ppc/cpumapping/cpus_c.txt", "CPUENUM(303, custom3, \"Custom Chip 3\", 3)\n");
    checks.expect_eq(id_of(cpumap_find_by_id(CPU_ARCH_PPC, 303)), -1, "files are never read again");
    // A name search could take its own way to the files, so the miss is repeated with the other
    // kind of key.
    checks.expect_eq(id_of(cpumap_find_by_name(CPU_ARCH_PPC, "custom3")), -1, "not by a name miss either");

    /* Without a directory a miss reads nothing, and a directory made later is not seen. */
    checks.expect(!cpumap_current(CPU_ARCH_X86)->did_init_from_precompiled,
                  "x86 untouched by PowerPC lookups");
    // The built-in x86 rows run from 0 to 20 with 13 left out, which makes 13 a sure miss. The
    // tree has no x86 directory at this point, and the table still counts as settled afterwards.
    checks.expect_eq(id_of(cpumap_find_by_id(CPU_ARCH_X86, 13)), -1, "x86 13 is a gap");
    checks.expect(cpumap_current(CPU_ARCH_X86)->did_init_dynamic, "the x86 miss was answered");
    tree.write("target/86/cpumapping/cpus_x.txt", "CPUENUM(13, p13, \"P13\", 4)\n");
    checks.expect_eq(id_of(cpumap_find_by_id(CPU_ARCH_X86, 13)), -1, "later misses do not look again");
    checks.expect(!cpumap_current(CPU_ARCH_ARM)->did_init_from_precompiled, "ARM never asked for");
  };
  // The tables and their flags belong to the process, so a lookup made by another test would
  // already have set them. The body therefore gets a process where nothing has been looked up.
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}

#if defined(__linux__)
/* A directory the process had no descriptor to list is not taken for a missing one: its
** files are read at the first miss after descriptors are to be had again. A directory that
** is not there is known to be missing without one, and stays so. */
TEST(CpumapLazyFill, FilesUnreadForWantOfDescriptorsAreReadAtALaterMiss) {
  testlib::CpumapTree tree;
  tree.write("target/ppc/cpumapping/cpus_a.txt", "CPUENUM(301, custom1, \"Custom Chip 1\", 3)\n");
  auto body = [&](testlib::ChildChecks &checks) {
    gen_gettargetdir(); /* the installation is found before the shortage */
    // Capturing starts before the shortage, so that the warning from the first failed listing is
    // part of the text compared at the end.
    testlib::StderrCapture capture;
    {
      // The shortage lasts as long as this object. The closing brace ends it, and the lookups
      // after the block can list directories again.
      testlib::DescriptorShortage shortage;
      checks.expect(shortage.lowered, "descriptor limit lowered");
      checks.expect_eq(id_of(cpumap_find_by_id(CPU_ARCH_PPC, 301)), -1, "short: as without the file");
      // This miss fails like the one before it. Since the captured text must hold a single
      // warning, the pair also shows that a repeated failure is not reported again.
      checks.expect_eq(id_of(cpumap_find_by_name(CPU_ARCH_PPC, "custom1")), -1, "short: a second miss");
      checks.expect(!cpumap_current(CPU_ARCH_PPC)->did_init_dynamic, "short: the files are still to be read");
      checks.expect_eq(id_of(cpumap_find_by_id(CPU_ARCH_PPC, 100)), 100, "short: the built-in rows answer");
      checks.expect_eq(id_of(cpumap_find_by_id(CPU_ARCH_X86, 13)), -1, "short: x86 13, no directory");
      // The two architectures part here: PowerPC stays open for another try because its directory
      // exists but could not be listed, while x86 is finished because there is nothing to list.
      checks.expect(cpumap_current(CPU_ARCH_X86)->did_init_dynamic, "short: a missing directory is settled");
    }
    tree.write("target/86/cpumapping/cpus_x.txt", "CPUENUM(13, p13, \"P13\", 4)\n");
    checks.expect_eq(id_of(cpumap_find_by_name(CPU_ARCH_PPC, "custom1")), 301,
                     "the next miss reads the file");
    checks.expect(cpumap_current(CPU_ARCH_PPC)->did_init_dynamic, "and settles the table");
    checks.expect_eq(id_of(cpumap_find_by_id(CPU_ARCH_X86, 13)), -1,
                     "the missing directory is not looked for");
    // The whole captured text is compared, not searched, so a second PowerPC warning or any line
    // about the absent x86 directory fails the check.
    std::string err = capture.text();
    checks.expect(err ==
                      testlib::descriptor_shortage_warning("cpudetect", tree.root + "/target/ppc/cpumapping"),
                  "one warning, naming the directory:\n" + err);
  };
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}
#endif

TEST(CpumapLazyFill, KeysThatNameNothingTouchNoTable) {
  testlib::CpumapTree tree;
  auto body = [&](testlib::ChildChecks &checks) {
    // In cpumap_find a processor ID of -1 and a core ID of 0 mean that the key is not given. -2 is
    // therefore a wrong key rather than an absent one, and it must not fall through to the other
    // keys.
    checks.expect(cpumap_find(CPU_ARCH_PPC, -2, 0, nullptr) == nullptr, "processor ID -2");
    checks.expect(cpumap_find(CPU_ARCH_PPC, -1, -1, nullptr) == nullptr, "core ID -1");
    // With all three keys absent the answer is null. cpumap_lookup, given the same arguments, ends
    // the process instead, so this case has to be caught before it gets there.
    checks.expect(cpumap_find(CPU_ARCH_PPC, -1, 0, nullptr) == nullptr, "no key");
    checks.expect_eq(cpumap_next_core(CPU_ARCH_PPC, -1), -1, "next core of -1");
    checks.expect_eq(cpumap_core_from_list(CPU_ARCH_PPC, nullptr), -1, "no list");
    // Checked last, because a single call above that reached the table would have filled it from
    // the built-in rows.
    checks.expect(!cpumap_current(CPU_ARCH_PPC)->did_init_from_precompiled, "the table stayed empty");
  };
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}

TEST(CpumapLookups, AnswersOverBuiltInRowsAndDefinitionFiles) {
  testlib::CpumapTree tree;
  /* A second processor named like a built-in one, under a higher ID. */
  tree.write("target/ppc/cpumapping/cpus_dup.txt", "CPUENUM(300, PPC8641, \"Another 8641\", 3)\n");
  auto body = [&](testlib::ChildChecks &checks) {
    // The lookups run in the child, in the order written, while the array is being built; the
    // comparisons come later. Following the next core from 100 gives 179 and then -1, so the
    // answer is a processor ID and the chain ends with -1. In a list the first element naming a
    // core wins: "foo,cortexa9,cortexm3" passes over foo and gives 48, never reaching the 37 of
    // cortexm3. Blanks are part of a name, empty elements are skipped, and an overlong element
    // must not match by its beginning.
    struct Case {
      const char *what;
      int32_t got, want;
    } cases[] = {
        {"by id 100", id_of(cpumap_find_by_id(CPU_ARCH_PPC, 100)), 100},
        {"by name PPC8641", id_of(cpumap_find_by_name(CPU_ARCH_PPC, "PPC8641")), 100},
        {"defined twice by name", id_of(cpumap_find_by_name(CPU_ARCH_PPC, "ppc8641")), 100},
        {"by core 3", id_of(cpumap_find_by_core(CPU_ARCH_PPC, 3)), 179},
        {"exists 300", cpumap_exists(CPU_ARCH_PPC, 300), 1},
        {"exists 126", cpumap_exists(CPU_ARCH_PPC, 126), 0},
        {"next of ppc8641", cpumap_next_core(CPU_ARCH_PPC, 100), 179},
        {"next of core_ppce600", cpumap_next_core(CPU_ARCH_PPC, 179), -1},
        {"next of ppc8280", cpumap_next_core(CPU_ARCH_PPC, 63), -1},
        {"next of core_ppce200z420s", cpumap_next_core(CPU_ARCH_PPC, 257), 239},
        {"next of a gap", cpumap_next_core(CPU_ARCH_PPC, 126), -1},
        {"ARM64 cortexa53", cpumap_next_core(CPU_ARCH_ARM64, 64), 1},
        {"list foo,cortexa9,cortexm3", cpumap_core_from_list(CPU_ARCH_ARM, "foo,cortexa9,cortexm3"), 48},
        {"list with a blank", cpumap_core_from_list(CPU_ARCH_ARM, "foo, cortexa9"), -1},
        {"list skips a non-core", cpumap_core_from_list(CPU_ARCH_ARM, "arm926,cortexm3"), 37},
        {"list ignores case", cpumap_core_from_list(CPU_ARCH_ARM, "CortexA9"), 48},
        {"empty elements", cpumap_core_from_list(CPU_ARCH_ARM, ",,cortexm3,"), 37},
        {"empty list", cpumap_core_from_list(CPU_ARCH_ARM, ""), -1},
        {"names of 63 and 64 bytes before a core",
         cpumap_core_from_list(CPU_ARCH_ARM,
                               (std::string(63, 'x') + "," + std::string(64, 'y') + ",cortexm3").c_str()),
         37},
        {"a core's name with more after it",
         cpumap_core_from_list(CPU_ARCH_ARM, ("cortexa9" + std::string(70, 'x')).c_str()), -1},
    };
    for (const Case &c : cases)
      checks.expect_eq(c.got, c.want, c.what);
    checks.expect_str(cpumap_longname(CPU_ARCH_PPC, 300), "Another 8641", "record from the file");
    // An ID without a record gives a null text, so callers have to check before they print it.
    checks.expect_str(cpumap_shortname(CPU_ARCH_PPC, 126), nullptr, "no record");
  };
  CPUMAP_IN_FRESH_PROCESS(tree, body);
}

TEST(CpumapLookups, AFaultyDefinitionFileEndsTheProcessAtTheFirstMiss) {
  testlib::CpumapTree tree;
  // No ARM core has the ID 999, so the line can be parsed but its processor maps to nothing.
  tree.write("target/arm/cpumapping/cpus_bad.txt", "CPUENUM(200, lost, \"Lost\", 999)\n");
  // EXPECT_EXIT runs its statement in a child of its own instead of going through
  // CPUMAP_IN_FRESH_PROCESS, so the test publishes the tree itself beforehand and takes it back
  // afterwards.
  tree.publish();
  // The pattern wants "hit answered" ahead of the fatal message, which proves that the lookup of
  // 48 did not read the faulty file. If the lookup of 62 returned normally, the child would not
  // exit with code 1 and the test would fail.
  EXPECT_EXIT(
      {
        testlib::cpumap_start(tree);
        cpumap_find_by_id(CPU_ARCH_ARM, 48); /* a hit: nothing read yet */
        fputs("hit answered\n", stderr);
        cpumap_find_by_id(CPU_ARCH_ARM, 62);
      },
      ::testing::ExitedWithCode(1),
      "hit answered\n.*fatal: Processor \"lost\" maps to core 999, but no such core exists");
  tree.unpublish();
}

} // namespace
