/*
** Codes of the executable readers, each written once: ELF machine numbers (e_machine) and
** identification bytes, the two leading bytes of COFF, PE and a.out files, and the
** classifier's kind and target codes. The format codes are the public ones of
** cpudetect/codes.h.
*/
#ifndef CPUDETECT_EXEC_OBJCODES_H
#define CPUDETECT_EXEC_OBJCODES_H

#include <cstdint>

#include "cpudetect/codes.h"

/* ELF machine numbers, named as the generic ABI names them. */
enum ElfMachine : uint32_t {
  EM_NONE = 0,
  EM_M32 = 1,
  EM_SPARC = 2,
  EM_386 = 3,
  EM_68K = 4,
  EM_486 = 6, /* Intel 80486; the generic ABI now gives 6 to EM_IAMCU */
  EM_MIPS = 8,
  EM_MIPS_RS3_LE = 10, /* MIPS R4000 in the classifier's names */
  EM_VPP500 = 17,
  EM_SPARC32PLUS = 18,
  EM_960 = 19,
  EM_PPC = 20,
  EM_PPC64 = 21,
  EM_S390 = 22,
  EM_SPU = 23,
  EM_V800 = 36,
  EM_FR20 = 37,
  EM_RH32 = 38,
  EM_MCORE = 39,
  EM_ARM = 40,
  EM_SH = 42,
  EM_SPARCV9 = 43,
  EM_TRICORE = 44,
  EM_ARC = 45,
  EM_IA_64 = 50,
  EM_MIPS_X = 51,
  EM_COLDFIRE = 52,
  EM_MMA = 54,
  EM_NDR1 = 57,
  EM_STARCORE = 58,
  EM_ST100 = 60,
  EM_X86_64 = 62,
  EM_PDSP = 63,
  EM_JAVELIN = 77,
  EM_FIREPATH = 78,
  EM_ZSP = 79,
  EM_V850 = 87,
  EM_M32R = 88,
  EM_ARC_COMPACT = 93, /* ARC A5 */
  EM_MAX = 102,
  EM_BLACKFIN = 106,
  EM_DSPIC30F = 118,
  EM_AARCH64 = 183,
  EM_RISCV = 243,

  /* Numbers outside the generic ABI's list (reserved there, or in the vendor range from
  ** 0xF000) that the toolchains of these families write. */
  EM_ETPU = 11,
  EM_BLACKFIN_31 = 31, /* Blackfin variant 2 */
  EM_BLACKFIN_34 = 34, /* Blackfin variant 0 */
  EM_RHFPP = 121,
  EM_FIREFLY = 122,
  EM_NANO = 0xF00C,       /* 61452 */
  EM_CYGNUS_MEP = 0xF00D, /* 61453: MeP, "Media Procesor" */
  EM_C6000 = 0xF00E,      /* 61454: Texas Instruments C6000 */
  EM_GTM = 0xF00F,        /* 61455: Bosch GTM/MCS */
};

/* The identification bytes of an ELF header that the readers look at, as the generic ABI
** names them: the class byte gives the word width, the data byte the byte order. */
constexpr int EI_CLASS = 4;
constexpr int EI_DATA = 5;
enum ElfClass : uint8_t { ELFCLASS32 = 1, ELFCLASS64 = 2 };
enum ElfData : uint8_t { ELFDATA2LSB = 1, ELFDATA2MSB = 2 };

