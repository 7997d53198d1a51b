/*
** Tests of the processor decoding: the two-byte dispatch, PE and TI COFF decoding, and
** every ELF machine rule with the V850, SH, TriCore, FirePath, MIPS and C6000 variants.
*/
#include <gtest/gtest.h>

#include "exec/analyze.h"
#include "exec_builder.h"
#include "testlib/testlib.h"

using namespace exectest;

namespace {

ExecFileInfo analyze_bytes(const testlib::TempDir &dir, const std::string &bytes,
                           const std::string &name = "f.o") {
  std::string path = dir.write(name, bytes);
  ExecFileInfo info;
  analyze_exec_file(path.c_str(), &info);
  return info;
}

/* The answer expected for one file. */
struct Answer {
  int32_t family, variant, series, coprocessor;
  uint8_t cross_endian;
  const char *msg; /* "" for none; null: checked by the caller */
  uint8_t fatal;
};

void expect_answer(const ExecFileInfo &info, const Answer &a) {
  EXPECT_EQ(info.family, a.family);
  EXPECT_EQ(info.variant, a.variant);
  EXPECT_EQ(info.series, a.series);
  EXPECT_EQ(info.coprocessor, a.coprocessor);
  EXPECT_EQ(info.cross_endian, a.cross_endian);
  if (a.msg) {
    EXPECT_STREQ(info.error.msg, a.msg);
  }
  EXPECT_EQ(info.error.fatal, a.fatal);
}

TEST(DecodeDispatch, PairsThatNameOnlyAFamily) {
  struct Case {
    uint8_t b0, b1;
    int32_t family;
  } cases[] = {
      {0x01, 0x50, 3},  {0x00, 0x02, 3},  {0x01, 0x02, 3},  {0x80, 0x02, 3},  {0x4C, 0x01, 4},
      {0x07, 0x01, 4},  {0xC3, 0x70, 14}, {0x70, 0xC3, 14}, {0xC2, 0x71, 17}, {0x71, 0xC2, 17},
      {0xC3, 0x71, 17}, {0x71, 0xC3, 17}, {0x01, 0x62, 10}, {0x62, 0x01, 10}, {0x01, 0x65, 10},
      {0x66, 0x01, 10}, {0x11, 0x33, 6},  {0x01, 0x03, 6},  {0x81, 0x03, 6},  {0x00, 0x0A, 24},
      {0x01, 0xDF, 16}, {0x01, 0xC3, 16}, {0x01, 0xC4, 16},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << (int)c.b0 << " 0x" << (int)c.b1);
    ExecFileInfo info = analyze_bytes(dir, build_coff(c.b0, c.b1, 0x1234, false));
    expect_answer(info, {c.family, 0, 0, 0, 0, "", 0});
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(info.bin_class, 0);
    EXPECT_EQ(info.bin_format, 0);
  }
}

TEST(DecodeDispatch, RefusedFiles) {
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one byte M", "M"},
      {"0x01 0x66: the MIPS pairs are not symmetric", "\x01\x66zz"},
      {"0x65 0x01", "\x65\x01zz"},
      {"NEC V810 COFF", "\xC2\x70zz"},
      {"NEC V830 COFF", "\xC4\x70zz"},
      {"AMD64 COFF object", "\x64\x86zz"},
      {"text", "hello"},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.write("r.bin", c.bytes);
    ExecFileInfo info;
    analyze_exec_file(path.c_str(), &info);
    expect_answer(info, {0, 0, 0, 0, 0, nullptr, 1});
    ASSERT_EQ(std::string(info.error.msg), "Unrecognized file format for executable '" + path + "'");
  }
}

