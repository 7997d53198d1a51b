/*
** File kind identification: fixed magic tests, the archive test, and the COFF, a.out,
** PA-RISC and ELF machine tables, tried in a fixed order over a file's leading bytes.
*/
#include "exec/objfile.h"

#include <cstring>
#include <iterator>

#include "exec/elf_reader.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/paths.h"
#include "support/rows.h"
#include "support/text.h"

/* One row of the COFF magic table: the first two bytes of a file, or of a PE machine field. */
struct CoffMagicRow {
  // Packed by leading_bytes from two bytes in file order. coff_magic_lookup packs its input the
  // same way, so one table serves both the start of a file and a PE machine field.
  uint16_t bytes;     /* LeadingBytes */
  uint32_t kind;      /* ObjKind */
  // Also chooses the byte order in which the header's flags word is read, so a wrong value here
  // spoils more than the two flags in the record.
  uint8_t big_endian; /* sets both byte-order flags */
  uint32_t target;    /* ObjTarget */
  // Used only when the row matched the start of the file. A row found through a PE machine field
  // does not pass on its format, so the file stays marked as PE.
  uint32_t format;    /* CpudetectFormat */
};

/* One row of the a.out magic table, keyed by the first four bytes. */
struct AoutMagicRow {
  // Held in file order and compared with memcmp, so the byte order of the host has no influence.
  uint8_t bytes[4];
  uint32_t kind; /* ObjKind */
  uint8_t big_endian;
  uint32_t target; /* ObjTarget */
};

/* One row of the ELF machine table: e_machine, and flags that match when mask is 0 or
** (flags & mask) == value. */
struct ElfMachineRow {
  uint32_t machine; /* ElfMachine */
  // 0 makes the row accept any flags. Otherwise every bit set in value must also be set here, or
  // the row can never match.
  uint32_t mask;
  uint32_t value;
  uint32_t kind;        /* ObjKind */
  uint32_t family_hint; /* CpudetectFamily */
  // Signed and paired with OBJ_NO_VARIANT because 0 is a real variant, used by the first TriCore
  // variant row for example.
  int32_t variant_hint; /* OBJ_NO_VARIANT for none */
};