/* The first two bytes of a file (for a PE file also the two bytes of its machine field),
** as one number read little-endian: first byte + 256 * second byte. That is how a PE
** machine field reads and how the classifier stores the leading bytes of an unknown file;
** a magic that its format stores big-endian therefore reads byte-swapped here. */
enum LeadingBytes : uint16_t {
  /* Rows of the COFF magic table, in its order. */
  COFF_I8086_A = 0x0144,     /* 44 01 */
  COFF_I8086_B = 0x0145,     /* 45 01 */
  COFF_I80186_A = 0x0146,    /* 46 01 */
  COFF_I80186_B = 0x0147,    /* 47 01 */
  COFF_I80286 = 0x014A,      /* 4A 01 */
  COFF_I386 = 0x014C,        /* 4C 01: PE machine IMAGE_FILE_MACHINE_I386 */
  COFF_AMD64 = 0x8664,       /* 64 86: PE machine IMAGE_FILE_MACHINE_AMD64 */
  COFF_MZ = 0x5A4D,          /* "MZ": the DOS header in front of a PE image */
  COFF_SPARCLITE = 0x3311,   /* 11 33 */
  COFF_V810 = 0x70C2,        /* C2 70 */
  COFF_V850 = 0x70C3,        /* C3 70 */
  COFF_V830 = 0x70C4,        /* C4 70 */
  COFF_SH_GNU = 0x0005,      /* 05 00 */
  COFF_SH_BE = 0xC271,       /* 71 C2 */
  COFF_SH_LE = 0x71C3,       /* C3 71 */
  COFF_TVK_MIPS_BE = 0x6501, /* 01 65 */
  COFF_TVK_MIPS_LE = 0x0166, /* 66 01 */
  COFF_MIPS_LE = 0x0162,     /* 62 01 */
  COFF_MIPS_BE = 0x6201,     /* 01 62: a big-endian machine */
  COFF_ALPHA = 0x0183,       /* 83 01 */
  COFF_TVK_I960 = 0x6002,    /* 02 60 */
  COFF_I960_LE = 0x0160,     /* 60 01 */
  COFF_I960_BE = 0x6001,     /* 01 60 */
  COFF_TVK_PPC_C3 = 0xC301,  /* 01 C3 */
  COFF_TVK_PPC_C4 = 0xC401,  /* 01 C4 */
  COFF_M68K_50 = 0x5001,     /* 01 50 */
  COFF_M68K_51 = 0x5101,     /* 01 51 */
  COFF_M68K_52 = 0x5201,     /* 01 52 */
  COFF_M68K_OLD_88 = 0x8800, /* 00 88 */
  COFF_M68K_OLD_89 = 0x8900, /* 00 89 */
  COFF_HPPA = 0x0B02,        /* 02 0B */
  COFF_XCOFF = 0xDF01,       /* 01 DF: PowerPC and RS6000 */
  COFF_VAX = 0x010B,         /* 0B 01 */
  COFF_ARM_0A = 0x0A00,      /* 00 0A */
  COFF_I960_0D = 0x010D,     /* 0D 01 */
  COFF_ALPHA_84 = 0x0184,    /* 84 01: PE machine IMAGE_FILE_MACHINE_ALPHA */
  COFF_ARM_C0 = 0xC001,      /* 01 C0 */
  COFF_ALPHA64 = 0x0284,     /* 84 02: PE machine IMAGE_FILE_MACHINE_ALPHA64 */
  COFF_M68K_68 = 0x6802,     /* 02 68 */
  COFF_TVK_MIPS_02 = 0x6602, /* 02 66 */
  COFF_TVK_MIPS_03 = 0x6603, /* 03 66 */
  COFF_M16 = 0x6604,         /* 04 66 */
  COFF_ARM_C2 = 0xC201,      /* 01 C2 */
  COFF_TI_LE = 0x00C2,       /* C2 00: Texas Instruments, little-endian */
  COFF_TI_BE = 0xC200,       /* 00 C2: Texas Instruments, big-endian */

  /* Openings that only the two-byte dispatch of the analysis knows. */
  AOUT_M68K_0002 = 0x0200,  /* 00 02: a.out 00 02 01 07 */
  AOUT_M68K_0102 = 0x0201,  /* 01 02: a.out 01 02 01 07, 08 and 0B */
  AOUT_M68K_8002 = 0x0280,  /* 80 02: a.out 80 02 01 07 */
  AOUT_VXWORKS = 0x0107,    /* 07 01: a.out 07 01 00 00 and 07 01 64 00 */
  AOUT_SPARC_0103 = 0x0301, /* 01 03: a.out 01 03 01 07 and 0B */
  AOUT_SPARC_8103 = 0x0381, /* 81 03: a.out 81 03 01 07 and 0B */
  SWAPPED_V850 = 0xC370,    /* 70 C3: COFF_V850 in the other byte order */
  SWAPPED_SH_BE = 0x71C2,   /* C2 71: COFF_SH_BE in the other byte order */
  SWAPPED_SH_LE = 0xC371,   /* 71 C3: COFF_SH_LE in the other byte order */
  ELF_OPENING = 0x457F,     /* 7F "E" */
};

