/*
** File kind identification: fixed magic tests, the archive test, and the COFF, a.out,
** PA-RISC and ELF machine tables, tried in a fixed order over a file's leading bytes.
*/
#include "exec/objfile.h"

#include <cstring>

#include "exec/elf_reader.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/paths.h"
#include "support/text.h"

// clang-format off
/* The first matching row wins, so the second 0x01 0xDF row is never reached. */
const CoffMagicRow coff_magic_table[47] = {
    /* b0   b1  kind BE target format name */
    {0x44, 0x01,   1, 0,  1,  2, "Intel 8086"},
    {0x45, 0x01,   2, 0,  1,  2, "Intel 8086"},
    {0x46, 0x01,   3, 0,  1,  2, "Intel 80186"},
    {0x47, 0x01,   4, 0,  1,  2, "Intel 80186"},
    {0x4A, 0x01,   5, 0,  1,  2, "Intel 80286"},
    {0x4C, 0x01,   6, 0,  1,  2, "Intel x86"},
    {0x64, 0x86, 138, 0,  1,  2, "x86_64"},
    {0x4D, 0x5A,   6, 0,  1,  6, "Intel x86"},
    {0x11, 0x33,   9, 1, 29,  2, "SPARClite"},
    {0xC2, 0x70,  11, 0,  3,  2, "NEC V810"},
    {0xC3, 0x70,  12, 0,  3,  2, "NEC V850"},
    {0xC4, 0x70,  13, 0,  3,  2, "NEC V830"},
    {0x05, 0x00,  16, 1, 28,  2, "SH (GNU COFF)"},
    {0x71, 0xC2,  14, 1, 28,  2, "SH"},
    {0xC3, 0x71,  15, 0, 28,  2, "SH"},
    {0x01, 0x65,  17, 1, 21,  2, "TVK MIPS"},
    {0x66, 0x01,  18, 0, 21,  2, "TVK MIPS"},
    {0x62, 0x01,  26, 0, 21,  2, "MIPS"},
    {0x01, 0x62,  27, 0, 21,  2, "MIPS (big endian machine)"},
    {0x83, 0x01,  28, 0,  5,  2, "Alpha AXP"},
    {0x02, 0x60,  29, 1,  4,  2, "TVK i960"},
    {0x60, 0x01,  30, 0,  4,  2, "80960"},
    {0x01, 0x60,  31, 1,  4,  2, "80960"},
    {0x01, 0xC3,  32, 1, 26,  2, "TVK PowerPC"},
    {0x01, 0xC4,  32, 1, 26,  2, "TVK PowerPC"},
    {0x01, 0x50,  34, 1,  2,  2, "MC68000"},
    {0x01, 0x51,  35, 1,  2,  2, "MC68000"},
    {0x01, 0x52,  36, 1,  2,  2, "MC68000"},
    {0x00, 0x88,  37, 1,  2,  2, "MC68000 (old)"},
    {0x00, 0x89,  38, 1,  2,  2, "MC68000 (old)"},
    {0x02, 0x0B,  39, 1, 14,  7, "HP/PA"},
    {0x01, 0xDF,  33, 1, 26,  5, "PowerPC"},
    {0x01, 0xDF,  41, 1, 26,  2, "RS6000"},
    {0x0B, 0x01,  53, 0,  0,  1, "VAX"},
    {0x00, 0x0A, 102, 0,  7,  2, "ARM"},
    {0x0D, 0x01,  30, 0,  4,  2, "80960"},
    {0x84, 0x01,  28, 0,  5,  2, "Alpha AXP"},
    {0x01, 0xC0, 102, 0,  7,  2, "ARM"},
    {0x84, 0x02,  28, 0,  5,  2, "Alpha AXP"},
    {0x02, 0x68,  34, 1,  2,  2, "MC68000"},
    {0x02, 0x66,  17, 1, 21,  2, "TVK MIPS"},
    {0x03, 0x66,  17, 1, 21,  2, "TVK MIPS"},
    {0x04, 0x66,  22, 1, 21,  2, "M16"},
    {0x01, 0xC2, 102, 0,  7,  2, "ARM"},
    {0xC2, 0x00, 131, 0,  9,  2, "Texas Instruments"},
    {0x00, 0xC2, 131, 1,  9,  2, "Texas Instruments"},
    {0x00, 0x00,   0, 0,  0,  0, nullptr}, /* terminator */
};

