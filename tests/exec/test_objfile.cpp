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

struct Identified {
  bool found = false;
  ObjFileKind kind{};
};

Identified identify_bytes(const testlib::TempDir &dir, const std::string &bytes,
                          const std::string &name = "f.bin") {
  std::string path = dir.write(name, bytes);
  Identified out;
  if (const ObjFileKind *k = objfile_identify(path.c_str())) {
    out.found = true;
    out.kind = *k;
  }
  return out;
}

TEST(ObjfileTables, EveryCoffMagicRowGivesItsKindTargetFormatAndFlags) {
  struct Case {
    uint8_t b0, b1;
    uint32_t kind, big, target, format, elf_class;
  } cases[] = {
      /* b0   b1  kind BE target format class */
      {0x44, 0x01, 1, 0, 1, 2, 32},   /* Intel 8086 */
      {0x45, 0x01, 2, 0, 1, 2, 32},   /* Intel 8086 */
      {0x46, 0x01, 3, 0, 1, 2, 32},   /* Intel 80186 */
      {0x47, 0x01, 4, 0, 1, 2, 32},   /* Intel 80186 */
      {0x4A, 0x01, 5, 0, 1, 2, 32},   /* Intel 80286 */
      {0x4C, 0x01, 6, 0, 1, 2, 32},   /* Intel x86 */
      {0x64, 0x86, 138, 0, 1, 2, 64}, /* x86_64 */
      {0x11, 0x33, 9, 1, 29, 2, 32},  /* SPARClite */
      {0xC2, 0x70, 11, 0, 3, 2, 32},  /* NEC V810 */
      {0xC3, 0x70, 12, 0, 3, 2, 32},  /* NEC V850 */
      {0xC4, 0x70, 13, 0, 3, 2, 32},  /* NEC V830 */
      {0x05, 0x00, 16, 1, 28, 2, 32}, /* SH (GNU COFF) */
      {0x71, 0xC2, 14, 1, 28, 2, 32}, /* SH */
      {0xC3, 0x71, 15, 0, 28, 2, 32}, /* SH */
      {0x01, 0x65, 17, 1, 21, 2, 32}, /* TVK MIPS */
      {0x66, 0x01, 18, 0, 21, 2, 32}, /* TVK MIPS */
      {0x62, 0x01, 26, 0, 21, 2, 32}, /* MIPS */
      {0x01, 0x62, 27, 0, 21, 2, 32}, /* MIPS (big endian machine) */
      {0x83, 0x01, 28, 0, 5, 2, 32},  /* Alpha AXP */
      {0x02, 0x60, 29, 1, 4, 2, 32},  /* TVK i960 */
      {0x60, 0x01, 30, 0, 4, 2, 32},  /* 80960 */
      {0x01, 0x60, 31, 1, 4, 2, 32},  /* 80960 */
      {0x01, 0xC3, 32, 1, 26, 2, 32}, /* TVK PowerPC */
      {0x01, 0xC4, 32, 1, 26, 2, 32}, /* TVK PowerPC */
      {0x01, 0x50, 34, 1, 2, 2, 32},  /* MC68000 */
      {0x01, 0x51, 35, 1, 2, 2, 32},  /* MC68000 */
      {0x01, 0x52, 36, 1, 2, 2, 32},  /* MC68000 */
      {0x00, 0x88, 37, 1, 2, 2, 32},  /* MC68000 (old) */
      {0x00, 0x89, 38, 1, 2, 2, 32},  /* MC68000 (old) */
      {0x02, 0x0B, 39, 1, 14, 7, 32}, /* HP/PA */
      {0x01, 0xDF, 33, 1, 26, 5, 32}, /* PowerPC */
      {0x0B, 0x01, 53, 0, 0, 1, 32},  /* VAX */
      {0x00, 0x0A, 102, 0, 7, 2, 32}, /* ARM */
      {0x0D, 0x01, 30, 0, 4, 2, 32},  /* 80960 */
      {0x84, 0x01, 28, 0, 5, 2, 32},  /* Alpha AXP */
      {0x01, 0xC0, 102, 0, 7, 2, 32}, /* ARM */
      {0x84, 0x02, 28, 0, 5, 2, 32},  /* Alpha AXP */
      {0x02, 0x68, 34, 1, 2, 2, 32},  /* MC68000 */
      {0x02, 0x66, 17, 1, 21, 2, 32}, /* TVK MIPS */
      {0x03, 0x66, 17, 1, 21, 2, 32}, /* TVK MIPS */
      {0x04, 0x66, 22, 1, 21, 2, 32}, /* M16 */
      {0x01, 0xC2, 102, 0, 7, 2, 32}, /* ARM */
      {0xC2, 0x00, 131, 0, 9, 2, 32}, /* Texas Instruments */
      {0x00, 0xC2, 131, 1, 9, 2, 32}, /* Texas Instruments */
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "bytes 0x" << (int)c.b0 << " 0x" << (int)c.b1);
    // Flags 0x8001 written in the row's byte order read back sign-extended.
    Identified id = identify_bytes(dir, build_coff(c.b0, c.b1, 0x8001, c.big));
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.kind, c.kind);
    EXPECT_EQ(id.kind.code_big_endian, c.big);
    EXPECT_EQ(id.kind.data_big_endian, c.big);
    EXPECT_EQ(id.kind.target, c.target);
    EXPECT_EQ(id.kind.format, c.format);
    EXPECT_EQ(id.kind.elf_class, c.elf_class);
    EXPECT_EQ(id.kind.flags, 0xFFFF8001u);
    EXPECT_EQ(id.kind.first_byte, c.b0);
    EXPECT_EQ(id.kind.second_byte, c.b1);
    EXPECT_EQ(id.kind.machine, 0u); /* only kind 0 outside ELF and data files sets it */
  }
}