TEST(DecodeDispatch, MissingFileAndLongNames) {
  ExecFileInfo info;
  analyze_exec_file("/nonexistent/x.elf", &info);
  EXPECT_STREQ(info.error.msg, "Couldn't open /nonexistent/x.elf");
  EXPECT_EQ(info.error.fatal, 0);
  EXPECT_EQ(info.family, 0);

  testlib::TempDir dir; /* a directory cannot be opened as a file on any platform */
  analyze_exec_file(dir.str().c_str(), &info);
  EXPECT_EQ(std::string(info.error.msg), "Couldn't open " + dir.str());
  EXPECT_EQ(info.error.fatal, 0);

  std::string long_name = "/nonexistent/" + std::string(300, 'n');
  analyze_exec_file(long_name.c_str(), &info);
  EXPECT_EQ(strlen(info.error.msg), 159u); /* cut to fit the record */
}

TEST(DecodePe, X86VariantsAndRefusedMachines) {
  struct Case {
    uint8_t m0, m1;
    Answer answer;
    int32_t bin_class;
  } cases[] = {
      {0x4C, 0x01, {4, 3, 0, 0, 0, "", 0}, 32},
      {0x64, 0x86, {4, 5, 0, 0, 0, "", 0}, 64},
      /* Machines in no row are refused with their machine field, not taken for x86. */
      {0x64, 0xAA, {0, 0, 0, 0, 0, "Unknown or unsupported PE/COFF processor type: 0xaa64", 1}, 0},
      {0xC4, 0x01, {0, 0, 0, 0, 0, "Unknown or unsupported PE/COFF processor type: 0x1c4", 1}, 0},
      {0x44, 0x01, {4, 0, 0, 0, 0, "", 0}, 32}, /* Intel 8086 machines leave the variant 0 */
      {0x4A, 0x01, {4, 0, 0, 0, 0, "", 0}, 32},
      {0x84, 0x01, {0, 0, 0, 0, 0, "Unknown or unsupported PE/COFF processor type: 0x5", 1}, 0},
      {0x01, 0xC2, {0, 0, 0, 0, 0, "Unknown or unsupported PE/COFF processor type: 0x7", 1}, 0},
      {0x01, 0xC3, {0, 0, 0, 0, 0, "Unknown or unsupported PE/COFF processor type: 0x1a", 1}, 0},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "machine bytes 0x" << (int)c.m0 << " 0x" << (int)c.m1);
    ExecFileInfo info = analyze_bytes(dir, build_pe(c.m0, c.m1, 0x8102), "p.exe");
    expect_answer(info, c.answer);
    EXPECT_EQ(info.bin_class, c.bin_class);
    EXPECT_EQ(info.bin_format, c.answer.family ? 6 : 0);
    EXPECT_EQ(info.flags, 0); /* the characteristics are not answered */
  }
}

TEST(DecodePe, MissingPeHeader) {
  testlib::TempDir dir;
  std::string beyond = build_pe(0x4C, 0x01);
  put(beyond, 0x3C, 0x7FFFFFF0, 4, false);
  std::string wrong = build_pe(0x4C, 0x01);
  wrong[0x42] = 'Q';
  for (const std::string &bytes : {std::string("MZ"), beyond, wrong}) {
    std::string path = dir.write("p.exe", bytes);
    ExecFileInfo info;
    analyze_exec_file(path.c_str(), &info);
    expect_answer(info, {0, 0, 0, 0, 0, nullptr, 1});
    EXPECT_EQ(std::string(info.error.msg), "Failed to read COFF header from file '" + path + "'");
  }
}

TEST(DecodeTiCoff, C6000VariantFromFlagsBits) {
  struct Case {
    bool big;
    uint16_t flags;
    int32_t variant, answered_flags;
  } cases[] = {
      {false, 0x0000, 0, 0},     {false, 0x0010, 3, 0x10},   {false, 0x0020, 1, 0x20},
      {false, 0x0040, 3, 0x40},  {false, 0x0060, 2, 0x60},   {false, 0x00A0, 1, 0xA0},
      {false, 0x0080, 0, 0x80},  {false, 0x00F0, 0, 0xF0},   {true, 0x0060, 2, 0x60},
      {true, 0x8000, 0, -32768}, {false, 0x8020, 1, -32736}, {false, 0x1147, 3, 0x1147},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags << (c.big ? " big" : " little"));
    std::string bytes =
        c.big ? build_coff(0x00, 0xC2, c.flags, true) : build_coff(0xC2, 0x00, c.flags, false);
    ExecFileInfo info = analyze_bytes(dir, bytes);
    expect_answer(info, {41, c.variant, 0, 0, 0, "", 0});
    EXPECT_EQ(info.flags, c.answered_flags);
    EXPECT_EQ(info.bin_class, 32);
    EXPECT_EQ(info.bin_format, 2);
  }
}

