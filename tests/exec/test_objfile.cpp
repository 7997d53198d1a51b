/*
** Tests of file kind identification: every row of the COFF, a.out, PA-RISC and ELF machine
** tables through a file, the fixed magic tests, PE headers, archives and the Renesas note.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "exec/elf_reader.h"
#include "exec/objfile.h"
#include "exec_builder.h"
#include "support/files.h"
#include "testlib/testlib.h"

using namespace exectest;

namespace {

// Holds the answer of objfile_identify by value, so the checks read a copy and not the returned
// pointer. The kind starts zeroed and stays so when nothing was identified; many rows expect zeros
// in some fields, so found has to be checked before a zero means anything.
struct Identified {
  bool found = false;
  ObjFileKind kind{};
};

Identified identify_bytes(const testlib::TempDir &dir, const std::string &bytes,
                          const std::string &name = "f.bin") {
  std::string path = dir.write(name, bytes);
  Identified out;
  out.found = objfile_identify(path.c_str(), &out.kind) != nullptr;
  return out;
}

// Builds one small COFF file per row and compares what comes back. Rows are keyed on the first two
// bytes in file order, so a swapped pair is another row: 0x60 0x01 is the little-endian i960 and
// 0x01 0x60 the big-endian one. Several pairs may share a kind, as 0x83 0x01, 0x84 0x01 and 0x84
// 0x02 do for Alpha.
TEST(ObjfileTables, EveryCoffMagicRowGivesItsKindTargetFormatAndFlags) {
  struct Case {
    uint8_t b0, b1;
    // The big column is used twice: as the order in which build_coff writes the flags, and as the
    // expected order of both code and data. The class is filled in for these files too, although
    // none is ELF; only the AMD64 row expects 64 bits.
    uint32_t kind, big, target, format, elf_class;
  } cases[] = {
      /* b0, b1, kind, big-endian, target, format, class */
      {0x44, 0x01, OBJ_KIND_I8086_A, 0, OBJ_TARGET_X86, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x45, 0x01, OBJ_KIND_I8086_B, 0, OBJ_TARGET_X86, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x46, 0x01, OBJ_KIND_I80186_A, 0, OBJ_TARGET_X86, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x47, 0x01, OBJ_KIND_I80186_B, 0, OBJ_TARGET_X86, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x4A, 0x01, OBJ_KIND_I80286, 0, OBJ_TARGET_X86, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x4C, 0x01, OBJ_KIND_I386, 0, OBJ_TARGET_X86, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x64, 0x86, OBJ_KIND_AMD64_COFF, 0, OBJ_TARGET_X86, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_64},
      {0x11, 0x33, OBJ_KIND_SPARCLITE, 1, OBJ_TARGET_SPARC, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0xC2, 0x70, OBJ_KIND_V810, 0, OBJ_TARGET_V800, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0xC3, 0x70, OBJ_KIND_V850_COFF, 0, OBJ_TARGET_V800, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0xC4, 0x70, OBJ_KIND_V830, 0, OBJ_TARGET_V800, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x05, 0x00, OBJ_KIND_SH_GNU, 1, OBJ_TARGET_SH, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x71, 0xC2, OBJ_KIND_SH_BE, 1, OBJ_TARGET_SH, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0xC3, 0x71, OBJ_KIND_SH_LE, 0, OBJ_TARGET_SH, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x01, 0x65, OBJ_KIND_TVK_MIPS_BE, 1, OBJ_TARGET_MIPS, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x66, 0x01, OBJ_KIND_TVK_MIPS_LE, 0, OBJ_TARGET_MIPS, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x62, 0x01, OBJ_KIND_MIPS_LE, 0, OBJ_TARGET_MIPS, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x01, 0x62, OBJ_KIND_MIPS_BE, 0, OBJ_TARGET_MIPS, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x83, 0x01, OBJ_KIND_ALPHA, 0, OBJ_TARGET_ALPHA, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x02, 0x60, OBJ_KIND_TVK_I960, 1, OBJ_TARGET_I960, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x60, 0x01, OBJ_KIND_I960_LE, 0, OBJ_TARGET_I960, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x01, 0x60, OBJ_KIND_I960_BE, 1, OBJ_TARGET_I960, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x01, 0xC3, OBJ_KIND_TVK_PPC, 1, OBJ_TARGET_PPC, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x01, 0xC4, OBJ_KIND_TVK_PPC, 1, OBJ_TARGET_PPC, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x01, 0x50, OBJ_KIND_M68K_50, 1, OBJ_TARGET_M68K, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x01, 0x51, OBJ_KIND_M68K_51, 1, OBJ_TARGET_M68K, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x01, 0x52, OBJ_KIND_M68K_52, 1, OBJ_TARGET_M68K, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x00, 0x88, OBJ_KIND_M68K_OLD_88, 1, OBJ_TARGET_M68K, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x00, 0x89, OBJ_KIND_M68K_OLD_89, 1, OBJ_TARGET_M68K, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x02, 0x0B, OBJ_KIND_HPPA, 1, OBJ_TARGET_HPPA, CPUDETECT_FORMAT_HPPA, CPUDETECT_CLASS_32},
      {0x01, 0xDF, OBJ_KIND_PPC_XCOFF, 1, OBJ_TARGET_PPC, CPUDETECT_FORMAT_XCOFF, CPUDETECT_CLASS_32},
      {0x0B, 0x01, OBJ_KIND_VAX, 0, OBJ_TARGET_NONE, CPUDETECT_FORMAT_AOUT, CPUDETECT_CLASS_32},
      {0x00, 0x0A, OBJ_KIND_ARM_COFF, 0, OBJ_TARGET_ARM, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x0D, 0x01, OBJ_KIND_I960_LE, 0, OBJ_TARGET_I960, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x84, 0x01, OBJ_KIND_ALPHA, 0, OBJ_TARGET_ALPHA, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x01, 0xC0, OBJ_KIND_ARM_COFF, 0, OBJ_TARGET_ARM, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x84, 0x02, OBJ_KIND_ALPHA, 0, OBJ_TARGET_ALPHA, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x02, 0x68, OBJ_KIND_M68K_50, 1, OBJ_TARGET_M68K, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x02, 0x66, OBJ_KIND_TVK_MIPS_BE, 1, OBJ_TARGET_MIPS, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x03, 0x66, OBJ_KIND_TVK_MIPS_BE, 1, OBJ_TARGET_MIPS, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x04, 0x66, OBJ_KIND_M16, 1, OBJ_TARGET_MIPS, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x01, 0xC2, OBJ_KIND_ARM_COFF, 0, OBJ_TARGET_ARM, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0xC2, 0x00, OBJ_KIND_TI, 0, OBJ_TARGET_TI, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
      {0x00, 0xC2, OBJ_KIND_TI, 1, OBJ_TARGET_TI, CPUDETECT_FORMAT_COFF, CPUDETECT_CLASS_32},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    // The bytes are cast to int because a uint8_t streams as a character. std::hex stays in force
    // for the rest of the message, so both print in hexadecimal.
    SCOPED_TRACE(testing::Message() << std::hex << "bytes 0x" << (int)c.b0 << " 0x" << (int)c.b1);
    // Flags 0x8001 written in the row's byte order read back sign-extended.
    Identified id = identify_bytes(dir, build_coff(c.b0, c.b1, 0x8001, c.big));
    // ASSERT leaves the whole test, so the rows after an unidentified file are not run. The EXPECT
    // lines below go on after a failure and report each wrong field of the row.
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.kind, c.kind);
    // COFF files have one byte order for code and data, so both fields are compared with the same
    // column. They can differ in ELF files, which UnmatchedFlagsAndByteOrderRules covers.
    EXPECT_EQ(id.kind.code_big_endian, c.big);
    EXPECT_EQ(id.kind.data_big_endian, c.big);
    EXPECT_EQ(id.kind.target, c.target);
    EXPECT_EQ(id.kind.format, c.format);
    EXPECT_EQ(id.kind.elf_class, c.elf_class);
    // 0x8001 has its top bit set, so as a signed 16-bit value it widens to 0xFFFF8001. Read in the
    // other byte order it would be 0x0180 and widen to 0x00000180, so this one value checks both
    // the order and the sign extension.
    EXPECT_EQ(id.kind.flags, 0xFFFF8001u);
    EXPECT_EQ(id.kind.first_byte, c.b0);
    EXPECT_EQ(id.kind.second_byte, c.b1);
    EXPECT_EQ(id.kind.machine, 0u); /* only kind 0 outside ELF and data files sets it */
  }
}