TEST(ObjfileTables, EveryAoutRowAndThePaRiscMagic) {
  struct Case {
    const char *bytes;
    uint32_t kind, big, target;
  } cases[] = {
      /* leading bytes      kind BE target */
      {"\x07\x01\x00\x00", 44, 0, 1},  /* vxWorks x86 */
      {"\x07\x01\x64\x00", 43, 0, 1},  /* vxWorks x86 */
      {"\x01\x02\x01\x07", 45, 1, 2},  /* MC68000 */
      {"\x01\x02\x01\x08", 45, 1, 2},  /* MC68000 */
      {"\x01\x02\x01\x0B", 45, 1, 2},  /* MC68000 */
      {"\x80\x02\x01\x07", 46, 1, 2},  /* MC68000 */
      {"\x00\x02\x01\x07", 47, 1, 2},  /* MC68000 */
      {"\x01\x03\x01\x07", 10, 1, 29}, /* SPARC */
      {"\x01\x03\x01\x0B", 10, 1, 29}, /* SPARC */
      {"\x81\x03\x01\x07", 42, 1, 29}, /* SPARC */
      {"\x81\x03\x01\x0B", 42, 1, 29}, /* SPARC */
      {"\x00\x00\x01\x07", 48, 1, 2},  /* MC68000 */
      {"\x01\x00\x01\x07", 49, 1, 2},  /* MC68000 */
      {"\x01\x01\x01\x07", 50, 1, 2},  /* MC68010 */
      {"\x00\x01\x01\x07", 51, 1, 2},  /* MC68010 */
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    std::string bytes(c.bytes, 4);
    bytes.resize(32, '\x55');
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " target " << c.target);
    Identified id = identify_bytes(dir, bytes);
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.kind, c.kind);
    EXPECT_EQ(id.kind.data_big_endian, c.big);
    EXPECT_EQ(id.kind.code_big_endian, c.big);
    EXPECT_EQ(id.kind.target, c.target);
    EXPECT_EQ(id.kind.format, 1u);
    EXPECT_EQ(id.kind.elf_class, 32u);
    EXPECT_EQ(id.kind.flags, 0u);
  }
  std::string parisc("\x02\x10\x01\x08", 4);
  parisc.resize(32, '\x55');
  Identified id = identify_bytes(dir, parisc);
  ASSERT_TRUE(id.found);
  EXPECT_EQ(id.kind.format, 15u);
  EXPECT_EQ(id.kind.kind, 113u);
  EXPECT_EQ(id.kind.target, 14u);
  EXPECT_EQ(id.kind.code_big_endian, 1);
  EXPECT_EQ(id.kind.data_big_endian, 1);
  EXPECT_EQ(id.kind.elf_class, 32u);
}

