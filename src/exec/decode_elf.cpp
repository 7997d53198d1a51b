/*
** ELF processor decoding: the machine rules that turn the classifier's record (machine,
** flags, hints, byte orders, Renesas note bits) into family, variant and the other fields.
*/
#include "exec/analyze.h"

#include <iterator>

#include "exec/objfile.h"
#include "support/messages.h"

/* How a machine's rule sets the variant and the other fields. */
enum ElfRule {
  ELF_RULE_KEEP,     /* variant unchanged */
  ELF_RULE_FIXED,    /* variant = the row's value */
  ELF_RULE_X86,      /* 19 when flags bit 31 is set */
  ELF_RULE_MIPS,     /* mips_variant_from_flags; coprocessor 8 for flags bit 29 */
  ELF_RULE_PPC,      /* variant 0, series 0 */
  ELF_RULE_V850,     /* V850 processor field */
  ELF_RULE_ARM,      /* architecture byte - 1; float coprocessor; BE8 code */
  ELF_RULE_SH,       /* SH processor field */
  ELF_RULE_TRICORE,  /* TriCore core field */
  ELF_RULE_FIREPATH, /* FirePath processor field */
  ELF_RULE_ARM64,    /* cross-endian when code and data byte orders differ */
  ELF_RULE_RISCV,    /* 1 for the 64-bit class, else 0 */
  ELF_RULE_C6000,    /* C6000 variant of flags bits 4 to 7 */
};

struct ElfMachineRule {
  uint32_t machine;
  int32_t family;
  ElfRule rule;
  int32_t variant; /* ELF_RULE_FIXED only */
};

// clang-format off
/* One rule per machine, so the order of the rows decides nothing; the commonest machines of
** hosts come first, where the search stops. */
static constexpr ElfMachineRule elf_machine_rules[] = {
    /* machine       family                    rule               variant */
    {EM_X86_64,      CPUDETECT_FAMILY_X86,      ELF_RULE_FIXED,    4},
    {EM_AARCH64,     CPUDETECT_FAMILY_ARM64,    ELF_RULE_ARM64,    0},
    {EM_SPARC,       CPUDETECT_FAMILY_SPARC,    ELF_RULE_KEEP,     0},
    {EM_SPARC32PLUS, CPUDETECT_FAMILY_SPARC,    ELF_RULE_KEEP,     0},
    {EM_386,         CPUDETECT_FAMILY_X86,      ELF_RULE_X86,      0},
    {EM_68K,         CPUDETECT_FAMILY_68K,      ELF_RULE_KEEP,     0},
    {EM_COLDFIRE,    CPUDETECT_FAMILY_68K,      ELF_RULE_KEEP,     0},
    {EM_MIPS,        CPUDETECT_FAMILY_MIPS,     ELF_RULE_MIPS,     0},
    {EM_MIPS_RS3_LE, CPUDETECT_FAMILY_MIPS,     ELF_RULE_MIPS,     0},
    {EM_ETPU,        CPUDETECT_FAMILY_ETPU,     ELF_RULE_KEEP,     0},
    {EM_VPP500,      CPUDETECT_FAMILY_PPC,      ELF_RULE_PPC,      0},
    {EM_PPC,         CPUDETECT_FAMILY_PPC,      ELF_RULE_PPC,      0},
    {EM_PPC64,       CPUDETECT_FAMILY_PPC,      ELF_RULE_PPC,      0},
    {EM_SPU,         CPUDETECT_FAMILY_SPU,      ELF_RULE_KEEP,     0},
    {EM_BLACKFIN_31, CPUDETECT_FAMILY_BLACKFIN, ELF_RULE_FIXED,    2},
    {EM_BLACKFIN_34, CPUDETECT_FAMILY_BLACKFIN, ELF_RULE_FIXED,    0},
    {EM_V800,        CPUDETECT_FAMILY_V850,     ELF_RULE_V850,     0},
    {EM_V850,        CPUDETECT_FAMILY_V850,     ELF_RULE_V850,     0},
    {EM_FR20,        CPUDETECT_FAMILY_FR,       ELF_RULE_KEEP,     0},
    {EM_RH32,        CPUDETECT_FAMILY_MIPS,     ELF_RULE_FIXED,    12},
    {EM_ARM,         CPUDETECT_FAMILY_ARM,      ELF_RULE_ARM,      0},
    {EM_SH,          CPUDETECT_FAMILY_SH,       ELF_RULE_SH,       0},
    {EM_TRICORE,     CPUDETECT_FAMILY_TRICORE,  ELF_RULE_TRICORE,  0},
    {EM_ARC,         CPUDETECT_FAMILY_ARC,      ELF_RULE_FIXED,    0},
    {EM_IA_64,       CPUDETECT_FAMILY_IA64,     ELF_RULE_KEEP,     0},
    {EM_MIPS_X,      CPUDETECT_FAMILY_MIPS,     ELF_RULE_FIXED,    11},
    {EM_MMA,         CPUDETECT_FAMILY_MIPS,     ELF_RULE_FIXED,    13},
    {EM_STARCORE,    CPUDETECT_FAMILY_STARCORE, ELF_RULE_KEEP,     0},
    {EM_FIREPATH,    CPUDETECT_FAMILY_FIREPATH, ELF_RULE_FIREPATH, 0},
    {EM_M32R,        CPUDETECT_FAMILY_M32R,     ELF_RULE_KEEP,     0},
    {EM_ARC_COMPACT, CPUDETECT_FAMILY_ARC,      ELF_RULE_FIXED,    1},
    {EM_BLACKFIN,    CPUDETECT_FAMILY_BLACKFIN, ELF_RULE_FIXED,    1},
    {EM_DSPIC30F,    CPUDETECT_FAMILY_PIC30,    ELF_RULE_KEEP,     0},
    {EM_RISCV,       CPUDETECT_FAMILY_RISCV,    ELF_RULE_RISCV,    0},
    {EM_CYGNUS_MEP,  CPUDETECT_FAMILY_MEP,      ELF_RULE_KEEP,     0},
    {EM_C6000,       CPUDETECT_FAMILY_C6000,    ELF_RULE_C6000,    0},
};
// clang-format on
static_assert(rows_keys_distinct(elf_machine_rules, [](const ElfMachineRule &rule) { return rule.machine; }),
              "every machine has one rule at most");

