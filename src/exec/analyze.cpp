/*
** The "AnalyzeExecFile" method and analyze_exec_file: the two-byte dispatch that decides
** from a file's first bytes alone which decoder applies.
*/
#include "exec/analyze.h"

#include <cstring>
#include <iterator>

#include "exec/objcodes.h"
#include "exec/objfile.h"
#include "support/files.h"

enum DispatchAction { DISPATCH_FAMILY, DISPATCH_PE, DISPATCH_TI_COFF, DISPATCH_ELF };

/* The first two bytes of a file and what they decide; all pairs are distinct. */
struct DispatchRow {
  uint16_t bytes; /* LeadingBytes */
  DispatchAction action;
  int32_t family; /* CpudetectFamily; DISPATCH_FAMILY only */
};

/* The pairs being distinct, the order of the rows decides nothing: the commonest openings
** come first, where the search stops. */
// clang-format off
static constexpr DispatchRow dispatch_table[] = {
    /* bytes           action            family */
    {ELF_OPENING,      DISPATCH_ELF,     CPUDETECT_FAMILY_NONE},
    {COFF_MZ,          DISPATCH_PE,      CPUDETECT_FAMILY_NONE},
    {COFF_M68K_50,     DISPATCH_FAMILY,  CPUDETECT_FAMILY_68K},
    {AOUT_M68K_0002,   DISPATCH_FAMILY,  CPUDETECT_FAMILY_68K},
    {AOUT_M68K_0102,   DISPATCH_FAMILY,  CPUDETECT_FAMILY_68K},
    {AOUT_M68K_8002,   DISPATCH_FAMILY,  CPUDETECT_FAMILY_68K},
    {COFF_I386,        DISPATCH_FAMILY,  CPUDETECT_FAMILY_X86},
    {AOUT_VXWORKS,     DISPATCH_FAMILY,  CPUDETECT_FAMILY_X86},
    {COFF_V850,        DISPATCH_FAMILY,  CPUDETECT_FAMILY_V850},
    {SWAPPED_V850,     DISPATCH_FAMILY,  CPUDETECT_FAMILY_V850},
    {SWAPPED_SH_BE,    DISPATCH_FAMILY,  CPUDETECT_FAMILY_SH},
    {COFF_SH_BE,       DISPATCH_FAMILY,  CPUDETECT_FAMILY_SH},
    {COFF_SH_LE,       DISPATCH_FAMILY,  CPUDETECT_FAMILY_SH},
    {SWAPPED_SH_LE,    DISPATCH_FAMILY,  CPUDETECT_FAMILY_SH},
    {COFF_MIPS_BE,     DISPATCH_FAMILY,  CPUDETECT_FAMILY_MIPS},
    {COFF_MIPS_LE,     DISPATCH_FAMILY,  CPUDETECT_FAMILY_MIPS},
    {COFF_TVK_MIPS_BE, DISPATCH_FAMILY,  CPUDETECT_FAMILY_MIPS},
    {COFF_TVK_MIPS_LE, DISPATCH_FAMILY,  CPUDETECT_FAMILY_MIPS},
    {COFF_SPARCLITE,   DISPATCH_FAMILY,  CPUDETECT_FAMILY_SPARC},
    {AOUT_SPARC_0103,  DISPATCH_FAMILY,  CPUDETECT_FAMILY_SPARC},
    {AOUT_SPARC_8103,  DISPATCH_FAMILY,  CPUDETECT_FAMILY_SPARC},
    {COFF_ARM_0A,      DISPATCH_FAMILY,  CPUDETECT_FAMILY_ARM},
    {COFF_XCOFF,       DISPATCH_FAMILY,  CPUDETECT_FAMILY_PPC},
    {COFF_TVK_PPC_C3,  DISPATCH_FAMILY,  CPUDETECT_FAMILY_PPC},
    {COFF_TVK_PPC_C4,  DISPATCH_FAMILY,  CPUDETECT_FAMILY_PPC},
    {COFF_TI_LE,       DISPATCH_TI_COFF, CPUDETECT_FAMILY_NONE},
    {COFF_TI_BE,       DISPATCH_TI_COFF, CPUDETECT_FAMILY_NONE},
};
// clang-format on
static_assert(rows_keys_distinct(dispatch_table, [](const DispatchRow &row) { return row.bytes; }),
              "every opening is in the table once");

void analyze_exec_file(const char *name, ExecFileInfo *info) {
  memset(info, 0, sizeof *info);
  CallErrorClear(&info->error);
  PlatFile file = gen_open_regular(name);
  if (file == PLAT_NO_FILE) {
    CallErrorSet(&info->error, 0, "Couldn't open %s", name);
    return;
  }
  // The file is opened once and its head read once, in one positional read into a record of
  // this call: the dispatch and the decoders all work from it, and no stream is set up.
  ObjFileHead head;
  objfile_read_head(file, &head);
  uint16_t bytes = leading_bytes((uint8_t)head.byte(0), (uint8_t)head.byte(1)); /* past the end: 0xFF */

  const DispatchRow *found = nullptr;
  for (const DispatchRow &row : dispatch_table) {
    if (row.bytes == bytes) {
      found = &row;
      break;
    }
  }
  if (!found) {
    CallErrorSet(&info->error, 1, "Unrecognized file format for executable '%s'", name);
  } else if (found->action == DISPATCH_FAMILY) {
    info->family = found->family;
  } else {
    ObjFileKind record;
    const ObjFileKind *kind = objfile_identify_open(name, file, &head, &record);
    if (found->action == DISPATCH_PE)
      decode_pe_file(name, kind, info);
    else if (found->action == DISPATCH_TI_COFF)
      decode_ti_coff_file(name, kind, info);
    else
      decode_elf_file(name, kind, info);
  }
  gen_close_file(file);
}

JsonValue *AnalyzeExecFile(JsonValue *params) {
  const char *filename = nullptr;
  const MethodParam wanted[] = {{"filename", nullptr, &filename}};
  JsonValue *result;
  ExecFileInfo info; /* every field set by the analysis */
  if (!MethodBegin(params, wanted, std::size(wanted), &result, &info.error))
    return CallErrorAttach(result, &info.error);
  analyze_exec_file(filename, &info);
  JsonObjectAddInt32(result, "cpuFamilyType", info.family);
  JsonObjectAddInt32(result, "cpuMinorType", info.variant);
  JsonObjectAddInt32(result, "cpuMinorSeriesType", info.series);
  JsonObjectAddInt32(result, "cpuCoprocType", info.coprocessor);
  JsonObjectAddBool(result, "fCodeCrossEndian", info.cross_endian);
  JsonObjectAddInt32(result, "flags", info.flags);
  JsonObjectAddInt32(result, "binClass", info.bin_class);
  JsonObjectAddInt32(result, "binFormat", info.bin_format);
  return CallErrorAttach(result, &info.error);
}