TEST(ObjfileTables, EveryElfMachineRowGivesItsKindAndHints) {
  // Rows with a flags mask are reached with their flags value; the others with any flags.
  // RISC-V rows key on bit 31, which the classifier takes from the class.
  struct Case {
    uint16_t machine;
    int width;
    uint32_t flags;
    uint32_t kind, family_hint;
    int32_t variant_hint;
  } cases[] = {
      /* machine width flags   kind family variant */
      {3, 32, 0x00001234, 54, 0, -1},       /* Intel x86 */
      {6, 32, 0x00001234, 55, 0, -1},       /* Intel 486 */
      {2, 32, 0x00001234, 56, 0, -1},       /* SPARC */
      {18, 32, 0x00001234, 57, 0, -1},      /* SPARC32PLUS */
      {10, 32, 0x00001234, 59, 0, -1},      /* MIPS R4000 */
      {38, 32, 0x00001234, 60, 0, -1},      /* TRW RH-32 */
      {54, 32, 0x00001234, 61, 0, -1},      /* Fujitsu MMA */
      {8, 32, 0x00001234, 62, 0, -1},       /* MIPS R2000/R3000 */
      {78, 32, 0x00001234, 111, 0, -1},     /* FirePath */
      {37, 32, 0x00001234, 63, 0, -1},      /* Fujitsu Risc */
      {20, 32, 0x00001234, 64, 0, -1},      /* Power PC */
      {36, 32, 0x00001234, 94, 0, -1},      /* Renesas V850 or RH850 */
      {40, 32, 0x00001234, 69, 0, -1},      /* ARM */
      {42, 32, 0x00000000, 70, 0, -1},      /* SH */
      {42, 32, 0x80000000, 76, 0, -1},      /* SH2-DSP */
      {42, 32, 0x40000000, 71, 0, -1},      /* SH-1 */
      {42, 32, 0x20000000, 72, 0, -1},      /* SH-2 */
      {42, 32, 0x01000000, 78, 0, -1},      /* SH-2A */
      {42, 32, 0x10000000, 73, 0, -1},      /* SH-3 */
      {42, 32, 0x08000000, 74, 0, -1},      /* SH-3E */
      {42, 32, 0x04000000, 75, 0, -1},      /* SH-4 */
      {42, 32, 0x00800000, 79, 0, -1},      /* SH-4A */
      {42, 32, 0x02000000, 77, 0, -1},      /* SH3-DSP */
      {43, 32, 0x00001234, 56, 0, -1},      /* SPARC */
      {1, 32, 0x00001234, 80, 0, -1},       /* M32 */
      {4, 32, 0x00001234, 82, 0, -1},       /* MC68000 */
      {52, 32, 0x00001234, 82, 0, -1},      /* MC68000 */
      {19, 32, 0x00001234, 83, 0, -1},      /* 80960 */
      {44, 32, 0x00000000, 84, 0, -1},      /* Tricore */
      {44, 32, 0x80000000, 85, 25, 0},      /* Tricore Rider A */
      {44, 32, 0x40000000, 86, 25, 1},      /* Tricore TC1v1.2 */
      {44, 32, 0x20000000, 87, 25, 3},      /* Tricore TC1v1.3 */
      {44, 32, 0x00800000, 88, 25, 6},      /* Tricore TC1v1.3.1 */
      {44, 32, 0x00400000, 89, 25, 7},      /* Tricore TC1v1.6 */
      {44, 32, 0x00200000, 90, 25, 11},     /* Tricore TC1v1.6P */
      {44, 32, 0x00100000, 91, 25, 14},     /* Tricore TC1v1.6.2 */
      {44, 32, 0x00080000, 92, 25, 16},     /* Tricore TC1v1.8 */
      {44, 32, 0x01000000, 84, 0, -1},      /* PCP: its value lies outside its mask, so the first row wins */
      {45, 32, 0x00001234, 116, 0, -1},     /* ARC A4 */
      {77, 32, 0x00001234, 109, 0, -1},     /* Javelin */
      {51, 32, 0x00001234, 93, 0, -1},      /* MIPS-X */
      {39, 32, 0x00001234, 98, 0, -1},      /* MCORE */
      {60, 32, 0x00001234, 104, 0, -1},     /* ST-100 */
      {57, 32, 0x00001234, 103, 0, -1},     /* NDR1 */
      {58, 32, 0x00001234, 108, 0, -1},     /* Star*Core */
      {79, 32, 0x00001234, 110, 0, -1},     /* ZSP */
      {63, 32, 0x00001234, 112, 0, -1},     /* PDSP */
      {102, 32, 0x00001234, 114, 35, -1},   /* MAX */
      {106, 32, 0x00001234, 124, 0, -1},    /* Blackfin */
      {31, 32, 0x00001234, 124, 0, -1},     /* Blackfin */
      {34, 32, 0x00001234, 124, 0, -1},     /* Blackfin */
      {61453, 32, 0x00001234, 127, 0, -1},  /* Media Procesor */
      {87, 32, 0x00001234, 94, 0, -1},      /* Renesas V850 or RH850 */
      {88, 32, 0x00001234, 115, 38, -1},    /* M32R */
      {93, 32, 0x00001234, 117, 0, -1},     /* ARC A5 */
      {121, 32, 0x00001234, 118, 40, -1},   /* RHFPP */
      {62, 32, 0x00001234, 129, 0, -1},     /* AMD x86_64 */
      {21, 32, 0x00001234, 65, 0, -1},      /* Power PC 64 */
      {61454, 32, 0x00001234, 131, 0, -1},  /* Texas Instruments */
      {50, 32, 0x00001234, 119, 0, -1},     /* IA-64 */
      {122, 32, 0x00000001, 130, 46, 2},    /* FireFly */
      {122, 32, 0x00000002, 130, 46, 0},    /* FireFly */
      {122, 32, 0x00000003, 130, 46, 1},    /* FireFly */
      {122, 32, 0x00000004, 130, 46, 4},    /* FireFly */
      {23, 32, 0x00001234, 132, 0, -1},     /* Synergistic Processor Unit */
      {11, 32, 0x00001234, 133, 0, -1},     /*  */
      {118, 32, 0x00001234, 134, 0, -1},    /* PIC24 / dsPIC30 */
      {61452, 32, 0x00001234, 135, 49, -1}, /* Nano */
      {183, 32, 0x00001234, 137, 50, -1},   /* ARM64 */
      {61455, 32, 0x00001234, 139, 51, -1}, /* Bosch GTM/MCS */
      {243, 32, 0x10, 140, 52, 2},          /* RISC-V 32-bit */
      {243, 32, 0x0, 140, 52, 0},           /* RISC-V 32-bit */
      {243, 64, 0x10, 141, 52, 3},          /* RISC-V 64-bit */
      {243, 64, 0x0, 141, 52, 1},           /* RISC-V 64-bit */
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(testing::Message() << "machine " << c.machine << std::hex << " flags 0x" << c.flags
                                      << (big ? " big" : " little"));
      Identified id = identify_bytes(dir, build_elf({c.width, big, c.machine, c.flags, {}}));
      ASSERT_TRUE(id.found);
      EXPECT_EQ(id.kind.kind, c.kind);
      EXPECT_EQ(id.kind.family_hint, c.family_hint);
      EXPECT_EQ(id.kind.variant_hint, c.variant_hint);
      EXPECT_EQ(id.kind.machine, c.machine);
      EXPECT_EQ(id.kind.format, 3u);
      EXPECT_EQ(id.kind.elf_class, (uint32_t)c.width);
      EXPECT_EQ(id.kind.data_big_endian, big);
      uint32_t flags = c.machine == 243 && c.width == 64 ? c.flags | 0x80000000u : c.flags;
      EXPECT_EQ(id.kind.flags, flags);
    }
  }
}