/* One ELF file and its answer. */
struct ElfCase {
  uint16_t machine;
  uint32_t flags;
  int width;
  bool big;
  Answer answer;
};

void run_elf_cases(const ElfCase *cases, size_t count) {
  testlib::TempDir dir;
  for (size_t i = 0; i < count; i++) {
    const ElfCase &c = cases[i];
    SCOPED_TRACE(testing::Message() << "machine " << c.machine << std::hex << " flags 0x" << c.flags
                                    << std::dec << " width " << c.width << (c.big ? " big" : " little"));
    ExecFileInfo info = analyze_bytes(dir, build_elf({c.width, c.big, c.machine, c.flags, {}}));
    std::string msg = c.answer.msg;
    size_t at = msg.find("%d");
    if (at != std::string::npos) msg.replace(at, 2, std::to_string(c.machine));
    Answer a = c.answer;
    a.msg = msg.c_str();
    expect_answer(info, a);
    uint32_t flags = c.machine == 243 && c.width == 64 ? c.flags | 0x80000000u : c.flags;
    EXPECT_EQ(info.flags, (int32_t)flags);
    EXPECT_EQ(info.bin_class, c.width);
    EXPECT_EQ(info.bin_format, 3);
  }
}

const char *const UNKNOWN = "Unknown or unsupported ELF machine number: %d";

