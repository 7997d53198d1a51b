/*
** Tests of the processor decoding: the two-byte dispatch, PE and TI COFF decoding, and
** every ELF machine rule with the V850, SH, TriCore, FirePath, MIPS and C6000 variants.
*/
#include <gtest/gtest.h>

#include "exec/analyze.h"
#include "exec/objcodes.h"
#include "exec_builder.h"
#include "testlib/testlib.h"

using namespace exectest;

namespace {

/* The answer expected for one file. */
struct Answer {
  // Tables fill this struct by position, so reordering the fields would silently change what their
  // numbers mean.
  int32_t family, variant, series, coprocessor;
  uint8_t cross_endian;
  const char *msg; /* "" for none; null: checked by the caller */
  uint8_t fatal;
};

// Leaves flags, bin_class and bin_format unchecked, so each test compares those itself where they
// matter. The checks do not stop at a mismatch, and one run shows every field that differs.
void expect_answer(const ExecFileInfo &info, const Answer &a) {
  EXPECT_EQ(info.family, a.family);
  EXPECT_EQ(info.variant, a.variant);
  EXPECT_EQ(info.series, a.series);
  EXPECT_EQ(info.coprocessor, a.coprocessor);
  EXPECT_EQ(info.cross_endian, a.cross_endian);
  // EXPECT_STREQ treats null as different from any string, so the check is skipped when the
  // message depends on a path or value known only to the caller.
  if (a.msg) {
    EXPECT_STREQ(info.error.msg, a.msg);
  }
  EXPECT_EQ(info.error.fatal, a.fatal);
}

// These magics settle the family and nothing else: variant, flags, class and format stay zero or
// none. Some pairs are listed in both byte orders, such as 0xC3 0x70 and 0x70 0xC3.
TEST(DecodeDispatch, PairsThatNameOnlyAFamily) {
  struct Case {
    uint8_t b0, b1;
    int32_t family;
  } cases[] = {
      {0x01, 0x50, CPUDETECT_FAMILY_68K},   {0x00, 0x02, CPUDETECT_FAMILY_68K},
      {0x01, 0x02, CPUDETECT_FAMILY_68K},   {0x80, 0x02, CPUDETECT_FAMILY_68K},
      {0x4C, 0x01, CPUDETECT_FAMILY_X86},   {0x07, 0x01, CPUDETECT_FAMILY_X86},
      {0xC3, 0x70, CPUDETECT_FAMILY_V850},  {0x70, 0xC3, CPUDETECT_FAMILY_V850},
      {0xC2, 0x71, CPUDETECT_FAMILY_SH},    {0x71, 0xC2, CPUDETECT_FAMILY_SH},
      {0xC3, 0x71, CPUDETECT_FAMILY_SH},    {0x71, 0xC3, CPUDETECT_FAMILY_SH},
      {0x01, 0x62, CPUDETECT_FAMILY_MIPS},  {0x62, 0x01, CPUDETECT_FAMILY_MIPS},
      {0x01, 0x65, CPUDETECT_FAMILY_MIPS},  {0x66, 0x01, CPUDETECT_FAMILY_MIPS},
      {0x11, 0x33, CPUDETECT_FAMILY_SPARC}, {0x01, 0x03, CPUDETECT_FAMILY_SPARC},
      {0x81, 0x03, CPUDETECT_FAMILY_SPARC}, {0x00, 0x0A, CPUDETECT_FAMILY_ARM},
      {0x01, 0xDF, CPUDETECT_FAMILY_PPC},   {0x01, 0xC3, CPUDETECT_FAMILY_PPC},
      {0x01, 0xC4, CPUDETECT_FAMILY_PPC},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    // The casts to int matter because a uint8_t would be streamed as a character, not as a number.
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << (int)c.b0 << " 0x" << (int)c.b1);
    // The flags word is deliberately nonzero: if it were read for these pairs, the check for flags
    // 0 below would fail.
    ExecFileInfo info = analyze_bytes(dir, build_coff(c.b0, c.b1, 0x1234, false));
    expect_answer(info, {c.family, 0, 0, 0, 0, "", 0});
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(info.bin_class, CPUDETECT_CLASS_NONE);
    EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_NONE);
  }
}