// These rows need four bytes where the COFF rows need two. The two VxWorks rows agree in the first
// two bytes and are told apart by the third, 0x00 or 0x64, while the 68K and SPARC rows with the
// same first two bytes share a kind whichever of the listed last bytes follows.
TEST(ObjfileTables, EveryAoutRowAndThePaRiscMagic) {
  struct Case {
    const char *bytes;
    uint32_t kind, big, target;
  } cases[] = {
      /* leading bytes, kind, big-endian, target */
      {"\x07\x01\x00\x00", OBJ_KIND_VXWORKS_X86_A, 0, OBJ_TARGET_X86},
      {"\x07\x01\x64\x00", OBJ_KIND_VXWORKS_X86_B, 0, OBJ_TARGET_X86},
      {"\x01\x02\x01\x07", OBJ_KIND_M68K_AOUT_0102, 1, OBJ_TARGET_M68K},
      {"\x01\x02\x01\x08", OBJ_KIND_M68K_AOUT_0102, 1, OBJ_TARGET_M68K},
      {"\x01\x02\x01\x0B", OBJ_KIND_M68K_AOUT_0102, 1, OBJ_TARGET_M68K},
      {"\x80\x02\x01\x07", OBJ_KIND_M68K_AOUT_8002, 1, OBJ_TARGET_M68K},
      {"\x00\x02\x01\x07", OBJ_KIND_M68K_AOUT_0002, 1, OBJ_TARGET_M68K},
      {"\x01\x03\x01\x07", OBJ_KIND_SPARC_AOUT_0103, 1, OBJ_TARGET_SPARC},
      {"\x01\x03\x01\x0B", OBJ_KIND_SPARC_AOUT_0103, 1, OBJ_TARGET_SPARC},
      {"\x81\x03\x01\x07", OBJ_KIND_SPARC_AOUT_8103, 1, OBJ_TARGET_SPARC},
      {"\x81\x03\x01\x0B", OBJ_KIND_SPARC_AOUT_8103, 1, OBJ_TARGET_SPARC},
      {"\x00\x00\x01\x07", OBJ_KIND_M68K_AOUT_0000, 1, OBJ_TARGET_M68K},
      {"\x01\x00\x01\x07", OBJ_KIND_M68K_AOUT_0100, 1, OBJ_TARGET_M68K},
      {"\x01\x01\x01\x07", OBJ_KIND_M68010_AOUT_0101, 1, OBJ_TARGET_M68K},
      {"\x00\x01\x01\x07", OBJ_KIND_M68010_AOUT_0001, 1, OBJ_TARGET_M68K},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    // The length has to be given because many rows contain zero bytes: built from the pointer
    // alone, "\x07\x01\x00\x00" would end after two bytes and "\x00\x02\x01\x07" would be empty.
    std::string bytes(c.bytes, 4);
    // Pads the file to 32 bytes with a nonzero filler, so a field read from behind the magic shows
    // up as 0x55 bytes and cannot pass for a zero.
    bytes.resize(32, '\x55');
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " target " << c.target);
    Identified id = identify_bytes(dir, bytes);
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.kind, c.kind);
    EXPECT_EQ(id.kind.data_big_endian, c.big);
    EXPECT_EQ(id.kind.code_big_endian, c.big);
    EXPECT_EQ(id.kind.target, c.target);
    EXPECT_EQ(id.kind.format, (uint32_t)CPUDETECT_FORMAT_AOUT);
    EXPECT_EQ(id.kind.elf_class, (uint32_t)CPUDETECT_CLASS_32);
    // The bytes after the magic are all 0x55, so a zero here shows that no flags were taken from
    // them, unlike the COFF rows, where the flags word is read from the file.
    EXPECT_EQ(id.kind.flags, 0u);
  }
  // The PA-RISC magic is also four bytes but has its own format. It shares the target
  // OBJ_TARGET_HPPA with the COFF table's 0x02 0x0B row, so the target alone does not tell the two
  // formats apart.
  std::string parisc("\x02\x10\x01\x08", 4);
  parisc.resize(32, '\x55');
  Identified id = identify_bytes(dir, parisc);
  ASSERT_TRUE(id.found);
  EXPECT_EQ(id.kind.format, (uint32_t)CPUDETECT_FORMAT_PARISC);
  EXPECT_EQ(id.kind.kind, (uint32_t)OBJ_KIND_PARISC_1_1);
  EXPECT_EQ(id.kind.target, (uint32_t)OBJ_TARGET_HPPA);
  EXPECT_EQ(id.kind.code_big_endian, 1);
  EXPECT_EQ(id.kind.data_big_endian, 1);
  EXPECT_EQ(id.kind.elf_class, (uint32_t)CPUDETECT_CLASS_32);
}

