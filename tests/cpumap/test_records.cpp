/*
** Tests of the processor records: the family map, cpumap_add's growth, equality and fatal
** checks, the built-in rows entered into a table, and lookups over a table's records.
*/
#include <gtest/gtest.h>

#include <iterator>

#include <string>
#include <vector>

#include "cpumap/cpumap.h"
#include "support/memory.h"

namespace {

/* An empty table of its own, so a test never depends on what others entered. */
struct LocalArch {
  // Members after the listed ones take their default values, so the records beyond the dense slots
  // start out empty as well.
  CpuArchData data{CPU_ARCH_PPC, "unused", nullptr, nullptr, 0, 0, false, false};
  explicit LocalArch(int32_t arch = CPU_ARCH_PPC) { data.arch = arch; }
  // The ASSERT macros return from the test body at once; releasing in the destructor frees the
  // table on that path too.
  ~LocalArch() { cpumap_release(&data); }
  // Returns what cpumap_add returns: 1 for a record newly entered, 0 for one equal to a stored
  // record. A conflicting or invalid record ends the process, so such calls belong inside
  // EXPECT_EXIT. Each record is marked as built-in.
  int add(int32_t proc, const char *shortname, const char *longname, int32_t core, int32_t next,
          uint8_t is_core) {
    CpuRecord record{proc, shortname, longname, core, next, is_core, 1};
    return cpumap_add(&data, &record);
  }
  // Counts dense slots only, where a processor ID of -1 marks a free one. Records with IDs from
  // CPUMAP_DENSE_LIMIT up are not included; num_far_procs counts those.
  int used_slots() const {
    int used = 0;
    for (int32_t i = 0; i < data.num_procs; i++)
      used += data.procs[i].proc_num != -1;
    return used;
  }
};

// An unknown or negative family is an ordinary answer, CPU_ARCH_NONE, and not an error. Callers
// must test for it before they ask for a table, because cpumap_get_arch ends the process on that
// value.
TEST(CpumapArchForFamily, EightFamiliesHaveTablesAllOthersNone) {
  struct Case {
    int32_t family;
    int32_t arch;
  } cases[] = {
      {16, CPU_ARCH_PPC},     {24, CPU_ARCH_ARM}, {50, CPU_ARCH_ARM64}, {10, CPU_ARCH_MIPS},
      {3, CPU_ARCH_COLDFIRE}, {4, CPU_ARCH_X86},  {14, CPU_ARCH_V850},  {52, CPU_ARCH_RISCV},
      {0, CPU_ARCH_NONE},     {6, CPU_ARCH_NONE}, {36, CPU_ARCH_NONE},  {-1, CPU_ARCH_NONE},
      {8, CPU_ARCH_NONE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.family);
    EXPECT_EQ(cpumap_arch_for_family(c.family), c.arch);
  }
}

TEST(CpumapGetArch, EachIndexHasItsDirectory) {
  const char *dirs[] = {"ppc", "arm", "arm64", "coldfire", "mips", "86", "v800", "riscv"};
  // CPU_ARCH_NONE comes right after the last real index, so it doubles as the number of
  // architectures. A new architecture breaks the build here until its directory is listed.
  static_assert(std::size(dirs) == CPU_ARCH_NONE, "a directory for every architecture");
  for (int32_t arch = 0; arch < CPU_ARCH_NONE; arch++) {
    SCOPED_TRACE(arch);
    CpuArchData *data = cpumap_get_arch(arch);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->arch, arch);
    EXPECT_STREQ(data->dirname, dirs[arch]);
  }
  EXPECT_EXIT(cpumap_get_arch(CPU_ARCH_NONE), ::testing::ExitedWithCode(1),
              "Could not find CPUs for the requested architecture\\.");
}