/* The leading-bytes number of the bytes b0, b1. */
constexpr uint16_t leading_bytes(uint8_t b0, uint8_t b1) {
  return (uint16_t)(b0 | b1 << 8);
}

/* Target codes: the processor group of a COFF, PE or a.out machine, in the tables' own
** numbering. The analysis accepts a PE file only for OBJ_TARGET_X86. */
enum ObjTarget : uint32_t {
  OBJ_TARGET_NONE = 0, /* VAX */
  OBJ_TARGET_X86 = 1,
  OBJ_TARGET_M68K = 2,
  OBJ_TARGET_V800 = 3, /* NEC V810, V830, V850 */
  OBJ_TARGET_I960 = 4,
  OBJ_TARGET_ALPHA = 5,
  OBJ_TARGET_ARM = 7,
  OBJ_TARGET_TI = 9,
  OBJ_TARGET_HPPA = 14, /* HP/PA and PA-RISC */
  OBJ_TARGET_MIPS = 21,
  OBJ_TARGET_PPC = 26,
  OBJ_TARGET_SH = 28,
  OBJ_TARGET_SPARC = 29,
};

/* Kind codes: the machine or data-file kind of a classified file, 0 when unknown, each with
** the name the classifier's tables give it. Kinds of the same name may still differ. */
enum ObjKind : uint32_t {
  OBJ_KIND_NONE = 0,

  /* COFF and PE machines */
  OBJ_KIND_I8086_A = 1,      /* "Intel 8086" */
  OBJ_KIND_I8086_B = 2,      /* "Intel 8086" */
  OBJ_KIND_I80186_A = 3,     /* "Intel 80186" */
  OBJ_KIND_I80186_B = 4,     /* "Intel 80186" */
  OBJ_KIND_I80286 = 5,       /* "Intel 80286" */
  OBJ_KIND_I386 = 6,         /* "Intel x86": also the "MZ" row */
  OBJ_KIND_SPARCLITE = 9,    /* "SPARClite" */
  OBJ_KIND_V810 = 11,        /* "NEC V810" */
  OBJ_KIND_V850_COFF = 12,   /* "NEC V850" */
  OBJ_KIND_V830 = 13,        /* "NEC V830" */
  OBJ_KIND_SH_BE = 14,       /* "SH" */
  OBJ_KIND_SH_LE = 15,       /* "SH" */
  OBJ_KIND_SH_GNU = 16,      /* "SH (GNU COFF)" */
  OBJ_KIND_TVK_MIPS_BE = 17, /* "TVK MIPS" */
  OBJ_KIND_TVK_MIPS_LE = 18, /* "TVK MIPS" */
  OBJ_KIND_M16 = 22,         /* "M16" */
  OBJ_KIND_MIPS_LE = 26,     /* "MIPS" */
  OBJ_KIND_MIPS_BE = 27,     /* "MIPS (big endian machine)" */
  OBJ_KIND_ALPHA = 28,       /* "Alpha AXP" */
  OBJ_KIND_TVK_I960 = 29,    /* "TVK i960" */
  OBJ_KIND_I960_LE = 30,     /* "80960" */
  OBJ_KIND_I960_BE = 31,     /* "80960" */
  OBJ_KIND_TVK_PPC = 32,     /* "TVK PowerPC" */
  OBJ_KIND_PPC_XCOFF = 33,   /* "PowerPC" */
  OBJ_KIND_M68K_50 = 34,     /* "MC68000" */
  OBJ_KIND_M68K_51 = 35,     /* "MC68000" */
  OBJ_KIND_M68K_52 = 36,     /* "MC68000" */
  OBJ_KIND_M68K_OLD_88 = 37, /* "MC68000 (old)" */
  OBJ_KIND_M68K_OLD_89 = 38, /* "MC68000 (old)" */
  OBJ_KIND_HPPA = 39,        /* "HP/PA" */
  OBJ_KIND_RS6000 = 41,      /* "RS6000" */
  OBJ_KIND_VAX = 53,         /* "VAX" */
  OBJ_KIND_ARM_COFF = 102,   /* "ARM" */
  OBJ_KIND_TI = 131,         /* "Texas Instruments": COFF, and ELF machine EM_C6000 */
  OBJ_KIND_AMD64_COFF = 138, /* "x86_64" */