// Each row is tried in both byte orders on a file without sections, so the kind and the hints must
// come from the header alone. Machine and flags choose the kind while the class is reported as the
// file states it: EM_X86_64 in a 32-bit file is still OBJ_KIND_ELF_X86_64, with class 32. The
// RISC-V rows are the exception, where the class takes part in the choice.
TEST(ObjfileTables, EveryElfMachineRowGivesItsKindAndHints) {
  // Rows with a flags mask are reached with their flags value; the others with any flags.
  // RISC-V rows key on bit 31, which the classifier takes from the class.
  struct Case {
    uint16_t machine;
    int width;
    // The value written to the header. Where flags select a row they are not the variant number
    // itself: FireFly flags 1, 2, 3 and 4 expect variants 2, 0, 1 and 4.
    uint32_t flags;
    uint32_t kind, family_hint;
    // Signed, with OBJ_NO_VARIANT for no hint, because 0 is a real variant: TriCore flags
    // 0x80000000, FireFly flags 2 and 32-bit RISC-V flags 0 all expect it. Each row with a variant
    // also names a family, but a family may come without a variant, as for EM_M32R or EM_GTM.
    int32_t variant_hint;
  } cases[] = {
      /* machine, width, flags, kind, family hint, variant hint */
      {EM_386, 32, 0x00001234, OBJ_KIND_ELF_386, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_486, 32, 0x00001234, OBJ_KIND_ELF_486, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SPARC, 32, 0x00001234, OBJ_KIND_ELF_SPARC, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SPARC32PLUS, 32, 0x00001234, OBJ_KIND_ELF_SPARC32PLUS, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_MIPS_RS3_LE, 32, 0x00001234, OBJ_KIND_ELF_MIPS_R4000, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_RH32, 32, 0x00001234, OBJ_KIND_ELF_RH32, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_MMA, 32, 0x00001234, OBJ_KIND_ELF_MMA, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_MIPS, 32, 0x00001234, OBJ_KIND_ELF_MIPS_R3000, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_FIREPATH, 32, 0x00001234, OBJ_KIND_ELF_FIREPATH, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_FR20, 32, 0x00001234, OBJ_KIND_ELF_FR, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_PPC, 32, 0x00001234, OBJ_KIND_ELF_PPC, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_V800, 32, 0x00001234, OBJ_KIND_ELF_V850, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_ARM, 32, 0x00001234, OBJ_KIND_ELF_ARM, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SH, 32, 0x00000000, OBJ_KIND_ELF_SH, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SH, 32, 0x80000000, OBJ_KIND_ELF_SH2_DSP, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SH, 32, 0x40000000, OBJ_KIND_ELF_SH1, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SH, 32, 0x20000000, OBJ_KIND_ELF_SH2, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SH, 32, 0x01000000, OBJ_KIND_ELF_SH2A, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SH, 32, 0x10000000, OBJ_KIND_ELF_SH3, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SH, 32, 0x08000000, OBJ_KIND_ELF_SH3E, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SH, 32, 0x04000000, OBJ_KIND_ELF_SH4, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SH, 32, 0x00800000, OBJ_KIND_ELF_SH4A, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SH, 32, 0x02000000, OBJ_KIND_ELF_SH3_DSP, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_SPARCV9, 32, 0x00001234, OBJ_KIND_ELF_SPARC, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_M32, 32, 0x00001234, OBJ_KIND_ELF_M32, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_68K, 32, 0x00001234, OBJ_KIND_ELF_68K, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_COLDFIRE, 32, 0x00001234, OBJ_KIND_ELF_68K, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_960, 32, 0x00001234, OBJ_KIND_ELF_960, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_TRICORE, 32, 0x00000000, OBJ_KIND_ELF_TRICORE, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_TRICORE, 32, 0x80000000, OBJ_KIND_ELF_TC_RIDER_A, CPUDETECT_FAMILY_TRICORE, 0},
      {EM_TRICORE, 32, 0x40000000, OBJ_KIND_ELF_TC1V1_2, CPUDETECT_FAMILY_TRICORE, 1},
      {EM_TRICORE, 32, 0x20000000, OBJ_KIND_ELF_TC1V1_3, CPUDETECT_FAMILY_TRICORE, 3},
      {EM_TRICORE, 32, 0x00800000, OBJ_KIND_ELF_TC1V1_3_1, CPUDETECT_FAMILY_TRICORE, 6},
      {EM_TRICORE, 32, 0x00400000, OBJ_KIND_ELF_TC1V1_6, CPUDETECT_FAMILY_TRICORE, 7},
      {EM_TRICORE, 32, 0x00200000, OBJ_KIND_ELF_TC1V1_6P, CPUDETECT_FAMILY_TRICORE, 11},
      {EM_TRICORE, 32, 0x00100000, OBJ_KIND_ELF_TC1V1_6_2, CPUDETECT_FAMILY_TRICORE, 14},
      {EM_TRICORE, 32, 0x00080000, OBJ_KIND_ELF_TC1V1_8, CPUDETECT_FAMILY_TRICORE, 16},
      /* PCP: its value lies outside its mask, so the first row wins */
      {EM_TRICORE, 32, 0x01000000, OBJ_KIND_ELF_TRICORE, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_ARC, 32, 0x00001234, OBJ_KIND_ELF_ARC_A4, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_JAVELIN, 32, 0x00001234, OBJ_KIND_ELF_JAVELIN, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_MIPS_X, 32, 0x00001234, OBJ_KIND_ELF_MIPS_X, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_MCORE, 32, 0x00001234, OBJ_KIND_ELF_MCORE, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_ST100, 32, 0x00001234, OBJ_KIND_ELF_ST100, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_NDR1, 32, 0x00001234, OBJ_KIND_ELF_NDR1, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_STARCORE, 32, 0x00001234, OBJ_KIND_ELF_STARCORE, CPUDETECT_FAMILY_NONE,
       OBJ_NO_VARIANT}, /* Star*Core */
      {EM_ZSP, 32, 0x00001234, OBJ_KIND_ELF_ZSP, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_PDSP, 32, 0x00001234, OBJ_KIND_ELF_PDSP, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_MAX, 32, 0x00001234, OBJ_KIND_ELF_MAX, CPUDETECT_FAMILY_MAX, OBJ_NO_VARIANT},
      {EM_BLACKFIN, 32, 0x00001234, OBJ_KIND_ELF_BLACKFIN, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_BLACKFIN_31, 32, 0x00001234, OBJ_KIND_ELF_BLACKFIN, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_BLACKFIN_34, 32, 0x00001234, OBJ_KIND_ELF_BLACKFIN, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_CYGNUS_MEP, 32, 0x00001234, OBJ_KIND_ELF_MEP, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_V850, 32, 0x00001234, OBJ_KIND_ELF_V850, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_M32R, 32, 0x00001234, OBJ_KIND_ELF_M32R, CPUDETECT_FAMILY_M32R, OBJ_NO_VARIANT},
      {EM_ARC_COMPACT, 32, 0x00001234, OBJ_KIND_ELF_ARC_A5, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_RHFPP, 32, 0x00001234, OBJ_KIND_ELF_RHFPP, CPUDETECT_FAMILY_RHFPP, OBJ_NO_VARIANT},
      {EM_X86_64, 32, 0x00001234, OBJ_KIND_ELF_X86_64, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_PPC64, 32, 0x00001234, OBJ_KIND_ELF_PPC64, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_C6000, 32, 0x00001234, OBJ_KIND_TI, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_IA_64, 32, 0x00001234, OBJ_KIND_ELF_IA64, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_FIREFLY, 32, 0x00000001, OBJ_KIND_ELF_FIREFLY, CPUDETECT_FAMILY_FIREFLY, 2},
      {EM_FIREFLY, 32, 0x00000002, OBJ_KIND_ELF_FIREFLY, CPUDETECT_FAMILY_FIREFLY, 0},
      {EM_FIREFLY, 32, 0x00000003, OBJ_KIND_ELF_FIREFLY, CPUDETECT_FAMILY_FIREFLY, 1},
      {EM_FIREFLY, 32, 0x00000004, OBJ_KIND_ELF_FIREFLY, CPUDETECT_FAMILY_FIREFLY, 4},
      {EM_SPU, 32, 0x00001234, OBJ_KIND_ELF_SPU, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_ETPU, 32, 0x00001234, OBJ_KIND_ELF_ETPU, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_DSPIC30F, 32, 0x00001234, OBJ_KIND_ELF_DSPIC30, CPUDETECT_FAMILY_NONE, OBJ_NO_VARIANT},
      {EM_NANO, 32, 0x00001234, OBJ_KIND_ELF_NANO, CPUDETECT_FAMILY_NANO, OBJ_NO_VARIANT},
      {EM_AARCH64, 32, 0x00001234, OBJ_KIND_ELF_AARCH64, CPUDETECT_FAMILY_ARM64, OBJ_NO_VARIANT},
      {EM_GTM, 32, 0x00001234, OBJ_KIND_ELF_GTM, CPUDETECT_FAMILY_GTM, OBJ_NO_VARIANT},
      {EM_RISCV, 32, 0x10, OBJ_KIND_ELF_RISCV32, CPUDETECT_FAMILY_RISCV, 2},
      {EM_RISCV, 32, 0x0, OBJ_KIND_ELF_RISCV32, CPUDETECT_FAMILY_RISCV, 0},
      {EM_RISCV, 64, 0x10, OBJ_KIND_ELF_RISCV64, CPUDETECT_FAMILY_RISCV, 3},
      {EM_RISCV, 64, 0x0, OBJ_KIND_ELF_RISCV64, CPUDETECT_FAMILY_RISCV, 1},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    // A reader that ignored the file's byte order would pass one of the two rounds and fail the
    // other: flags 0x00001234 read backwards are 0x34120000.
    for (bool big : {false, true}) {
      SCOPED_TRACE(testing::Message() << "machine " << c.machine << std::hex << " flags 0x" << c.flags
                                      << (big ? " big" : " little"));
      Identified id = identify_bytes(dir, build_elf({c.width, big, c.machine, c.flags, {}}));
      ASSERT_TRUE(id.found);
      EXPECT_EQ(id.kind.kind, c.kind);
      EXPECT_EQ(id.kind.family_hint, c.family_hint);
      EXPECT_EQ(id.kind.variant_hint, c.variant_hint);
      // ELF files report their machine number here, whereas the COFF and PE tests expect 0 in the
      // same field.
      EXPECT_EQ(id.kind.machine, c.machine);
      EXPECT_EQ(id.kind.format, (uint32_t)CPUDETECT_FORMAT_ELF);
      EXPECT_EQ(id.kind.elf_class, (uint32_t)c.width);
      // Only the data order is compared, since the code order does not follow it for every
      // machine: TriCore and AArch64 code stays little-endian in a big-endian file.
      EXPECT_EQ(id.kind.data_big_endian, big);
      // The reported flags include the bit added for the class. A 64-bit RISC-V file with flags
      // 0x10 reports 0x80000010 and gets variant 3; the same flags in a 32-bit file stay 0x10 and
      // give variant 2. Other machines report exactly what the header holds, whatever the width.
      uint32_t flags = c.machine == EM_RISCV && c.width == 64 ? c.flags | 0x80000000u : c.flags;
      EXPECT_EQ(id.kind.flags, flags);
    }
  }
}