// clang-format off
/* The first matching row wins, so the second COFF_XCOFF row is never reached. */
static constexpr CoffMagicRow coff_magic_table[] = {
    /* bytes           kind                  BE target            format */
    {COFF_I8086_A,     OBJ_KIND_I8086_A,     0, OBJ_TARGET_X86,   CPUDETECT_FORMAT_COFF},
    {COFF_I8086_B,     OBJ_KIND_I8086_B,     0, OBJ_TARGET_X86,   CPUDETECT_FORMAT_COFF},
    {COFF_I80186_A,    OBJ_KIND_I80186_A,    0, OBJ_TARGET_X86,   CPUDETECT_FORMAT_COFF},
    {COFF_I80186_B,    OBJ_KIND_I80186_B,    0, OBJ_TARGET_X86,   CPUDETECT_FORMAT_COFF},
    {COFF_I80286,      OBJ_KIND_I80286,      0, OBJ_TARGET_X86,   CPUDETECT_FORMAT_COFF},
    {COFF_I386,        OBJ_KIND_I386,        0, OBJ_TARGET_X86,   CPUDETECT_FORMAT_COFF},
    {COFF_AMD64,       OBJ_KIND_AMD64_COFF,  0, OBJ_TARGET_X86,   CPUDETECT_FORMAT_COFF},
    {COFF_MZ,          OBJ_KIND_I386,        0, OBJ_TARGET_X86,   CPUDETECT_FORMAT_PE},
    {COFF_SPARCLITE,   OBJ_KIND_SPARCLITE,   1, OBJ_TARGET_SPARC, CPUDETECT_FORMAT_COFF},
    {COFF_V810,        OBJ_KIND_V810,        0, OBJ_TARGET_V800,  CPUDETECT_FORMAT_COFF},
    {COFF_V850,        OBJ_KIND_V850_COFF,   0, OBJ_TARGET_V800,  CPUDETECT_FORMAT_COFF},
    {COFF_V830,        OBJ_KIND_V830,        0, OBJ_TARGET_V800,  CPUDETECT_FORMAT_COFF},
    {COFF_SH_GNU,      OBJ_KIND_SH_GNU,      1, OBJ_TARGET_SH,    CPUDETECT_FORMAT_COFF},
    {COFF_SH_BE,       OBJ_KIND_SH_BE,       1, OBJ_TARGET_SH,    CPUDETECT_FORMAT_COFF},
    {COFF_SH_LE,       OBJ_KIND_SH_LE,       0, OBJ_TARGET_SH,    CPUDETECT_FORMAT_COFF},
    {COFF_TVK_MIPS_BE, OBJ_KIND_TVK_MIPS_BE, 1, OBJ_TARGET_MIPS,  CPUDETECT_FORMAT_COFF},
    {COFF_TVK_MIPS_LE, OBJ_KIND_TVK_MIPS_LE, 0, OBJ_TARGET_MIPS,  CPUDETECT_FORMAT_COFF},
    {COFF_MIPS_LE,     OBJ_KIND_MIPS_LE,     0, OBJ_TARGET_MIPS,  CPUDETECT_FORMAT_COFF},
    {COFF_MIPS_BE,     OBJ_KIND_MIPS_BE,     0, OBJ_TARGET_MIPS,  CPUDETECT_FORMAT_COFF},
    {COFF_ALPHA,       OBJ_KIND_ALPHA,       0, OBJ_TARGET_ALPHA, CPUDETECT_FORMAT_COFF},
    {COFF_TVK_I960,    OBJ_KIND_TVK_I960,    1, OBJ_TARGET_I960,  CPUDETECT_FORMAT_COFF},
    {COFF_I960_LE,     OBJ_KIND_I960_LE,     0, OBJ_TARGET_I960,  CPUDETECT_FORMAT_COFF},
    {COFF_I960_BE,     OBJ_KIND_I960_BE,     1, OBJ_TARGET_I960,  CPUDETECT_FORMAT_COFF},
    {COFF_TVK_PPC_C3,  OBJ_KIND_TVK_PPC,     1, OBJ_TARGET_PPC,   CPUDETECT_FORMAT_COFF},
    {COFF_TVK_PPC_C4,  OBJ_KIND_TVK_PPC,     1, OBJ_TARGET_PPC,   CPUDETECT_FORMAT_COFF},
    {COFF_M68K_50,     OBJ_KIND_M68K_50,     1, OBJ_TARGET_M68K,  CPUDETECT_FORMAT_COFF},
    {COFF_M68K_51,     OBJ_KIND_M68K_51,     1, OBJ_TARGET_M68K,  CPUDETECT_FORMAT_COFF},
    {COFF_M68K_52,     OBJ_KIND_M68K_52,     1, OBJ_TARGET_M68K,  CPUDETECT_FORMAT_COFF},
    {COFF_M68K_OLD_88, OBJ_KIND_M68K_OLD_88, 1, OBJ_TARGET_M68K,  CPUDETECT_FORMAT_COFF},
    {COFF_M68K_OLD_89, OBJ_KIND_M68K_OLD_89, 1, OBJ_TARGET_M68K,  CPUDETECT_FORMAT_COFF},
    {COFF_HPPA,        OBJ_KIND_HPPA,        1, OBJ_TARGET_HPPA,  CPUDETECT_FORMAT_HPPA},
    {COFF_XCOFF,       OBJ_KIND_PPC_XCOFF,   1, OBJ_TARGET_PPC,   CPUDETECT_FORMAT_XCOFF},
    {COFF_XCOFF,       OBJ_KIND_RS6000,      1, OBJ_TARGET_PPC,   CPUDETECT_FORMAT_COFF},
    {COFF_VAX,         OBJ_KIND_VAX,         0, OBJ_TARGET_NONE,  CPUDETECT_FORMAT_AOUT},
    {COFF_ARM_0A,      OBJ_KIND_ARM_COFF,    0, OBJ_TARGET_ARM,   CPUDETECT_FORMAT_COFF},
    {COFF_I960_0D,     OBJ_KIND_I960_LE,     0, OBJ_TARGET_I960,  CPUDETECT_FORMAT_COFF},
    {COFF_ALPHA_84,    OBJ_KIND_ALPHA,       0, OBJ_TARGET_ALPHA, CPUDETECT_FORMAT_COFF},
    {COFF_ARM_C0,      OBJ_KIND_ARM_COFF,    0, OBJ_TARGET_ARM,   CPUDETECT_FORMAT_COFF},
    {COFF_ALPHA64,     OBJ_KIND_ALPHA,       0, OBJ_TARGET_ALPHA, CPUDETECT_FORMAT_COFF},
    {COFF_M68K_68,     OBJ_KIND_M68K_50,     1, OBJ_TARGET_M68K,  CPUDETECT_FORMAT_COFF},
    {COFF_TVK_MIPS_02, OBJ_KIND_TVK_MIPS_BE, 1, OBJ_TARGET_MIPS,  CPUDETECT_FORMAT_COFF},
    {COFF_TVK_MIPS_03, OBJ_KIND_TVK_MIPS_BE, 1, OBJ_TARGET_MIPS,  CPUDETECT_FORMAT_COFF},
    {COFF_M16,         OBJ_KIND_M16,         1, OBJ_TARGET_MIPS,  CPUDETECT_FORMAT_COFF},
    {COFF_ARM_C2,      OBJ_KIND_ARM_COFF,    0, OBJ_TARGET_ARM,   CPUDETECT_FORMAT_COFF},
    {COFF_TI_LE,       OBJ_KIND_TI,          0, OBJ_TARGET_TI,    CPUDETECT_FORMAT_COFF},
    {COFF_TI_BE,       OBJ_KIND_TI,          1, OBJ_TARGET_TI,    CPUDETECT_FORMAT_COFF},
};

/* True when the RS6000 row is the only one that an earlier row of the same bytes shadows. */
static constexpr bool coff_magic_shadows_only_rs6000() {
  for (size_t i = 0; i < std::size(coff_magic_table); i++)
    for (size_t j = 0; j < i; j++)
      if (coff_magic_table[j].bytes == coff_magic_table[i].bytes && coff_magic_table[i].kind != OBJ_KIND_RS6000)
        return false;
  return true;
}
static_assert(coff_magic_shadows_only_rs6000(), "every COFF magic row but the RS6000 one is reached");