TEST(DecodeDispatch, RefusedFiles) {
  struct Case {
    const char *what;
    // Built from plain literals, so a case cannot contain a zero byte. The padding letter z is no
    // hex digit and therefore ends the escape before it.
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
    // The path is kept because the expected message quotes it, which is why analyze_bytes, which
    // hides the path, is not used here.
    std::string path = dir.write("r.bin", c.bytes);
    ExecFileInfo info;
    analyze_exec_file(path.c_str(), &info);
    expect_answer(info, {CPUDETECT_FAMILY_NONE, 0, 0, 0, 0, nullptr, 1});
    // The record holds 159 characters and the fixed text takes 42, so a temporary path longer than
    // 117 characters would be cut and fail this comparison.
    ASSERT_EQ(std::string(info.error.msg), "Unrecognized file format for executable '" + path + "'");
  }
}

TEST(DecodeDispatch, MissingFileAndLongNames) {
  // One record serves all the calls in this test, so each call also has to replace the message
  // left by the one before.
  ExecFileInfo info;
  analyze_exec_file("/nonexistent/x.elf", &info);
  EXPECT_STREQ(info.error.msg, "Couldn't open /nonexistent/x.elf");
  // Failing to open a file is reported as not fatal, in contrast to a file that opens but is not
  // recognized.
  EXPECT_EQ(info.error.fatal, 0);
  EXPECT_EQ(info.family, CPUDETECT_FAMILY_NONE);

  testlib::TempDir dir; /* a directory cannot be opened as a file on any platform */
  analyze_exec_file(dir.str().c_str(), &info);
  EXPECT_EQ(std::string(info.error.msg), "Couldn't open " + dir.str());
  EXPECT_EQ(info.error.fatal, 0);

  // The full message would be 14 characters of fixed text plus a 313-character path, 327 in all,
  // well past the limit.
  std::string long_name = "/nonexistent/" + std::string(300, 'n');
  analyze_exec_file(long_name.c_str(), &info);
  EXPECT_EQ(strlen(info.error.msg), 159u); /* cut to fit the record */
}

TEST(DecodePe, X86VariantsAndRefusedMachines) {
  // The number after this prefix has two meanings: the machine field when no row matches, or the
  // target code when the machine belongs to another target. Bytes 0x64 0xAA read little-endian
  // give 0xaa64, whereas 0x84 0x01 gives 0x5 and not 0x184.
  const char *const refused = "Unknown or unsupported PE/COFF processor type: ";
  struct Case {
    uint8_t m0, m1;
    Answer answer;
    std::string msg; /* after the refusal's opening */
    int32_t bin_class;
  } cases[] = {
      {0x4C, 0x01, {CPUDETECT_FAMILY_X86, 3, 0, 0, 0, "", 0}, "", CPUDETECT_CLASS_32},
      {0x64, 0x86, {CPUDETECT_FAMILY_X86, 5, 0, 0, 0, "", 0}, "", CPUDETECT_CLASS_64},
      /* Machines in no row are refused with their machine field, not taken for x86. */
      {0x64, 0xAA, {CPUDETECT_FAMILY_NONE, 0, 0, 0, 0, nullptr, 1}, "0xaa64", CPUDETECT_CLASS_NONE},
      {0xC4, 0x01, {CPUDETECT_FAMILY_NONE, 0, 0, 0, 0, nullptr, 1}, "0x1c4", CPUDETECT_CLASS_NONE},
      /* Intel 8086 machines leave the variant 0 */
      {0x44, 0x01, {CPUDETECT_FAMILY_X86, 0, 0, 0, 0, "", 0}, "", CPUDETECT_CLASS_32},
      {0x4A, 0x01, {CPUDETECT_FAMILY_X86, 0, 0, 0, 0, "", 0}, "", CPUDETECT_CLASS_32},
      /* Machines of another target are refused with the target code. */
      {0x84, 0x01, {CPUDETECT_FAMILY_NONE, 0, 0, 0, 0, nullptr, 1}, "0x5", CPUDETECT_CLASS_NONE},
      {0x01, 0xC2, {CPUDETECT_FAMILY_NONE, 0, 0, 0, 0, nullptr, 1}, "0x7", CPUDETECT_CLASS_NONE},
      {0x01, 0xC3, {CPUDETECT_FAMILY_NONE, 0, 0, 0, 0, nullptr, 1}, "0x1a", CPUDETECT_CLASS_NONE},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "machine bytes 0x" << (int)c.m0 << " 0x" << (int)c.m1);
    // Bit 15 is set in the characteristics so that a word leaking into the answered flags would
    // show up as a nonzero number.
    ExecFileInfo info = analyze_bytes(dir, build_pe(c.m0, c.m1, 0x8102), "p.exe");
    expect_answer(info, c.answer);
    // An empty msg marks an accepted machine, whose whole message must be empty; the prefix is
    // added just for the refused rows.
    EXPECT_EQ(std::string(info.error.msg), c.msg.empty() ? "" : refused + c.msg);
    EXPECT_EQ(info.bin_class, c.bin_class);
    // Uses the family as a yes or no, which depends on CPUDETECT_FAMILY_NONE being zero.
    EXPECT_EQ(info.bin_format, c.answer.family ? CPUDETECT_FORMAT_PE : CPUDETECT_FORMAT_NONE);
    EXPECT_EQ(info.flags, 0); /* the characteristics are not answered */
  }
}

