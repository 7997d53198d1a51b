/*
** Tests of the built-in processor table as data: the rows each architecture must have, the
** rules cpumap_add would enforce on them, and the rows whose exact contents are fixed.
*/
#include <gtest/gtest.h>

#include <iterator>

#include <map>
#include <set>
#include <string>

#include "cpumap/cpumap.h"

namespace {

// Indexed by the CpuArch value, so the entries must stand in the order of that enum. The assertion
// below checks only their number; two swapped names would still compile and would mislabel
// failures.
const char *const kArchNames[] = {"PowerPC", "ARM", "ARM64", "68k/ColdFire", "MIPS", "x86", "V850", "RISC-V"};
static_assert(std::size(kArchNames) == CPU_ARCH_NONE, "a name for every architecture");

// Folds only A to Z, whatever the locale. That is enough here, since short names are limited to
// ASCII letters, digits and underscores.
std::string fold_case(const char *text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Accepts the same characters as the short name field of a definition line. A digit may come
// first, as in "80386"; an empty text is refused, and so is a hyphen, as in "chip-2".
bool is_shortname(const char *text) {
  if (*text == '\0') return false;
  for (const char *p = text; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

/* The row of an architecture with that processor ID, or null. */
const CpuPrecompiledRow *find_row(int32_t arch, int32_t proc_num) {
  // The first match is returned, which is the only one as long as processor IDs are unique within
  // an architecture. The architecture has to be compared as well, since the same ID occurs in
  // several of them.
  for (const CpuPrecompiledRow &row : CpuPrecompiledTable)
    if (row.arch == arch && row.proc_num == proc_num) return &row;
  return nullptr;
}

// Counts the rows in one pass and compares afterwards, so that a row added or lost shows up under
// the architecture it belongs to.
TEST(BuiltinTable, RowsAndCoresPerArchitecture) {
  // A core is also a row, so the second number is part of the first: PowerPC has 282 rows, 43 of
  // them cores. In ARM64 and RISC-V each row is a core.
  struct Case {
    CpuArch arch;
    int rows;
    int cores;
  } cases[] = {
      {CPU_ARCH_PPC, 282, 43},     {CPU_ARCH_ARM, 143, 107}, {CPU_ARCH_ARM64, 69, 69},
      {CPU_ARCH_COLDFIRE, 96, 10}, {CPU_ARCH_MIPS, 75, 39},  {CPU_ARCH_X86, 20, 6},
      {CPU_ARCH_V850, 15, 7},      {CPU_ARCH_RISCV, 2, 2},
  };
  int rows[CPU_ARCH_NONE] = {};
  int cores[CPU_ARCH_NONE] = {};
  for (const CpuPrecompiledRow &row : CpuPrecompiledTable) {
    // These are assertions that end the test, because the value is used as an index into both
    // arrays just below.
    ASSERT_GE(row.arch, 0) << cpumap_row_shortname(row);
    ASSERT_LT(row.arch, CPU_ARCH_NONE) << cpumap_row_shortname(row);
    rows[row.arch]++;
    // The comparison gives 0 or 1, so a row counts once whatever nonzero value the flag holds; the
    // flag's own range is checked in the next test.
    cores[row.arch] += row.is_core != 0;
  }
  int total = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(kArchNames[c.arch]);
    EXPECT_EQ(rows[c.arch], c.rows);
    EXPECT_EQ(cores[c.arch], c.cores);
    total += c.rows;
  }
  // The expected rows add up to 702. An architecture left out of the cases above would make this
  // sum fall short.
  EXPECT_EQ(total, CPU_PRECOMPILED_ROWS);
}

/* Every rule a definition file is held to, checked over the whole table: a row breaking one
** would end the process on the first lookup in its architecture. */
TEST(BuiltinTable, RowsKeepTheDatabaseRules) {
  // IDs and short names need to be unique only within one architecture: "cortexa53" is both an ARM
  // and an ARM64 row. The sets are therefore built anew on each round.
  for (int32_t arch = 0; arch < CPU_ARCH_NONE; ++arch) {
    SCOPED_TRACE(kArchNames[arch]);
    std::set<int32_t> ids;
    std::map<int32_t, int32_t> fallback; /* core ID -> next_core */
    std::set<std::string> names;
    for (const CpuPrecompiledRow &row : CpuPrecompiledTable) {
      if (row.arch != arch) continue;
      // The text functions turn the offsets of a row into C strings, while the checks below look
      // at the raw offsets themselves.
      const char *shortname = cpumap_row_shortname(row), *longname = cpumap_row_longname(row);
      SCOPED_TRACE(shortname);
      /* An offset names the start of a text, never the middle of one. */
      EXPECT_TRUE(row.shortname == 0 || CpuPrecompiledText[row.shortname - 1] == '\0');
      // No exception is made for offset 0, which would have no byte before it. Only a short name
      // may start the text block, so a long name has to have an offset of at least 1.
      EXPECT_EQ(CpuPrecompiledText[row.longname - 1], '\0');
      EXPECT_TRUE(is_shortname(shortname));
      EXPECT_NE(longname[0], '\0');
      EXPECT_GE(row.proc_num, 0);
      EXPECT_LT(row.proc_num, CPUMAP_ID_LIMIT);
      EXPECT_GE(row.next_core, 0);
      // The insertion reports false when the value was already in the set, which makes the set
      // both the record and the check.
      EXPECT_TRUE(ids.insert(row.proc_num).second) << "processor ID " << row.proc_num << " used twice";
      // Lookup by name ignores case, so "PPC8641" beside "ppc8641" would leave one of the two rows
      // out of reach by name.
      EXPECT_TRUE(names.insert(fold_case(shortname)).second) << "short name used twice, ignoring case";
      // The flag must be exactly 0 or 1. A larger value ends the test here, before the branch
      // below would take it for a core.
      ASSERT_LE(row.is_core, 1);
      if (row.is_core) {
        // Core ID 0 means "no core" throughout the table, so a real core starts at 1 and the other
        // rows must hold 0.
        EXPECT_GT(row.core_num, 0);
        EXPECT_LT(row.core_num, CPUMAP_ID_LIMIT);
        // On a repeated core ID the first fallback is kept and the repeat is reported.
        EXPECT_TRUE(fallback.emplace(row.core_num, row.next_core).second)
            << "core ID " << row.core_num << " used twice";
      } else {
        EXPECT_EQ(row.core_num, 0);
      }
    }
    // The links need a second pass, because a row may name a core that stands further down. x86
    // processor 0 names core 1, which belongs to processor 9.
    for (const CpuPrecompiledRow &row : CpuPrecompiledTable) {
      if (row.arch == arch && row.next_core != 0) {
        EXPECT_TRUE(fallback.count(row.next_core))
            << cpumap_row_shortname(row) << " names core " << row.next_core << ", which no row is";
      }
    }
    /* A fallback walk follows next_core from core to core; it must reach a core without one. */
    for (const auto &[start, next] : fallback) {
      // The set belongs to one starting core; shared between starts, it would report a circle
      // wherever two chains join, as many ARM cores do at core 36.
      std::set<int32_t> seen;
      int32_t core = start;
      // The walk stops at 0, at a core no row defines, or at one already visited. From V850 core 8
      // it goes 7, 6, 5, 4, 2, 1 and then 0, so it ends well.
      while (core != 0 && fallback.count(core) && seen.insert(core).second)
        core = fallback[core];
      // After a circle the core is neither 0 nor unknown, which is the one outcome refused here.
      // An unknown core has been reported by the pass above.
      EXPECT_TRUE(core == 0 || !fallback.count(core)) << "core " << start << " falls back in a circle";
    }
  }
}

// Raising a highest ID past a power of two enlarges the tables: PowerPC 285 lies above 256 and so
// needs 512 slots, and x86 20 lies above 16 and needs 32.
TEST(BuiltinTable, HighestIdsAndGaps) {
  /* The table sizes of the database follow from these: PowerPC needs 512 slots and a core map
  ** of 64, x86 32 slots and 8 core entries. */
  struct Case {
    // The highest ID is not the number of rows, since IDs may be left free: V850 has 15 rows but
    // reaches processor 23, and 7 cores but reaches core 8.
    CpuArch arch;
    int32_t highest_proc;
    int32_t highest_core;
  } cases[] = {
      {CPU_ARCH_PPC, 285, 44},     {CPU_ARCH_ARM, 153, 108}, {CPU_ARCH_ARM64, 131, 131},
      {CPU_ARCH_COLDFIRE, 95, 10}, {CPU_ARCH_MIPS, 99, 40},  {CPU_ARCH_X86, 20, 6},
      {CPU_ARCH_V850, 23, 8},      {CPU_ARCH_RISCV, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(kArchNames[c.arch]);
    // Processor IDs start at 0, so the search begins below that. Core IDs start at 1, and 0 stands
    // for an architecture in which no core was found.
    int32_t proc = -1, core = 0;
    for (const CpuPrecompiledRow &row : CpuPrecompiledTable) {
      if (row.arch != c.arch) continue;
      proc = row.proc_num > proc ? row.proc_num : proc;
      core = row.core_num > core ? row.core_num : core;
    }
    EXPECT_EQ(proc, c.highest_proc);
    EXPECT_EQ(core, c.highest_core);
  }
  /* x86 uses processor IDs 0 to 20 except 13, and core IDs 1 to 6 without a gap. */
  std::set<int32_t> x86_ids, x86_cores;
  for (const CpuPrecompiledRow &row : CpuPrecompiledTable)
    if (row.arch == CPU_ARCH_X86) {
      // Only cores add to the second set; the other rows hold core ID 0, which would otherwise
      // appear in it as a seventh value.
      x86_ids.insert(row.proc_num);
      if (row.is_core) x86_cores.insert(row.core_num);
    }
  std::set<int32_t> want_ids, want_cores = {1, 2, 3, 4, 5, 6};
  // The loop includes 20 and leaves out 13, giving 20 IDs, the same as the number of x86 rows
  // expected above.
  for (int32_t id = 0; id <= 20; ++id)
    if (id != 13) want_ids.insert(id);
  // Comparing whole sets finds an ID too many as well as one missing, which the highest ID alone
  // would not.
  EXPECT_EQ(x86_ids, want_ids);
  EXPECT_EQ(x86_cores, want_cores);
}

/* Rows whose every column is fixed: all of x86, V850 and RISC-V, and the rows of the other
** architectures that show how their display names are formed. A core is a row with a core ID. */
TEST(BuiltinTable, FixedRows) {
  // Column core is the row's own core ID, or 0 for a chip; next is the core it maps or falls back
  // to, or 0 for none. The 80386 has 0 and 1, and "core_80386" is that core 1. The V850E2 is both
  // at once: core 4, falling back to core 2.
  struct Case {
    CpuArch arch;
    int32_t id;
    const char *shortname;
    // Display names are compared to the last character, so the blank at the end of "MCFV2 "
    // counts. They need not be unique: "r4000" and "r4000_64" are both shown as "R4000".
    const char *longname;
    int32_t core;
    int32_t next;
  } cases[] = {
      {CPU_ARCH_X86, 0, "80386", "386", 0, 1},
      {CPU_ARCH_X86, 1, "80486", "486", 0, 2},
      {CPU_ARCH_X86, 2, "Pentium", "Pentium (586)", 0, 3},
      {CPU_ARCH_X86, 3, "PentiumPro", "Pentium Pro (686)", 0, 4},
      {CPU_ARCH_X86, 4, "x64", "x64", 0, 0},
      {CPU_ARCH_X86, 5, "win64", "Win64", 0, 0},
      {CPU_ARCH_X86, 6, "Pentium2", "Pentium 2", 0, 4},
      {CPU_ARCH_X86, 7, "Pentium3", "Pentium 3", 0, 4},
      {CPU_ARCH_X86, 8, "Pentium4", "Pentium 4", 0, 4},
      {CPU_ARCH_X86, 9, "core_80386", "386 Core", 1, 0},
      {CPU_ARCH_X86, 10, "core_80486", "486 Core", 2, 0},
      {CPU_ARCH_X86, 11, "core_Pentium", "Pentium Core", 3, 0},
      {CPU_ARCH_X86, 12, "core_PentiumPro", "Pentium Pro Core", 4, 0},
      {CPU_ARCH_X86, 14, "Atom", "Atom", 0, 4},
      {CPU_ARCH_X86, 15, "Core2", "Core 2", 0, 4},
      {CPU_ARCH_X86, 16, "Corei", "Core i", 0, 4},
      {CPU_ARCH_X86, 17, "Nanocore", "Nanocore", 0, 5},
      {CPU_ARCH_X86, 18, "core_Nanocore", "Nanocore Core", 5, 0},
      {CPU_ARCH_X86, 19, "Siskiyou_Peak", "Siskiyou_Peak", 0, 6},
      {CPU_ARCH_X86, 20, "core_Siskiyou_Peak", "Siskiyou Peak Core", 6, 0},
      {CPU_ARCH_V850, 2, "v850", "V850", 1, 0},
      {CPU_ARCH_V850, 3, "v850e", "V850E", 2, 1},
      {CPU_ARCH_V850, 8, "v850e2", "V850E2", 4, 2},
      {CPU_ARCH_V850, 9, "v850e2r", "V850E2R", 5, 4},
      {CPU_ARCH_V850, 10, "v850e2v3", "V850E2V3", 6, 5},
      {CPU_ARCH_V850, 13, "v850e3v5", "V850E3V5", 7, 6},
      {CPU_ARCH_V850, 14, "v850e2v4", "V850E2V4", 0, 6},
      {CPU_ARCH_V850, 15, "rh850g3m", "RH850G3M", 0, 7},
      {CPU_ARCH_V850, 16, "rh850g3h", "RH850G3H", 0, 7},
      {CPU_ARCH_V850, 17, "rh850g3k", "RH850G3K", 0, 7},
      {CPU_ARCH_V850, 19, "rh850g3mh", "RH850G3MH", 0, 7},
      {CPU_ARCH_V850, 20, "rh850g3kh", "RH850G3KH", 0, 7},
      {CPU_ARCH_V850, 21, "rh850g4", "RH850G4", 8, 7},
      {CPU_ARCH_V850, 22, "rh850g4mh", "RH850G4MH", 0, 8},
      {CPU_ARCH_V850, 23, "rh850g4kh", "RH850G4KH", 0, 8},
      {CPU_ARCH_RISCV, 0, "rv32", "RV32", 1, 0},
      {CPU_ARCH_RISCV, 1, "rv64", "RV64", 2, 0},

      {CPU_ARCH_PPC, 0, "rsc", "RSC", 0, 0},
      {CPU_ARCH_PPC, 19, "ec603e", "PowerPC EC603E", 0, 0},
      {CPU_ARCH_PPC, 20, "ppc440", "PowerPC 440GP", 0, 5},
      {CPU_ARCH_PPC, 55, "mgt560", "PowerPC MGT 560", 0, 0},
      {CPU_ARCH_PPC, 60, "ppc866t", "PowerPC 866T", 0, 0},
      {CPU_ARCH_PPC, 100, "ppc8641", "PowerPC 8641", 0, 3},
      {CPU_ARCH_PPC, 121, "PA6T", "PowerPC PA6T", 0, 0},
      {CPU_ARCH_PPC, 127, "p4080", "PowerPC QorIQ P4080", 0, 23},
      {CPU_ARCH_PPC, 135, "ppc440spe", "PowerPC 440SPe", 0, 6},
      {CPU_ARCH_PPC, 140, "ppc5668", "PowerPC 5668 (e200z6 core)", 0, 13},
      {CPU_ARCH_PPC, 180, "core_ppc405", "PowerPC 405 Core", 4, 0},
      {CPU_ARCH_PPC, 183, "core_ppc440x5_fpu", "PowerPC 440x5 Core with FPU", 7, 0},
      {CPU_ARCH_PPC, 200, "core_ppce500mc_64", "PowerPC e500mc 64-bit Core", 24, 0},
      {CPU_ARCH_PPC, 214, "pxd10", "Freescale PXD10", 0, 15},
      {CPU_ARCH_PPC, 215, "pxn20", "Freescale PXN20 (e200z6 core)", 0, 13},
      {CPU_ARCH_PPC, 223, "apm86290", "PowerPC APM86290", 0, 28},
      {CPU_ARCH_PPC, 224, "t4240", "PowerPC QorIQ T4240", 0, 29},
      {CPU_ARCH_PPC, 251, "ppc5748gz210", "PowerPC 5748G (z210)", 0, 41},
      {CPU_ARCH_PPC, 257, "core_ppce200z420s", "PowerPC e200z420 Core (Single-Issue)", 35, 32},
      {CPU_ARCH_PPC, 278, "ppc460s_fpu", "PowerPC 460S (with FPU)", 0, 9},
      {CPU_ARCH_PPC, 285, "ppc577xkz7260", "PowerPC 577xK (z7260)", 0, 44},

      {CPU_ARCH_ARM, 2, "arm7tm", "ARM 7tm", 1, 25},
      {CPU_ARCH_ARM, 8, "armve", "ARM VectorEngine", 0, 0},
      {CPU_ARCH_ARM, 13, "arm920", "ARM920T/922T", 0, 0},
      {CPU_ARCH_ARM, 15, "arm926", "ARM926EJ-S", 0, 0},
      {CPU_ARCH_ARM, 19, "arm1020", "ARM1020E/1022E", 0, 0},
      {CPU_ARCH_ARM, 20, "armxs80200", "i80200", 0, 0},
      {CPU_ARCH_ARM, 30, "armstmp", "STMP36xx", 0, 0},
      {CPU_ARCH_ARM, 43, "armpxa255", "Intel PXA255", 0, 0},
      {CPU_ARCH_ARM, 48, "cortexa9", "Cortex-A9", 17, 23},
      {CPU_ARCH_ARM, 52, "pj4v6", "PJ4v6", 21, 0},
      {CPU_ARCH_ARM, 53, "arm11mp", "ARM11 MPCore", 0, 0},
      {CPU_ARCH_ARM, 57, "armv6m", "ARMv6-M", 22, 0},
      {CPU_ARCH_ARM, 67, "cortexm0plus", "Cortex-M0+", 31, 22},
      {CPU_ARCH_ARM, 72, "cortexav8", "Cortex-A v8", 36, 23},
      {CPU_ARCH_ARM, 73, "cortexa53", "Cortex-A53", 37, 36},
      {CPU_ARCH_ARM, 126, "kryo585g", "Kryo585-Gold", 86, 36},
      {CPU_ARCH_ARM, 136, "neoversen1", "Neoverse-N1", 91, 36},
      {CPU_ARCH_ARM, 143, "kryo680p", "Kryo680-Prime", 98, 36},
      {CPU_ARCH_ARM64, 1, "armv8", "ARM v8", 1, 0},
      {CPU_ARCH_ARM64, 64, "cortexa53", "Cortex-A53", 64, 1},

      {CPU_ARCH_COLDFIRE, 6, "68040", "68040", 0, 0},
      {CPU_ARCH_COLDFIRE, 13, "CFV2", "MCFV2 ", 0, 0},
      {CPU_ARCH_COLDFIRE, 16, "CFV3", "MCFV3 ", 0, 0},
      {CPU_ARCH_COLDFIRE, 17, "CFV4", "MCFV4 ", 0, 6},
      {CPU_ARCH_COLDFIRE, 18, "CFV4E", "MCFV4E", 0, 8},
      {CPU_ARCH_COLDFIRE, 47, "CF5208", "MCF5208", 0, 5},
      {CPU_ARCH_COLDFIRE, 61, "core_CFV2", "ColdFire V2 Core", 1, 0},
      {CPU_ARCH_COLDFIRE, 65, "core_CFV3_EMAC_PLUS", "ColdFire V3 EMAC ISA_A+ Core", 5, 0},
      {CPU_ARCH_COLDFIRE, 69, "core_CFV4_EMAC_FPU_MMU", "ColdFire V4 EMAC FPU MMU Core", 9, 0},
      {CPU_ARCH_COLDFIRE, 71, "68LC040", "68LC040", 0, 0},
      {CPU_ARCH_COLDFIRE, 81, "CF521xx", "MCF521xx", 0, 3},

      {CPU_ARCH_MIPS, 1, "r4000", "R4000", 0, 0},
      {CPU_ARCH_MIPS, 2, "r4000_64", "R4000", 0, 0},
      {CPU_ARCH_MIPS, 49, "ge", "TX49 w/ Geometry Engine", 0, 0},
      {CPU_ARCH_MIPS, 50, "r3927", "TX3927", 0, 0},
      {CPU_ARCH_MIPS, 61, "lsi4021", "LSI 4021", 0, 0},
      {CPU_ARCH_MIPS, 62, "bcm1250", "BCM1250", 0, 0},
      {CPU_ARCH_MIPS, 71, "mipse9000", "E9000", 0, 0},
      {CPU_ARCH_MIPS, 74, "mips32_24kc", "MIPS32 24Kc", 11, 0},
      {CPU_ARCH_MIPS, 82, "cnmips2", "Cavium cnMIPS II", 29, 28},
      {CPU_ARCH_MIPS, 89, "mips32_interaptiv", "MIPS32 interAptiv", 31, 0},
      {CPU_ARCH_MIPS, 91, "mips32r2", "MIPS32 Release 2", 33, 1},
      {CPU_ARCH_MIPS, 99, "i6400", "MIPS64 I6400", 0, 40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(kArchNames[c.arch]) + " " + std::to_string(c.id) + " " + c.shortname);
    // The row is found by its IDs and not by its position, so the order of the table is free. The
    // assertion guards the uses of the pointer that follow.
    const CpuPrecompiledRow *row = find_row(c.arch, c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(cpumap_row_shortname(*row), c.shortname);
    EXPECT_STREQ(cpumap_row_longname(*row), c.longname);
    EXPECT_EQ(row->core_num, c.core);
    EXPECT_EQ(row->next_core, c.next);
    // Derived from the core column, so the flag and the core ID of a row cannot disagree
    // unnoticed.
    EXPECT_EQ(row->is_core, c.core != 0 ? 1 : 0);
  }
  /* Processor IDs the architectures leave free stay free. */
  struct Gap {
    // Other tests depend on these gaps: PowerPC 158 takes its name from a list, ARM 62 is added by
    // a definition file, and PowerPC 126 shows that no record was made up for a free ID.
    CpuArch arch;
    int32_t id;
  } gaps[] = {{CPU_ARCH_PPC, 126}, {CPU_ARCH_PPC, 158}, {CPU_ARCH_PPC, 190}, {CPU_ARCH_PPC, 203},
              {CPU_ARCH_ARM, 62},  {CPU_ARCH_ARM64, 0}, {CPU_ARCH_MIPS, 9},  {CPU_ARCH_X86, 13}};
  for (const Gap &g : gaps)
    EXPECT_EQ(find_row(g.arch, g.id), nullptr) << kArchNames[g.arch] << " " << g.id;
}

} // namespace
