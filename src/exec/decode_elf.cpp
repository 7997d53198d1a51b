/*
** ELF processor decoding: the machine rules that turn the classifier's record (machine,
** flags, hints, byte orders, Renesas note bits) into family, variant and the other fields.
*/
#include "exec/analyze.h"
#include "exec/objfile.h"
#include "support/messages.h"

/* How a machine's rule sets the variant and the other fields. */
enum ElfRule {
  RULE_KEEP,     /* variant unchanged */
  RULE_FIXED,    /* variant = the row's value */
  RULE_X86,      /* 19 when flags bit 31 is set */
  RULE_MIPS,     /* mips_variant_from_flags; coprocessor 8 for flags bit 29 */
  RULE_PPC,      /* variant 0, series 0 */
  RULE_V850,     /* V850 processor field */
  RULE_ARM,      /* architecture byte - 1; float coprocessor; BE8 code */
  RULE_SH,       /* SH processor field */
  RULE_TRICORE,  /* TriCore core field */
  RULE_FIREPATH, /* FirePath processor field */
  RULE_ARM64,    /* cross-endian when code and data byte orders differ */
  RULE_RISCV,    /* 1 for the 64-bit class, else 0 */
  RULE_C6000,    /* C6000 variant of flags bits 4 to 7 */
};

struct ElfMachineRule {
  uint32_t machine;
  int32_t family;
  ElfRule rule;
  int32_t variant; /* RULE_FIXED only */
};

// clang-format off
static const ElfMachineRule elf_machine_rules[36] = {
    /* machine family rule         variant */
    {    2,  6, RULE_KEEP,     0}, /* SPARC */
    {   18,  6, RULE_KEEP,     0},
    {    3,  4, RULE_X86,      0},
    {    4,  3, RULE_KEEP,     0}, /* 68k */
    {   52,  3, RULE_KEEP,     0},
    {    8, 10, RULE_MIPS,     0},
    {   10, 10, RULE_MIPS,     0},
    {   11, 47, RULE_KEEP,     0}, /* ETPU */
    {   17, 16, RULE_PPC,      0},
    {   20, 16, RULE_PPC,      0},
    {   21, 16, RULE_PPC,      0},
    {   23, 44, RULE_KEEP,     0}, /* SPU */
    {   31, 36, RULE_FIXED,    2}, /* Blackfin */
    {   34, 36, RULE_FIXED,    0},
    {   36, 14, RULE_V850,     0},
    {   87, 14, RULE_V850,     0},
    {   37, 21, RULE_KEEP,     0}, /* FR */
    {   38, 10, RULE_FIXED,   12},
    {   40, 24, RULE_ARM,      0},
    {   42, 17, RULE_SH,       0},
    {   44, 25, RULE_TRICORE,  0},
    {   45, 39, RULE_FIXED,    0}, /* ARC */
    {   50, 43, RULE_KEEP,     0}, /* IA-64 */
    {   51, 10, RULE_FIXED,   11},
    {   54, 10, RULE_FIXED,   13},
    {   58, 30, RULE_KEEP,     0}, /* StarCore */
    {   62,  4, RULE_FIXED,    4},
    {   78, 33, RULE_FIREPATH, 0},
    {   88, 38, RULE_KEEP,     0}, /* M32R */
    {   93, 39, RULE_FIXED,    1},
    {  106, 36, RULE_FIXED,    1},
    {  118, 48, RULE_KEEP,     0}, /* PIC30 */
    {  183, 50, RULE_ARM64,    0},
    {  243, 52, RULE_RISCV,    0},
    {61453, 37, RULE_KEEP,     0}, /* MeP */
    {61454, 41, RULE_C6000,    0},
};
// clang-format on

/* A processor field of the flags: the field's value and its variant. */
struct FieldVariant {
  uint32_t value;
  int32_t variant;
};

// clang-format off
static const FieldVariant sh_variants[7] = {        /* flags AND 0xFF800000; others 0 */
    {0x00800000, 8}, {0x01000000, 7}, {0x02000000, 6}, {0x04000000, 5},
    {0x08000000, 4}, {0x10000000, 2}, {0x20000000, 1},
};
static const FieldVariant tricore_variants[7] = {   /* flags AND 0xF0F80000; others 0 */
    {0x00080000, 16}, {0x00100000, 14}, {0x00200000, 11}, {0x00400000, 7},
    {0x00800000,  6}, {0x20000000,  3}, {0x40000000,  1},
};
static const FieldVariant firepath_variants[5] = {  /* flags AND 0xF0000000; others 2 */
    {0x00000000, 0}, {0x10000000, 1}, {0x20000000, 2}, {0x50000000, 3}, {0x60000000, 6},
};