// Three ways to have "MZ" without a usable PE header: a file that ends before the offset field, an
// offset past the end, and a bad signature. All give the same fatal message.
TEST(DecodePe, MissingPeHeader) {
  testlib::TempDir dir;
  std::string beyond = build_pe(0x4C, 0x01);
  // The built image is 0x100 bytes long, so this offset points far outside it while still being
  // positive as a signed 32-bit number.
  put(beyond, 0x3C, 0x7FFFFFF0, 4, false);
  std::string wrong = build_pe(0x4C, 0x01);
  // The signature starts at 0x40, so this replaces the first of its two zero bytes and leaves "PE"
  // itself intact.
  wrong[0x42] = 'Q';
  for (const std::string &bytes : {std::string("MZ"), beyond, wrong}) {
    std::string path = dir.write("p.exe", bytes);
    ExecFileInfo info;
    analyze_exec_file(path.c_str(), &info);
    expect_answer(info, {CPUDETECT_FAMILY_NONE, 0, 0, 0, 0, nullptr, 1});
    EXPECT_EQ(std::string(info.error.msg), "Failed to read COFF header from file '" + path + "'");
  }
}

TEST(DecodeTiCoff, C6000VariantFromFlagsBits) {
  struct Case {
    bool big;
    uint16_t flags;
    // The variant depends on the bits under 0xF0: 0x1147 leaves 0x40 and gives 3, and 0x8020
    // leaves 0x20 and gives 1. The answered flags are the 16-bit word sign-extended, so 0x8020
    // becomes -32736.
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
    // The magic is the same 16-bit value, 0x00C2, in either order, so its bytes must be swapped
    // along with the flags word for the file to be consistent.
    std::string bytes =
        c.big ? build_coff(0x00, 0xC2, c.flags, true) : build_coff(0xC2, 0x00, c.flags, false);
    ExecFileInfo info = analyze_bytes(dir, bytes);
    expect_answer(info, {CPUDETECT_FAMILY_C6000, c.variant, 0, 0, 0, "", 0});
    EXPECT_EQ(info.flags, c.answered_flags);
    EXPECT_EQ(info.bin_class, CPUDETECT_CLASS_32);
    EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_COFF);
  }
}

/* One ELF file and its answer. */
struct ElfCase {
  uint16_t machine;
  uint32_t flags;
  // Either 32 or 64; it selects the header layout and is also the expected bin_class.
  int width;
  bool big;
  // Its msg must not be null here, unlike in the other tests, and may hold one %d that stands for
  // the machine number.
  Answer answer;
};

