/*
** The ELF reader: headers and section headers of either width and byte order, read through
** a buffered stream in blocks and decoded in memory, names found in a string table read
** once, errors absorbed into the reader's own record; and the Renesas note of V850 files.
** All the reader's state is in that record, so any number of files are read at once.
*/
#include "exec/elf_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "exec/objcodes.h"
#include "support/files.h"
#include "support/format.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/text.h"

/* Standard sizes of the header and of a section header, by width. */
static constexpr size_t ELF32_EHDR_SIZE = 52;
static constexpr size_t ELF64_EHDR_SIZE = 64;
static constexpr uint32_t ELF32_SHDR_SIZE = 40;
static constexpr uint32_t ELF64_SHDR_SIZE = 64;

ElfReader elf_reader_over(FILE *stream, bool absorb_errors) {
  ElfReader reader;
  reader.stream = stream;
  reader.order = ELF_ORDER_UNSET;
  reader.failed = false;
  reader.absorb_errors = absorb_errors;
  return reader;
}

void elf_error(ElfReader *reader, const char *format, const char *argument) {
  if (reader->absorb_errors) {
    reader->failed = true;
    return;
  }
  if (errno == 0) gen_fatal(1, format, argument);
  gen_perror_exit(1, format, argument);
}

void *elf_alloc(ElfReader *reader, size_t size) {
  if (size == 0) return nullptr;
  void *block = malloc(size);
  if (!block) {
    char text[80];
    gen_snprintf(text, sizeof text, "%zd", size);
    elf_error(reader, "out of memory allocating %s bytes", text);
  }
  return block;
}

void *elf_read_bytes(ElfReader *reader, void *buffer, size_t count) {
  void *block = buffer;
  if (!block) {
    block = elf_alloc(reader, count);
    if (!block) return nullptr;
  }
  if (fread(block, 1, count, reader->stream) == count) return block;
  elf_error(reader, feof(reader->stream) ? "read failed, unexpected EOF" : "read failed", nullptr);
  if (!buffer) gen_free(block);
  return nullptr;
}

/* count bytes as one number in the reader's byte order; bytes past the end read as 0xFF. */
static uint64_t elf_read_number(ElfReader *reader, int count) {
  if (reader->order == ELF_ORDER_UNSET) {
    elf_error(reader, "internal, endian not set", nullptr);
    return 0;
  }
  uint64_t value = 0;
  for (int i = 0; i < count; i++) {
    uint64_t byte = (uint8_t)getc(reader->stream);
    if (reader->order == ELF_ORDER_BIG)
      value = (value << 8) | byte;
    else
      value |= byte << (8 * i);
  }
  return value;
}

/* count bytes at offset at of a block that holds got bytes, as one number in the reader's
** byte order; bytes past got read as 0xFF, as they do through the stream. */
static uint64_t elf_number_at(int order, const uint8_t *bytes, size_t got, size_t at, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; i++) {
    uint64_t byte = at + i < got ? bytes[at + i] : 0xFFu;
    if (order == ELF_ORDER_BIG)
      value = (value << 8) | byte;
    else
      value |= byte << (8 * i);
  }
  return value;
}

uint16_t elf_read_u16(ElfReader *reader) {
  return (uint16_t)elf_read_number(reader, 2);
}
uint32_t elf_read_u32(ElfReader *reader) {
  return (uint32_t)elf_read_number(reader, 4);
}
uint64_t elf_read_u64(ElfReader *reader) {
  return elf_read_number(reader, 8);
}

/* A seek whose refusal counts as a reader error, so a malformed offset fails the read (or,
** for a reader that does not absorb errors, ends the process as any reader error does). */
static bool elf_seek(ElfReader *reader, int64_t offset) {
  // A reader that does not absorb errors ends the process with the safe seek's message.
  bool done = reader->absorb_errors ? gen_fseek(reader->stream, offset, SEEK_SET) == 0
                                    : gen_safe_fseek64(nullptr, reader->stream, offset, SEEK_SET) == 0;
  if (done) return true;
  elf_error(reader, "seek failed", nullptr);
  return false;
}

/* Offsets come from the file: add them without signed overflow. A sum that wraps past
** 2^63 is a negative position, which the seek refuses. */
static int64_t elf_add_offset(int64_t base, uint64_t offset) {
  return (int64_t)((uint64_t)base + offset);
}

