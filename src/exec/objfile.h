/*
** File kind identification: the container format, machine or data-file kind, byte order,
** word width and flags of a file, from its leading bytes and the tables of known magics.
*/
#ifndef CPUDETECT_EXEC_OBJFILE_H
#define CPUDETECT_EXEC_OBJFILE_H

#include <cstdint>

#include "exec/objcodes.h"

/* The variant hint of a row that gives none. */
constexpr int32_t OBJ_NO_VARIANT = -1;

/* The classification of one file. One record per process, overwritten by every call. */
struct ObjFileKind {
  uint8_t first_byte; /* the file's first two bytes */
  uint8_t second_byte;
  uint32_t machine;         /* ELF: e_machine; kind 0 outside ELF and data files: the LeadingBytes */
  uint32_t kind;            /* ObjKind: machine or data-file kind, OBJ_KIND_NONE when unknown */
  uint8_t code_big_endian;  /* instructions stored most significant byte first */
  uint8_t data_big_endian;  /* data words stored most significant byte first */
  uint32_t target;          /* ObjTarget: processor group of a COFF or PE machine */
  uint32_t family_hint;     /* family code from the ELF machine table, 0 for none */
  int32_t variant_hint;     /* variant from the ELF machine table, OBJ_NO_VARIANT for none */
  uint32_t coproc_bits;     /* from a ".note.renesas" section */
  uint32_t format;          /* CpudetectFormat */
  uint32_t flags;           /* ELF e_flags (RISC-V: bit 31 is the 64-bit class); COFF: sign-extended */
  uint32_t elf_class;       /* CpudetectClass: 32 or 64; 0 when an ELF file names neither */
  uint32_t pe_machine;      /* PE: the header's machine field */
  uint8_t pe_machine_known; /* PE: the machine field matched a row of the COFF magic table */
};

/* Classifies the file. Gives the process-wide record, or null when the file cannot be
** opened or a file that begins "MZ" has no PE header. Not reentrant. */
ObjFileKind *objfile_identify(const char *name);

#endif