const AoutMagicRow aout_magic_table[15] = {
    /* leading bytes          kind BE target name */
    {{0x07, 0x01, 0x00, 0x00}, 44, 0,  1, "vxWorks x86"},
    {{0x07, 0x01, 0x64, 0x00}, 43, 0,  1, "vxWorks x86"},
    {{0x01, 0x02, 0x01, 0x07}, 45, 1,  2, "MC68000"},
    {{0x01, 0x02, 0x01, 0x08}, 45, 1,  2, "MC68000"},
    {{0x01, 0x02, 0x01, 0x0B}, 45, 1,  2, "MC68000"},
    {{0x80, 0x02, 0x01, 0x07}, 46, 1,  2, "MC68000"},
    {{0x00, 0x02, 0x01, 0x07}, 47, 1,  2, "MC68000"},
    {{0x01, 0x03, 0x01, 0x07}, 10, 1, 29, "SPARC"},
    {{0x01, 0x03, 0x01, 0x0B}, 10, 1, 29, "SPARC"},
    {{0x81, 0x03, 0x01, 0x07}, 42, 1, 29, "SPARC"},
    {{0x81, 0x03, 0x01, 0x0B}, 42, 1, 29, "SPARC"},
    {{0x00, 0x00, 0x01, 0x07}, 48, 1,  2, "MC68000"},
    {{0x01, 0x00, 0x01, 0x07}, 49, 1,  2, "MC68000"},
    {{0x01, 0x01, 0x01, 0x07}, 50, 1,  2, "MC68010"},
    {{0x00, 0x01, 0x01, 0x07}, 51, 1,  2, "MC68010"},
};

const AoutMagicRow parisc_magic_table[1] = {
    /* leading bytes          kind BE target name */
    {{0x02, 0x10, 0x01, 0x08}, 113, 1, 14, "PA-RISC 1.1"},
};