/* A processor field of the flags: the field's value and its variant. */
struct FieldVariant {
  uint32_t value;
  int32_t variant;
};

// clang-format off
static constexpr FieldVariant sh_variants[] = {        /* flags AND 0xFF800000; others 0 */
    {0x00800000, 8}, {0x01000000, 7}, {0x02000000, 6}, {0x04000000, 5},
    {0x08000000, 4}, {0x10000000, 2}, {0x20000000, 1},
};
static constexpr FieldVariant tricore_variants[] = {   /* flags AND 0xF0F80000; others 0 */
    {0x00080000, 16}, {0x00100000, 14}, {0x00200000, 11}, {0x00400000, 7},
    {0x00800000,  6}, {0x20000000,  3}, {0x40000000,  1},
};
static constexpr FieldVariant firepath_variants[] = {  /* flags AND 0xF0000000; others 2 */
    {0x00000000, 0}, {0x10000000, 1}, {0x20000000, 2}, {0x50000000, 3}, {0x60000000, 6},
};

/* V850 processor field (flags AND 0xFFF00000) and what it sets besides the variant. */
enum V850Extra { V850_NONE, V850_SERIES, V850_NOTE_BITS };
struct V850Row {
  uint32_t field;
  int32_t variant;
  V850Extra extra;
};
static constexpr V850Row v850_variants[] = {
    /* field      variant extra */
    {0x00100000, 13, V850_NONE},
    {0x00800000, 10, V850_SERIES},    /* series = flags AND 0x000C0000 */
    {0x02000000,  8, V850_NONE},
    {0x04000000,  7, V850_NONE},
    {0x06000000,  9, V850_NONE},
    {0x10000000,  3, V850_NONE},
    {0x20000000,  2, V850_NONE},
    {0xF0000000, 13, V850_NONE},
    {0xF0100000, 13, V850_NOTE_BITS}, /* coprocessor bits of the Renesas note */
    {0xF0300000, 21, V850_NOTE_BITS},
};

/* MIPS: the exact flags words (bit 29 cleared), then the top four bits of the flags. */
static constexpr FieldVariant mips_exact_variants[] = {
    {0x00000000,  0}, {0x00000003, 48}, {0x00002000, 20}, {0x00004000, 21}, {0x00008000,  9},
    {0x00040000,  1}, {0x00040004, 38}, {0x00041000, 19}, {0x00500000, 54},
    {0x00050000, 23}, {0x00050100, 10}, {0x00060000, 25}, {0x00070000, 52}, {0x00080000,  3},
    {0x00140000, 26}, {0x00200000, 27}, {0x00400000, 28}, {0x40000000, 22},
    {0x00800000, 34}, {0x01040000, 39}, {0x02040000, 40}, {0x02040005, 63}, {0x04040000, 41},
    {0x04040002, 78}, {0x08000000, 43}, {0x10040000, 49}, {0x50000000, 69},
};
static constexpr FieldVariant mips_arch_variants[] = { /* flags AND 0xF0000000 */
    {0x50000000, 40}, {0x60000000, 41}, {0x70000000, 40}, {0x80000000, 41}, {0x90000000, 96}, {0xA0000000, 97},
};
// clang-format on
/* Each field value is looked up for its first row, so each has one row. */
constexpr auto field_value = [](const FieldVariant &row) { return row.value; };
static_assert(rows_keys_distinct(sh_variants, field_value), "each SH processor field has one row");
static_assert(rows_keys_distinct(tricore_variants, field_value), "each TriCore core field has one row");
static_assert(rows_keys_distinct(firepath_variants, field_value), "each FirePath processor field has one row");
static_assert(rows_keys_distinct(v850_variants, [](const V850Row &row) { return row.field; }),
              "each V850 processor field has one row");
