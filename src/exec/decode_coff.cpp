/*
** PE and Texas Instruments COFF decoding: the classifier's record of a COFF-style header
** turned into the family, variant, width and format of the answer.
*/
#include "exec/analyze.h"

#include <iterator>

#include "exec/objfile.h"

/* C6000 variant by the flags word's bits 4 to 7. */
struct C6000VariantRow {
  uint32_t bits; /* flags AND 0xF0 */
  int32_t variant;
};

// clang-format off
static constexpr C6000VariantRow c6000_variant_table[] = {
    /* bits  variant */
    {0x00, 0},
    {0x10, 3},
    {0x20, 1},
    {0x40, 3},
    {0x60, 2},
    {0xA0, 1},
};
// clang-format on
static_assert(rows_keys_distinct(c6000_variant_table, [](const C6000VariantRow &row) { return row.bits; }),
              "each flags value names one C6000 variant");

bool c6000_variant_from_flags(uint32_t flags, int32_t *variant) {
  for (const C6000VariantRow &row : c6000_variant_table) {
    if (row.bits == (flags & 0xF0u)) {
      *variant = row.variant;
      return true;
    }
  }
  return false;
}

/* x86 variant of a PE machine, by the classifier's kind code; other kinds leave it 0. */
static int32_t pe_x86_variant(uint32_t kind) {
  if (kind == OBJ_KIND_I386) return 3;       /* machine COFF_I386 */
  if (kind == OBJ_KIND_AMD64_COFF) return 5; /* machine COFF_AMD64 */
  return 0;
}

void decode_pe_file(const char *name, const ObjFileKind *kind, ExecFileInfo *info) {
  if (!kind) {
    CallErrorSet(&info->error, 1, "Failed to read COFF header from file '%s'", name);
    return;
  }
  // A machine that no row knows (ARM64, ARM Thumb-2, ...) would keep the "MZ" row and pass
  // for Intel x86; a host would then hand an ARM program to the x86 service.
  if (!kind->pe_machine_known) {
    CallErrorSet(&info->error, 1, "Unknown or unsupported PE/COFF processor type: 0x%x", kind->pe_machine);
    return;
  }
  if (kind->target != OBJ_TARGET_X86) {
    CallErrorSet(&info->error, 1, "Unknown or unsupported PE/COFF processor type: 0x%x", kind->target);
    return;
  }
  info->family = CPUDETECT_FAMILY_X86;
  info->variant = pe_x86_variant(kind->kind);
  info->bin_class = (int32_t)kind->elf_class;
  info->bin_format = (int32_t)kind->format;
}

void decode_ti_coff_file(const char *name, const ObjFileKind *kind, ExecFileInfo *info) {
  if (!kind) {
    CallErrorSet(&info->error, 1, "Failed to read COFF header from file '%s'", name);
    return;
  }
  info->flags = (int32_t)kind->flags;
  info->family = CPUDETECT_FAMILY_C6000;
  c6000_variant_from_flags(kind->flags, &info->variant);
  info->bin_class = (int32_t)kind->elf_class;
  info->bin_format = (int32_t)kind->format;
}
