/*
** cpudetect codes: the numbers a host reads in an answer. Processor family codes ("type",
** "cpuFamilyType", "cpuMajorType"), container formats ("binFormat") and word widths
** ("binClass"). Plain C; a C or C++ host may include it.
*/
#ifndef CPUDETECT_CODES_H
#define CPUDETECT_CODES_H

/* Processor family codes. The first 25 are the family table that "ChooseCpuService"
** answers, in its order, each with the family's acronym ("cpuAcronym"). */
enum CpudetectFamily {
  CPUDETECT_FAMILY_NONE = 0,      /* no family found */
  CPUDETECT_FAMILY_MIPS = 10,     /* "mips" */
  CPUDETECT_FAMILY_68K = 3,       /* "68k" */
  CPUDETECT_FAMILY_FR = 21,       /* "fr" */
  CPUDETECT_FAMILY_ARC = 39,      /* "arc" */
  CPUDETECT_FAMILY_ARM = 24,      /* "arm" */
  CPUDETECT_FAMILY_BLACKFIN = 36, /* "bf" */
  CPUDETECT_FAMILY_C6000 = 41,    /* "c6000" */
  CPUDETECT_FAMILY_FIREFLY = 46,  /* "fly" */
  CPUDETECT_FAMILY_FIREPATH = 33, /* "firepath" */
  CPUDETECT_FAMILY_X86 = 4,       /* "x86" */
  CPUDETECT_FAMILY_IA64 = 43,     /* "ia64" */
  CPUDETECT_FAMILY_M32R = 38,     /* "m32r" */
  CPUDETECT_FAMILY_MEP = 37,      /* "mep" */
  CPUDETECT_FAMILY_PIC30 = 48,    /* "pic30" */
  CPUDETECT_FAMILY_PPC = 16,      /* "ppc": PowerPC */
  CPUDETECT_FAMILY_SH = 17,       /* "sh" */
  CPUDETECT_FAMILY_SPARC = 6,     /* "sparc" */
  CPUDETECT_FAMILY_SPU = 44,      /* "spu" */
  CPUDETECT_FAMILY_STARCORE = 30, /* "sc" */
  CPUDETECT_FAMILY_ETPU = 47,     /* "etpu" */
  CPUDETECT_FAMILY_TRICORE = 25,  /* "tri" */
  CPUDETECT_FAMILY_V850 = 14,     /* "v850" */
  CPUDETECT_FAMILY_NANO = 49,     /* "nano" */
  CPUDETECT_FAMILY_ARM64 = 50,    /* "arm64" */
  CPUDETECT_FAMILY_RISCV = 52,    /* "riscv": RISC-V */

  /* Codes outside the family table: "AnalyzeExecFile" may answer the first three and
  ** "CpuNameLookup" names the last two, but "ChooseCpuService" knows none of them. */
  CPUDETECT_FAMILY_MAX = 35,   /* ELF machine 102 */
  CPUDETECT_FAMILY_RHFPP = 40, /* ELF machine 121 */
  CPUDETECT_FAMILY_GTM = 51,   /* ELF machine 61455: Bosch GTM/MCS */
  CPUDETECT_FAMILY_V810 = 8,
  CPUDETECT_FAMILY_I960 = 15
};

/* Container formats of "binFormat". "AnalyzeExecFile" answers 6 for PE, 2 for Texas
** Instruments COFF, 3 for ELF, 13 or 18 for a file that begins with 0x7F "E" but is no
** ELF file, and 0 when only the first two bytes were read; the classifier behind it tells
** the others apart too. */
enum CpudetectFormat {
  CPUDETECT_FORMAT_NONE = 0,      /* not classified */
  CPUDETECT_FORMAT_AOUT = 1,      /* a.out-style executable */
  CPUDETECT_FORMAT_COFF = 2,      /* COFF, and Texas Instruments COFF */
  CPUDETECT_FORMAT_ELF = 3,       /* ELF */
  CPUDETECT_FORMAT_XCOFF = 5,     /* COFF of magic 0x01DF */
  CPUDETECT_FORMAT_PE = 6,        /* PE executable */
  CPUDETECT_FORMAT_HPPA = 7,      /* COFF of magic 0x020B (HP/PA) */
  CPUDETECT_FORMAT_ARCHIVE = 8,   /* archive "!<arch>\n" */
  CPUDETECT_FORMAT_DATA = 9,      /* debug information and event-analysis data files */
  CPUDETECT_FORMAT_0002X = 10,    /* the bytes 0x00 0x00 0x02 "X" */
  CPUDETECT_FORMAT_00FFFF = 11,   /* the bytes 0x00 0x00 0xFF 0xFF */
  CPUDETECT_FORMAT_AIAFF = 12,    /* archive "<aiaff>\n" */
  CPUDETECT_FORMAT_PROFILE = 13,  /* profile data, known by the file name's suffix */
  CPUDETECT_FORMAT_RESOURCE = 14, /* Windows resource file */
  CPUDETECT_FORMAT_PARISC = 15,   /* PA-RISC executable */
  CPUDETECT_FORMAT_ELFA = 16,     /* archive "!<elfa>\n" */
  CPUDETECT_FORMAT_ARCH64 = 17,   /* archive "!<arch64>\n" */
  CPUDETECT_FORMAT_UNKNOWN = 18   /* unknown, and an archive damaged by carriage returns */
};

/* Word widths of "binClass". */
enum CpudetectClass {
  CPUDETECT_CLASS_NONE = 0, /* unknown: a bare COFF magic, or an ELF class byte other than 1 or 2 */
  CPUDETECT_CLASS_32 = 32,
  CPUDETECT_CLASS_64 = 64
};

#endif