static constexpr AoutMagicRow aout_magic_table[] = {
    /* leading bytes           kind                       BE target */
    {{0x07, 0x01, 0x00, 0x00}, OBJ_KIND_VXWORKS_X86_A,    0, OBJ_TARGET_X86},
    {{0x07, 0x01, 0x64, 0x00}, OBJ_KIND_VXWORKS_X86_B,    0, OBJ_TARGET_X86},
    {{0x01, 0x02, 0x01, 0x07}, OBJ_KIND_M68K_AOUT_0102,   1, OBJ_TARGET_M68K},
    {{0x01, 0x02, 0x01, 0x08}, OBJ_KIND_M68K_AOUT_0102,   1, OBJ_TARGET_M68K},
    {{0x01, 0x02, 0x01, 0x0B}, OBJ_KIND_M68K_AOUT_0102,   1, OBJ_TARGET_M68K},
    {{0x80, 0x02, 0x01, 0x07}, OBJ_KIND_M68K_AOUT_8002,   1, OBJ_TARGET_M68K},
    {{0x00, 0x02, 0x01, 0x07}, OBJ_KIND_M68K_AOUT_0002,   1, OBJ_TARGET_M68K},
    {{0x01, 0x03, 0x01, 0x07}, OBJ_KIND_SPARC_AOUT_0103,  1, OBJ_TARGET_SPARC},
    {{0x01, 0x03, 0x01, 0x0B}, OBJ_KIND_SPARC_AOUT_0103,  1, OBJ_TARGET_SPARC},
    {{0x81, 0x03, 0x01, 0x07}, OBJ_KIND_SPARC_AOUT_8103,  1, OBJ_TARGET_SPARC},
    {{0x81, 0x03, 0x01, 0x0B}, OBJ_KIND_SPARC_AOUT_8103,  1, OBJ_TARGET_SPARC},
    {{0x00, 0x00, 0x01, 0x07}, OBJ_KIND_M68K_AOUT_0000,   1, OBJ_TARGET_M68K},
    {{0x01, 0x00, 0x01, 0x07}, OBJ_KIND_M68K_AOUT_0100,   1, OBJ_TARGET_M68K},
    {{0x01, 0x01, 0x01, 0x07}, OBJ_KIND_M68010_AOUT_0101, 1, OBJ_TARGET_M68K},
    {{0x00, 0x01, 0x01, 0x07}, OBJ_KIND_M68010_AOUT_0001, 1, OBJ_TARGET_M68K},
};
static_assert(rows_keys_distinct(aout_magic_table,
                                 [](const AoutMagicRow &row) {
                                   return (uint32_t)row.bytes[0] << 24 | (uint32_t)row.bytes[1] << 16 |
                                          (uint32_t)row.bytes[2] << 8 | row.bytes[3];
                                 }),
              "every a.out magic is in the table once");

/* The one PA-RISC magic: tried after the data-file tests, not with the a.out table. */
static const AoutMagicRow parisc_magic = {{0x02, 0x10, 0x01, 0x08}, OBJ_KIND_PARISC_1_1, 1, OBJ_TARGET_HPPA};

