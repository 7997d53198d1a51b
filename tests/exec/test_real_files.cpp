/*
** Tests over object files and executables that real toolchains made: the header fields
** answered agree with what readelf and objdump said about each file (expected.tsv), and
** the family and variant follow the decoding rules.
*/
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "exec/analyze.h"
#include "exec/objcodes.h"
#include "testlib/testlib.h"

namespace {

/* One line of expected.tsv: what the tools said about a file. */
struct ToolAnswer {
  std::string format;  /* "elf" or "coff" */
  // Kept as text because the checks use the exact spelling: an ELF value is appended to the
  // expected message, and a PE value is compared with "0x8664". Only the ELF branch turns it into
  // a number.
  std::string machine; /* ELF: e_machine in decimal; COFF/PE: the machine field in hex */
  std::string flags;   /* ELF: readelf's flags word, in hex */
  std::string bits;    /* ELF: 32 or 64 */
  std::string data;    /* "big" or "little" */
};

// Maps each file name, the first column, to its row. A short row leaves its remaining fields
// empty, and a repeated name keeps the last row. A file that can't be opened gives an empty map
// rather than an error, so the caller has to check for that.
std::map<std::string, ToolAnswer> read_expected() {
  std::map<std::string, ToolAnswer> out;
  std::ifstream in(testlib::fixture("exec/expected.tsv"));
  std::string line;
  // Without this read the column names would become an entry, which the closing loop of the test
  // would report as a file with no case.
  std::getline(in, line); /* column names */
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    ToolAnswer a;
    std::getline(fields, name, '\t');
    std::getline(fields, a.format, '\t');
    std::getline(fields, a.machine, '\t');
    std::getline(fields, a.flags, '\t');
    std::getline(fields, a.bits, '\t');
    std::getline(fields, a.data, '\t');
    out[name] = a;
  }
  return out;
}

// Both texts are matched as the start of a message. The second ends just before the machine
// number, so the test can append that number and compare the whole message.
const char *const UNRECOGNIZED = "Unrecognized file format for executable '";
const char *const UNKNOWN_MACHINE = "Unknown or unsupported ELF machine number: ";