// Builds, analyzes and checks one file per row. The files carry no sections of their own, so the
// answers come from the header and not from notes.
void run_elf_cases(const ElfCase *cases, size_t count) {
  testlib::TempDir dir;
  for (size_t i = 0; i < count; i++) {
    const ElfCase &c = cases[i];
    SCOPED_TRACE(testing::Message() << "machine " << c.machine << std::hex << " flags 0x" << c.flags
                                    << std::dec << " width " << c.width << (c.big ? " big" : " little"));
    ExecFileInfo info = analyze_bytes(dir, build_elf({c.width, c.big, c.machine, c.flags, {}}));
    // Constructing a std::string from null is undefined, hence the rule that each row gives a
    // message, if only an empty one.
    std::string msg = c.answer.msg;
    size_t at = msg.find("%d");
    if (at != std::string::npos) msg.replace(at, 2, std::to_string(c.machine));
    // The row is const and shared, so a copy takes the expanded text. Its pointer refers to the
    // local msg and is good only until this iteration ends.
    Answer a = c.answer;
    a.msg = msg.c_str();
    expect_answer(info, a);
    // A 64-bit RISC-V file is answered with bit 31 added, so flags 0x5 come back as 0x80000005;
    // other machines return the header word unchanged, as a signed number.
    uint32_t flags = c.machine == EM_RISCV && c.width == 64 ? c.flags | 0x80000000u : c.flags;
    EXPECT_EQ(info.flags, (int32_t)flags);
    // Compares the width directly with the class, so the class constants must have the values 32
    // and 64.
    EXPECT_EQ(info.bin_class, c.width);
    EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_ELF);
  }
}

// No printf sees this text; run_elf_cases replaces the %d, so for machine number 22 the expected
// message ends in 22.
const char *const UNKNOWN = "Unknown or unsupported ELF machine number: %d";