  /* a.out and PA-RISC executables; the suffix is the first two bytes */
  OBJ_KIND_SPARC_AOUT_0103 = 10,  /* "SPARC" */
  OBJ_KIND_SPARC_AOUT_8103 = 42,  /* "SPARC" */
  OBJ_KIND_VXWORKS_X86_B = 43,    /* "vxWorks x86": 07 01 64 00 */
  OBJ_KIND_VXWORKS_X86_A = 44,    /* "vxWorks x86": 07 01 00 00 */
  OBJ_KIND_M68K_AOUT_0102 = 45,   /* "MC68000" */
  OBJ_KIND_M68K_AOUT_8002 = 46,   /* "MC68000" */
  OBJ_KIND_M68K_AOUT_0002 = 47,   /* "MC68000" */
  OBJ_KIND_M68K_AOUT_0000 = 48,   /* "MC68000" */
  OBJ_KIND_M68K_AOUT_0100 = 49,   /* "MC68000" */
  OBJ_KIND_M68010_AOUT_0101 = 50, /* "MC68010" */
  OBJ_KIND_M68010_AOUT_0001 = 51, /* "MC68010" */
  OBJ_KIND_PARISC_1_1 = 113,      /* "PA-RISC 1.1" */

  /* ELF machines */
  OBJ_KIND_ELF_386 = 54,         /* "Intel x86" */
  OBJ_KIND_ELF_486 = 55,         /* "Intel 486" */
  OBJ_KIND_ELF_SPARC = 56,       /* "SPARC" */
  OBJ_KIND_ELF_SPARC32PLUS = 57, /* "SPARC32PLUS" */
  OBJ_KIND_ELF_MIPS_R4000 = 59,  /* "MIPS R4000" */
  OBJ_KIND_ELF_RH32 = 60,        /* "TRW RH-32" */
  OBJ_KIND_ELF_MMA = 61,         /* "Fujitsu MMA" */
  OBJ_KIND_ELF_MIPS_R3000 = 62,  /* "MIPS R2000/R3000" */
  OBJ_KIND_ELF_FR = 63,          /* "Fujitsu Risc" */
  OBJ_KIND_ELF_PPC = 64,         /* "Power PC" */
  OBJ_KIND_ELF_PPC64 = 65,       /* "Power PC 64" */
  OBJ_KIND_ELF_ARM = 69,         /* "ARM" */
  OBJ_KIND_ELF_SH = 70,          /* "SH" */
  OBJ_KIND_ELF_SH1 = 71,         /* "SH-1" */
  OBJ_KIND_ELF_SH2 = 72,         /* "SH-2" */
  OBJ_KIND_ELF_SH3 = 73,         /* "SH-3" */
  OBJ_KIND_ELF_SH3E = 74,        /* "SH-3E" */
  OBJ_KIND_ELF_SH4 = 75,         /* "SH-4" */
  OBJ_KIND_ELF_SH2_DSP = 76,     /* "SH2-DSP" */
  OBJ_KIND_ELF_SH3_DSP = 77,     /* "SH3-DSP" */
  OBJ_KIND_ELF_SH2A = 78,        /* "SH-2A" */
  OBJ_KIND_ELF_SH4A = 79,        /* "SH-4A" */
  OBJ_KIND_ELF_M32 = 80,         /* "M32" */
  OBJ_KIND_ELF_68K = 82,         /* "MC68000" */
  OBJ_KIND_ELF_960 = 83,         /* "80960" */
  OBJ_KIND_ELF_TRICORE = 84,     /* "Tricore" */
  OBJ_KIND_ELF_TC_RIDER_A = 85,  /* "Tricore Rider A" */
  OBJ_KIND_ELF_TC1V1_2 = 86,     /* "Tricore TC1v1.2" */
  OBJ_KIND_ELF_TC1V1_3 = 87,     /* "Tricore TC1v1.3" */
  OBJ_KIND_ELF_TC1V1_3_1 = 88,   /* "Tricore TC1v1.3.1" */
  OBJ_KIND_ELF_TC1V1_6 = 89,     /* "Tricore TC1v1.6" */
  OBJ_KIND_ELF_TC1V1_6P = 90,    /* "Tricore TC1v1.6P" */
  OBJ_KIND_ELF_TC1V1_6_2 = 91,   /* "Tricore TC1v1.6.2" */
  OBJ_KIND_ELF_TC1V1_8 = 92,     /* "Tricore TC1v1.8" */
  OBJ_KIND_ELF_MIPS_X = 93,      /* "MIPS-X" */
  OBJ_KIND_ELF_V850 = 94,        /* "Renesas V850 or RH850": its Renesas note is read */
  OBJ_KIND_ELF_PCP = 97,         /* "PCP" */
  OBJ_KIND_ELF_MCORE = 98,       /* "MCORE" */
  OBJ_KIND_ELF_NDR1 = 103,       /* "NDR1" */
  OBJ_KIND_ELF_ST100 = 104,      /* "ST-100" */
  OBJ_KIND_ELF_STARCORE = 108,   /* "Star*Core" */
  OBJ_KIND_ELF_JAVELIN = 109,    /* "Javelin" */
  OBJ_KIND_ELF_ZSP = 110,        /* "ZSP" */
  OBJ_KIND_ELF_FIREPATH = 111,   /* "FirePath" */
  OBJ_KIND_ELF_PDSP = 112,       /* "PDSP" */
  OBJ_KIND_ELF_MAX = 114,        /* "MAX" */
  OBJ_KIND_ELF_M32R = 115,       /* "M32R" */
  OBJ_KIND_ELF_ARC_A4 = 116,     /* "ARC A4" */
  OBJ_KIND_ELF_ARC_A5 = 117,     /* "ARC A5" */
  OBJ_KIND_ELF_RHFPP = 118,      /* "RHFPP" */
  OBJ_KIND_ELF_IA64 = 119,       /* "IA-64" */
  OBJ_KIND_ELF_BLACKFIN = 124,   /* "Blackfin" */
  OBJ_KIND_ELF_MEP = 127,        /* "Media Procesor" */
  OBJ_KIND_ELF_X86_64 = 129,     /* "AMD x86_64" */
  OBJ_KIND_ELF_FIREFLY = 130,    /* "FireFly" */
  OBJ_KIND_ELF_SPU = 132,        /* "Synergistic Processor Unit" */
  OBJ_KIND_ELF_ETPU = 133,       /* machine EM_ETPU; the table gives no name */
  OBJ_KIND_ELF_DSPIC30 = 134,    /* "PIC24 / dsPIC30" */
  OBJ_KIND_ELF_NANO = 135,       /* "Nano" */
  OBJ_KIND_ELF_AARCH64 = 137,    /* "ARM64" */
  OBJ_KIND_ELF_GTM = 139,        /* "Bosch GTM/MCS" */
  OBJ_KIND_ELF_RISCV32 = 140,    /* "RISC-V 32-bit" */
  OBJ_KIND_ELF_RISCV64 = 141,    /* "RISC-V 64-bit" */