TEST(RealFiles, AnswersAgreeWithTheToolsAndTheRules) {
  struct Case {
    const char *file;
    // These are independent of each other: loongarch64.o has no family yet still expects variant
    // 0x43. For MIPS, nibble 0x7 (0x70000000) includes bit 29, so coprocessor is 8, while nibble
    // 0x8 (0x80000000) doesn't, so it is 0.
    int32_t family, variant, coprocessor;
    // Set only where data and code differ in byte order, as in aarch64-be.o. Big-endian data alone
    // isn't enough: mips-be.o expects 0.
    uint8_t cross_endian;
    const char *msg_prefix; /* "" for no message */
    const char *why;
  } cases[] = {
      {"aarch64.o", CPUDETECT_FAMILY_ARM64, 0, 0, 0, "", "AArch64: variant is the flags word"},
      {"aarch64-be.o", CPUDETECT_FAMILY_ARM64, 0, 0, 1, "", "big-endian data, little-endian code"},
      {"arm-hf.elf", CPUDETECT_FAMILY_ARM, 3, 0, 0, "", "EABI 5 with 0x400 (hard float) linked"},
      {"arm-hf.o", CPUDETECT_FAMILY_ARM, -1, 0, 0, "", "architecture byte 0"},
      {"arm-soft.o", CPUDETECT_FAMILY_ARM, -1, 0, 0, "", ""},
      {"armhf-pyelftools.o", CPUDETECT_FAMILY_ARM, 3, 0, 0, "", "flags 0x5000402"},
      {"bogus-sh-size.elf", CPUDETECT_FAMILY_NONE, 0, 0, 0, UNKNOWN_MACHINE,
       "section 0 gives a count beyond 32 bits: the header read fails"},
      {"coff-arm64.obj", CPUDETECT_FAMILY_NONE, 0, 0, 0, UNRECOGNIZED, "COFF 0x64 0xAA is no dispatch pair"},
      {"ia64.o", CPUDETECT_FAMILY_IA64, 0x10, 0, 0, "", ""},
      {"loongarch64.o", CPUDETECT_FAMILY_NONE, 0x43, 0, 0, UNKNOWN_MACHINE, "machine 258 has no rule"},
      {"m32r.o", CPUDETECT_FAMILY_M32R, 0, 0, 0, "", ""},
      {"m68k.o", CPUDETECT_FAMILY_68K, 0, 0, 0, "", ""},
      {"mips-be.o", CPUDETECT_FAMILY_MIPS, 40, 8, 0, "", "architecture nibble 0x7; bit 29 is in it"},
      {"mips-plain.o", CPUDETECT_FAMILY_MIPS, 0, 0, 0, "", ""},
      {"mips-r2-be.o", CPUDETECT_FAMILY_MIPS, 40, 8, 0, "", ""},
      {"mips64-be.o", CPUDETECT_FAMILY_MIPS, 41, 0, 0, "", "architecture nibble 0x8"},
      {"mips64el-cpic.o", CPUDETECT_FAMILY_MIPS, 0, 8, 0, "", "flags 0x20000007 name no variant; bit 29"},
      {"mipsel.o", CPUDETECT_FAMILY_MIPS, 40, 8, 0, "", ""},
      {"pe-amd64.exe", CPUDETECT_FAMILY_X86, 5, 0, 0, "", ""},
      {"pe-amd64.obj", CPUDETECT_FAMILY_NONE, 0, 0, 0, UNRECOGNIZED, "bare AMD64 COFF is no dispatch pair"},
      {"pe-arm64.exe", CPUDETECT_FAMILY_NONE, 0, 0, 0,
       "Unknown or unsupported PE/COFF processor type: 0xaa64",
       "machine 0xAA64 is in no row: refused, not taken for x86"},
      {"pe-armnt.exe", CPUDETECT_FAMILY_NONE, 0, 0, 0, "Unknown or unsupported PE/COFF processor type: 0x1c4",
       "machine 0x01C4 is in no row either"},
      {"pe-i386.exe", CPUDETECT_FAMILY_X86, 3, 0, 0, "", ""},
      {"pe-i386.obj", CPUDETECT_FAMILY_X86, 0, 0, 0, "", "bare Intel 386 COFF: family only"},
      {"ppc.o", CPUDETECT_FAMILY_PPC, 0, 0, 0, "", ""},
      {"ppc64le.o", CPUDETECT_FAMILY_PPC, 0, 0, 0, "", ""},
      {"riscv32.o", CPUDETECT_FAMILY_RISCV, 0, 0, 0, "", ""},
      {"riscv64.elf", CPUDETECT_FAMILY_RISCV, 1, 0, 0, "", ""},
      {"riscv64.o", CPUDETECT_FAMILY_RISCV, 1, 0, 0, "", ""},
      {"s390x.o", CPUDETECT_FAMILY_NONE, 0, 0, 0, UNKNOWN_MACHINE, "machine 22 has no rule"},
      {"sh-linux.o", CPUDETECT_FAMILY_SH, 0, 0, 0, "", ""},
      {"sh4.o", CPUDETECT_FAMILY_SH, 0, 0, 0, "", ""},
      {"sh4-be.o", CPUDETECT_FAMILY_SH, 0, 0, 0, "", ""},
      {"sparc-solaris.elf", CPUDETECT_FAMILY_SPARC, 0x100, 0, 0, "", "SPARC32PLUS keeps the flags word"},
      {"sparc32.o", CPUDETECT_FAMILY_SPARC, 0x100, 0, 0, "", ""},
      {"sparc64.o", CPUDETECT_FAMILY_NONE, 2, 0, 0, UNKNOWN_MACHINE, "SPARC V9 (43) has no rule"},
      {"x64-bad-sections.elf", CPUDETECT_FAMILY_X86, 4, 0, 0, "", ""},
      {"x86-64.o", CPUDETECT_FAMILY_X86, 4, 0, 0, "", ""},
      {"x86-corrupt-sh.elf", CPUDETECT_FAMILY_X86, 0, 0, 0, "", ""},
      {"x86-corrupt-shstrndx.elf", CPUDETECT_FAMILY_X86, 0, 0, 0, "", ""},
      {"x86.o", CPUDETECT_FAMILY_X86, 0, 0, 0, "", ""},
  };
  std::map<std::string, ToolAnswer> expected = read_expected();
  // Catches a missing or empty table here, before the cases each depend on a row.
  ASSERT_FALSE(expected.empty());
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.why);
    // Must come before the lookup below, because operator[] would insert an empty row for an
    // unknown name. The assertion ends the whole test, so later cases don't run.
    ASSERT_TRUE(expected.count(c.file));
    const ToolAnswer &tool = expected[c.file];
    std::string path = testlib::fixture(std::string("exec/") + c.file);
    ExecFileInfo info;
    analyze_exec_file(path.c_str(), &info);
    EXPECT_EQ(info.family, c.family);
    EXPECT_EQ(info.variant, c.variant);
    EXPECT_EQ(info.coprocessor, c.coprocessor);
    EXPECT_EQ(info.cross_endian, c.cross_endian);
    // rfind with position 0 can match only at the start, which makes this a prefix test. An empty
    // prefix matches any message, hence the separate check for an empty one below.
    EXPECT_EQ(std::string(info.error.msg).rfind(c.msg_prefix, 0), 0u) << info.error.msg;
    if (!*c.msg_prefix) {
      EXPECT_STREQ(info.error.msg, "");
    }

    if (tool.format == "elf") {
      // The field must hold a hex number for every ELF row, since stoul throws on empty text.
      uint32_t flags = (uint32_t)std::stoul(tool.flags, nullptr, 16);
      if (std::stoi(tool.machine) == EM_RISCV && tool.bits == "64")
        flags |= 0x80000000u; /* RISC-V: bit 31 is the class */
      // A header that the reader refuses answers as machine 0 with no flags and no class.
      bool refused = std::string(c.file) == "bogus-sh-size.elf";
      // The flags field is compared as signed, so a word with bit 31 set is expected as a negative
      // number: 0x80000000 becomes -2147483648.
      EXPECT_EQ(info.flags, refused ? 0 : (int32_t)flags);
      EXPECT_EQ(info.bin_class, refused ? CPUDETECT_CLASS_NONE : std::stoi(tool.bits));
      EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_ELF);
      if (*c.msg_prefix && std::string(c.msg_prefix) == UNKNOWN_MACHINE) {
        // The prefix check above leaves the number open; this pins it, so s390x.o must end in 22.
        EXPECT_EQ(std::string(info.error.msg), UNKNOWN_MACHINE + tool.machine);
      }
    } else if (std::string(c.file).find(".exe") != std::string::npos && c.family != 0) {
      // Reached by the .exe files that expect a family.
      EXPECT_EQ(info.flags, 0);
      EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_PE);
      EXPECT_EQ(info.bin_class, tool.machine == "0x8664" ? CPUDETECT_CLASS_64 : CPUDETECT_CLASS_32);
    } else {
      // Covers the .obj files and the refused .exe files. pe-i386.obj lands here too: it gets a
      // family, but no format or class.
      EXPECT_EQ(info.flags, 0);
      EXPECT_EQ(info.bin_format, CPUDETECT_FORMAT_NONE);
      EXPECT_EQ(info.bin_class, CPUDETECT_CLASS_NONE);
    }
  }
  // Every committed file has its case.
  for (const auto &[name, tool] : expected) {
    // The reverse of the lookup in the main loop: a row without a case fails here, so a new
    // fixture needs both.
    bool listed = false;
    for (const Case &c : cases)
      listed = listed || name == c.file;
    EXPECT_TRUE(listed) << name;
  }
}

} // namespace