/* V850 processor field (flags AND 0xFFF00000) and what it sets besides the variant. */
enum V850Extra { V850_NONE, V850_SERIES, V850_NOTE_BITS };
struct V850Row {
  uint32_t field;
  int32_t variant;
  V850Extra extra;
};
static const V850Row v850_variants[10] = {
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
static const FieldVariant mips_exact_variants[27] = {
    {0x00000000,  0}, {0x00000003, 48}, {0x00002000, 20}, {0x00004000, 21}, {0x00008000,  9},
    {0x00040000,  1}, {0x00040004, 38}, {0x00041000, 19}, {0x00500000, 54},
    {0x00050000, 23}, {0x00050100, 10}, {0x00060000, 25}, {0x00070000, 52}, {0x00080000,  3},
    {0x00140000, 26}, {0x00200000, 27}, {0x00400000, 28}, {0x40000000, 22},
    {0x00800000, 34}, {0x01040000, 39}, {0x02040000, 40}, {0x02040005, 63}, {0x04040000, 41},
    {0x04040002, 78}, {0x08000000, 43}, {0x10040000, 49}, {0x50000000, 69},
};
static const FieldVariant mips_arch_variants[6] = { /* flags AND 0xF0000000 */
    {0x50000000, 40}, {0x60000000, 41}, {0x70000000, 40}, {0x80000000, 41}, {0x90000000, 96}, {0xA0000000, 97},
};
// clang-format on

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
  case RULE_KEEP:
    break;
  case RULE_FIXED:
    info->variant = rule.variant;
    break;
  case RULE_X86:
    if (f & 0x80000000u) info->variant = 19;
    break;
  case RULE_MIPS:
    info->variant = mips_variant_from_flags(f);
    if (f & 0x20000000u) info->coprocessor |= 8;
    break;
  case RULE_PPC:
    info->variant = 0;
    info->series = 0;
    break;
  case RULE_V850:
    apply_v850_rule(kind, f, info);
    break;
  case RULE_ARM:
    // The EABI version byte counts from 1; the variant counts from 0, so a file without
    // one answers -1.
    info->variant = (int32_t)((f >> 8) & 0xFF) - 1;
    if (f & 0x00400000u) info->coprocessor = 2;
    if (f & 0x00800000u) info->cross_endian = 1;
    break;
  case RULE_SH:
    info->variant = field_variant(sh_variants, f & 0xFF800000u, 0);
    break;
  case RULE_TRICORE:
    info->variant = field_variant(tricore_variants, f & 0xF0F80000u, 0);
    break;
  case RULE_FIREPATH:
    info->variant = field_variant(firepath_variants, f & 0xF0000000u, 2);
    break;
  case RULE_ARM64:
    if (kind->code_big_endian != kind->data_big_endian) info->cross_endian = 1;
    break;
  case RULE_RISCV:
    info->variant = kind->elf_class == 64 ? 1 : 0;
    break;
  case RULE_C6000:
    c6000_variant_from_flags(f, &info->variant);
    break;
  }
}

void decode_elf_file(const char *name, ExecFileInfo *info) {
  const ObjFileKind *kind = objfile_identify(name);
  if (!kind) {
    CallErrorSet(&info->error, 1, "Failed to read ELF header from file '%s'", name);
    return;
  }
  info->flags = (int32_t)kind->flags;
  info->bin_class = (int32_t)kind->elf_class;
  info->bin_format = (int32_t)kind->format;
  info->variant = (int32_t)kind->flags;
  if (kind->family_hint != 0) {
    info->family = (int32_t)kind->family_hint;
    if (kind->variant_hint != -1) info->variant = kind->variant_hint;
    info->series = 0;
  }
  for (const ElfMachineRule &rule : elf_machine_rules) {
    if (rule.machine == kind->machine) {
      apply_rule(rule, kind, info);
      return;
    }
  }
  if (kind->family_hint == 0)
    CallErrorSet(&info->error, 1, "Unknown or unsupported ELF machine number: %d", (int)kind->machine);
}