/* Searched in order for the first row of the machine whose mask is 0 or whose masked
** flags equal the value. */
static constexpr ElfMachineRow elf_machine_table[] = {
    /* machine       mask        value       kind                      family hint               variant hint */
    {EM_386,         0,          0,          OBJ_KIND_ELF_386,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_486,         0,          0,          OBJ_KIND_ELF_486,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SPARC,       0,          0,          OBJ_KIND_ELF_SPARC,       CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SPARC32PLUS, 0,          0,          OBJ_KIND_ELF_SPARC32PLUS, CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_MIPS_RS3_LE, 0,          0,          OBJ_KIND_ELF_MIPS_R4000,  CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_RH32,        0,          0,          OBJ_KIND_ELF_RH32,        CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_MMA,         0,          0,          OBJ_KIND_ELF_MMA,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_MIPS,        0,          0,          OBJ_KIND_ELF_MIPS_R3000,  CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_FIREPATH,    0,          0,          OBJ_KIND_ELF_FIREPATH,    CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_FR20,        0,          0,          OBJ_KIND_ELF_FR,          CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_PPC,         0,          0,          OBJ_KIND_ELF_PPC,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_V800,        0,          0,          OBJ_KIND_ELF_V850,        CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_ARM,         0,          0,          OBJ_KIND_ELF_ARM,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SH,          0xFF800000, 0x00000000, OBJ_KIND_ELF_SH,          CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SH,          0xFF800000, 0x80000000, OBJ_KIND_ELF_SH2_DSP,     CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SH,          0xFF800000, 0x40000000, OBJ_KIND_ELF_SH1,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SH,          0xFF800000, 0x20000000, OBJ_KIND_ELF_SH2,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SH,          0xFF800000, 0x01000000, OBJ_KIND_ELF_SH2A,        CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SH,          0xFF800000, 0x10000000, OBJ_KIND_ELF_SH3,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SH,          0xFF800000, 0x08000000, OBJ_KIND_ELF_SH3E,        CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SH,          0xFF800000, 0x04000000, OBJ_KIND_ELF_SH4,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SH,          0xFF800000, 0x00800000, OBJ_KIND_ELF_SH4A,        CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SH,          0xFF800000, 0x02000000, OBJ_KIND_ELF_SH3_DSP,     CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_SPARCV9,     0,          0,          OBJ_KIND_ELF_SPARC,       CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_M32,         0,          0,          OBJ_KIND_ELF_M32,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_68K,         0,          0,          OBJ_KIND_ELF_68K,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_COLDFIRE,    0,          0,          OBJ_KIND_ELF_68K,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_960,         0,          0,          OBJ_KIND_ELF_960,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_TRICORE,     0xF0F80000, 0x00000000, OBJ_KIND_ELF_TRICORE,     CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_TRICORE,     0xF0F80000, 0x80000000, OBJ_KIND_ELF_TC_RIDER_A,  CPUDETECT_FAMILY_TRICORE, 0},
    {EM_TRICORE,     0xF0F80000, 0x40000000, OBJ_KIND_ELF_TC1V1_2,     CPUDETECT_FAMILY_TRICORE, 1},
    {EM_TRICORE,     0xF0F80000, 0x20000000, OBJ_KIND_ELF_TC1V1_3,     CPUDETECT_FAMILY_TRICORE, 3},
    {EM_TRICORE,     0xF0F80000, 0x00800000, OBJ_KIND_ELF_TC1V1_3_1,   CPUDETECT_FAMILY_TRICORE, 6},
    {EM_TRICORE,     0xF0F80000, 0x00400000, OBJ_KIND_ELF_TC1V1_6,     CPUDETECT_FAMILY_TRICORE, 7},
    {EM_TRICORE,     0xF0F80000, 0x00200000, OBJ_KIND_ELF_TC1V1_6P,    CPUDETECT_FAMILY_TRICORE, 11},
    {EM_TRICORE,     0xF0F80000, 0x00100000, OBJ_KIND_ELF_TC1V1_6_2,   CPUDETECT_FAMILY_TRICORE, 14},
    {EM_TRICORE,     0xF0F80000, 0x00080000, OBJ_KIND_ELF_TC1V1_8,     CPUDETECT_FAMILY_TRICORE, 16},
    {EM_TRICORE,     0xF0F80000, 0x01000000, OBJ_KIND_ELF_PCP,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_ARC,         0,          0,          OBJ_KIND_ELF_ARC_A4,      CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_JAVELIN,     0,          0,          OBJ_KIND_ELF_JAVELIN,     CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_MIPS_X,      0,          0,          OBJ_KIND_ELF_MIPS_X,      CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_MCORE,       0,          0,          OBJ_KIND_ELF_MCORE,       CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_ST100,       0,          0,          OBJ_KIND_ELF_ST100,       CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_NDR1,        0,          0,          OBJ_KIND_ELF_NDR1,        CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_STARCORE,    0,          0,          OBJ_KIND_ELF_STARCORE,    CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_ZSP,         0,          0,          OBJ_KIND_ELF_ZSP,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_PDSP,        0,          0,          OBJ_KIND_ELF_PDSP,        CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_MAX,         0,          0,          OBJ_KIND_ELF_MAX,         CPUDETECT_FAMILY_MAX,     OBJ_NO_VARIANT},
    {EM_BLACKFIN,    0,          0,          OBJ_KIND_ELF_BLACKFIN,    CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_BLACKFIN_31, 0,          0,          OBJ_KIND_ELF_BLACKFIN,    CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_BLACKFIN_34, 0,          0,          OBJ_KIND_ELF_BLACKFIN,    CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_CYGNUS_MEP,  0,          0,          OBJ_KIND_ELF_MEP,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_V850,        0,          0,          OBJ_KIND_ELF_V850,        CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_M32R,        0,          0,          OBJ_KIND_ELF_M32R,        CPUDETECT_FAMILY_M32R,    OBJ_NO_VARIANT},
    {EM_ARC_COMPACT, 0,          0,          OBJ_KIND_ELF_ARC_A5,      CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_RHFPP,       0,          0,          OBJ_KIND_ELF_RHFPP,       CPUDETECT_FAMILY_RHFPP,   OBJ_NO_VARIANT},
    {EM_X86_64,      0,          0,          OBJ_KIND_ELF_X86_64,      CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_PPC64,       0,          0,          OBJ_KIND_ELF_PPC64,       CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_C6000,       0,          0,          OBJ_KIND_TI,              CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_IA_64,       0,          0,          OBJ_KIND_ELF_IA64,        CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_FIREFLY,     0x000000FF, 0x00000001, OBJ_KIND_ELF_FIREFLY,     CPUDETECT_FAMILY_FIREFLY, 2},
    {EM_FIREFLY,     0x000000FF, 0x00000002, OBJ_KIND_ELF_FIREFLY,     CPUDETECT_FAMILY_FIREFLY, 0},
    {EM_FIREFLY,     0x000000FF, 0x00000003, OBJ_KIND_ELF_FIREFLY,     CPUDETECT_FAMILY_FIREFLY, 1},
    {EM_FIREFLY,     0x000000FF, 0x00000004, OBJ_KIND_ELF_FIREFLY,     CPUDETECT_FAMILY_FIREFLY, 4},
    {EM_SPU,         0,          0,          OBJ_KIND_ELF_SPU,         CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_ETPU,        0,          0,          OBJ_KIND_ELF_ETPU,        CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_DSPIC30F,    0,          0,          OBJ_KIND_ELF_DSPIC30,     CPUDETECT_FAMILY_NONE,    OBJ_NO_VARIANT},
    {EM_NANO,        0,          0,          OBJ_KIND_ELF_NANO,        CPUDETECT_FAMILY_NANO,    OBJ_NO_VARIANT},
    {EM_AARCH64,     0,          0,          OBJ_KIND_ELF_AARCH64,     CPUDETECT_FAMILY_ARM64,   OBJ_NO_VARIANT},
    {EM_GTM,         0,          0,          OBJ_KIND_ELF_GTM,         CPUDETECT_FAMILY_GTM,     OBJ_NO_VARIANT},
    {EM_RISCV,       0x80000010, 0x00000010, OBJ_KIND_ELF_RISCV32,     CPUDETECT_FAMILY_RISCV,   2},
    {EM_RISCV,       0x80000000, 0x00000000, OBJ_KIND_ELF_RISCV32,     CPUDETECT_FAMILY_RISCV,   0},
    {EM_RISCV,       0x80000010, 0x80000010, OBJ_KIND_ELF_RISCV64,     CPUDETECT_FAMILY_RISCV,   3},
    {EM_RISCV,       0x80000000, 0x80000000, OBJ_KIND_ELF_RISCV64,     CPUDETECT_FAMILY_RISCV,   1},
};
// clang-format on