TEST(DecodeElf, MachineRules) {
  ElfCase cases[] = {
      /* machine flags     width big    family variant series coproc cross msg fatal */
      {2, 0x100, 32, true, {6, 0x100, 0, 0, 0, "", 0}},
      {18, 0x100, 32, true, {6, 0x100, 0, 0, 0, "", 0}},
      {3, 0, 32, false, {4, 0, 0, 0, 0, "", 0}},
      {3, 0x80000000, 32, false, {4, 19, 0, 0, 0, "", 0}},
      {3, 0x12, 32, false, {4, 0x12, 0, 0, 0, "", 0}},
      {4, 0x7, 32, true, {3, 7, 0, 0, 0, "", 0}},
      {52, 0x7, 32, true, {3, 7, 0, 0, 0, "", 0}},
      {11, 0x5, 32, true, {47, 5, 0, 0, 0, "", 0}},
      {17, 0x8000, 32, true, {16, 0, 0, 0, 0, "", 0}},
      {20, 0x8000, 32, true, {16, 0, 0, 0, 0, "", 0}},
      {21, 0x2, 64, false, {16, 0, 0, 0, 0, "", 0}},
      {23, 0x1, 32, true, {44, 1, 0, 0, 0, "", 0}},
      {31, 0x9, 32, false, {36, 2, 0, 0, 0, "", 0}},
      {34, 0x9, 32, false, {36, 0, 0, 0, 0, "", 0}},
      {106, 0x9, 32, false, {36, 1, 0, 0, 0, "", 0}},
      {37, 0x3, 32, true, {21, 3, 0, 0, 0, "", 0}},
      {38, 0x3, 32, true, {10, 12, 0, 0, 0, "", 0}},
      {51, 0x3, 32, true, {10, 11, 0, 0, 0, "", 0}},
      {54, 0x3, 32, true, {10, 13, 0, 0, 0, "", 0}},
      {45, 0x3, 32, false, {39, 0, 0, 0, 0, "", 0}},
      {93, 0x3, 32, false, {39, 1, 0, 0, 0, "", 0}},
      {50, 0x10, 64, false, {43, 0x10, 0, 0, 0, "", 0}},
      {58, 0x4, 32, true, {30, 4, 0, 0, 0, "", 0}},
      {62, 0, 64, false, {4, 4, 0, 0, 0, "", 0}},
      {88, 0x5, 32, true, {38, 5, 0, 0, 0, "", 0}},
      {118, 0x632, 32, false, {48, 0x632, 0, 0, 0, "", 0}},
      {61453, 0x8, 32, false, {37, 8, 0, 0, 0, "", 0}},
      /* ARM: version byte - 1, float coprocessor, BE8 code */
      {40, 0x00000300, 32, false, {24, 2, 0, 0, 0, "", 0}},
      {40, 0x05000000, 32, false, {24, -1, 0, 0, 0, "", 0}},
      {40, 0x05000400, 32, false, {24, 3, 0, 0, 0, "", 0}},
      {40, 0x05400200, 32, false, {24, 1, 0, 2, 0, "", 0}},
      {40, 0x05800200, 32, true, {24, 1, 0, 0, 1, "", 0}},
      /* AArch64: big-endian data, code always little-endian */
      {183, 0, 64, false, {50, 0, 0, 0, 0, "", 0}},
      {183, 0, 64, true, {50, 0, 0, 0, 1, "", 0}},
      /* RISC-V: the variant is the class */
      {243, 0x5, 64, false, {52, 1, 0, 0, 0, "", 0}},
      {243, 0x15, 64, false, {52, 1, 0, 0, 0, "", 0}},
      {243, 0x5, 32, false, {52, 0, 0, 0, 0, "", 0}},
      {243, 0x10, 32, false, {52, 0, 0, 0, 0, "", 0}},
      /* machines without a rule: the hints, or the unknown-machine error */
      {102, 0x77, 32, false, {35, 0x77, 0, 0, 0, "", 0}},
      {121, 0x7, 32, false, {40, 7, 0, 0, 0, "", 0}},
      {61452, 0x7, 32, false, {49, 7, 0, 0, 0, "", 0}},
      {61455, 0x7, 32, false, {51, 7, 0, 0, 0, "", 0}},
      {122, 0x01, 32, false, {46, 2, 0, 0, 0, "", 0}},
      {122, 0x02, 32, false, {46, 0, 0, 0, 0, "", 0}},
      {122, 0x103, 32, false, {46, 1, 0, 0, 0, "", 0}},
      {122, 0x04, 32, false, {46, 4, 0, 0, 0, "", 0}},
      {122, 0x05, 32, false, {0, 5, 0, 0, 0, UNKNOWN, 1}},
      {43, 0x2, 64, true, {0, 2, 0, 0, 0, UNKNOWN, 1}}, /* SPARC V9 has no rule */
      {22, 0, 64, true, {0, 0, 0, 0, 0, UNKNOWN, 1}},
      {0, 0x9, 32, false, {0, 9, 0, 0, 0, UNKNOWN, 1}},
  };
  run_elf_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(DecodeElf, V850ShTriCoreAndFirePathVariants) {
  const char *v800 = "Unknown or unsupported V800 CPU type: 0x0";
  ElfCase cases[] = {
      /* V850 processor field (flags AND 0xFFF00000) */
      {87, 0x00100000, 32, false, {14, 13, 0, 0, 0, "", 0}},
      {87, 0x00840000, 32, false, {14, 10, 0x40000, 0, 0, "", 0}},
      {87, 0x008C0000, 32, false, {14, 10, 0xC0000, 0, 0, "", 0}},
      {36, 0x02000000, 32, false, {14, 8, 0, 0, 0, "", 0}},
      {36, 0x04000000, 32, false, {14, 7, 0, 0, 0, "", 0}},
      {36, 0x06000000, 32, false, {14, 9, 0, 0, 0, "", 0}},
      {36, 0x10000000, 32, false, {14, 3, 0, 0, 0, "", 0}},
      {36, 0x20000000, 32, false, {14, 2, 0, 0, 0, "", 0}},
      {87, 0xF0000000, 32, false, {14, 13, 0, 0, 0, "", 0}},
      {87, 0xF0100000, 32, false, {14, 13, 0, 0, 0, "", 0}},
      {87, 0xF0300000, 32, false, {14, 21, 0, 0, 0, "", 0}},
      {87, 0x00000000, 32, false, {14, 0, 0, 0, 0, v800, 1}},
      /* SH processor field (flags AND 0xFF800000) */
      {42, 0x00800000, 32, false, {17, 8, 0, 0, 0, "", 0}},
      {42, 0x01000000, 32, false, {17, 7, 0, 0, 0, "", 0}},
      {42, 0x02000000, 32, false, {17, 6, 0, 0, 0, "", 0}},
      {42, 0x04000000, 32, false, {17, 5, 0, 0, 0, "", 0}},
      {42, 0x08000000, 32, false, {17, 4, 0, 0, 0, "", 0}},
      {42, 0x10000000, 32, false, {17, 2, 0, 0, 0, "", 0}},
      {42, 0x20000000, 32, true, {17, 1, 0, 0, 0, "", 0}},
      {42, 0x80000000, 32, true, {17, 0, 0, 0, 0, "", 0}},
      {42, 0x00000009, 32, false, {17, 0, 0, 0, 0, "", 0}},
      /* TriCore core field (flags AND 0xF0F80000); the machine table's hints agree */
      {44, 0x00080000, 32, false, {25, 16, 0, 0, 0, "", 0}},
      {44, 0x00100000, 32, false, {25, 14, 0, 0, 0, "", 0}},
      {44, 0x00200000, 32, false, {25, 11, 0, 0, 0, "", 0}},
      {44, 0x00400000, 32, false, {25, 7, 0, 0, 0, "", 0}},
      {44, 0x00800000, 32, false, {25, 6, 0, 0, 0, "", 0}},
      {44, 0x20000000, 32, false, {25, 3, 0, 0, 0, "", 0}},
      {44, 0x40000000, 32, false, {25, 1, 0, 0, 0, "", 0}},
      {44, 0x80000000, 32, false, {25, 0, 0, 0, 0, "", 0}},
      {44, 0x01000000, 32, false, {25, 0, 0, 0, 0, "", 0}},
      {44, 0x00000000, 32, false, {25, 0, 0, 0, 0, "", 0}},
      /* FirePath processor field (flags AND 0xF0000000) */
      {78, 0x00000000, 32, false, {33, 0, 0, 0, 0, "", 0}},
      {78, 0x10000000, 32, false, {33, 1, 0, 0, 0, "", 0}},
      {78, 0x20000000, 32, false, {33, 2, 0, 0, 0, "", 0}},
      {78, 0x50000000, 32, false, {33, 3, 0, 0, 0, "", 0}},
      {78, 0x60000000, 32, false, {33, 6, 0, 0, 0, "", 0}},
      {78, 0x30000000, 32, false, {33, 2, 0, 0, 0, "", 0}},
      /* C6000 ELF: the COFF variant rule, unmatched bits keep the flags word */
      {61454, 0x40, 32, false, {41, 3, 0, 0, 0, "", 0}},
      {61454, 0x60, 32, false, {41, 2, 0, 0, 0, "", 0}},
      {61454, 0x80, 32, false, {41, 0x80, 0, 0, 0, "", 0}},
  };
  run_elf_cases(cases, sizeof cases / sizeof cases[0]);

  // The V800 error names the processor field it did not know.
  testlib::TempDir dir;
  ExecFileInfo info = analyze_bytes(dir, build_elf({32, false, 87, 0x12300000, {}}));
  EXPECT_STREQ(info.error.msg, "Unknown or unsupported V800 CPU type: 0x12300000");
  EXPECT_EQ(info.family, 14);
  EXPECT_EQ(info.variant, 0x12300000);
}

TEST(DecodeElf, RenesasNoteBitsOnlyForTheNoteVariants) {
  struct Case {
    uint32_t flags;
    int32_t variant, coprocessor;
  } cases[] = {
      {0xF0100000, 13, 0x10},
      {0xF0300000, 21, 0x10},
      {0xF0000000, 13, 0},
      {0x00100000, 13, 0},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags);
    ExecFileInfo info = analyze_bytes(
        dir, build_elf({32, false, 87, c.flags, {{".note.renesas", 7, renesas_note(4, 2, false)}}}));
    expect_answer(info, {14, c.variant, 0, c.coprocessor, 0, "", 0});
  }
}