  /* Debug information and data files */
  OBJ_KIND_DEBUG_INFO_1 = 99,        /* "Debug Info" */
  OBJ_KIND_DEBUG_INFO_2 = 100,       /* "Debug Info" */
  OBJ_KIND_DEBUG_INFO_3 = 101,       /* "Debug Info" */
  OBJ_KIND_EVENT_STREAM = 105,       /* "ORBIT EventLens Event Stream" */
  OBJ_KIND_EVENT_STREAM_INDEX = 106, /* "ORBIT EventLens Event Stream Index" */
  OBJ_KIND_VERSION_INFO = 107,       /* "OREV Version Info" */
  OBJ_KIND_POST_MORTEM_DATA = 120,   /* "ORBIT EventLens Post-Mortem Mode Data File" */
  OBJ_KIND_LIVE_DATA = 121,          /* "ORBIT EventLens Live Mode Data File" */
  OBJ_KIND_PROFILE_DATA = 122,       /* "ORBIT Profile Data File" */
  OBJ_KIND_GPRO_DATA = 123,          /* profile data of the ".gpro" kind; no name */
  OBJ_KIND_RESOURCE = 125,           /* "Microsoft Windows Resource File" */
  OBJ_KIND_RAW_EVENT_STREAM = 126,   /* "ORBIT EventLens Raw Event Stream File" */
  OBJ_KIND_ELFDIFF_PATCH = 128,      /* "elfdiff patch" */
  OBJ_KIND_VASLOG_DATA = 142,        /* "BASTION VASLog Raw Data File" */
};

#endif