// Covers two things the machine table test leaves out: a known machine whose flags fit no row, and
// the rule that derives the order of code from the order of data.
TEST(ObjfileElf, UnmatchedFlagsAndByteOrderRules) {
  testlib::TempDir dir;
  // FireFly with a low flags byte of 5 matches no row.
  Identified id = identify_bytes(dir, build_elf({32, false, EM_FIREFLY, 0x05, {}}));
  EXPECT_EQ(id.kind.kind, (uint32_t)OBJ_KIND_NONE);
  EXPECT_EQ(id.kind.family_hint, (uint32_t)CPUDETECT_FAMILY_NONE);
  // With no matching row the hint must be OBJ_NO_VARIANT and not 0, as 0 is the FireFly variant
  // that flags 2 select.
  EXPECT_EQ(id.kind.variant_hint, OBJ_NO_VARIANT);
  // The machine number survives although no kind was found, so a caller can still tell what the
  // file was built for.
  EXPECT_EQ(id.kind.machine, (uint32_t)EM_FIREFLY);

  struct Case {
    uint16_t machine;
    bool big;
    uint32_t flags;
    // The expected code order. For ARM it is the data order, turned round when flag 0x00800000 is
    // set: little-endian data with the flag gives 1, big-endian data with it gives 0, and
    // big-endian data with flags 0x05000000, which lack it, gives 1. The MIPS and 386 rows simply
    // follow the data.
    uint8_t code_big;
  } cases[] = {
      /* machine, big-endian data, flags, big-endian code */
      {EM_ARM, false, 0x00800000, 1}, /* ARM BE8 flag: code in the other order */
      {EM_ARM, true, 0x00800000, 0},  {EM_ARM, true, 0x05000000, 1},
      {EM_TRICORE, true, 0, 0}, /* TriCore code is always little-endian */
      {EM_AARCH64, true, 0, 0}, /* so is AArch64 code */
      {EM_AARCH64, false, 0, 0},      {EM_MIPS, true, 0, 1},
      {EM_386, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "machine " << c.machine << (c.big ? " big" : " little"));
    id = identify_bytes(dir, build_elf({32, c.big, c.machine, c.flags, {}}));
    EXPECT_EQ(id.kind.code_big_endian, c.code_big);
    EXPECT_EQ(id.kind.data_big_endian, c.big);
  }
}