/* Searched in order for the first row of the machine whose mask is 0 or whose masked
** flags equal the value. */
const ElfMachineRow elf_machine_table[74] = {
    /* machine mask       value      kind family variant name */
    {    3,          0,          0,  54,  0, -1, "Intel x86"},
    {    6,          0,          0,  55,  0, -1, "Intel 486"},
    {    2,          0,          0,  56,  0, -1, "SPARC"},
    {   18,          0,          0,  57,  0, -1, "SPARC32PLUS"},
    {   10,          0,          0,  59,  0, -1, "MIPS R4000"},
    {   38,          0,          0,  60,  0, -1, "TRW RH-32"},
    {   54,          0,          0,  61,  0, -1, "Fujitsu MMA"},
    {    8,          0,          0,  62,  0, -1, "MIPS R2000/R3000"},
    {   78,          0,          0, 111,  0, -1, "FirePath"},
    {   37,          0,          0,  63,  0, -1, "Fujitsu Risc"},
    {   20,          0,          0,  64,  0, -1, "Power PC"},
    {   36,          0,          0,  94,  0, -1, "Renesas V850 or RH850"},
    {   40,          0,          0,  69,  0, -1, "ARM"},
    {   42, 0xFF800000, 0x00000000,  70,  0, -1, "SH"},
    {   42, 0xFF800000, 0x80000000,  76,  0, -1, "SH2-DSP"},
    {   42, 0xFF800000, 0x40000000,  71,  0, -1, "SH-1"},
    {   42, 0xFF800000, 0x20000000,  72,  0, -1, "SH-2"},
    {   42, 0xFF800000, 0x01000000,  78,  0, -1, "SH-2A"},
    {   42, 0xFF800000, 0x10000000,  73,  0, -1, "SH-3"},
    {   42, 0xFF800000, 0x08000000,  74,  0, -1, "SH-3E"},
    {   42, 0xFF800000, 0x04000000,  75,  0, -1, "SH-4"},
    {   42, 0xFF800000, 0x00800000,  79,  0, -1, "SH-4A"},
    {   42, 0xFF800000, 0x02000000,  77,  0, -1, "SH3-DSP"},
    {   43,          0,          0,  56,  0, -1, "SPARC"},
    {    1,          0,          0,  80,  0, -1, "M32"},
    {    4,          0,          0,  82,  0, -1, "MC68000"},
    {   52,          0,          0,  82,  0, -1, "MC68000"},
    {   19,          0,          0,  83,  0, -1, "80960"},
    {   44, 0xF0F80000, 0x00000000,  84,  0, -1, "Tricore"},
    {   44, 0xF0F80000, 0x80000000,  85, 25,  0, "Tricore Rider A"},
    {   44, 0xF0F80000, 0x40000000,  86, 25,  1, "Tricore TC1v1.2"},
    {   44, 0xF0F80000, 0x20000000,  87, 25,  3, "Tricore TC1v1.3"},
    {   44, 0xF0F80000, 0x00800000,  88, 25,  6, "Tricore TC1v1.3.1"},
    {   44, 0xF0F80000, 0x00400000,  89, 25,  7, "Tricore TC1v1.6"},
    {   44, 0xF0F80000, 0x00200000,  90, 25, 11, "Tricore TC1v1.6P"},
    {   44, 0xF0F80000, 0x00100000,  91, 25, 14, "Tricore TC1v1.6.2"},
    {   44, 0xF0F80000, 0x00080000,  92, 25, 16, "Tricore TC1v1.8"},
    {   44, 0xF0F80000, 0x01000000,  97,  0, -1, "PCP"},
    {   45,          0,          0, 116,  0, -1, "ARC A4"},
    {   77,          0,          0, 109,  0, -1, "Javelin"},
    {   51,          0,          0,  93,  0, -1, "MIPS-X"},
    {   39,          0,          0,  98,  0, -1, "MCORE"},
    {   60,          0,          0, 104,  0, -1, "ST-100"},
    {   57,          0,          0, 103,  0, -1, "NDR1"},
    {   58,          0,          0, 108,  0, -1, "Star*Core"},
    {   79,          0,          0, 110,  0, -1, "ZSP"},
    {   63,          0,          0, 112,  0, -1, "PDSP"},
    {  102,          0,          0, 114, 35, -1, "MAX"},
    {  106,          0,          0, 124,  0, -1, "Blackfin"},
    {   31,          0,          0, 124,  0, -1, "Blackfin"},
    {   34,          0,          0, 124,  0, -1, "Blackfin"},
    {61453,          0,          0, 127,  0, -1, "Media Procesor"},
    {   87,          0,          0,  94,  0, -1, "Renesas V850 or RH850"},
    {   88,          0,          0, 115, 38, -1, "M32R"},
    {   93,          0,          0, 117,  0, -1, "ARC A5"},
    {  121,          0,          0, 118, 40, -1, "RHFPP"},
    {   62,          0,          0, 129,  0, -1, "AMD x86_64"},
    {   21,          0,          0,  65,  0, -1, "Power PC 64"},
    {61454,          0,          0, 131,  0, -1, "Texas Instruments"},
    {   50,          0,          0, 119,  0, -1, "IA-64"},
    {  122, 0x000000FF, 0x00000001, 130, 46,  2, "FireFly"},
    {  122, 0x000000FF, 0x00000002, 130, 46,  0, "FireFly"},
    {  122, 0x000000FF, 0x00000003, 130, 46,  1, "FireFly"},
    {  122, 0x000000FF, 0x00000004, 130, 46,  4, "FireFly"},
    {   23,          0,          0, 132,  0, -1, "Synergistic Processor Unit"},
    {   11,          0,          0, 133,  0, -1, ""},
    {  118,          0,          0, 134,  0, -1, "PIC24 / dsPIC30"},
    {61452,          0,          0, 135, 49, -1, "Nano"},
    {  183,          0,          0, 137, 50, -1, "ARM64"},
    {61455,          0,          0, 139, 51, -1, "Bosch GTM/MCS"},
    {  243, 0x80000010, 0x00000010, 140, 52,  2, "RISC-V 32-bit"},
    {  243, 0x80000000, 0x00000000, 140, 52,  0, "RISC-V 32-bit"},
    {  243, 0x80000010, 0x80000010, 141, 52,  3, "RISC-V 64-bit"},
    {  243, 0x80000000, 0x80000000, 141, 52,  1, "RISC-V 64-bit"},
};
// clang-format on