TEST(DecodeElf, MachineRules) {
  // Some rules take the variant from the flags and others ignore them: the three Blackfin machines
  // share flags 0x9 yet give 2, 0 and 1. The ARM variant is bits 8 to 15 minus one, so 0x300 gives
  // 2 and a missing version gives -1. Rows refused as unknown still keep a variant, as Firefly
  // flags 0x05 show with family none and variant 5.
  ElfCase cases[] = {
      /* machine, flags, width, big; {family, variant, series, coprocessor, cross-endian, msg, fatal} */
      {EM_SPARC, 0x100, 32, true, {CPUDETECT_FAMILY_SPARC, 0x100, 0, 0, 0, "", 0}},
      {EM_SPARC32PLUS, 0x100, 32, true, {CPUDETECT_FAMILY_SPARC, 0x100, 0, 0, 0, "", 0}},
      {EM_386, 0, 32, false, {CPUDETECT_FAMILY_X86, 0, 0, 0, 0, "", 0}},
      {EM_386, 0x80000000, 32, false, {CPUDETECT_FAMILY_X86, 19, 0, 0, 0, "", 0}},
      {EM_386, 0x12, 32, false, {CPUDETECT_FAMILY_X86, 0x12, 0, 0, 0, "", 0}},
      {EM_68K, 0x7, 32, true, {CPUDETECT_FAMILY_68K, 7, 0, 0, 0, "", 0}},
      {EM_COLDFIRE, 0x7, 32, true, {CPUDETECT_FAMILY_68K, 7, 0, 0, 0, "", 0}},
      {EM_ETPU, 0x5, 32, true, {CPUDETECT_FAMILY_ETPU, 5, 0, 0, 0, "", 0}},
      {EM_VPP500, 0x8000, 32, true, {CPUDETECT_FAMILY_PPC, 0, 0, 0, 0, "", 0}},
      {EM_PPC, 0x8000, 32, true, {CPUDETECT_FAMILY_PPC, 0, 0, 0, 0, "", 0}},
      {EM_PPC64, 0x2, 64, false, {CPUDETECT_FAMILY_PPC, 0, 0, 0, 0, "", 0}},
      {EM_SPU, 0x1, 32, true, {CPUDETECT_FAMILY_SPU, 1, 0, 0, 0, "", 0}},
      {EM_BLACKFIN_31, 0x9, 32, false, {CPUDETECT_FAMILY_BLACKFIN, 2, 0, 0, 0, "", 0}},
      {EM_BLACKFIN_34, 0x9, 32, false, {CPUDETECT_FAMILY_BLACKFIN, 0, 0, 0, 0, "", 0}},
      {EM_BLACKFIN, 0x9, 32, false, {CPUDETECT_FAMILY_BLACKFIN, 1, 0, 0, 0, "", 0}},
      {EM_FR20, 0x3, 32, true, {CPUDETECT_FAMILY_FR, 3, 0, 0, 0, "", 0}},
      {EM_RH32, 0x3, 32, true, {CPUDETECT_FAMILY_MIPS, 12, 0, 0, 0, "", 0}},
      {EM_MIPS_X, 0x3, 32, true, {CPUDETECT_FAMILY_MIPS, 11, 0, 0, 0, "", 0}},
      {EM_MMA, 0x3, 32, true, {CPUDETECT_FAMILY_MIPS, 13, 0, 0, 0, "", 0}},
      {EM_ARC, 0x3, 32, false, {CPUDETECT_FAMILY_ARC, 0, 0, 0, 0, "", 0}},
      {EM_ARC_COMPACT, 0x3, 32, false, {CPUDETECT_FAMILY_ARC, 1, 0, 0, 0, "", 0}},
      {EM_IA_64, 0x10, 64, false, {CPUDETECT_FAMILY_IA64, 0x10, 0, 0, 0, "", 0}},
      {EM_STARCORE, 0x4, 32, true, {CPUDETECT_FAMILY_STARCORE, 4, 0, 0, 0, "", 0}},
      {EM_X86_64, 0, 64, false, {CPUDETECT_FAMILY_X86, 4, 0, 0, 0, "", 0}},
      {EM_M32R, 0x5, 32, true, {CPUDETECT_FAMILY_M32R, 5, 0, 0, 0, "", 0}},
      {EM_DSPIC30F, 0x632, 32, false, {CPUDETECT_FAMILY_PIC30, 0x632, 0, 0, 0, "", 0}},
      {EM_CYGNUS_MEP, 0x8, 32, false, {CPUDETECT_FAMILY_MEP, 8, 0, 0, 0, "", 0}},
      /* ARM: version byte - 1, float coprocessor, BE8 code */
      {EM_ARM, 0x00000300, 32, false, {CPUDETECT_FAMILY_ARM, 2, 0, 0, 0, "", 0}},
      {EM_ARM, 0x05000000, 32, false, {CPUDETECT_FAMILY_ARM, -1, 0, 0, 0, "", 0}},
      {EM_ARM, 0x05000400, 32, false, {CPUDETECT_FAMILY_ARM, 3, 0, 0, 0, "", 0}},
      {EM_ARM, 0x05400200, 32, false, {CPUDETECT_FAMILY_ARM, 1, 0, 2, 0, "", 0}},
      {EM_ARM, 0x05800200, 32, true, {CPUDETECT_FAMILY_ARM, 1, 0, 0, 1, "", 0}},
      /* AArch64: big-endian data, code always little-endian */
      {EM_AARCH64, 0, 64, false, {CPUDETECT_FAMILY_ARM64, 0, 0, 0, 0, "", 0}},
      {EM_AARCH64, 0, 64, true, {CPUDETECT_FAMILY_ARM64, 0, 0, 0, 1, "", 0}},
      /* RISC-V: the variant is the class */
      {EM_RISCV, 0x5, 64, false, {CPUDETECT_FAMILY_RISCV, 1, 0, 0, 0, "", 0}},
      {EM_RISCV, 0x15, 64, false, {CPUDETECT_FAMILY_RISCV, 1, 0, 0, 0, "", 0}},
      {EM_RISCV, 0x5, 32, false, {CPUDETECT_FAMILY_RISCV, 0, 0, 0, 0, "", 0}},
      {EM_RISCV, 0x10, 32, false, {CPUDETECT_FAMILY_RISCV, 0, 0, 0, 0, "", 0}},
      /* machines without a rule: the hints, or the unknown-machine error */
      {EM_MAX, 0x77, 32, false, {CPUDETECT_FAMILY_MAX, 0x77, 0, 0, 0, "", 0}},
      {EM_RHFPP, 0x7, 32, false, {CPUDETECT_FAMILY_RHFPP, 7, 0, 0, 0, "", 0}},
      {EM_NANO, 0x7, 32, false, {CPUDETECT_FAMILY_NANO, 7, 0, 0, 0, "", 0}},
      {EM_GTM, 0x7, 32, false, {CPUDETECT_FAMILY_GTM, 7, 0, 0, 0, "", 0}},
      {EM_FIREFLY, 0x01, 32, false, {CPUDETECT_FAMILY_FIREFLY, 2, 0, 0, 0, "", 0}},
      {EM_FIREFLY, 0x02, 32, false, {CPUDETECT_FAMILY_FIREFLY, 0, 0, 0, 0, "", 0}},
      {EM_FIREFLY, 0x103, 32, false, {CPUDETECT_FAMILY_FIREFLY, 1, 0, 0, 0, "", 0}},
      {EM_FIREFLY, 0x04, 32, false, {CPUDETECT_FAMILY_FIREFLY, 4, 0, 0, 0, "", 0}},
      {EM_FIREFLY, 0x05, 32, false, {CPUDETECT_FAMILY_NONE, 5, 0, 0, 0, UNKNOWN, 1}},
      {EM_SPARCV9, 0x2, 64, true, {CPUDETECT_FAMILY_NONE, 2, 0, 0, 0, UNKNOWN, 1}}, /* SPARC V9 has no rule */
      {EM_S390, 0, 64, true, {CPUDETECT_FAMILY_NONE, 0, 0, 0, 0, UNKNOWN, 1}},
      {EM_NONE, 0x9, 32, false, {CPUDETECT_FAMILY_NONE, 9, 0, 0, 0, UNKNOWN, 1}},
  };
  run_elf_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(DecodeElf, V850ShTriCoreAndFirePathVariants) {
  // A processor field of zero is fatal for V850, but the family is still answered, unlike for an
  // unknown ELF machine.
  const char *v800 = "Unknown or unsupported V800 CPU type: 0x0";
  // Bits outside each mask must not affect the variant: V850 flags 0x00840000 give field
  // 0x00800000 and variant 10, with the remaining 0x40000 answered as the series, and TriCore
  // 0x01000000 masks to zero and gives 0. C6000 flags 0x80 answer variant 0x80 here, whereas the
  // same bits in a COFF file answer 0.
  ElfCase cases[] = {
      /* V850 processor field (flags AND 0xFFF00000) */
      {EM_V850, 0x00100000, 32, false, {CPUDETECT_FAMILY_V850, 13, 0, 0, 0, "", 0}},
      {EM_V850, 0x00840000, 32, false, {CPUDETECT_FAMILY_V850, 10, 0x40000, 0, 0, "", 0}},
      {EM_V850, 0x008C0000, 32, false, {CPUDETECT_FAMILY_V850, 10, 0xC0000, 0, 0, "", 0}},
      {EM_V800, 0x02000000, 32, false, {CPUDETECT_FAMILY_V850, 8, 0, 0, 0, "", 0}},
      {EM_V800, 0x04000000, 32, false, {CPUDETECT_FAMILY_V850, 7, 0, 0, 0, "", 0}},
      {EM_V800, 0x06000000, 32, false, {CPUDETECT_FAMILY_V850, 9, 0, 0, 0, "", 0}},
      {EM_V800, 0x10000000, 32, false, {CPUDETECT_FAMILY_V850, 3, 0, 0, 0, "", 0}},
      {EM_V800, 0x20000000, 32, false, {CPUDETECT_FAMILY_V850, 2, 0, 0, 0, "", 0}},
      {EM_V850, 0xF0000000, 32, false, {CPUDETECT_FAMILY_V850, 13, 0, 0, 0, "", 0}},
      {EM_V850, 0xF0100000, 32, false, {CPUDETECT_FAMILY_V850, 13, 0, 0, 0, "", 0}},
      {EM_V850, 0xF0300000, 32, false, {CPUDETECT_FAMILY_V850, 21, 0, 0, 0, "", 0}},
      {EM_V850, 0x00000000, 32, false, {CPUDETECT_FAMILY_V850, 0, 0, 0, 0, v800, 1}},
      /* SH processor field (flags AND 0xFF800000) */
      {EM_SH, 0x00800000, 32, false, {CPUDETECT_FAMILY_SH, 8, 0, 0, 0, "", 0}},
      {EM_SH, 0x01000000, 32, false, {CPUDETECT_FAMILY_SH, 7, 0, 0, 0, "", 0}},
      {EM_SH, 0x02000000, 32, false, {CPUDETECT_FAMILY_SH, 6, 0, 0, 0, "", 0}},
      {EM_SH, 0x04000000, 32, false, {CPUDETECT_FAMILY_SH, 5, 0, 0, 0, "", 0}},
      {EM_SH, 0x08000000, 32, false, {CPUDETECT_FAMILY_SH, 4, 0, 0, 0, "", 0}},
      {EM_SH, 0x10000000, 32, false, {CPUDETECT_FAMILY_SH, 2, 0, 0, 0, "", 0}},
      {EM_SH, 0x20000000, 32, true, {CPUDETECT_FAMILY_SH, 1, 0, 0, 0, "", 0}},
      {EM_SH, 0x80000000, 32, true, {CPUDETECT_FAMILY_SH, 0, 0, 0, 0, "", 0}},
      {EM_SH, 0x00000009, 32, false, {CPUDETECT_FAMILY_SH, 0, 0, 0, 0, "", 0}},
      /* TriCore core field (flags AND 0xF0F80000); the machine table's hints agree */
      {EM_TRICORE, 0x00080000, 32, false, {CPUDETECT_FAMILY_TRICORE, 16, 0, 0, 0, "", 0}},
      {EM_TRICORE, 0x00100000, 32, false, {CPUDETECT_FAMILY_TRICORE, 14, 0, 0, 0, "", 0}},
      {EM_TRICORE, 0x00200000, 32, false, {CPUDETECT_FAMILY_TRICORE, 11, 0, 0, 0, "", 0}},
      {EM_TRICORE, 0x00400000, 32, false, {CPUDETECT_FAMILY_TRICORE, 7, 0, 0, 0, "", 0}},
      {EM_TRICORE, 0x00800000, 32, false, {CPUDETECT_FAMILY_TRICORE, 6, 0, 0, 0, "", 0}},
      {EM_TRICORE, 0x20000000, 32, false, {CPUDETECT_FAMILY_TRICORE, 3, 0, 0, 0, "", 0}},
      {EM_TRICORE, 0x40000000, 32, false, {CPUDETECT_FAMILY_TRICORE, 1, 0, 0, 0, "", 0}},
      {EM_TRICORE, 0x80000000, 32, false, {CPUDETECT_FAMILY_TRICORE, 0, 0, 0, 0, "", 0}},
      {EM_TRICORE, 0x01000000, 32, false, {CPUDETECT_FAMILY_TRICORE, 0, 0, 0, 0, "", 0}},
      {EM_TRICORE, 0x00000000, 32, false, {CPUDETECT_FAMILY_TRICORE, 0, 0, 0, 0, "", 0}},
      /* FirePath processor field (flags AND 0xF0000000) */
      {EM_FIREPATH, 0x00000000, 32, false, {CPUDETECT_FAMILY_FIREPATH, 0, 0, 0, 0, "", 0}},
      {EM_FIREPATH, 0x10000000, 32, false, {CPUDETECT_FAMILY_FIREPATH, 1, 0, 0, 0, "", 0}},
      {EM_FIREPATH, 0x20000000, 32, false, {CPUDETECT_FAMILY_FIREPATH, 2, 0, 0, 0, "", 0}},
      {EM_FIREPATH, 0x50000000, 32, false, {CPUDETECT_FAMILY_FIREPATH, 3, 0, 0, 0, "", 0}},
      {EM_FIREPATH, 0x60000000, 32, false, {CPUDETECT_FAMILY_FIREPATH, 6, 0, 0, 0, "", 0}},
      {EM_FIREPATH, 0x30000000, 32, false, {CPUDETECT_FAMILY_FIREPATH, 2, 0, 0, 0, "", 0}},
      /* C6000 ELF: the COFF variant rule, unmatched bits keep the flags word */
      {EM_C6000, 0x40, 32, false, {CPUDETECT_FAMILY_C6000, 3, 0, 0, 0, "", 0}},
      {EM_C6000, 0x60, 32, false, {CPUDETECT_FAMILY_C6000, 2, 0, 0, 0, "", 0}},
      {EM_C6000, 0x80, 32, false, {CPUDETECT_FAMILY_C6000, 0x80, 0, 0, 0, "", 0}},
  };
  run_elf_cases(cases, sizeof cases / sizeof cases[0]);

  // The V800 error names the processor field it did not know.
  testlib::TempDir dir;
  // No bits lie below the mask in this value, so the field equals the flags word and the same
  // number is expected in both the message and the variant.
  ExecFileInfo info = analyze_bytes(dir, build_elf({32, false, EM_V850, 0x12300000, {}}));
  EXPECT_STREQ(info.error.msg, "Unknown or unsupported V800 CPU type: 0x12300000");
  EXPECT_EQ(info.family, CPUDETECT_FAMILY_V850);
  EXPECT_EQ(info.variant, 0x12300000);
}

// The same note is put in every file. Flags 0xF0100000 and 0x00100000 both give variant 13, but
// just the first takes a coprocessor from the note, so the variant number alone does not decide
// it.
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
    // The section has type 7, SHT_NOTE, and holds a 20-byte entry: 12 bytes of header, "REL" with
    // its zero, and the 32-bit value 2 under note type 4. The note has to use the byte order of
    // the file, little-endian here.
    ExecFileInfo info = analyze_bytes(
        dir, build_elf({32, false, EM_V850, c.flags, {{".note.renesas", 7, renesas_note(4, 2, false)}}}));
    expect_answer(info, {CPUDETECT_FAMILY_V850, c.variant, 0, c.coprocessor, 0, "", 0});
  }
}