/* True when no flags word matches the row: its value has a bit outside its mask. */
static constexpr bool elf_machine_row_matches_nothing(const ElfMachineRow &row) {
  return row.mask != 0 && (row.value & ~row.mask) != 0;
}

/* True when the PCP row, kept as the table was given, is the only row that nothing matches. */
static constexpr bool elf_machine_rows_match_but_pcp() {
  for (const ElfMachineRow &row : elf_machine_table)
    if (elf_machine_row_matches_nothing(row) && row.kind != OBJ_KIND_ELF_PCP) return false;
  return true;
}
static_assert(elf_machine_rows_match_but_pcp(), "every ELF machine row but the PCP one can match");

/* True when earlier, met first, matches every flags word that later matches, later matching
** some. */
static constexpr bool elf_machine_row_covers(const ElfMachineRow &earlier, const ElfMachineRow &later) {
  if (earlier.machine != later.machine || elf_machine_row_matches_nothing(later)) return false;
  if (earlier.mask == 0) return true;
  if (later.mask == 0) return false;
  return (earlier.mask & ~later.mask) == 0 && (later.value & earlier.mask) == earlier.value;
}
static_assert(rows_all_reachable(elf_machine_table, elf_machine_row_covers),
              "no ELF machine row is shadowed by an earlier row of its machine");

constexpr size_t ELF_MACHINE_ROWS = std::size(elf_machine_table);

/* The rows of the ELF machine table ordered by machine, the rows of one machine in table
** order, so that a lookup halves its range instead of walking every row before its own. */
struct ElfMachineIndex {
  uint8_t rows[ELF_MACHINE_ROWS];
};

static constexpr ElfMachineIndex elf_machine_index_of_table() {
  ElfMachineIndex index{};
  for (size_t i = 0; i < ELF_MACHINE_ROWS; i++) {
    size_t at = i; /* a stable insertion: equal machines keep their table order */
    while (at > 0 && elf_machine_table[index.rows[at - 1]].machine > elf_machine_table[i].machine) {
      index.rows[at] = index.rows[at - 1];
      at--;
    }
    index.rows[at] = (uint8_t)i;
  }
  return index;
}
static constexpr ElfMachineIndex elf_machine_index = elf_machine_index_of_table();

/* True when the index orders the rows by machine and keeps the table order within one. */
static constexpr bool elf_machine_index_ordered() {
  for (size_t i = 1; i < ELF_MACHINE_ROWS; i++) {
    const ElfMachineRow &before = elf_machine_table[elf_machine_index.rows[i - 1]];
    const ElfMachineRow &row = elf_machine_table[elf_machine_index.rows[i]];
    if (before.machine > row.machine) return false;
    if (before.machine == row.machine && elf_machine_index.rows[i - 1] > elf_machine_index.rows[i])
      return false;
  }
  return true;
}
static_assert(elf_machine_index_ordered(), "the index orders the machine table stably");

/* Kind codes of the debug-information files, by subtype 1 to 7. */
static const uint32_t debug_info_kinds[] = {
    OBJ_KIND_DEBUG_INFO_1,       OBJ_KIND_DEBUG_INFO_2, OBJ_KIND_DEBUG_INFO_3,  OBJ_KIND_EVENT_STREAM,
    OBJ_KIND_EVENT_STREAM_INDEX, OBJ_KIND_VERSION_INFO, OBJ_KIND_ELFDIFF_PATCH,
};
// The position is the subtype less one, so the entries must stay in subtype order.
static_assert(std::size(debug_info_kinds) == 7, "one kind per subtype 1 to 7");

/* The PE header's bytes that are read: the signature, the machine field and, at 22, the
** characteristics. */
constexpr size_t PE_HEADER_BYTES = 24;

