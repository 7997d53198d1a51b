/*
** "AnalyzeExecFile": which processor family, variant, series and coprocessor a file was
** built for, decided by its first two bytes and the COFF/PE, TI COFF and ELF decoders.
*/
#ifndef CPUDETECT_EXEC_ANALYZE_H
#define CPUDETECT_EXEC_ANALYZE_H

#include <cstddef>
#include <cstdint>

#include "method/method.h"
#include "support/rows.h"
#include "json/json.h"

/* The answer for one file; every field starts at 0. */
struct ExecFileInfo {
  int32_t family;       /* "cpuFamilyType": processor family code, 0 when none */
  int32_t variant;      /* "cpuMinorType" */
  int32_t series;       /* "cpuMinorSeriesType": V850 variant 10 only */
  int32_t coprocessor;  /* "cpuCoprocType": coprocessor bits */
  uint8_t cross_endian; /* "fCodeCrossEndian": code and data in different byte orders */
  int32_t flags;        /* "flags": the header's flags word */
  int32_t bin_class;    /* "binClass": 32 or 64, 0 when unknown */
  int32_t bin_format;   /* "binFormat": format code of the classifier */
  CallError error;      /* "error" */
};

/* Fills info for the named file; problems go into info->error. */
void analyze_exec_file(const char *name, ExecFileInfo *info);

/* The "AnalyzeExecFile" method: params {"filename"}; gives a new result object. */
JsonValue *AnalyzeExecFile(JsonValue *params);

/* The decoders behind the two-byte dispatch: the file's classification (null when it failed)
** into the answer; name is for the messages. */
struct ObjFileKind;
void decode_pe_file(const char *name, const ObjFileKind *kind, ExecFileInfo *info);
void decode_ti_coff_file(const char *name, const ObjFileKind *kind, ExecFileInfo *info);
void decode_elf_file(const char *name, const ObjFileKind *kind, ExecFileInfo *info);

/* The MIPS variant of an ELF flags word; 0, reported through the message layer, when the
** flags name none. */
int32_t mips_variant_from_flags(uint32_t flags);

/* The C6000 variant of a flags word (its bits 4 to 7); false, *variant unchanged, when
** those bits name none. */
bool c6000_variant_from_flags(uint32_t flags, int32_t *variant);

#endif
