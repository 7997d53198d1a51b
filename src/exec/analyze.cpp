/*
** The "AnalyzeExecFile" method and analyze_exec_file: the two-byte dispatch that decides
** from a file's first bytes alone which decoder applies.
*/
#include "exec/analyze.h"

#include <cstring>

#include "support/files.h"

enum DispatchAction { DISPATCH_FAMILY, DISPATCH_PE, DISPATCH_TI_COFF, DISPATCH_ELF };

/* The first two bytes of a file and what they decide; all pairs are distinct. */
struct DispatchRow {
  uint8_t b0, b1;
  DispatchAction action;
  int32_t family; /* DISPATCH_FAMILY only */
};

// clang-format off
static const DispatchRow dispatch_table[27] = {
    /* b0   b1    action            family */
    {0x01, 0x50, DISPATCH_FAMILY,   3}, /* 68k */
    {0x00, 0x02, DISPATCH_FAMILY,   3},
    {0x01, 0x02, DISPATCH_FAMILY,   3},
    {0x80, 0x02, DISPATCH_FAMILY,   3},
    {0x4C, 0x01, DISPATCH_FAMILY,   4}, /* x86 */
    {0x07, 0x01, DISPATCH_FAMILY,   4},
    {0xC3, 0x70, DISPATCH_FAMILY,  14}, /* V850 */
    {0x70, 0xC3, DISPATCH_FAMILY,  14},
    {0xC2, 0x71, DISPATCH_FAMILY,  17}, /* SH */
    {0x71, 0xC2, DISPATCH_FAMILY,  17},
    {0xC3, 0x71, DISPATCH_FAMILY,  17},
    {0x71, 0xC3, DISPATCH_FAMILY,  17},
    {0x01, 0x62, DISPATCH_FAMILY,  10}, /* MIPS */
    {0x62, 0x01, DISPATCH_FAMILY,  10},
    {0x01, 0x65, DISPATCH_FAMILY,  10},
    {0x66, 0x01, DISPATCH_FAMILY,  10},
    {0x11, 0x33, DISPATCH_FAMILY,   6}, /* SPARC */
    {0x01, 0x03, DISPATCH_FAMILY,   6},
    {0x81, 0x03, DISPATCH_FAMILY,   6},
    {0x00, 0x0A, DISPATCH_FAMILY,  24}, /* ARM */
    {0x01, 0xDF, DISPATCH_FAMILY,  16}, /* PowerPC */
    {0x01, 0xC3, DISPATCH_FAMILY,  16},
    {0x01, 0xC4, DISPATCH_FAMILY,  16},
    {0x4D, 0x5A, DISPATCH_PE,       0}, /* "MZ" */
    {0xC2, 0x00, DISPATCH_TI_COFF,  0},
    {0x00, 0xC2, DISPATCH_TI_COFF,  0},
    {0x7F, 0x45, DISPATCH_ELF,      0}, /* 0x7F "E" */
};
// clang-format on

void analyze_exec_file(const char *name, ExecFileInfo *info) {
  memset(info, 0, sizeof *info);
  CallErrorClear(&info->error);
  FILE *stream = gen_fopen(name, "rb");
  if (!stream) {
    CallErrorSet(&info->error, 0, "Couldn't open %s", name);
    return;
  }
  // Two bytes decide the decoder: a small buffer of our own spares the stream its block
  // allocation and the size query behind it.
  char small[16];
  setvbuf(stream, small, _IOFBF, sizeof small);
  uint8_t b0 = (uint8_t)getc(stream); /* past the end: 0xFF */
  uint8_t b1 = (uint8_t)getc(stream);
  gen_fclose(stream);

  for (const DispatchRow &row : dispatch_table) {
    if (row.b0 != b0 || row.b1 != b1) continue;
    switch (row.action) {
    case DISPATCH_FAMILY:
      info->family = row.family;
      return;
    case DISPATCH_PE:
      decode_pe_file(name, info);
      return;
    case DISPATCH_TI_COFF:
      decode_ti_coff_file(name, info);
      return;
    case DISPATCH_ELF:
      decode_elf_file(name, info);
      return;
    }
  }
  CallErrorSet(&info->error, 1, "Unrecognized file format for executable '%s'", name);
}

JsonValue *AnalyzeExecFile(JsonValue *params) {
  JsonValue *result = JsonNewObject();
  const char *filename = nullptr;
  ExecFileInfo info;
  memset(&info, 0, sizeof info);
  CallErrorClear(&info.error);
  if (!JsonObjectGetString(params, "filename", &filename)) {
    CallErrorSet(&info.error, 0, "Required parameter missing");
    return CallErrorAttach(result, &info.error);
  }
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