TEST(CpumapAdd, SlotsAndCoreMapGrowByDoubling) {
  LocalArch t;
  EXPECT_EQ(t.add(0, "a", "A", 0, 0, 0), 1);
  EXPECT_EQ(t.data.num_procs, 1);
  // Slot 5 is needed, so the size doubles from 1 through 2 and 4 to 8. The record is a core with
  // ID 3, which takes the core map to 4 entries. ID 8 in the next step no longer fits 8 slots, as
  // they end at 7, and brings 16.
  EXPECT_EQ(t.add(5, "b", "B", 3, 0, 1), 1);
  EXPECT_EQ(t.data.num_procs, 8);
  EXPECT_EQ(t.data.num_core_map, 4);
  EXPECT_EQ(t.add(8, "c", "C", 0, 3, 0), 1);
  EXPECT_EQ(t.data.num_procs, 16);
  EXPECT_EQ(t.data.num_core_map, 4) << "a plain processor leaves the core map alone";
  // Growth has to keep the old records in place and mark each new slot free; a slot left at zero
  // would look like processor 0.
  for (int32_t i = 0; i < t.data.num_procs; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.data.procs[i].proc_num, (i == 0 || i == 5 || i == 8) ? i : -1);
  }
  // The core map holds processor IDs: core 3 leads to processor 5, and -1 stands for a core ID
  // nobody has.
  for (int32_t i = 0; i < t.data.num_core_map; i++)
    EXPECT_EQ(t.data.core_map[i], i == 3 ? 5 : -1);
}