TEST(ObjfileElf, UnmatchedFlagsAndByteOrderRules) {
  testlib::TempDir dir;
  // FireFly with a low flags byte of 5 matches no row.
  Identified id = identify_bytes(dir, build_elf({32, false, 122, 0x05, {}}));
  EXPECT_EQ(id.kind.kind, 0u);
  EXPECT_EQ(id.kind.family_hint, 0u);
  EXPECT_EQ(id.kind.variant_hint, -1);
  EXPECT_EQ(id.kind.machine, 122u);

  struct Case {
    uint16_t machine;
    bool big;
    uint32_t flags;
    uint8_t code_big;
  } cases[] = {
      /* machine big  flags       code BE */
      {40, false, 0x00800000, 1}, /* ARM BE8 flag: code in the other order */
      {40, true, 0x00800000, 0},  {40, true, 0x05000000, 1},
      {44, true, 0, 0},  /* TriCore code is always little-endian */
      {183, true, 0, 0}, /* so is AArch64 code */
      {183, false, 0, 0},         {8, true, 0, 1},
      {3, false, 0, 0},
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
  std::string header = build_elf({64, false, 62, 0x1234, {}});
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
    EXPECT_EQ(id.kind.format, 3u);
    EXPECT_EQ(id.kind.machine, 0u);
    EXPECT_EQ(id.kind.kind, 0u);
    EXPECT_EQ(id.kind.flags, 0u);
    EXPECT_EQ(id.kind.elf_class, 0u);
    EXPECT_EQ(id.kind.data_big_endian, 1); /* data byte 0 is not 1 */
  }
  EXPECT_EQ(elf_get_status_cell(), nullptr); /* removed again */
}