TEST(ObjfileElf, DamagedHeaderGivesMachineZeroWithFormatElf) {
  testlib::TempDir dir;
  std::string header = build_elf({64, false, EM_X86_64, 0x1234, {}});
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"magic only", std::string("\x7F"
                                 "ELF",
                                 4)},
      {"truncated identification", header.substr(0, 10)},
      {"class byte 3",
       [&] {
         std::string b = header;
         b[4] = 3;
         return b;
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Identified id = identify_bytes(dir, c.bytes);
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.format, (uint32_t)CPUDETECT_FORMAT_ELF);
    EXPECT_EQ(id.kind.machine, (uint32_t)EM_NONE);
    EXPECT_EQ(id.kind.kind, (uint32_t)OBJ_KIND_NONE);
    EXPECT_EQ(id.kind.flags, 0u);
    EXPECT_EQ(id.kind.elf_class, (uint32_t)CPUDETECT_CLASS_NONE);
    EXPECT_EQ(id.kind.data_big_endian, 1); /* data byte 0 is not 1 */
  }
}

// A PE file opens with "MZ", which by itself means a 386 file. The machine field of the PE header
// then replaces kind, target and class if its two bytes are in the table; otherwise the values of
// the "MZ" row stand.
TEST(ObjfilePe, MachineFieldDecidesKindTargetAndClass) {
  struct Case {
    uint8_t m0, m1;
    uint32_t kind, target, elf_class;
    // Tells a real 386 file from one that only kept the defaults: bytes 0x4C 0x01 and the unlisted
    // 0x64 0xAA both give OBJ_KIND_I386, with 1 and 0 here.
    uint8_t known;
  } cases[] = {
      /* machine bytes, kind, target, class, known */
      {0x4C, 0x01, OBJ_KIND_I386, OBJ_TARGET_X86, CPUDETECT_CLASS_32, 1},       /* Intel 386 */
      {0x64, 0x86, OBJ_KIND_AMD64_COFF, OBJ_TARGET_X86, CPUDETECT_CLASS_64, 1}, /* AMD64 */
      /* in no row: the "MZ" row stays, marked unknown */
      {0x64, 0xAA, OBJ_KIND_I386, OBJ_TARGET_X86, CPUDETECT_CLASS_32, 0},
      {0x84, 0x01, OBJ_KIND_ALPHA, OBJ_TARGET_ALPHA, CPUDETECT_CLASS_32, 1},  /* Alpha */
      {0x01, 0xC2, OBJ_KIND_ARM_COFF, OBJ_TARGET_ARM, CPUDETECT_CLASS_32, 1}, /* ARM */
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "machine bytes 0x" << (int)c.m0 << " 0x" << (int)c.m1);
    Identified id = identify_bytes(dir, build_pe(c.m0, c.m1, 0x8102));
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.kind, c.kind);
    // The first byte is the low one: 0x64 0x86 is reported as 0x8664. The raw value is expected
    // for the unlisted machine too, 0xAA64, so a caller can still name it.
    EXPECT_EQ(id.kind.pe_machine, (uint32_t)c.m0 | (uint32_t)c.m1 << 8);
    EXPECT_EQ(id.kind.pe_machine_known, c.known);
    EXPECT_EQ(id.kind.target, c.target);
    EXPECT_EQ(id.kind.elf_class, c.elf_class);
    EXPECT_EQ(id.kind.format, (uint32_t)CPUDETECT_FORMAT_PE);
    // The PE machine number goes to pe_machine only; this field stays 0.
    EXPECT_EQ(id.kind.machine, 0u);
    // Sign-extended like the COFF flags: 0x8102 has bit 15 set and becomes 0xFFFF8102.
    EXPECT_EQ(id.kind.flags, 0xFFFF8102u); /* the characteristics word */
  }
}

