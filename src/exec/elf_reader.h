/*
** The ELF reader: headers and section headers of 32- and 64-bit ELF files of either byte
** order, widened into one form, the lookup of a section by name, and the Renesas note.
*/
#ifndef CPUDETECT_EXEC_ELF_READER_H
#define CPUDETECT_EXEC_ELF_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

/* The header of either width; 32-bit addresses and offsets are zero-extended. */
struct ElfHeader {
  uint8_t e_ident[16];
  uint16_t e_type;
  uint16_t e_machine;
  uint32_t e_version;
  uint64_t e_entry;
  uint64_t e_phoff;
  uint64_t e_shoff;
  uint32_t e_flags;
  uint16_t e_ehsize;
  uint16_t e_phentsize;
  uint16_t e_phnum;
  uint16_t e_shentsize;
  uint32_t e_shnum;    /* from section 0 under extended numbering */
  uint32_t e_shstrndx; /* from section 0 when the header holds 0xFFFF */
};

/* A section header of either width, zero-extended. */
struct ElfSectionHeader {
  uint32_t sh_name;
  uint32_t sh_type;
  uint64_t sh_flags;
  uint64_t sh_addr;
  uint64_t sh_offset;
  uint64_t sh_size;
  uint32_t sh_link;
  uint32_t sh_info;
  uint64_t sh_addralign;
  uint64_t sh_entsize;
};

/* Byte order of the reader, set by every header read. */
enum ElfByteOrder { ELF_ORDER_UNSET = 0, ELF_ORDER_BIG = 1, ELF_ORDER_LITTLE = 2 };

/* Bytes a reader holds for its number and text reads, which go a byte at a time. */
constexpr size_t ELF_READER_BUFFER = 512;

/* One read of one file: the open file, the reader's own position in it, the byte order its
** header set, whether an error has happened, and the bytes of its last read. Reads are
** positional (the file has no position of its own that the reader relies on). A reader that
** absorbs errors marks failed and reading goes on; one that does not ends the process with
** status 1 at the first error. Each read owns its record, so no state is shared between
** files or threads. */
struct ElfReader {
  PlatFile file;
  int64_t position;   /* where the next read starts; never negative */
  int order;          /* ElfByteOrder */
  bool failed;        /* an error was absorbed */
  bool absorb_errors; /* errors mark failed instead of ending the process */
  bool past_end;      /* a byte read since the reader's last seek lay past the end of the file */
  uint32_t reads;     /* reads asked of the file, each one system call for a regular file */
  int64_t held_at;    /* the file offset of buffer[0] */
  size_t held;        /* bytes of the file in buffer from held_at on */
  uint8_t buffer[ELF_READER_BUFFER];
};

/* A reader over file at position 0, with no byte order and no failure yet. */
ElfReader elf_reader_over(PlatFile file, bool absorb_errors);

/* Puts the reader at offset. A negative offset is refused as a seek there is: a reader
** error (for a reader that does not absorb errors, the end of the process with the safe
** seek's message). */
bool elf_seek(ElfReader *reader, int64_t offset);

/* Reports one reader error (see ElfReader). */
void elf_error(ElfReader *reader, const char *format, const char *argument);

/* A block from the runtime heap (release with gen_free); null for size 0 or when the heap
** refuses, which is reported through elf_error. */
void *elf_alloc(ElfReader *reader, size_t size);

/* Reads count bytes into buffer, or into a new block when buffer is null. Gives the buffer,
** or null (error reported, a block allocated here released) when fewer bytes arrived. */
void *elf_read_bytes(ElfReader *reader, void *buffer, size_t count);

/* Numbers in the reader's byte order; a byte past the end of the file reads as 0xFF.
** Before any header set the byte order they report an error and give 0. */
uint16_t elf_read_u16(ElfReader *reader);
uint32_t elf_read_u32(ElfReader *reader);
uint64_t elf_read_u64(ElfReader *reader);

/* 32 or 64 from the class byte of the object at start, or -1; the reader's position is kept. */
int elf_get_class(ElfReader *reader, int64_t start);

/* Reads the header at the reader's position (the caller has put it at start) in the given
** width. Gives out, or null on failure. */
ElfHeader *genelf_readXheader(ElfReader *reader, int64_t start, ElfHeader *out, int width);

/* The same over the object's first got bytes, which the caller has read from start into
** bytes (a byte beyond got reads 0xFF, as through the number readers). The file is read
** only for section 0 under extended numbering. */
ElfHeader *genelf_parse_header(ElfReader *reader, int64_t start, const uint8_t *bytes, size_t got, ElfHeader *out,
                               int width);

/* A new array of count headers read at offset (release with gen_free), or null: a width
** other than 32 or 64, an entry size below the standard one, a negative offset, a table of
** several entries larger than the whole file, or a refused seek. Bytes past the end of the
** file read 0xFF. entry_size 0 means the standard size. */
ElfSectionHeader *elf_read_section_headers(ElfReader *reader, uint32_t count, int64_t offset,
                                           uint32_t entry_size, int width);

/* The name of section index from string-table section strndx, as a new text (release with
** gen_free), or null when it cannot be read whole. */
char *elf_read_section_name(ElfReader *reader, uint32_t strndx, const ElfSectionHeader *headers, uint32_t index,
                            int64_t start);

/* A new copy of the header of the first section named exactly name (release with
** gen_free), or null when there is none or the file cannot be read. The name must end
** inside the section-name table, which ends at its size or at the end of the file. The
** section table is read in blocks and the names in a window of a few KiB each, so the
** memory a search takes is bounded and its time grows with the number of sections. */
ElfSectionHeader *elf_find_section(ElfReader *reader, const char *name);
/* The same for the file whose header has been read already. */
ElfSectionHeader *elf_find_section_in(ElfReader *reader, const ElfHeader *header, const char *name);

/* The bits of the ".note.renesas" section of the reader's ELF file, whose header has been
** read (0 when there is none or it cannot be read); the reader's position is kept. */
uint32_t renesas_note_bits(ElfReader *reader, const ElfHeader *header);

#endif