TEST(ObjfilePe, MachineFieldDecidesKindTargetAndClass) {
  struct Case {
    uint8_t m0, m1;
    uint32_t kind, target, elf_class;
    uint8_t known;
  } cases[] = {
      /* machine   kind target class known */
      {0x4C, 0x01, 6, 1, 32, 1},   /* Intel 386 */
      {0x64, 0x86, 138, 1, 64, 1}, /* AMD64 */
      {0x64, 0xAA, 6, 1, 32, 0},   /* in no row: the "MZ" row stays, marked unknown */
      {0x84, 0x01, 28, 5, 32, 1},  /* Alpha */
      {0x01, 0xC2, 102, 7, 32, 1}, /* ARM */
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "machine bytes 0x" << (int)c.m0 << " 0x" << (int)c.m1);
    Identified id = identify_bytes(dir, build_pe(c.m0, c.m1, 0x8102));
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.kind, c.kind);
    EXPECT_EQ(id.kind.pe_machine, (uint32_t)c.m0 | (uint32_t)c.m1 << 8);
    EXPECT_EQ(id.kind.pe_machine_known, c.known);
    EXPECT_EQ(id.kind.target, c.target);
    EXPECT_EQ(id.kind.elf_class, c.elf_class);
    EXPECT_EQ(id.kind.format, 6u);
    EXPECT_EQ(id.kind.machine, 0u);
    EXPECT_EQ(id.kind.flags, 0xFFFF8102u); /* the characteristics word */
  }
}

TEST(ObjfilePe, MissingPeHeaderGivesNone) {
  testlib::TempDir dir;
  std::string beyond = build_pe(0x4C, 0x01);
  put(beyond, 0x3C, 0x10000, 4, false);
  std::string wrong = build_pe(0x4C, 0x01);
  wrong[0x43] = 'X';
  std::string negative = build_pe(0x4C, 0x01);
  put(negative, 0x3C, 0x80000000u, 4, false);
  for (const std::string &bytes : {std::string("MZ"), beyond, wrong, negative}) {
    SCOPED_TRACE(bytes.size());
    EXPECT_FALSE(identify_bytes(dir, bytes).found);
  }
}