int elf_get_class(ElfReader *reader, int64_t start) {
  int64_t position = gen_ftell(reader->stream);
  uint8_t ident[16];
  bool ok = elf_seek(reader, start) && elf_read_bytes(reader, ident, sizeof ident) != nullptr;
  if (position >= 0) elf_seek(reader, position);
  if (!ok) return -1;
  if (ident[EI_CLASS] == ELFCLASS32) return 32;
  if (ident[EI_CLASS] == ELFCLASS64) return 64;
  return -1;
}

ElfHeader *genelf_readXheader(ElfReader *reader, int64_t start, ElfHeader *out, int width) {
  if (width != 32 && width != 64) {
    elf_error(reader, "Unexpected elfbits", nullptr);
    return nullptr;
  }
  uint8_t bytes[ELF64_EHDR_SIZE];
  size_t got = fread(bytes, 1, width == 32 ? ELF32_EHDR_SIZE : ELF64_EHDR_SIZE, reader->stream);
  if (got < sizeof out->e_ident) {
    elf_error(reader, feof(reader->stream) ? "read failed, unexpected EOF" : "read failed", nullptr);
    return nullptr;
  }
  return genelf_parse_header(reader, start, bytes, got, out, width);
}

ElfHeader *genelf_parse_header(ElfReader *reader, int64_t start, const uint8_t *bytes, size_t got, ElfHeader *out,
                               int width) {
  if (width != 32 && width != 64) {
    elf_error(reader, "Unexpected elfbits", nullptr);
    return nullptr;
  }
  if (got < sizeof out->e_ident) {
    elf_error(reader, "read failed, unexpected EOF", nullptr);
    return nullptr;
  }
  memcpy(out->e_ident, bytes, sizeof out->e_ident);
  if (memcmp(out->e_ident,
             "\x7f"
             "ELF",
             4) != 0) {
    elf_error(reader, "bad elf magic number", nullptr);
    return nullptr;
  }
  reader->order = out->e_ident[EI_DATA] == ELFDATA2MSB ? ELF_ORDER_BIG : ELF_ORDER_LITTLE;
  // The fields in their standard order; the addresses and offsets are 4 or 8 bytes wide.
  size_t at = sizeof out->e_ident;
  auto take = [&](int count) {
    uint64_t value = elf_number_at(reader->order, bytes, got, at, count);
    at += count;
    return value;
  };
  int word = width == 32 ? 4 : 8;
  out->e_type = (uint16_t)take(2);
  out->e_machine = (uint16_t)take(2);
  out->e_version = (uint32_t)take(4);
  out->e_entry = take(word);
  out->e_phoff = take(word);
  out->e_shoff = take(word);
  out->e_flags = (uint32_t)take(4);
  out->e_ehsize = (uint16_t)take(2);
  out->e_phentsize = (uint16_t)take(2);
  out->e_phnum = (uint16_t)take(2);
  out->e_shentsize = (uint16_t)take(2);
  out->e_shnum = (uint16_t)take(2);
  out->e_shstrndx = (uint16_t)take(2);

  // When the section count does not fit the header (extended numbering), section 0 holds
  // the count in sh_size and, with e_shstrndx 0xFFFF, the string-table index in sh_link.
  if (out->e_shnum == 0 && out->e_shoff != 0) {
    ElfSectionHeader *zero =
        elf_read_section_headers(reader, 1, elf_add_offset(start, out->e_shoff), out->e_shentsize, width);
    if (!zero) {
      elf_error(reader, "genelf_readXheader: Unable to read section header", nullptr);
      return nullptr;
    }
    if (zero->sh_size > 0xFFFFFFFFu) elf_error(reader, "ELF file overflow", nullptr);
    out->e_shnum = (uint32_t)zero->sh_size;
    if (out->e_shstrndx == 0xFFFF) out->e_shstrndx = zero->sh_link;
    gen_free(zero);
  }
  return out;
}

/* True when count entries of entry_size bytes are no more bytes than the file holds. A count
** read from a damaged header must not make the reader allocate for a table the file cannot
** hold; a table that only runs past the end, as in a cut file, is read as any other. */
static bool elf_table_fits(ElfReader *reader, uint32_t count, uint32_t entry_size) {
  if (gen_fseek(reader->stream, 0, SEEK_END) != 0) return false;
  int64_t size = gen_ftell(reader->stream);
  return size >= 0 && (uint64_t)count * entry_size <= (uint64_t)size;
}

