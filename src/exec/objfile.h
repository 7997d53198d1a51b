/*
** File kind identification: the container format, machine or data-file kind, byte order,
** word width and flags of a file, from its leading bytes and the tables of known magics.
*/
#ifndef CPUDETECT_EXEC_OBJFILE_H
#define CPUDETECT_EXEC_OBJFILE_H

#include <cstddef>
#include <cstdint>

#include "exec/objcodes.h"
#include "platform/platform.h"

/* The variant hint of a row that gives none. */
constexpr int32_t OBJ_NO_VARIANT = -1;

/* The classification of one file, in a record the caller owns. */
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

/* The bytes of a file's head, read in one read: the two-byte dispatch, every fixed test, the
** archive test, the COFF flags and a whole ELF header lie within its first 64 bytes, the PE
** header of nearly every program behind the usual DOS stub within the rest. A larger read
** costs more for every file than the second read costs the few PE files that need one. */
constexpr size_t OBJFILE_HEAD_SIZE = 256;

/* The first bytes of a file, read once into a record of the caller. */
struct ObjFileHead {
  uint8_t bytes[OBJFILE_HEAD_SIZE]; /* zero past what was read */
  size_t got;                       /* bytes read from the start of the file */
  bool at_end;                      /* the file ends within them */

  /* A byte as the byte-wise number readers see it: past the end of the file, 0xFF. */
  uint32_t byte(size_t at) const { return at < got ? bytes[at] : 0xFFu; }
  uint32_t u16(size_t at, bool big) const {
    return big ? (byte(at) << 8) | byte(at + 1) : byte(at) | (byte(at + 1) << 8);
  }
  uint32_t u32(size_t at, bool big) const {
    return big ? (u16(at, true) << 16) | u16(at + 2, true) : u16(at, false) | (u16(at + 2, false) << 16);
  }
  /* A little-endian word of the zero-filled bytes. */
  uint32_t word(size_t at) const {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | ((uint32_t)bytes[at + 3] << 24);
  }
};

/* Reads the head from the start of an open file (a read error ends it early). */
void objfile_read_head(PlatFile file, ObjFileHead *head);

/* Classifies the open file whose head objfile_read_head has read; a PE header beyond the head
** is read from the file. name serves the suffix tests and the messages. Gives out, filled,
** or null when a file that begins "MZ" has no PE header. The file stays open. */
ObjFileKind *objfile_identify_open(const char *name, PlatFile file, const ObjFileHead *head,
                                   ObjFileKind *out);

/* Opens, classifies and closes the file into out: null as above, or when it cannot be
** opened (out is cleared then). */
ObjFileKind *objfile_identify(const char *name, ObjFileKind *out);

#endif