TEST(ObjfileFixed, FixedMagicsAndDataFiles) {
  struct Case {
    const char *what;
    std::string bytes;
    std::string name;
    uint32_t format, kind, machine;
  } cases[] = {
      {"debug info 1", std::string("\x7FTVK\0\0\0\0\0\0\0\x01", 12), "f.bin", 9, 99, 1},
      {"debug info 7", std::string("\x7FTVK\0\0\0\0\0\0\0\x07", 12), "f.bin", 9, 128, 7},
      {"debug info 9", std::string("\x7FTVK\0\0\0\0\0\0\0\x09", 12), "f.bin", 18, 0, 0x547F},
      {"00 00 02 X", std::string("\0\0\x02X....", 8), "f.bin", 10, 0, 0},
      {"00 00 FF FF", std::string("\0\0\xFF\xFF....", 8), "f.bin", 11, 0, 0},
      {"resource", std::string("\0\0\0\0\x20\0\0\0\xFF\xFF\0\0\xFF\xFF\0\0", 16) + std::string(16, '\0'),
       "r.res", 14, 125, 0},
      {"zeros, not a resource", std::string(32, '\0'), "z.bin", 18, 0, 0},
      {"event data 1", std::string("\x01\x00zz", 4), "f.bin", 9, 120, 0},
      {"event data 3", std::string("\x02\x01zz", 4), "f.bin", 9, 121, 0},
      {"raw event stream", std::string("INT\0zzzz", 8), "f.bin", 9, 126, 0},
      {"VASLog", std::string("VLG\0zzzz", 8), "f.bin", 9, 142, 0},
      {"profile by suffix", std::string("hello"), "x.PRO", 13, 122, 0},
      {"profile dbp", std::string("hello"), "x.dbp", 13, 122, 0},
      {"gpro", std::string("hello"), "x.gpro", 13, 123, 0},
      {"profile suffix loses to data", std::string("\x01\x00zz", 4), "x.PRO", 9, 120, 0},
      {"unknown", std::string("hello"), "x.txt", 18, 0, 'h' + 256 * 'e'},
      {"0x7F E, no ELF",
       std::string("\x7F"
                   "Exxxxx",
                   7),
       "x.bin", 18, 0, 0x457F},
      {"0x7F E with profile suffix",
       std::string("\x7F"
                   "Exxxxx",
                   7),
       "x.pro", 13, 122, 0},
      {"empty file", std::string(), "e.bin", 18, 0, 0},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Identified id = identify_bytes(dir, c.bytes, c.name);
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.format, c.format);
    EXPECT_EQ(id.kind.kind, c.kind);
    EXPECT_EQ(id.kind.machine, c.machine);
  }
}

TEST(ObjfileArchive, ArchiveOpeningsAndCarriageReturnDamage) {
  struct Case {
    std::string bytes;
    uint32_t format;
    bool message;
  } cases[] = {
      {"!<arch>\nmember", 8, false},    {"<aiaff>\nmember", 12, false},  {"!<elfa>\nmember", 16, false},
      {"!<arch64>\nmember", 17, false}, {"!<arch>\r\nmember", 18, true}, {"!<elfa>\r\nxx", 18, true},
      {"<aiaff>\r\nxx", 18, true},      {"!<arch64>\r\nxx", 18, true},   {"!<arx>\nxx", 0, false},
  };
  testlib::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    testing::internal::CaptureStderr();
    Identified id = identify_bytes(dir, c.bytes, "lib.a");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.format, c.format);
    EXPECT_EQ(id.kind.kind, 0u);
    if (c.message) {
      EXPECT_NE(err.find("archive file '"), std::string::npos) << err;
      EXPECT_NE(
          err.find("lib.a' has had carriage-returns (\\r)\n\tinserted before new-lines (\\n) and is "
                   "unusable.\n\tNOTE: This can be caused by some Windows archive managers, which\n\tcan "
                   "corrupt binary files unless automatic CR/LF conversion is\n\texplicitly disabled.\n"),
          std::string::npos)
          << err;
    } else {
      EXPECT_EQ(err.find("carriage-returns"), std::string::npos) << err;
    }
  }
}

TEST(ObjfileFiles, MissingFileGivesNone) {
  EXPECT_EQ(objfile_identify("/nonexistent/dir/file.o"), nullptr);
  EXPECT_EQ(objfile_identify(nullptr), nullptr);
}

/* A V850 ELF file carrying the given ".note.renesas" section. */
std::string v850_with_note(const std::string &note, bool big = false, uint16_t machine = 87) {
  return build_elf({32, big, machine, 0xF0100000, {{".text", 1, "code"}, {".note.renesas", 7, note}}});
}

TEST(ObjfileRenesas, NoteBitsByTypeAndValue) {
  struct Case {
    const char *what;
    std::string note;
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
    ASSERT_TRUE(id.found);
    EXPECT_EQ(id.kind.kind, 94u);
    EXPECT_EQ(id.kind.coproc_bits, c.bits);
  }
  // Big-endian notes read in the file's order; machine 36 is V850 too.
  Identified id = identify_bytes(dir, v850_with_note(renesas_note(4, 1, true), true, 36));
  EXPECT_EQ(id.kind.coproc_bits, 0x02u);
  // Only V850 files are searched for the note.
  id = identify_bytes(dir, build_elf({32, false, 40, 0, {{".note.renesas", 7, renesas_note(4, 1, false)}}}));
  EXPECT_EQ(id.kind.coproc_bits, 0u);
}

} // namespace