ElfSectionHeader *elf_read_section_headers(ElfReader *reader, uint32_t count, int64_t offset, uint32_t entry_size,
                                           int width) {
  if (width != 32 && width != 64) {
    elf_error(reader, "Unexpected elfbits", nullptr);
    return nullptr;
  }
  uint32_t standard = width == 32 ? ELF32_SHDR_SIZE : ELF64_SHDR_SIZE;
  if (entry_size == 0) entry_size = standard;
  if (entry_size < standard || offset < 0) return nullptr;
  // Only a table of several entries can ask for more than a file holds. Entries past the end
  // read 0xFF bytes, as one entry (section 0 under extended numbering) always may.
  if (count > 1 && !elf_table_fits(reader, count, entry_size)) return nullptr;

  ElfSectionHeader *headers = (ElfSectionHeader *)elf_alloc(reader, (size_t)count * sizeof(ElfSectionHeader));
  if (!headers) return nullptr;
  size_t size = (size_t)count * entry_size;
  uint8_t *table = (uint8_t *)elf_alloc(reader, size);
  if (!table || !elf_seek(reader, offset)) {
    gen_free(table);
    gen_free(headers);
    return nullptr;
  }
  // The table is read as one block, so its size costs no reads per entry.
  size_t got = fread(table, 1, size, reader->stream);
  for (uint32_t i = 0; i < count; i++) {
    ElfSectionHeader *h = &headers[i];
    size_t at = (size_t)i * entry_size;
    auto take = [&](int bytes) {
      uint64_t value = elf_number_at(reader->order, table, got, at, bytes);
      at += bytes;
      return value;
    };
    int word = width == 32 ? 4 : 8;
    h->sh_name = (uint32_t)take(4);
    h->sh_type = (uint32_t)take(4);
    h->sh_flags = take(word);
    h->sh_addr = take(word);
    h->sh_offset = take(word);
    h->sh_size = take(word);
    h->sh_link = (uint32_t)take(4);
    h->sh_info = (uint32_t)take(4);
    h->sh_addralign = take(word);
    h->sh_entsize = take(word);
  }
  gen_free(table);
  return headers;
}

/* Reads the zero-terminated text at position into a block grown by doubling. Gives the
** working block (at least length + 1 bytes) and its length, or null. */
static char *elf_read_text_at(ElfReader *reader, int64_t position, size_t *length) {
  size_t capacity = 512;
  char *block = (char *)elf_alloc(reader, capacity);
  if (!block) return nullptr;
  if (!elf_seek(reader, position)) {
    gen_free(block);
    return nullptr;
  }
  size_t used = 0;
  for (;;) {
    int ch = getc(reader->stream);
    if (ch == EOF) {
      gen_free(block);
      return nullptr;
    }
    if (used == capacity) {
      size_t grown = capacity * 2;
      char *bigger = grown > capacity ? (char *)realloc(block, grown) : nullptr;
      if (!bigger) {
        gen_free(block);
        return nullptr;
      }
      block = bigger;
      capacity = grown;
    }
    block[used++] = (char)ch;
    if (ch == 0) break;
  }
  *length = used - 1;
  return block;
}

char *elf_read_section_name(ElfReader *reader, uint32_t strndx, const ElfSectionHeader *headers, uint32_t index,
                            int64_t start) {
  int64_t position = elf_add_offset(elf_add_offset(start, headers[strndx].sh_offset), headers[index].sh_name);
  int64_t remembered = gen_ftell(reader->stream);
  size_t length = 0;
  char *block = elf_read_text_at(reader, position, &length);
  if (!block) return nullptr;
  if (remembered >= 0) elf_seek(reader, remembered);
  char *name = (char *)elf_alloc(reader, length + 1);
  if (name) memcpy(name, block, length + 1);
  gen_free(block);
  return name;
}

/* The first block read of a string table; later blocks double it. */
static constexpr size_t ELF_TABLE_FIRST_BLOCK = 4096;

/* The bytes of a string-table section, read at its offset (a position the seek refuses
** fails the read) up to its size or the end of the file, whichever comes first: a size from
** a damaged header costs no more memory than the file holds. Gives the block (release with
** gen_free) and the bytes read into *length, or null when there are none. */
static char *elf_read_string_table(ElfReader *reader, const ElfSectionHeader *table, size_t *length) {
  *length = 0;
  if (!elf_seek(reader, elf_add_offset(0, table->sh_offset))) return nullptr;
  uint64_t size = table->sh_size;
  char *block = nullptr;
  size_t capacity = 0, used = 0;
  while (used < size) {
    size_t grown = capacity == 0 ? ELF_TABLE_FIRST_BLOCK : capacity * 2;
    if (grown <= capacity) break;
    if (grown > size) grown = (size_t)size;
    char *bigger = (char *)realloc(block, grown);
    if (!bigger) break;
    block = bigger;
    capacity = grown;
    size_t got = fread(block + used, 1, capacity - used, reader->stream);
    used += got;
    if (used < capacity) break; /* the end of the file */
  }
  if (used == 0) {
    gen_free(block);
    return nullptr;
  }
  *length = used;
  return block;
}