TEST(DecodeElf, MipsVariantsFromFlags) {
  struct Case {
    uint32_t flags;
    int32_t variant;
  } cases[] = {
      {0x00000000, 0},
      {0x00000003, 48},
      {0x00002000, 20},
      {0x00004000, 21},
      {0x00008000, 9},
      {0x00040000, 1},
      {0x00040004, 38},
      {0x00041000, 19},
      {0x00500000, 54},
      {0x00050000, 23},
      {0x00050100, 10},
      {0x00060000, 25},
      {0x00070000, 52},
      {0x00080000, 3},
      {0x00140000, 26},
      {0x00200000, 27},
      {0x00400000, 28},
      {0x40000000, 22},
      {0x00800000, 34},
      {0x01040000, 39},
      {0x02040000, 40},
      {0x02040005, 63},
      {0x04040000, 41},
      {0x04040002, 78},
      {0x08000000, 43},
      {0x10040000, 49},
      {0x50000000, 69},
      /* bit 29 is cleared before the exact match */
      {0x20040000, 1},
      {0x20000000, 0},
      /* then the architecture nibble */
      {0x50001000, 40},
      {0x60000007, 41},
      {0x70001007, 40},
      {0x80000007, 41},
      {0x90001000, 96},
      {0xA0000001, 97},
      {0xB0000000, 0},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags);
    for (uint16_t machine : {8, 10}) {
      ExecFileInfo info = analyze_bytes(dir, build_elf({32, true, machine, c.flags, {}}));
      expect_answer(info, {10, c.variant, 0, c.flags & 0x20000000u ? 8 : 0, 0, "", 0});
    }
  }
}