/* count bytes at offset into out, a byte past the end of the file reading 0xFF: from the
** head when they lie within it or the file ends within it, else from the file. */
static void objfile_bytes_at(PlatFile file, const ObjFileHead &head, uint32_t offset, uint8_t *out,
                             size_t count) {
  if ((size_t)offset + count <= head.got) {
    memcpy(out, head.bytes + offset, count);
    return;
  }
  if (head.at_end) {
    for (size_t i = 0; i < count; i++)
      out[i] = (uint8_t)head.byte((size_t)offset + i);
    return;
  }
  size_t got = gen_pread(file, out, count, offset, nullptr);
  memset(out + got, 0xFF, count - got);
}

/* Archive test results, in the order of archive_formats. */
enum ArchiveResult {
  // For instance "!<arm>": it passes the four-character test but matches no full signature. It
  // maps to the format NONE, and the other tests are still skipped.
  ARCHIVE_OTHER = 0,   /* an opening of an archive that is none */
  ARCHIVE_NONE = 1,    /* not an archive */
  ARCHIVE_ARCH = 2,    /* "!<arch>\n" */
  ARCHIVE_AIAFF = 3,   /* "<aiaff>\n" */
  ARCHIVE_ELFA = 4,    /* "!<elfa>\n" */
  ARCHIVE_ARCH64 = 5,  /* "!<arch64>\n" */
  // Maps to the format UNKNOWN. The caller gets a record, not a null result, and the user gets a
  // message.
  ARCHIVE_DAMAGED = 6, /* carriage returns inserted before the line feed */
  ARCHIVE_RESULTS
};

/* Format codes of the archive results, by ArchiveResult. */
static const uint32_t archive_formats[] = {
    CPUDETECT_FORMAT_NONE, CPUDETECT_FORMAT_NONE,   CPUDETECT_FORMAT_ARCHIVE, CPUDETECT_FORMAT_AIAFF,
    CPUDETECT_FORMAT_ELFA, CPUDETECT_FORMAT_ARCH64, CPUDETECT_FORMAT_UNKNOWN,
};
// archive_formats is indexed directly by the result of archive_test, so a new result needs a
// format at the same position.
static_assert(std::size(archive_formats) == ARCHIVE_RESULTS, "one format per archive result");

/* True when the file opens with prefix, a literal without zeros of at most 11 bytes. The
** archive test reads the first 11 bytes as a text, which a zero ends; a zero matches no byte
** of a prefix, so the bytes compare as that text does. */
template <size_t N> static bool opens_with(const ObjFileHead &head, const char (&prefix)[N]) {
  static_assert(N - 1 <= 11, "a prefix lies within the first 11 bytes");
  return memcmp(head.bytes, prefix, N - 1) == 0;
}

/* Classifies the opening of the file: its first 11 bytes taken as a text. */
static int archive_test(const ObjFileHead &head, const char *name) {
  if (!opens_with(head, "!<ar") && !opens_with(head, "<aia") && !opens_with(head, "!<el"))
    return ARCHIVE_NONE;
  if (opens_with(head, "!<arch>\n")) return ARCHIVE_ARCH;
  if (opens_with(head, "<aiaff>\n")) return ARCHIVE_AIAFF;
  if (opens_with(head, "!<elfa>\n")) return ARCHIVE_ELFA;
  if (opens_with(head, "!<arch64>\n")) return ARCHIVE_ARCH64;
  if (opens_with(head, "!<arch>\r\n") || opens_with(head, "!<elfa>\r\n") || opens_with(head, "<aiaff>\r\n") ||
      opens_with(head, "!<arch64>\r\n")) {
    gen_error("archive file '%s' has had carriage-returns (\\r)\n\tinserted before new-lines (\\n) and is "
              "unusable.\n\tNOTE: This can be caused by some Windows archive managers, which\n\tcan corrupt "
              "binary files unless automatic CR/LF conversion is\n\texplicitly disabled.\n",
              name ? name : "<unknown>");
    return ARCHIVE_DAMAGED;
  }
  return ARCHIVE_OTHER;
}

// Returns a pointer into the static table, or null when no row has these two bytes. The arguments
// are in file order, first byte first.
static const CoffMagicRow *coff_magic_lookup(uint8_t b0, uint8_t b1) {
  uint16_t bytes = leading_bytes(b0, b1);
  for (const CoffMagicRow &row : coff_magic_table)
    if (row.bytes == bytes) return &row;
  return nullptr;
}

// b must point to at least four readable bytes. Returns null when no row matches.
static const AoutMagicRow *aout_magic_lookup(const uint8_t *b) {
  for (const AoutMagicRow &row : aout_magic_table)
    if (memcmp(row.bytes, b, 4) == 0) return &row;
  return nullptr;
}

/* The first row of the table, in table order, for the machine whose mask is 0 or whose
** masked flags equal the value. */
static const ElfMachineRow *elf_machine_lookup(uint32_t machine, uint32_t flags) {
  size_t low = 0, high = ELF_MACHINE_ROWS;
  while (low < high) {
    size_t middle = (low + high) / 2;
    if (elf_machine_table[elf_machine_index.rows[middle]].machine < machine)
      low = middle + 1;
    else
      high = middle;
  }
  for (; low < ELF_MACHINE_ROWS; low++) {
    const ElfMachineRow &row = elf_machine_table[elf_machine_index.rows[low]];
    if (row.machine != machine) break;
    if (row.mask == 0 || (flags & row.mask) == row.value) return &row;
  }
  return nullptr;
}