/* An "MZ" file of size bytes (at least 64) whose PE header for AMD64 lies at offset, cut
** where the file ends: "PE\0\0", the machine and, 22 bytes in, the characteristics 0x0102. */
std::string pe_with_header_at(uint32_t offset, size_t size) {
  std::string bytes(size, '\0');
  bytes[0] = 'M', bytes[1] = 'Z';
  put(bytes, 0x3C, offset, 4, false);
  std::string header("PE\0\0\x64\x86", 6);
  put(header, 22, 0x0102, 2, false);
  for (size_t i = 0; i < header.size() && offset + i < size; i++)
    bytes[offset + i] = header[i];
  return bytes;
}

TEST(ObjfilePe, TheHeaderIsReadWhereverItLies) {
  // Within the first bytes, across the end of the part read first, and far beyond it; and in
  // a file that ends inside the header, whose missing bytes read 0xFF.
  struct Case {
    uint32_t offset;
    size_t size;
    uint32_t flags;
  } cases[] = {
      {0x40, 0x200, 0x0102},         {0x80, 0x80 + 24, 0x0102},
      {0xF0, 0x400, 0x0102},         {0x1F4, 0x400, 0x0102},
      {0x1000, 0x1100, 0x0102},      {0x1000, 0x1000 + 23, 0xFFFFFF02},
      {0xF8, 0xF8 + 22, 0xFFFFFFFF}, {0x10008, 0x10008 + 22, 0xFFFFFFFF},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "header at 0x" << c.offset << " of 0x" << c.size);
    Identified id = identify_bytes(dir, pe_with_header_at(c.offset, c.size));
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.pe_machine, 0x8664u);
    EXPECT_EQ(id.kind.kind, OBJ_KIND_AMD64_COFF);
    EXPECT_EQ(id.kind.elf_class, CPUDETECT_CLASS_64);
    EXPECT_EQ(id.kind.flags, c.flags);
  }
}

// Four ways for the PE header to be unreachable, and each must give null and not the defaults of
// the "MZ" row. This is stricter than for ELF, where a damaged header still reports its format.
TEST(ObjfilePe, MissingPeHeaderGivesNone) {
  testlib::TempDir dir;
  std::string beyond = build_pe(0x4C, 0x01);
  // Offset 0x3C holds the position of the PE header. 0x10000 points far behind the end of this
  // small file, so there is nothing to read at that position.
  put(beyond, 0x3C, 0x10000, 4, false);
  std::string wrong = build_pe(0x4C, 0x01);
  // Here the position is good but a byte of the signature found there is not.
  wrong[0x43] = 'X';
  std::string negative = build_pe(0x4C, 0x01);
  // As a signed 32-bit number 0x80000000 is negative, so it is no valid position in a file. It has
  // to end in the same null answer and not in a failed seek that stops the test program.
  put(negative, 0x3C, 0x80000000u, 4, false);
  // The bare "MZ" is only two bytes long, so it ends before the field at 0x3C that would give the
  // position.
  for (const std::string &bytes : {std::string("MZ"), beyond, wrong, negative}) {
    SCOPED_TRACE(bytes.size());
    EXPECT_FALSE(identify_bytes(dir, bytes).found);
  }
}