TEST(DecodeElf, MipsFlagsWithoutVariantReportThroughTheMessageLayer) {
  testlib::TempDir dir;
  for (uint32_t flags : {0x00000001u, 0x20000001u, 0xB0000000u}) {
    SCOPED_TRACE(flags);
    testing::internal::CaptureStderr();
    ExecFileInfo info = analyze_bytes(dir, build_elf({32, true, 8, flags, {}}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Could not read CPU type from ELF flags."), std::string::npos) << err;
    EXPECT_EQ(info.variant, 0);
    EXPECT_STREQ(info.error.msg, "");
  }
  testing::internal::CaptureStderr();
  analyze_bytes(dir, build_elf({32, true, 8, 0x00040000, {}}));
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("Could not read"), std::string::npos);
}

TEST(DecodeElf, FailedHeaderReadAndNonElfFiles) {
  testlib::TempDir dir;
  std::string unknown0 = "Unknown or unsupported ELF machine number: 0";
  ExecFileInfo info = analyze_bytes(dir, std::string("\x7F"
                                                     "ELF\x01\x01",
                                                     6));
  expect_answer(info, {0, 0, 0, 0, 0, unknown0.c_str(), 1});
  EXPECT_EQ(info.bin_format, 3);
  EXPECT_EQ(info.bin_class, 0);

  // 0x7F "E" without "LF": the leading bytes taken as the machine number 17791.
  info = analyze_bytes(dir, "\x7F"
                            "Exxxxxxx");
  EXPECT_STREQ(info.error.msg, "Unknown or unsupported ELF machine number: 17791");
  EXPECT_EQ(info.bin_format, 18);
  info = analyze_bytes(dir,
                       "\x7F"
                       "Exxxxxxx",
                       "x.pro");
  EXPECT_STREQ(info.error.msg, unknown0.c_str());
  EXPECT_EQ(info.bin_format, 13);
}

} // namespace