// Leaves the format alone on purpose of its second use: for a PE file it runs once with the "MZ"
// row and again with the machine's row, which replaces the kind, byte order, target and class but
// must not replace the PE format.
static void take_coff_row(ObjFileKind *r, const CoffMagicRow *row) {
  r->kind = row->kind;
  r->code_big_endian = row->big_endian;
  r->data_big_endian = row->big_endian;
  r->target = row->target;
  // The class comes from the kind, as the table has no column for it. A new 64-bit row must be
  // added to this test, otherwise it is reported as 32-bit.
  r->elf_class = row->kind == OBJ_KIND_AMD64_COFF ? CPUDETECT_CLASS_64 : CPUDETECT_CLASS_32;
}

/* Reads the ELF header from the head into the record, and a V850 file's Renesas note. */
static void identify_elf(PlatFile file, const ObjFileHead &head, ObjFileKind *r) {
  // Reading a damaged file must never end the process: the reader's errors mark it failed.
  ElfReader reader = elf_reader_over(file, true);
  // The class byte is in the head already; a file too short to hold the identification
  // bytes fails as the reader's class query would.
  int width = -1;
  if (head.got < 16)
    elf_error(&reader, "read failed, unexpected EOF", nullptr);
  else if (head.bytes[EI_CLASS] == ELFCLASS32 || head.bytes[EI_CLASS] == ELFCLASS64)
    width = head.bytes[EI_CLASS] == ELFCLASS32 ? 32 : 64;
  // The header lies within the head already read: no seek back, no second read.
  ElfHeader header;
  memset(&header, 0, sizeof header);
  genelf_parse_header(&reader, 0, head.bytes, head.got, &header, width);
  uint32_t machine = header.e_machine, flags = header.e_flags;
  uint8_t class_byte = header.e_ident[EI_CLASS], data_byte = header.e_ident[EI_DATA];
  if (reader.failed) machine = flags = class_byte = data_byte = 0;

  // The RISC-V flags carry no width, so bit 31 stands for the 64-bit class from here on.
  if (machine == EM_RISCV) flags = class_byte == ELFCLASS64 ? flags | 0x80000000u : flags & ~0x80000000u;
  const ElfMachineRow *row = elf_machine_lookup(machine, flags);
  r->machine = machine;
  r->variant_hint = OBJ_NO_VARIANT;
  if (row) {
    r->kind = row->kind;
    r->family_hint = row->family_hint;
    r->variant_hint = row->variant_hint;
  }
  r->data_big_endian = data_byte != ELFDATA2LSB;
  if (machine == EM_TRICORE || machine == EM_AARCH64)
    r->code_big_endian = 0;
  else if (machine == EM_ARM && (flags & 0x00800000u)) /* BE8: code little-endian in a big-endian file */
    r->code_big_endian = !r->data_big_endian;
  else
    r->code_big_endian = r->data_big_endian;
  r->elf_class = class_byte == ELFCLASS32   ? CPUDETECT_CLASS_32
                 : class_byte == ELFCLASS64 ? CPUDETECT_CLASS_64
                                            : CPUDETECT_CLASS_NONE;
  r->format = CPUDETECT_FORMAT_ELF;
  r->flags = flags;
  if (r->kind == OBJ_KIND_ELF_V850) r->coproc_bits |= renesas_note_bits(&reader, &header);
}

/* The table tests. Gives false when a file that begins "MZ" has no PE header. */
static bool identify_by_tables(PlatFile file, const char *name, const ObjFileHead &head, ObjFileKind *r) {
  const uint8_t *b = head.bytes;
  if (const CoffMagicRow *row = coff_magic_lookup(b[0], b[1])) {
    take_coff_row(r, row);
    r->format = row->format;
    bool big = row->big_endian;
    if (row->format == CPUDETECT_FORMAT_PE) {
      // The PE header: "PE" and two zeros, the machine field, then the characteristics 16
      // bytes further on. A negative offset is a position no seek reaches.
      int32_t pe_offset = (int32_t)head.u32(0x3C, big);
      if (pe_offset < 0) return false;
      uint8_t pe[PE_HEADER_BYTES];
      objfile_bytes_at(file, head, (uint32_t)pe_offset, pe, sizeof pe);
      if (memcmp(pe, "PE\0\0", 4) != 0) return false;
      r->pe_machine = (uint32_t)pe[4] | (uint32_t)pe[5] << 8;
      if (const CoffMagicRow *machine = coff_magic_lookup(pe[4], pe[5])) {
        take_coff_row(r, machine);
        big = machine->big_endian;
        r->pe_machine_known = 1;
      }
      uint32_t characteristics = big ? (uint32_t)pe[22] << 8 | pe[23] : pe[22] | (uint32_t)pe[23] << 8;
      r->flags = (uint32_t)(int32_t)(int16_t)characteristics;
    } else {
      r->flags = (uint32_t)(int32_t)(int16_t)head.u16(18, big); /* the COFF header's flags */
    }
    return true;
  }
  if (const AoutMagicRow *row = aout_magic_lookup(b)) {
    r->kind = row->kind;
    r->code_big_endian = r->data_big_endian = row->big_endian;
    r->target = row->target;
    r->elf_class = CPUDETECT_CLASS_32;
    r->format = CPUDETECT_FORMAT_AOUT;
    r->flags = 0;
    return true;
  }
  r->elf_class = CPUDETECT_CLASS_32;
  r->kind = OBJ_KIND_NONE;
  const char *extension = gen_extension(name);
  if (extension && (gen_strequal(extension, "pro") || gen_strequal(extension, "dbp"))) {
    r->kind = OBJ_KIND_PROFILE_DATA;
    r->format = CPUDETECT_FORMAT_PROFILE;
  } else if (extension && gen_strequal(extension, "gpro")) {
    r->kind = OBJ_KIND_GPRO_DATA;
    r->format = CPUDETECT_FORMAT_PROFILE;
  } else {
    r->format = CPUDETECT_FORMAT_UNKNOWN;
  }
  r->flags = 0;
  uint8_t either = b[0] | b[1];
  if (either == 1 || either == 2 || either == 4) {
    r->format = CPUDETECT_FORMAT_DATA;
    r->kind = OBJ_KIND_POST_MORTEM_DATA;
  } else if (either == 3) {
    r->format = CPUDETECT_FORMAT_DATA;
    r->kind = OBJ_KIND_LIVE_DATA;
  } else if (memcmp(b, "INT\0", 4) == 0) {
    r->format = CPUDETECT_FORMAT_DATA;
    r->kind = OBJ_KIND_RAW_EVENT_STREAM;
  } else if (memcmp(b, "VLG\0", 4) == 0) {
    r->format = CPUDETECT_FORMAT_DATA;
    r->kind = OBJ_KIND_VASLOG_DATA;
  } else if (memcmp(b, parisc_magic.bytes, 4) == 0) {
    r->format = CPUDETECT_FORMAT_PARISC;
    r->kind = parisc_magic.kind;
    r->target = parisc_magic.target;
    r->code_big_endian = r->data_big_endian = parisc_magic.big_endian;
    r->elf_class = CPUDETECT_CLASS_32;
  }
  return true;
}