// An exact match on the flags comes first, so 0x50000000 gives 69, while 0x50001000 matches
// nothing exactly and falls to nibble 5, giving 40. The nibble still includes bit 29: 0xA0000001
// gives 97, not the 41 that nibble 8 gives.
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
    // Both machine numbers must follow the same flag rules, so each row runs twice.
    for (uint16_t machine : {EM_MIPS, EM_MIPS_RS3_LE}) {
      ExecFileInfo info = analyze_bytes(dir, build_elf({32, true, machine, c.flags, {}}));
      // Bit 29 is reported separately as coprocessor 8, whatever the variant: 0x20040000 gives
      // variant 1 with coprocessor 8, and 0x00040000 gives variant 1 with 0.
      expect_answer(info, {CPUDETECT_FAMILY_MIPS, c.variant, 0, c.flags & 0x20000000u ? 8 : 0, 0, "", 0});
    }
  }
}

// Flags that match no variant produce text on stderr but no error in the record, so callers still
// get the MIPS family with variant 0.
TEST(DecodeElf, MipsFlagsWithoutVariantReportThroughTheMessageLayer) {
  testlib::TempDir dir;
  // The second value becomes the first once bit 29 is cleared, and the third has a nibble with no
  // variant, so neither step finds a match.
  for (uint32_t flags : {0x00000001u, 0x20000001u, 0xB0000000u}) {
    SCOPED_TRACE(flags);
    // GoogleTest allows one stderr capture at a time, so each must be collected before the next
    // starts. No ASSERT stands between the two calls, since leaving early would keep the capture
    // open.
    testing::internal::CaptureStderr();
    ExecFileInfo info = analyze_bytes(dir, build_elf({32, true, EM_MIPS, flags, {}}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Could not read CPU type from ELF flags."), std::string::npos) << err;
    EXPECT_EQ(info.variant, 0);
    EXPECT_STREQ(info.error.msg, "");
  }
  // The counterpart: flags with a known variant must stay quiet, otherwise the message would mean
  // nothing.
  testing::internal::CaptureStderr();
  analyze_bytes(dir, build_elf({32, true, EM_MIPS, 0x00040000, {}}));
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("Could not read"), std::string::npos);
}

TEST(DecodeElf, FailedHeaderReadAndNonElfFiles) {
  testlib::TempDir dir;
  std::string unknown0 = "Unknown or unsupported ELF machine number: 0";
  // Six bytes hold the magic, class and byte order but not the rest of the header, so the machine
  // number stays 0. The literal is split because E is a hex digit and would be taken into the \x7F
  // escape.
  ExecFileInfo info = analyze_bytes(dir, std::string("\x7F"
                                                     "ELF\x01\x01",
                                                     6));
  expect_answer(info, {CPUDETECT_FAMILY_NONE, 0, 0, 0, 0, unknown0.c_str(), 1});
  EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_ELF);
  // The class byte in the file says 32-bit, yet no class is answered when the header cannot be
  // read in full.
  EXPECT_EQ(info.bin_class, CPUDETECT_CLASS_NONE);

  // 0x7F "E" without "LF": the leading bytes taken as the machine number 17791.
  info = analyze_bytes(dir, "\x7F"
                            "Exxxxxxx");
  EXPECT_STREQ(info.error.msg, "Unknown or unsupported ELF machine number: 17791");
  EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_UNKNOWN);
  // The same bytes under a name ending in .pro are classed as a profile, and the machine number in
  // the message is then 0 instead of the leading bytes.
  info = analyze_bytes(dir,
                       "\x7F"
                       "Exxxxxxx",
                       "x.pro");
  EXPECT_STREQ(info.error.msg, unknown0.c_str());
  EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_PROFILE);
}

} // namespace
