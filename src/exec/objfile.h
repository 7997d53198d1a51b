/*
** File kind identification: the container format, machine or data-file kind, byte order,
** word width and flags of a file, from its leading bytes and the tables of known magics.
*/
#ifndef CPUDETECT_EXEC_OBJFILE_H
#define CPUDETECT_EXEC_OBJFILE_H

#include <cstdint>
#include <cstdio>

/* Container format codes. */
enum ObjFormat : uint32_t {
  OBJ_FORMAT_NONE = 0,
  OBJ_FORMAT_AOUT = 1,
  OBJ_FORMAT_COFF = 2,
  OBJ_FORMAT_ELF = 3,
  OBJ_FORMAT_COFF_01DF = 5,
  OBJ_FORMAT_PE = 6,
  OBJ_FORMAT_COFF_020B = 7,
  OBJ_FORMAT_ARCHIVE = 8,
  OBJ_FORMAT_DATA = 9,
  OBJ_FORMAT_0002X = 10,
  OBJ_FORMAT_00FFFF = 11,
  OBJ_FORMAT_AIAFF = 12,
  OBJ_FORMAT_PROFILE = 13,
  OBJ_FORMAT_RESOURCE = 14,
  OBJ_FORMAT_PARISC = 15,
  OBJ_FORMAT_ELFA = 16,
  OBJ_FORMAT_ARCH64 = 17,
  OBJ_FORMAT_UNKNOWN = 18
};

/* The classification of one file. One record per process, overwritten by every call. */
struct ObjFileKind {
  uint8_t first_byte; /* the file's first two bytes */
  uint8_t second_byte;
  uint32_t machine;         /* ELF: e_machine; kind 0 outside formats 3 and 9: the first two bytes, LE */
  uint32_t kind;            /* machine or data-file kind, 0 when unknown */
  uint8_t code_big_endian;  /* instructions stored most significant byte first */
  uint8_t data_big_endian;  /* data words stored most significant byte first */
  uint32_t target;          /* processor group of a COFF or PE machine; 1 is Intel x86 */
  uint32_t family_hint;     /* family code from the ELF machine table, 0 for none */
  int32_t variant_hint;     /* variant from the ELF machine table, -1 for none */
  uint32_t coproc_bits;     /* from a ".note.renesas" section */
  uint32_t format;          /* ObjFormat */
  uint32_t flags;           /* ELF e_flags (RISC-V: bit 31 is the 64-bit class); COFF: sign-extended */
  uint32_t elf_class;       /* 32 or 64; 0 when an ELF file names neither */
  uint32_t pe_machine;      /* PE: the header's machine field */
  uint8_t pe_machine_known; /* PE: the machine field matched a row of the COFF magic table */
};

/* One row of the COFF magic table: first two bytes of a file, or of a PE machine field. */
struct CoffMagicRow {
  uint8_t b0, b1;
  uint32_t kind;
  uint8_t big_endian; /* sets both byte-order flags */
  uint32_t target;
  uint32_t format;
  const char *name;
};

/* One row of the a.out magic table, keyed by the first four bytes. */
struct AoutMagicRow {
  uint8_t bytes[4];
  uint32_t kind;
  uint8_t big_endian;
  uint32_t target;
  const char *name;
};

/* One row of the ELF machine table: e_machine, and flags that match when mask is 0 or
** (flags & mask) == value. */
struct ElfMachineRow {
  uint32_t machine;
  uint32_t mask;
  uint32_t value;
  uint32_t kind;
  uint32_t family_hint;
  int32_t variant_hint;
  const char *name;
};

extern const CoffMagicRow coff_magic_table[47]; /* the last row is the terminator of zeros */
extern const AoutMagicRow aout_magic_table[15];
extern const AoutMagicRow parisc_magic_table[1];
extern const ElfMachineRow elf_machine_table[74];

/* Classifies the file. Gives the process-wide record, or null when the file cannot be
** opened or a file that begins "MZ" has no PE header. Not reentrant. */
ObjFileKind *objfile_identify(const char *name);

/* The bits of the ".note.renesas" section of the ELF file open on stream (0 when there is
** none or it cannot be read); the stream position is kept. */
uint32_t renesas_note_bits(FILE *stream);

#endif