/* The fixed tests and the tables over the file's head. Gives false for "MZ" without PE. */
static bool identify_leading_bytes(PlatFile file, const char *name, const ObjFileHead &head, ObjFileKind *r) {
  const uint8_t *b = head.bytes;
  if (memcmp(b, "\x7FTVK", 4) == 0) {
    uint32_t subtype = head.u32(8, true); /* after a 32-bit word of its own */
    r->format = CPUDETECT_FORMAT_DATA;
    r->machine = subtype;
    if (subtype >= 1 && subtype <= std::size(debug_info_kinds)) {
      r->kind = debug_info_kinds[subtype - 1];
    } else {
      r->format = CPUDETECT_FORMAT_UNKNOWN;
      r->kind = OBJ_KIND_NONE;
    }
    return true;
  }
  if (memcmp(b, "\0\0\x02X", 4) == 0) {
    r->format = CPUDETECT_FORMAT_0002X;
    return true;
  }
  if (memcmp(b, "\0\0\xFF\xFF", 4) == 0) {
    r->format = CPUDETECT_FORMAT_00FFFF;
    return true;
  }
  if (memcmp(b, "\0\0\0\0", 4) == 0) {
    // A Windows resource file opens with an empty resource entry of fixed contents.
    static const uint32_t resource_words[] = {0x20, 0xFFFF, 0xFFFF, 0, 0, 0, 0}; /* words 1 to 7 */
    bool resource = true;
    for (size_t w = 0; w < std::size(resource_words); w++)
      if (head.word(4 * (w + 1)) != resource_words[w]) resource = false;
    if (resource) {
      r->format = CPUDETECT_FORMAT_RESOURCE;
      r->kind = OBJ_KIND_RESOURCE;
      return true;
    }
    return identify_by_tables(file, name, head, r);
  }
  if (memcmp(b,
             "\x7F"
             "ELF",
             4) == 0) {
    identify_elf(file, head, r);
    return true;
  }
  return identify_by_tables(file, name, head, r);
}

void objfile_read_head(PlatFile file, ObjFileHead *head) {
  head->got = gen_pread(file, head->bytes, sizeof head->bytes, 0, nullptr);
  head->at_end = head->got < sizeof head->bytes;
  memset(head->bytes + head->got, 0, sizeof head->bytes - head->got);
}

ObjFileKind *objfile_identify_open(const char *name, PlatFile file, const ObjFileHead *head, ObjFileKind *r) {
  memset(r, 0, sizeof *r);
  bool ok = true;
  int archive = archive_test(*head, name);
  if (archive != ARCHIVE_NONE)
    r->format = archive_formats[archive];
  else
    ok = identify_leading_bytes(file, name, *head, r);
  if (ok) {
    r->first_byte = head->bytes[0];
    r->second_byte = head->bytes[1];
    if (r->kind == OBJ_KIND_NONE && r->format != CPUDETECT_FORMAT_ELF && r->format != CPUDETECT_FORMAT_DATA)
      r->machine = leading_bytes(head->bytes[0], head->bytes[1]);
  }
  return ok ? r : nullptr;
}

ObjFileKind *objfile_identify(const char *name, ObjFileKind *r) {
  memset(r, 0, sizeof *r);
  PlatFile file = gen_open_regular(name);
  if (file == PLAT_NO_FILE) return nullptr;
  ObjFileHead head;
  objfile_read_head(file, &head);
  ObjFileKind *found = objfile_identify_open(name, file, &head, r);
  gen_close_file(file);
  return found;
}