ElfSectionHeader *elf_find_section(ElfReader *reader, const char *name) {
  if (!reader || !reader->stream || !name) return nullptr;
  if (gen_fseek(reader->stream, 0, SEEK_SET) != 0) {
    elf_error(reader, "seek failed", nullptr);
    return nullptr;
  }
  int width = elf_get_class(reader, 0);
  ElfHeader header;
  if (!genelf_readXheader(reader, 0, &header, width)) return nullptr;
  return elf_find_section_in(reader, &header, name);
}

ElfSectionHeader *elf_find_section_in(ElfReader *reader, const ElfHeader *header, const char *name) {
  if (!reader || !reader->stream || !header || !name || header->e_shoff == 0) return nullptr;
  int width = header->e_ident[EI_CLASS] == ELFCLASS64   ? 64
              : header->e_ident[EI_CLASS] == ELFCLASS32 ? 32
                                                        : -1;
  ElfSectionHeader *headers =
      elf_read_section_headers(reader, header->e_shnum, (int64_t)header->e_shoff, header->e_shentsize, width);
  if (!headers) return nullptr;
  ElfSectionHeader *found = nullptr;
  if (header->e_shstrndx < header->e_shnum) {
    // The name table is read once and every section's name compared in memory: many
    // sections cost no reads of their own. A name must end inside the table.
    size_t length = 0;
    char *names = elf_read_string_table(reader, &headers[header->e_shstrndx], &length);
    size_t wanted = strlen(name) + 1; /* with its terminating zero */
    for (uint32_t i = 0; names && i < header->e_shnum && !found; i++) {
      uint64_t at = headers[i].sh_name;
      if (at < length && length - at >= wanted && memcmp(names + at, name, wanted) == 0) {
        found = (ElfSectionHeader *)elf_alloc(reader, sizeof(ElfSectionHeader));
        if (found) *found = headers[i];
      }
    }
    gen_free(names);
  }
  gen_free(headers);
  return found;
}

/* Bits of a "REL" note entry by type and value. */
struct RenesasNoteRow {
  uint32_t type;
  uint32_t value;
  uint32_t bit;
};
// clang-format off
static const RenesasNoteRow renesas_note_table[] = {
    /* type value bit */
    { 3, 1, 0x01},
    { 3, 2, 0x01},
    { 3, 3, 0x01},
    { 4, 1, 0x02},
    { 4, 2, 0x10},
    {11, 1, 0x20},
};
// clang-format on
static_assert(std::size(renesas_note_table) == 6, "six note values give a bit");

uint32_t renesas_note_bits(ElfReader *reader, const ElfHeader *header) {
  ElfSectionHeader *section = elf_find_section_in(reader, header, ".note.renesas");
  if (!section) return 0;
  uint32_t bits = 0;
  int64_t position = gen_ftell(reader->stream);
  if (section->sh_offset <= (uint64_t)INT64_MAX &&
      gen_fseek(reader->stream, (int64_t)section->sh_offset, SEEK_SET) == 0) {
    int64_t remaining = (int64_t)section->sh_size;
    while (remaining >= 12) {
      uint32_t name_size = elf_read_u32(reader);
      uint32_t desc_size = elf_read_u32(reader);
      uint32_t type = elf_read_u32(reader);
      remaining -= 12;
      // Past the end every byte reads 0xFF, which is no note: stop rather than walk a
      // section size that the file cannot hold.
      if (feof(reader->stream)) break;
      if (name_size == 4 && desc_size == 4) {
        char note_name[5] = {0};
        for (int i = 0; i < 4; i++)
          note_name[i] = (char)getc(reader->stream);
        uint32_t value = elf_read_u32(reader);
        remaining -= 8;
        if (feof(reader->stream)) break;
        if (note_name[3] == 0 && gen_strequal(note_name, "REL"))
          for (const RenesasNoteRow &row : renesas_note_table)
            if (row.type == type && row.value == value) bits |= row.bit;
      } else {
        uint64_t skip = (((uint64_t)name_size + 3) & ~3ull) + (((uint64_t)desc_size + 3) & ~3ull);
        if (skip > (uint64_t)remaining) break;
        if (gen_fseek(reader->stream, (int64_t)skip, SEEK_CUR) != 0) break;
        remaining -= (int64_t)skip;
      }
    }
  }
  if (position >= 0) gen_fseek(reader->stream, position, SEEK_SET);
  gen_free(section);
  return bits;
}