// The rows also fix the order of the tests: content comes first, then the suffix, then unknown.
// "x.PRO" with event data inside is reported as data, while "x.pro" with a broken ELF opening is a
// profile. Both spellings of the suffix are accepted.
TEST(ObjfileFixed, FixedMagicsAndDataFiles) {
  struct Case {
    const char *what;
    // Rows with zero bytes pass an explicit length; without it "\0\0\x02X...." would be an empty
    // string. In the "\x7FTVK" rows the length of 12 makes the last byte, at offset 11, the number
    // that selects the kind.
    std::string bytes;
    std::string name;
    // The machine column has more than one meaning. For the "\x7FTVK" data files it is the number
    // in the file, 1 or 7; for unknown files it holds the opening bytes, so number 9, which has no
    // kind, reports 0x7F and 'T'; other recognised files expect 0.
    uint32_t format, kind, machine;
  } cases[] = {
      {"debug info 1", std::string("\x7FTVK\0\0\0\0\0\0\0\x01", 12), "f.bin", CPUDETECT_FORMAT_DATA,
       OBJ_KIND_DEBUG_INFO_1, 1},
      {"debug info 7", std::string("\x7FTVK\0\0\0\0\0\0\0\x07", 12), "f.bin", CPUDETECT_FORMAT_DATA,
       OBJ_KIND_ELFDIFF_PATCH, 7},
      {"debug info 9", std::string("\x7FTVK\0\0\0\0\0\0\0\x09", 12), "f.bin", CPUDETECT_FORMAT_UNKNOWN,
       OBJ_KIND_NONE, leading_bytes(0x7F, 'T')},
      {"00 00 02 X", std::string("\0\0\x02X....", 8), "f.bin", CPUDETECT_FORMAT_0002X, OBJ_KIND_NONE, 0},
      {"00 00 FF FF", std::string("\0\0\xFF\xFF....", 8), "f.bin", CPUDETECT_FORMAT_00FFFF, OBJ_KIND_NONE, 0},
      {"resource", std::string("\0\0\0\0\x20\0\0\0\xFF\xFF\0\0\xFF\xFF\0\0", 16) + std::string(16, '\0'),
       "r.res", CPUDETECT_FORMAT_RESOURCE, OBJ_KIND_RESOURCE, 0},
      {"zeros, not a resource", std::string(32, '\0'), "z.bin", CPUDETECT_FORMAT_UNKNOWN, OBJ_KIND_NONE, 0},
      {"event data 1", std::string("\x01\x00zz", 4), "f.bin", CPUDETECT_FORMAT_DATA,
       OBJ_KIND_POST_MORTEM_DATA, 0},
      {"event data 3", std::string("\x02\x01zz", 4), "f.bin", CPUDETECT_FORMAT_DATA, OBJ_KIND_LIVE_DATA, 0},
      {"raw event stream", std::string("INT\0zzzz", 8), "f.bin", CPUDETECT_FORMAT_DATA,
       OBJ_KIND_RAW_EVENT_STREAM, 0},
      {"VASLog", std::string("VLG\0zzzz", 8), "f.bin", CPUDETECT_FORMAT_DATA, OBJ_KIND_VASLOG_DATA, 0},
      {"profile by suffix", std::string("hello"), "x.PRO", CPUDETECT_FORMAT_PROFILE, OBJ_KIND_PROFILE_DATA,
       0},
      {"profile dbp", std::string("hello"), "x.dbp", CPUDETECT_FORMAT_PROFILE, OBJ_KIND_PROFILE_DATA, 0},
      {"gpro", std::string("hello"), "x.gpro", CPUDETECT_FORMAT_PROFILE, OBJ_KIND_GPRO_DATA, 0},
      {"profile suffix loses to data", std::string("\x01\x00zz", 4), "x.PRO", CPUDETECT_FORMAT_DATA,
       OBJ_KIND_POST_MORTEM_DATA, 0},
      {"unknown", std::string("hello"), "x.txt", CPUDETECT_FORMAT_UNKNOWN, OBJ_KIND_NONE,
       leading_bytes('h', 'e')},
      {"0x7F E, no ELF",
       std::string("\x7F"
                   "Exxxxx",
                   7),
       "x.bin", CPUDETECT_FORMAT_UNKNOWN, OBJ_KIND_NONE, ELF_OPENING},
      {"0x7F E with profile suffix",
       std::string("\x7F"
                   "Exxxxx",
                   7),
       "x.pro", CPUDETECT_FORMAT_PROFILE, OBJ_KIND_PROFILE_DATA, 0},
      {"empty file", std::string(), "e.bin", CPUDETECT_FORMAT_UNKNOWN, OBJ_KIND_NONE, 0},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Identified id = identify_bytes(dir, c.bytes, c.name);
    // Even the empty file has to be found, with format unknown; null is not used for content that
    // merely matches nothing.
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.format, c.format);
    EXPECT_EQ(id.kind.kind, c.kind);
    EXPECT_EQ(id.kind.machine, c.machine);
  }
}