static ObjFileKind objfile_record;

/* Kind codes of the debug-information files, by subtype 1 to 7. */
static const uint32_t debug_info_kinds[7] = {99, 100, 101, 105, 106, 107, 128};

/* The first bytes of the file, read once: every fixed test, the archive test and the COFF
** flags lie within them, so classifying most files needs no seek. */
struct FileHead {
  uint8_t bytes[64]; /* zero past the end of the file */
  size_t got;        /* bytes the file really has, at most 64 */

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

/* A 16-bit number read from the stream one byte at a time; the end-of-file value cut to a
** byte reads as 0xFF. */
static uint16_t objfile_read_u16(FILE *stream, bool big_endian) {
  uint32_t first = (uint8_t)getc(stream);
  uint32_t second = (uint8_t)getc(stream);
  return (uint16_t)(big_endian ? (first << 8) | second : first | (second << 8));
}

/* Archive test results. */
enum ArchiveResult {
  ARCHIVE_OTHER = 0,   /* an opening of an archive that is none */
  ARCHIVE_NONE = 1,    /* not an archive */
  ARCHIVE_ARCH = 2,    /* "!<arch>\n" */
  ARCHIVE_AIAFF = 3,   /* "<aiaff>\n" */
  ARCHIVE_ELFA = 4,    /* "!<elfa>\n" */
  ARCHIVE_ARCH64 = 5,  /* "!<arch64>\n" */
  ARCHIVE_DAMAGED = 6, /* carriage returns inserted before the line feed */
};

/* Format codes of the archive results 0 to 6. */
static const uint32_t archive_formats[7] = {OBJ_FORMAT_NONE,   OBJ_FORMAT_NONE, OBJ_FORMAT_ARCHIVE,
                                            OBJ_FORMAT_AIAFF,  OBJ_FORMAT_ELFA, OBJ_FORMAT_ARCH64,
                                            OBJ_FORMAT_UNKNOWN};

/* Classifies the opening of the file: its first 11 bytes taken as a text. */
static int archive_test(const FileHead &head, const char *name) {
  char text[12];
  memcpy(text, head.bytes, 11);
  text[11] = 0;
  if (!gen_starts_with(text, "!<ar") && !gen_starts_with(text, "<aia") && !gen_starts_with(text, "!<el"))
    return ARCHIVE_NONE;
  if (gen_starts_with(text, "!<arch>\n")) return ARCHIVE_ARCH;
  if (gen_starts_with(text, "<aiaff>\n")) return ARCHIVE_AIAFF;
  if (gen_starts_with(text, "!<elfa>\n")) return ARCHIVE_ELFA;
  if (gen_starts_with(text, "!<arch64>\n")) return ARCHIVE_ARCH64;
  if (gen_starts_with(text, "!<arch>\r\n") || gen_starts_with(text, "!<elfa>\r\n") ||
      gen_starts_with(text, "<aiaff>\r\n") || gen_starts_with(text, "!<arch64>\r\n")) {
    gen_error("archive file '%s' has had carriage-returns (\\r)\n\tinserted before new-lines (\\n) and is "
              "unusable.\n\tNOTE: This can be caused by some Windows archive managers, which\n\tcan corrupt "
              "binary files unless automatic CR/LF conversion is\n\texplicitly disabled.\n",
              name ? name : "<unknown>");
    return ARCHIVE_DAMAGED;
  }
  return ARCHIVE_OTHER;
}

static const CoffMagicRow *coff_magic_lookup(uint8_t b0, uint8_t b1) {
  for (const CoffMagicRow &row : coff_magic_table) {
    if (row.kind == 0) break; /* terminator */
    if (row.b0 == b0 && row.b1 == b1) return &row;
  }
  return nullptr;
}

static const AoutMagicRow *four_byte_lookup(const AoutMagicRow *rows, size_t count, const uint8_t *b) {
  for (size_t i = 0; i < count; i++)
    if (memcmp(rows[i].bytes, b, 4) == 0) return &rows[i];
  return nullptr;
}

static const ElfMachineRow *elf_machine_lookup(uint32_t machine, uint32_t flags) {
  for (const ElfMachineRow &row : elf_machine_table)
    if (row.machine == machine && (row.mask == 0 || (flags & row.mask) == row.value)) return &row;
  return nullptr;
}

static void take_coff_row(ObjFileKind *r, const CoffMagicRow *row) {
  r->kind = row->kind;
  r->code_big_endian = row->big_endian;
  r->data_big_endian = row->big_endian;
  r->target = row->target;
  r->elf_class = row->kind == 138 ? 64 : 32;
}

/* Reads the ELF header at the start of the stream into the record. */
static void identify_elf(FILE *stream, const FileHead &head, ObjFileKind *r) {
  // The class byte is in the head already; a file too short to hold the identification
  // bytes fails as the reader's class query would.
  int width = -1;
  if (head.got < 16)
    elf_error("read failed, unexpected EOF", nullptr);
  else if (head.bytes[4] == 1 || head.bytes[4] == 2)
    width = head.bytes[4] == 1 ? 32 : 64;
  ElfHeader header;
  memset(&header, 0, sizeof header);
  if (gen_fseek(stream, 0, SEEK_SET) != 0)
    elf_error("seek failed", nullptr);
  else
    genelf_readXheader(stream, 0, &header, width);
  uint32_t machine = header.e_machine, flags = header.e_flags;
  uint8_t class_byte = header.e_ident[4], data_byte = header.e_ident[5];
  if (*elf_get_status_cell() != 0) machine = flags = class_byte = data_byte = 0;

  // The RISC-V flags carry no width, so bit 31 stands for the 64-bit class from here on.
  if (machine == 243) flags = class_byte == 2 ? flags | 0x80000000u : flags & ~0x80000000u;
  const ElfMachineRow *row = elf_machine_lookup(machine, flags);
  r->machine = machine;
  r->variant_hint = -1;
  if (row) {
    r->kind = row->kind;
    r->family_hint = row->family_hint;
    r->variant_hint = row->variant_hint;
  }
  r->data_big_endian = data_byte != 1;
  if (machine == 44 || machine == 183)
    r->code_big_endian = 0;
  else if (machine == 40 && (flags & 0x00800000u))
    r->code_big_endian = !r->data_big_endian;
  else
    r->code_big_endian = r->data_big_endian;
  r->elf_class = class_byte == 1 ? 32 : class_byte == 2 ? 64 : 0;
  r->format = OBJ_FORMAT_ELF;
  r->flags = flags;
}

/* The table tests. Gives false when a file that begins "MZ" has no PE header. */
static bool identify_by_tables(FILE *stream, const char *name, const FileHead &head, ObjFileKind *r) {
  const uint8_t *b = head.bytes;
  if (const CoffMagicRow *row = coff_magic_lookup(b[0], b[1])) {
    take_coff_row(r, row);
    r->format = row->format;
    bool big = row->big_endian;
    if (row->format == OBJ_FORMAT_PE) {
      int32_t pe_offset = (int32_t)head.u32(0x3C, big);
      if (gen_fseek(stream, pe_offset, SEEK_SET) != 0) return false;
      uint8_t signature[4];
      for (uint8_t &s : signature)
        s = (uint8_t)getc(stream);
      if (memcmp(signature, "PE\0\0", 4) != 0) return false;
      uint8_t m0 = (uint8_t)getc(stream), m1 = (uint8_t)getc(stream);
      r->pe_machine = (uint32_t)m0 | (uint32_t)m1 << 8;
      if (const CoffMagicRow *machine = coff_magic_lookup(m0, m1)) {
        take_coff_row(r, machine);
        big = machine->big_endian;
        r->pe_machine_known = 1;
      }
      gen_fseek(stream, 16, SEEK_CUR); /* to the characteristics */
      r->flags = (uint32_t)(int32_t)(int16_t)objfile_read_u16(stream, big);
    } else {
      r->flags = (uint32_t)(int32_t)(int16_t)head.u16(18, big); /* the COFF header's flags */
    }
    return true;
  }
  if (const AoutMagicRow *row = four_byte_lookup(aout_magic_table, 15, b)) {
    r->kind = row->kind;
    r->code_big_endian = r->data_big_endian = row->big_endian;
    r->target = row->target;
    r->elf_class = 32;
    r->format = OBJ_FORMAT_AOUT;
    r->flags = 0;
    return true;
  }
  r->elf_class = 32;
  r->kind = 0;
  const char *extension = gen_extension(name);
  if (extension && (gen_strequal(extension, "pro") || gen_strequal(extension, "dbp"))) {
    r->kind = 122;
    r->format = OBJ_FORMAT_PROFILE;
  } else if (extension && gen_strequal(extension, "gpro")) {
    r->kind = 123;
    r->format = OBJ_FORMAT_PROFILE;
  } else {
    r->format = OBJ_FORMAT_UNKNOWN;
  }
  r->flags = 0;
  uint8_t either = b[0] | b[1];
  if (either == 1 || either == 2 || either == 4) {
    r->format = OBJ_FORMAT_DATA;
    r->kind = 120;
  } else if (either == 3) {
    r->format = OBJ_FORMAT_DATA;
    r->kind = 121;
  } else if (memcmp(b, "INT\0", 4) == 0) {
    r->format = OBJ_FORMAT_DATA;
    r->kind = 126;
  } else if (memcmp(b, "VLG\0", 4) == 0) {
    r->format = OBJ_FORMAT_DATA;
    r->kind = 142;
  } else if (const AoutMagicRow *row = four_byte_lookup(parisc_magic_table, 1, b)) {
    r->format = OBJ_FORMAT_PARISC;
    r->kind = row->kind;
    r->target = row->target;
    r->code_big_endian = r->data_big_endian = row->big_endian;
    r->elf_class = 32;
  }
  return true;
}

/* The fixed tests and the tables over the file's head. Gives false for "MZ" without PE. */
static bool identify_leading_bytes(FILE *stream, const char *name, const FileHead &head, ObjFileKind *r) {
  const uint8_t *b = head.bytes;
  if (memcmp(b, "\x7FTVK", 4) == 0) {
    uint32_t subtype = head.u32(8, true); /* after a 32-bit word of its own */
    r->format = OBJ_FORMAT_DATA;
    r->machine = subtype;
    if (subtype >= 1 && subtype <= 7) {
      r->kind = debug_info_kinds[subtype - 1];
    } else {
      r->format = OBJ_FORMAT_UNKNOWN;
      r->kind = 0;
    }
    return true;
  }
  if (memcmp(b, "\0\0\x02X", 4) == 0) {
    r->format = OBJ_FORMAT_0002X;
    return true;
  }
  if (memcmp(b, "\0\0\xFF\xFF", 4) == 0) {
    r->format = OBJ_FORMAT_00FFFF;
    return true;
  }
  if (memcmp(b, "\0\0\0\0", 4) == 0) {
    // A Windows resource file opens with an empty resource entry of fixed contents.
    static const uint32_t resource_words[7] = {0x20, 0xFFFF, 0xFFFF, 0, 0, 0, 0};
    bool resource = true;
    for (int w = 1; w < 8; w++)
      if (head.word(4 * w) != resource_words[w - 1]) resource = false;
    if (resource) {
      r->format = OBJ_FORMAT_RESOURCE;
      r->kind = 125;
      return true;
    }
    return identify_by_tables(stream, name, head, r);
  }
  if (memcmp(b,
             "\x7F"
             "ELF",
             4) == 0) {
    identify_elf(stream, head, r);
    return true;
  }
  return identify_by_tables(stream, name, head, r);
}

ObjFileKind *objfile_identify(const char *name) {
  ObjFileKind *r = &objfile_record;
  memset(r, 0, sizeof *r);
  FILE *stream = gen_fopen(name, "rb");
  if (!stream) return nullptr;

  // Reading a damaged file must never end the process: reader errors and refused seeks
  // mark these cells and fail the read instead.
  int32_t elf_cell = 0;
  int seek_cell = 0;
  int32_t *previous_elf_cell = elf_get_status_cell();
  int *previous_seek_cell = gen_set_seek_status_cell(&seek_cell);
  elf_set_status_cell(&elf_cell);

  // Most files are classified from their first bytes and an ELF header; a buffer of our
  // own, large enough for both, spares the stream its block allocation and size query.
  char buffer[512];
  setvbuf(stream, buffer, _IOFBF, sizeof buffer);
  FileHead head;
  memset(head.bytes, 0, sizeof head.bytes);
  head.got = fread(head.bytes, 1, sizeof head.bytes, stream);
  bool ok = true;
  int archive = archive_test(head, name);
  if (archive != ARCHIVE_NONE)
    r->format = archive_formats[archive];
  else
    ok = identify_leading_bytes(stream, name, head, r);
  if (ok) {
    r->first_byte = head.bytes[0];
    r->second_byte = head.bytes[1];
    if (r->kind == 0 && r->format != OBJ_FORMAT_ELF && r->format != OBJ_FORMAT_DATA)
      r->machine = head.bytes[0] + 256u * head.bytes[1];
    if (r->kind == 94 && r->format == OBJ_FORMAT_ELF) r->coproc_bits |= renesas_note_bits(stream);
  }
  gen_fclose(stream);
  elf_set_status_cell(previous_elf_cell);
  if (previous_elf_cell && elf_cell != 0)
    *previous_elf_cell = elf_cell; /* the outer reader sees the failure */
  gen_set_seek_status_cell(previous_seek_cell);
  return ok ? r : nullptr;
}

/* Bits of a "REL" note entry by type and value. */
struct RenesasNoteRow {
  uint32_t type;
  uint32_t value;
  uint32_t bit;
};
// clang-format off
static const RenesasNoteRow renesas_note_table[6] = {
    /* type value bit */
    { 3, 1, 0x01},
    { 3, 2, 0x01},
    { 3, 3, 0x01},
    { 4, 1, 0x02},
    { 4, 2, 0x10},
    {11, 1, 0x20},
};
// clang-format on

uint32_t renesas_note_bits(FILE *stream) {
  ElfSectionHeader *section = elf_find_section(stream, ".note.renesas");
  if (!section) return 0;
  uint32_t bits = 0;
  int64_t position = gen_ftell(stream);
  if (section->sh_offset <= (uint64_t)INT64_MAX &&
      gen_fseek(stream, (int64_t)section->sh_offset, SEEK_SET) == 0) {
    int64_t remaining = (int64_t)section->sh_size;
    while (remaining >= 12) {
      uint32_t name_size = elf_read_u32(stream);
      uint32_t desc_size = elf_read_u32(stream);
      uint32_t type = elf_read_u32(stream);
      remaining -= 12;
      // Past the end every byte reads 0xFF, which is no note: stop rather than walk a
      // section size that the file cannot hold.
      if (feof(stream)) break;
      if (name_size == 4 && desc_size == 4) {
        char note_name[5] = {0};
        for (int i = 0; i < 4; i++)
          note_name[i] = (char)getc(stream);
        uint32_t value = elf_read_u32(stream);
        remaining -= 8;
        if (feof(stream)) break;
        if (note_name[3] == 0 && gen_strequal(note_name, "REL"))
          for (const RenesasNoteRow &row : renesas_note_table)
            if (row.type == type && row.value == value) bits |= row.bit;
      } else {
        uint64_t skip = (((uint64_t)name_size + 3) & ~3ull) + (((uint64_t)desc_size + 3) & ~3ull);
        if (skip > (uint64_t)remaining) break;
        if (gen_fseek(stream, (int64_t)skip, SEEK_CUR) != 0) break;
        remaining -= (int64_t)skip;
      }
    }
  }
  if (position >= 0) gen_fseek(stream, position, SEEK_SET);
  gen_free(section);
  return bits;
}