static_assert(rows_keys_distinct(mips_exact_variants, field_value), "each exact MIPS flags word has one row");
static_assert(rows_keys_distinct(mips_arch_variants, field_value), "each MIPS architecture nibble has one row");

template <size_t N> static const FieldVariant *field_lookup(const FieldVariant (&rows)[N], uint32_t value) {
  for (const FieldVariant &row : rows)
    if (row.value == value) return &row;
  return nullptr;
}

template <size_t N>
static int32_t field_variant(const FieldVariant (&rows)[N], uint32_t value, int32_t other) {
  const FieldVariant *row = field_lookup(rows, value);
  return row ? row->variant : other;
}

int32_t mips_variant_from_flags(uint32_t flags) {
  if (const FieldVariant *row = field_lookup(mips_exact_variants, flags & ~0x20000000u)) return row->variant;
  if (const FieldVariant *row = field_lookup(mips_arch_variants, flags & 0xF0000000u)) return row->variant;
  gen_error("Could not read CPU type from ELF flags.");
  return 0;
}

static void apply_v850_rule(const ObjFileKind *kind, uint32_t f, ExecFileInfo *info) {
  uint32_t field = f & 0xFFF00000u;
  for (const V850Row &row : v850_variants) {
    if (row.field != field) continue;
    info->variant = row.variant;
    if (row.extra == V850_SERIES) info->series = (int32_t)(f & 0x000C0000u);
    if (row.extra == V850_NOTE_BITS) info->coprocessor |= (int32_t)kind->coproc_bits;
    return;
  }
  CallErrorSet(&info->error, 1, "Unknown or unsupported V800 CPU type: 0x%x", field);
}

static void apply_rule(const ElfMachineRule &rule, const ObjFileKind *kind, ExecFileInfo *info) {
  uint32_t f = kind->flags;
  info->family = rule.family;
  switch (rule.rule) {
  case ELF_RULE_KEEP:
    break;
  case ELF_RULE_FIXED:
    info->variant = rule.variant;
    break;
  case ELF_RULE_X86:
    if (f & 0x80000000u) info->variant = 19;
    break;
  case ELF_RULE_MIPS:
    info->variant = mips_variant_from_flags(f);
    if (f & 0x20000000u) info->coprocessor |= 8;
    break;
  case ELF_RULE_PPC:
    info->variant = 0;
    info->series = 0;
    break;
  case ELF_RULE_V850:
    apply_v850_rule(kind, f, info);
    break;
  case ELF_RULE_ARM:
    // The EABI version byte counts from 1; the variant counts from 0, so a file without
    // one answers -1.
    info->variant = (int32_t)((f >> 8) & 0xFF) - 1;
    if (f & 0x00400000u) info->coprocessor = 2;
    if (f & 0x00800000u) info->cross_endian = 1;
    break;
  case ELF_RULE_SH:
    info->variant = field_variant(sh_variants, f & 0xFF800000u, 0);
    break;
  case ELF_RULE_TRICORE:
    info->variant = field_variant(tricore_variants, f & 0xF0F80000u, 0);
    break;
  case ELF_RULE_FIREPATH:
    info->variant = field_variant(firepath_variants, f & 0xF0000000u, 2);
    break;
  case ELF_RULE_ARM64:
    if (kind->code_big_endian != kind->data_big_endian) info->cross_endian = 1;
    break;
  case ELF_RULE_RISCV:
    info->variant = kind->elf_class == CPUDETECT_CLASS_64 ? 1 : 0;
    break;
  case ELF_RULE_C6000:
    c6000_variant_from_flags(f, &info->variant);
    break;
  }
}

void decode_elf_file(const char *name, const ObjFileKind *kind, ExecFileInfo *info) {
  if (!kind) {
    CallErrorSet(&info->error, 1, "Failed to read ELF header from file '%s'", name);
    return;
  }
  info->flags = (int32_t)kind->flags;
  info->bin_class = (int32_t)kind->elf_class;
  info->bin_format = (int32_t)kind->format;
  info->variant = (int32_t)kind->flags;
  if (kind->family_hint != CPUDETECT_FAMILY_NONE) {
    info->family = (int32_t)kind->family_hint;
    if (kind->variant_hint != OBJ_NO_VARIANT) info->variant = kind->variant_hint;
    info->series = 0;
  }
  for (const ElfMachineRule &rule : elf_machine_rules) {
    if (rule.machine == kind->machine) {
      apply_rule(rule, kind, info);
      return;
    }
  }
  if (kind->family_hint == CPUDETECT_FAMILY_NONE)
    CallErrorSet(&info->error, 1, "Unknown or unsupported ELF machine number: %d", (int)kind->machine);
}