// The archive magics end in a new-line, and a carriage return in front of it is recognised as
// damage: the format becomes unknown and a message goes to stderr. An opening that only resembles
// a magic, "!<arx>", gives CPUDETECT_FORMAT_NONE without that message, so NONE and UNKNOWN are not
// interchangeable here.
TEST(ObjfileArchive, ArchiveOpeningsAndCarriageReturnDamage) {
  struct Case {
    std::string bytes;
    uint32_t format;
    bool message;
  } cases[] = {
      {"!<arch>\nmember", CPUDETECT_FORMAT_ARCHIVE, false},
      {"<aiaff>\nmember", CPUDETECT_FORMAT_AIAFF, false},
      {"!<elfa>\nmember", CPUDETECT_FORMAT_ELFA, false},
      {"!<arch64>\nmember", CPUDETECT_FORMAT_ARCH64, false},
      {"!<arch>\r\nmember", CPUDETECT_FORMAT_UNKNOWN, true},
      {"!<elfa>\r\nxx", CPUDETECT_FORMAT_UNKNOWN, true},
      {"<aiaff>\r\nxx", CPUDETECT_FORMAT_UNKNOWN, true},
      {"!<arch64>\r\nxx", CPUDETECT_FORMAT_UNKNOWN, true},
      {"!<arx>\nxx", CPUDETECT_FORMAT_NONE, false},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    testing::internal::CaptureStderr();
    Identified id = identify_bytes(dir, c.bytes, "lib.a");
    // Ends the capture before the first ASSERT. A failing ASSERT leaves the test at once, and the
    // capture would otherwise still be running, swallowing the stderr of later tests.
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.format, c.format);
    EXPECT_EQ(id.kind.kind, (uint32_t)OBJ_KIND_NONE);
    if (c.message) {
      // The message is checked in two pieces because the path of the temporary directory, which
      // changes from run to run, stands between the opening quote and "lib.a".
      EXPECT_NE(err.find("archive file '"), std::string::npos) << err;
      EXPECT_NE(
          err.find("lib.a' has had carriage-returns (\\r)\n\tinserted before new-lines (\\n) and is "
                   "unusable.\n\tNOTE: This can be caused by some Windows archive managers, which\n\tcan "
                   "corrupt binary files unless automatic CR/LF conversion is\n\texplicitly disabled.\n"),
          std::string::npos)
          << err;
    } else {
      // Only this message is ruled out; stderr need not be empty.
      EXPECT_EQ(err.find("carriage-returns"), std::string::npos) << err;
    }
  }
}

TEST(ObjfileFiles, MissingFileGivesNone) {
  ObjFileKind kind;
  EXPECT_EQ(objfile_identify("/nonexistent/dir/file.o", &kind), nullptr);
  EXPECT_EQ(objfile_identify(nullptr, &kind), nullptr);
}

/* A V850 ELF file carrying the given ".note.renesas" section. */
std::string v850_with_note(const std::string &note, bool big = false, uint16_t machine = EM_V850) {
  // ".text" comes first so that the note is not the first real section and has to be looked up by
  // its name. The note's bytes go in as they are, so the caller must build them in the same byte
  // order as the file.
  return build_elf({32, big, machine, 0xF0100000, {{".text", 1, "code"}, {".note.renesas", 7, note}}});
}

// The walk goes over all entries of the section and combines their bits: type 3 with value 2 gives
// 0x01 and type 11 with value 1 gives 0x20, together 0x21. The "LONGNAME" entry between them has
// type 4 but a foreign name, so it adds nothing, and its longer name and contents must be stepped
// over exactly to reach the last entry.
TEST(ObjfileRenesas, NoteBitsByTypeAndValue) {
  struct Case {
    const char *what;
    std::string note;
    // The bits depend on type and value together: type 4 gives 0x02 for value 1 and 0x10 for value
    // 2, while type 3 gives 0x01 for values 1 to 3 and nothing for 4. In the oversized row the
    // second word of the entry, its content size, becomes 0xF0 or 240 bytes, more than the section
    // holds; the walk ends there, so the good entry behind it is not counted.
    uint32_t bits;
  } cases[] = {
      {"type 3 value 1", renesas_note(3, 1, false), 0x01},
      {"type 3 value 3", renesas_note(3, 3, false), 0x01},
      {"type 3 value 4", renesas_note(3, 4, false), 0},
      {"type 4 value 1", renesas_note(4, 1, false), 0x02},
      {"type 4 value 2", renesas_note(4, 2, false), 0x10},
      {"type 11 value 1", renesas_note(11, 1, false), 0x20},
      {"type 5", renesas_note(5, 1, false), 0},
      {"lower-case name", renesas_note(4, 2, false, "rel"), 0x10},
      {"other name", renesas_note(4, 2, false, "GNU"), 0},
      {"several entries, one skipped",
       renesas_note(3, 2, false) + elf_note("LONGNAME", "12345678", 4, false) + renesas_note(11, 1, false),
       0x21},
      {"entry cut short", renesas_note(4, 2, false).substr(0, 16), 0},
      {"oversized entry stops the walk",
       elf_note("X", std::string(8, 'a'), 1, false).replace(4, 4, "\xF0\0\0\0", 4) +
           renesas_note(4, 2, false),
       0},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Identified id = identify_bytes(dir, v850_with_note(c.note));
    // An unusable note must not spoil the identification: each row expects the file to be found as
    // V850, with at most the bits at 0.
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.kind, (uint32_t)OBJ_KIND_ELF_V850);
    EXPECT_EQ(id.kind.coproc_bits, c.bits);
  }
  // Big-endian notes read in the file's order; EM_V800 is V850 too.
  Identified id = identify_bytes(dir, v850_with_note(renesas_note(4, 1, true), true, EM_V800));
  // Type 4 with value 1 is 0x02 as in the little-endian row. Read in the wrong order the value
  // would be 0x01000000 and match nothing.
  EXPECT_EQ(id.kind.coproc_bits, 0x02u);
  // Only V850 files are searched for the note.
  id = identify_bytes(dir,
                      build_elf({32, false, EM_ARM, 0, {{".note.renesas", 7, renesas_note(4, 1, false)}}}));
  // The same note in a V850 file would give 0x02, so the 0 comes from the machine and not from the
  // content.
  EXPECT_EQ(id.kind.coproc_bits, 0u);
}

} // namespace