TEST(CpumapAdd, EqualRecordIsIgnoredButAnyDifferenceIsAConflict) {
  LocalArch t;
  ASSERT_EQ(t.add(3, "ppc8641", "PowerPC 8641", 0, 3, 0), 1);
  /* Texts are compared by content, not by address; the built-in flag is not compared. */
  std::string shortname = "ppc8641", longname = "PowerPC 8641";
  // Same contents as the stored record, but with texts at other addresses and the built-in flag
  // cleared.
  CpuRecord copy{3, shortname.c_str(), longname.c_str(), 0, 3, 0, 0};
  EXPECT_EQ(cpumap_add(&t.data, &copy), 0);
  EXPECT_EQ(t.data.procs[3].is_builtin, 1) << "the stored record stays as it was";
  EXPECT_EQ(t.used_slots(), 1);

  // The first three cases change one field each. The last must change two, because a core with
  // core ID 0 would be refused as invalid before it was ever compared with the stored record.
  struct Case {
    const char *what;
    CpuRecord record;
  } cases[] = {
      {"short name case", {3, "PPC8641", "PowerPC 8641", 0, 3, 0, 1}},
      {"long name case", {3, "ppc8641", "powerpc 8641", 0, 3, 0, 1}},
      {"mapped core", {3, "ppc8641", "PowerPC 8641", 0, 4, 0, 1}},
      {"made a core", {3, "ppc8641", "PowerPC 8641", 9, 3, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The conflict ends only the child process, so the table here stays as it was and serves the
    // next case.
    EXPECT_EXIT(cpumap_add(&t.data, &c.record), ::testing::ExitedWithCode(1),
                "fatal: CPU definition conflict for CPU ppc8641");
  }
}

TEST(CpumapAdd, LaterCoreTakesOverItsCoreIdAndEarlierKeepsItsSlot) {
  LocalArch t;
  ASSERT_EQ(t.add(10, "core_a", "Core A", 7, 0, 1), 1);
  ASSERT_EQ(t.add(11, "core_b", "Core B", 7, 0, 1), 1);
  // The map entry moves to the later core while both records remain, so processor 10 can still be
  // found by its ID but no longer through core 7.
  EXPECT_EQ(t.data.core_map[7], 11);
  EXPECT_STREQ(t.data.procs[10].shortname, "core_a");
  EXPECT_STREQ(cpumap_lookup(&t.data, -1, 7, nullptr)->shortname, "core_b");
}

/* IDs up to the limit are kept without slots for the IDs below them: the dense slots stay as
** the low IDs left them, and each high record costs one entry and its index slot. */
TEST(CpumapAdd, HighIdsTakeRoomForTheirRecordsOnly) {
  LocalArch t;
  // The highest ID that is accepted, used below both as a processor ID and as a core ID.
  constexpr int32_t TOP = CPUMAP_ID_LIMIT - 1;
  ASSERT_EQ(t.add(268435455, "big", "Big", 0, 4, 0), 1);
  ASSERT_EQ(t.add(TOP - 1, "core_top", "Top Core", TOP, 4, 1), 1);
  ASSERT_EQ(t.add(TOP, "top", "Top", 0, TOP, 0), 1);
  // These two lie on either side of the border: CPUMAP_DENSE_LIMIT is the first ID kept outside
  // the slots, and the one below it is the last with a slot of its own.
  ASSERT_EQ(t.add(CPUMAP_DENSE_LIMIT, "edge", "Edge", 0, 4, 0), 1);
  ASSERT_EQ(t.add(CPUMAP_DENSE_LIMIT - 1, "below", "Below", 0, 4, 0), 1);
  EXPECT_EQ(t.data.num_procs, CPUMAP_DENSE_LIMIT);
  // The only core so far has the ID TOP, which is kept in far_cores, so the dense core map is
  // never allocated.
  EXPECT_EQ(t.data.num_core_map, 0);
  // Five records were entered and one of them went to a dense slot.
  EXPECT_EQ(t.data.num_far_procs, 4);
  // Upper bounds rather than exact sizes: four records may leave some spare room, but the room
  // must not depend on how large the IDs are.
  EXPECT_LE(t.data.far_procs_room, 16);
  EXPECT_LE(t.data.far_index.capacity, 16);
  EXPECT_LE(t.data.far_cores.capacity, 16);

  // A processor ID other than -1 decides alone, then a core ID other than 0, then the name. Absent
  // IDs next to present ones check that the index compares the whole ID, and "bi" checks that part
  // of a name is not enough.
  struct Case {
    int32_t proc, core;
    const char *name;
    const char *found; /* short name, null for none */
  } cases[] = {
      {268435455, 0, nullptr, "big"},
      {TOP, 0, nullptr, "top"},
      {TOP - 1, 0, nullptr, "core_top"},
      {CPUMAP_DENSE_LIMIT, 0, nullptr, "edge"},
      {CPUMAP_DENSE_LIMIT - 1, 0, nullptr, "below"},
      {268435454, 0, nullptr, nullptr},
      {CPUMAP_DENSE_LIMIT + 1, 0, nullptr, nullptr},
      {-1, TOP, nullptr, "core_top"},
      {-1, TOP - 1, nullptr, nullptr},
      {-1, 0, "BIG", "big"},
      {-1, 0, "Top", "top"},
      {-1, 0, "core_TOP", "core_top"},
      {-1, 0, "bi", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.proc) + "/" + std::to_string(c.core) + "/" + (c.name ? c.name : "(none)"));
    const CpuRecord *record = cpumap_lookup(&t.data, c.proc, c.core, c.name);
    EXPECT_STREQ(record ? record->shortname : nullptr, c.found);
  }

  /* The rules of low IDs hold for high ones: an equal record is ignored, another conflicts,
  ** and a later core takes its core ID over. */
  EXPECT_EQ(t.add(TOP, "top", "Top", 0, TOP, 0), 0);
  EXPECT_EQ(t.data.num_far_procs, 4);
  EXPECT_EXIT(t.add(TOP, "top", "Other", 0, TOP, 0), ::testing::ExitedWithCode(1),
              "fatal: CPU definition conflict for CPU top");
  // The new core has a lower processor ID than core_top and still takes over TOP, so it is the
  // order of entry that decides and not the ID. For names the rule is the other way round: there
  // the lowest ID wins.
  ASSERT_EQ(t.add(TOP - 2, "core_next", "Next Core", TOP, 4, 1), 1);
  EXPECT_STREQ(cpumap_lookup(&t.data, -1, TOP, nullptr)->shortname, "core_next");
  EXPECT_STREQ(cpumap_lookup(&t.data, TOP - 1, 0, nullptr)->shortname, "core_top");
}

/* Many high IDs in one table: each is found again after the index has grown many times. */
TEST(CpumapAdd, HighIdsStayFoundAsTheIndexGrows) {
  LocalArch t;
  // The list is completed before the first record is entered, since a growing vector may move its
  // strings and invalidate pointers already handed to add.
  std::vector<std::string> names;
  constexpr int COUNT = 5000;
  for (int i = 0; i < COUNT; i++)
    names.push_back("n" + std::to_string(i));
  for (int i = 0; i < COUNT; i++) {
    /* Spread over the whole range, in an order that is neither rising nor falling. */
    int32_t id = CPUMAP_DENSE_LIMIT + (int32_t)(((int64_t)i * 7919 % COUNT) * 200000);
    ASSERT_EQ(t.add(id, names[i].c_str(), "N", 0, 4, 0), 1) << id;
  }
  EXPECT_EQ(t.data.num_procs, 0);
  EXPECT_EQ(t.data.num_far_procs, COUNT);
  // Allows at most 20000 index slots for 5000 records: a capacity of 16384 passes, 32768 does not.
  EXPECT_LE(t.data.far_index.capacity, 4 * COUNT);
  for (int i = 0; i < COUNT; i++) {
    int32_t id = CPUMAP_DENSE_LIMIT + (int32_t)(((int64_t)i * 7919 % COUNT) * 200000);
    const CpuRecord *by_id = cpumap_lookup(&t.data, id, 0, nullptr);
    ASSERT_NE(by_id, nullptr) << id;
    EXPECT_EQ(by_id->shortname, names[i]);
    // The names were entered with a small n, so each of these searches also has to ignore case.
    const CpuRecord *by_name = cpumap_lookup(&t.data, -1, 0, ("N" + std::to_string(i)).c_str());
    ASSERT_NE(by_name, nullptr) << i;
    EXPECT_EQ(by_name->proc_num, id);
  }
}

/* Of records sharing a name, the lowest ID keeps it whichever was entered first, across
** the dense slots and the records beyond them. */
TEST(CpumapAdd, TheLowestIdKeepsANameWhateverTheOrder) {
  LocalArch t;
  // The holder of the name goes from 5000000 to 3000000 and then to 7, as each new record has a
  // lower ID. The records 9000000 and 9 come after that and must not take it, although 9 is
  // entered last.
  ASSERT_EQ(t.add(5000000, "dup", "High", 0, 4, 0), 1);
  EXPECT_EQ(cpumap_lookup(&t.data, -1, 0, "DUP")->proc_num, 5000000);
  ASSERT_EQ(t.add(3000000, "Dup", "Middle", 0, 4, 0), 1);
  EXPECT_EQ(cpumap_lookup(&t.data, -1, 0, "dup")->proc_num, 3000000);
  ASSERT_EQ(t.add(7, "DUP", "Low", 0, 4, 0), 1);
  ASSERT_EQ(t.add(9000000, "dUp", "Highest", 0, 4, 0), 1);
  ASSERT_EQ(t.add(9, "duP", "Low too", 0, 4, 0), 1);
  EXPECT_EQ(cpumap_lookup(&t.data, -1, 0, "dup")->proc_num, 7);
  EXPECT_EQ(cpumap_lookup(&t.data, -1, 0, "dupe"), nullptr);
}

// A core ID of 0 means "no core", which is why a record marked as a core may not have it.
// INT32_MAX is tried besides the limit itself because arithmetic on such an ID, such as adding
// one, would overflow.
TEST(CpumapAdd, InvalidRecordsEndTheProcess) {
  struct Case {
    CpuRecord record;
    const char *message;
  } cases[] = {
      /* Refused before any slot is allocated. */
      {{CPUMAP_ID_LIMIT, "big", "Big", 0, 0, 0, 0}, "Processor ID too large"},
      {{INT32_MAX, "big", "Big", 0, 0, 0, 0}, "Processor ID too large"},
      {{1, "big", "Big", CPUMAP_ID_LIMIT, 0, 1, 0}, "Core ID too large"},
      {{-1, "neg", "Neg", 0, 0, 0, 0}, "Negative processor ID number is not allowed"},
      {{1, "neg", "Neg", -2, 0, 0, 0}, "Negative core ID number is not allowed"},
      {{1, "core0", "Core 0", 0, 0, 1, 0}, "Core must have a valid core ID"},
      {{1, "negnext", "Neg", 0, -1, 0, 0}, "Negative core fallback ID is not allowed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // Each case starts with an empty table, so the message can only come from the record itself
    // and not from a conflict with an earlier one.
    LocalArch t;
    EXPECT_EXIT(cpumap_add(&t.data, &c.record), ::testing::ExitedWithCode(1),
                std::string("fatal: ") + c.message);
  }
}

TEST(CpumapPrecompiled, X86RowsFillTheirSlots) {
  LocalArch t(CPU_ARCH_X86);
  cpumap_init_from_precompiled(&t.data);
  EXPECT_TRUE(t.data.did_init_from_precompiled);
  // Entering the built-in rows and reading the definition files are separate steps with a flag
  // each; this call performs only the first.
  EXPECT_FALSE(t.data.did_init_dynamic);
  // The highest x86 ID is 20, and doubling first passes it at 32. The highest core ID is 6, which
  // gives a core map of 8.
  EXPECT_EQ(t.data.num_procs, 32);
  EXPECT_EQ(t.data.num_core_map, 8);
  for (int32_t i = 0; i < 32; i++) {
    SCOPED_TRACE(i);
    // 13 is the one gap in the range, and the lookup tests use it as an ID sure to be missing.
    bool used = i <= 20 && i != 13;
    EXPECT_EQ(t.data.procs[i].proc_num, used ? i : -1);
    if (used) {
      EXPECT_EQ(t.data.procs[i].is_builtin, 1);
    }
  }
  for (int32_t core = 0; core < 8; core++)
    EXPECT_EQ(t.data.core_map[core] != -1, core >= 1 && core <= 6);
  EXPECT_EQ(t.data.core_map[4], 12) << "core_PentiumPro";
}

TEST(CpumapPrecompiled, EveryArchitectureTakesAllItsRows) {
  // Has to be updated when built-in rows are added or removed. The slot count follows the highest
  // ID and not the number of rows: the 69 ARM64 rows need 256 slots because at least one ID is 128
  // or above, while the two RISC-V rows have the IDs 0 and 1 and fill their 2 slots exactly.
  struct Case {
    int32_t arch;
    int rows;
    int32_t num_procs;
  } cases[] = {
      {CPU_ARCH_PPC, 282, 512},     {CPU_ARCH_ARM, 143, 256}, {CPU_ARCH_ARM64, 69, 256},
      {CPU_ARCH_COLDFIRE, 96, 128}, {CPU_ARCH_MIPS, 75, 128}, {CPU_ARCH_X86, 20, 32},
      {CPU_ARCH_V850, 15, 32},      {CPU_ARCH_RISCV, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arch);
    LocalArch t(c.arch);
    cpumap_init_from_precompiled(&t.data);
    // Two rows with the same ID would share a slot and make this count fall short.
    EXPECT_EQ(t.used_slots(), c.rows);
    EXPECT_EQ(t.data.num_procs, c.num_procs);
  }
  LocalArch ppc(CPU_ARCH_PPC);
  cpumap_init_from_precompiled(&ppc.data);
  EXPECT_EQ(ppc.data.num_core_map, 64);
  // A table may be filled from the built-in rows once only. The second call stops at the
  // assertion, so callers have to look at the flag first.
  EXPECT_DEATH(cpumap_init_from_precompiled(&ppc.data), "!data->did_init_from_precompiled");
}

TEST(CpumapLookup, ByIdCoreAndNameOverEnteredRecords) {
  LocalArch t(CPU_ARCH_PPC);
  cpumap_init_from_precompiled(&t.data);
  // Gives the name of processor 100 to a second record with a higher ID, so that the name cases
  // below have two candidates.
  ASSERT_EQ(t.add(300, "PPC8641", "Second of the name", 0, 3, 0), 1);
  // The misses cover both kinds of absence: 126 and core 14 are free entries inside the arrays,
  // while 5000 lies beyond the 512 slots and core 64 just past the 64 map entries, where reading
  // without a range check would leave the array. An empty name is a valid key that matches
  // nothing.
  struct Case {
    int32_t proc, core;
    const char *name;
    int32_t found; /* processor ID, -1 for none */
  } cases[] = {
      {100, 0, nullptr, 100},  {126, 0, nullptr, -1},        {5000, 0, nullptr, -1},  {-1, 3, nullptr, 179},
      {-1, 44, nullptr, 266},  {-1, 14, nullptr, -1},        {-1, 64, nullptr, -1},   {-1, 0, "PPC8641", 100},
      {-1, 0, "ppc8641", 100}, {-1, 0, "CORE_PPCE600", 179}, {-1, 0, "ppc8641x", -1}, {-1, 0, "", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.proc) + "/" + std::to_string(c.core) + "/" + (c.name ? c.name : "(none)"));
    const CpuRecord *record = cpumap_lookup(&t.data, c.proc, c.core, c.name);
    EXPECT_EQ(record ? record->proc_num : -1, c.found);
  }
  // A call without any key is an error of the caller here, whereas cpumap_find answers the same
  // arguments with null.
  EXPECT_DEATH(cpumap_lookup(&t.data, -1, 0, nullptr), "Internal processor lookup error");
}

} // namespace
