/*
** The ELF reader: headers and section headers of either width and byte order, read with
** positional reads in blocks and decoded in memory, names compared in a window of the
** string table, errors absorbed into the reader's own record; and the Renesas note of V850
** files.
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
#include "support/rows.h"
#include "support/text.h"

/* Standard sizes of the header and of a section header, by width. */
static constexpr size_t ELF32_EHDR_SIZE = 52;
static constexpr size_t ELF64_EHDR_SIZE = 64;
static constexpr uint32_t ELF32_SHDR_SIZE = 40;
static constexpr uint32_t ELF64_SHDR_SIZE = 64;

ElfReader elf_reader_over(PlatFile file, bool absorb_errors) {
  ElfReader reader;
  reader.file = file;
  reader.position = 0;
  reader.order = ELF_ORDER_UNSET;
  reader.failed = false;
  reader.absorb_errors = absorb_errors;
  reader.past_end = false;
  reader.reads = 0;
  reader.held_at = 0;
  reader.held = 0;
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
    // The text is made only for a reader that reports it; one that absorbs errors drops it.
    char text[80] = "";
    if (!reader->absorb_errors) gen_snprintf(text, sizeof text, "%zd", size);
    elf_error(reader, "out of memory allocating %s bytes", text);
  }
  return block;
}

/* One read of up to count bytes at offset, counted; a failed read sets *failed (when given). */
static size_t elf_pread(ElfReader *reader, void *buffer, size_t count, int64_t offset, bool *failed) {
  if (offset < 0) return 0; /* a position no seek reaches lies past the end */
  reader->reads++;
  return gen_pread(reader->file, buffer, count, offset, failed);
}

/* Up to count bytes from the reader's position on into out, through the buffer for short
** reads; the position moves past the bytes that arrived. Fewer arrive only at the end of the
** file or when a read fails (*failed set, when given). */
static size_t elf_take(ElfReader *reader, uint8_t *out, size_t count, bool *failed) {
  size_t got = 0;
  bool ended = false; /* a fill came short: the file ends where its bytes end */
  while (got < count) {
    int64_t at = reader->position;
    if (at >= reader->held_at && (uint64_t)(at - reader->held_at) < reader->held) {
      size_t from = (size_t)(at - reader->held_at);
      size_t n = reader->held - from < count - got ? reader->held - from : count - got;
      memcpy(out + got, reader->buffer + from, n);
      got += n;
      reader->position += (int64_t)n;
      continue;
    }
    if (ended) break;
    if (count - got >= sizeof reader->buffer) { /* a long read goes straight to out */
      size_t n = elf_pread(reader, out + got, count - got, at, failed);
      got += n;
      reader->position += (int64_t)n;
      break;
    }
    reader->held_at = at;
    reader->held = elf_pread(reader, reader->buffer, sizeof reader->buffer, at, failed);
    ended = reader->held < sizeof reader->buffer;
  }
  return got;
}

void *elf_read_bytes(ElfReader *reader, void *buffer, size_t count) {
  void *block = buffer;
  if (!block) {
    block = elf_alloc(reader, count);
    if (!block) return nullptr;
  }
  bool failed = false;
  if (elf_take(reader, (uint8_t *)block, count, &failed) == count) return block;
  elf_error(reader, failed ? "read failed" : "read failed, unexpected EOF", nullptr);
  if (!buffer) gen_free(block);
  return nullptr;
}

/* The byte at the reader's position, or EOF past the end of the file. */
static int elf_next_byte(ElfReader *reader) {
  int64_t at = reader->position - reader->held_at;
  if (at >= 0 && (uint64_t)at < reader->held) {
    reader->position++;
    return reader->buffer[at];
  }
  uint8_t byte;
  return elf_take(reader, &byte, 1, nullptr) == 1 ? byte : EOF;
}

/* The next byte, or EOF past the end of the file, which the reader remembers until its next
** seek. */
static int elf_getc(ElfReader *reader) {
  int ch = elf_next_byte(reader);
  if (ch == EOF) reader->past_end = true;
  return ch;
}

/* count bytes as one number in the reader's byte order; bytes past the end read as 0xFF. */
static uint64_t elf_read_number(ElfReader *reader, int count) {
  if (reader->order == ELF_ORDER_UNSET) {
    elf_error(reader, "internal, endian not set", nullptr);
    return 0;
  }
  uint64_t value = 0;
  for (int i = 0; i < count; i++) {
    uint64_t byte = (uint8_t)elf_getc(reader);
    if (reader->order == ELF_ORDER_BIG)
      value = (value << 8) | byte;
    else
      value |= byte << (8 * i);
  }
  return value;
}

/* count bytes as one number, the first the most significant when big. */
static uint64_t elf_decode(const uint8_t *bytes, int count, bool big) {
  uint64_t value = 0;
  if (big)
    for (int i = 0; i < count; i++)
      value = (value << 8) | bytes[i];
  else
    for (int i = count; i-- > 0;)
      value = (value << 8) | bytes[i];
  return value;
}

/* count bytes at offset at of a block that holds got bytes, as one number in the reader's
** byte order; bytes past got read as 0xFF, as they do through the number readers. */
static uint64_t elf_number_at(int order, const uint8_t *bytes, size_t got, size_t at, int count) {
  if (at + count <= got) return elf_decode(bytes + at, count, order == ELF_ORDER_BIG);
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

/* A refused seek counts as a reader error, so a malformed offset fails the read (or, for a
** reader that does not absorb errors, ends the process as any reader error does). */
bool elf_seek(ElfReader *reader, int64_t offset) {
  // A reader that does not absorb errors ends the process with the safe seek's message.
  bool done = reader->absorb_errors ? offset >= 0 : gen_safe_position(nullptr, offset) == 0;
  if (done) {
    reader->position = offset;
    reader->past_end = false;
    return true;
  }
  elf_error(reader, "seek failed", nullptr);
  return false;
}

/* Offsets come from the file: add them without signed overflow. A sum that wraps past
** 2^63 is a negative position, which the seek refuses. */
static int64_t elf_add_offset(int64_t base, uint64_t offset) {
  return (int64_t)((uint64_t)base + offset);
}

int elf_get_class(ElfReader *reader, int64_t start) {
  int64_t position = reader->position;
  uint8_t ident[16];
  bool ok = elf_seek(reader, start) && elf_read_bytes(reader, ident, sizeof ident) != nullptr;
  elf_seek(reader, position);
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
  bool failed = false;
  size_t got = elf_take(reader, bytes, width == 32 ? ELF32_EHDR_SIZE : ELF64_EHDR_SIZE, &failed);
  if (got < sizeof out->e_ident) {
    elf_error(reader, failed ? "read failed" : "read failed, unexpected EOF", nullptr);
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
** read from a damaged header must not make the reader allocate for or walk a table the file
** cannot hold; a table that only runs past the end, as in a cut file, is read as any other. */
static bool elf_table_fits(ElfReader *reader, uint32_t count, uint32_t entry_size) {
  int64_t size = gen_file_size(reader->file);
  return size >= 0 && (uint64_t)count * entry_size <= (uint64_t)size;
}

/* True when a section table of count entries at offset can be read: a width of 32 or 64
** (another is a reader error), an entry size no smaller than the standard one (0 becomes
** the standard one), an offset that is not negative, and, for several entries, no more
** bytes than the file holds. Only a table of several entries can ask for more than a file
** holds; entries past the end read 0xFF bytes, as one entry (section 0 under extended
** numbering) always may. */
static bool elf_table_usable(ElfReader *reader, uint32_t count, int64_t offset, uint32_t *entry_size, int width) {
  if (width != 32 && width != 64) {
    elf_error(reader, "Unexpected elfbits", nullptr);
    return false;
  }
  uint32_t standard = width == 32 ? ELF32_SHDR_SIZE : ELF64_SHDR_SIZE;
  if (*entry_size == 0) *entry_size = standard;
  if (*entry_size < standard || offset < 0) return false;
  return count <= 1 || elf_table_fits(reader, count, *entry_size);
}

/* Section headers are read a block of at most this many bytes at a time, whatever the
** table's size. */
static constexpr size_t ELF_TABLE_BLOCK = 4096;

/* A section table read in blocks: entries first to first + held are in bytes, of which the
** first got came from the file (the rest lie past its end and read 0xFF). */
struct ElfTableBlocks {
  ElfReader *reader;
  int64_t offset;      /* of entry 0 */
  uint32_t count;      /* entries in the table */
  uint32_t entry_size; /* bytes from one entry to the next */
  int width;           /* 32 or 64 */
  uint32_t first;      /* the first entry held */
  uint32_t held;       /* entries held, 0 before the first block */
  size_t got;          /* bytes of the block read from the file */
  uint8_t bytes[ELF_TABLE_BLOCK];
};

/* Blocks over a table that elf_table_usable accepted; nothing is read until an entry is
** asked for. */
static void elf_blocks_over(ElfTableBlocks *t, ElfReader *reader, uint32_t count, int64_t offset,
                            uint32_t entry_size, int width) {
  t->reader = reader;
  t->offset = offset;
  t->count = count;
  t->entry_size = entry_size;
  t->width = width;
  t->first = t->held = 0;
  t->got = 0;
}

/* The standard part of entry index (below count), and in *got how many of its bytes the file
** holds. A block holds as many whole entries as fit from index on; an entry larger than a
** block is read alone and only in its standard part, so a table costs time by its count of
** entries, not by the size they claim. A position no seek reaches lies past the end. */
static const uint8_t *elf_blocks_entry(ElfTableBlocks *t, uint32_t index, size_t *got) {
  if (t->held == 0 || index < t->first || index - t->first >= t->held) {
    uint32_t standard = t->width == 32 ? ELF32_SHDR_SIZE : ELF64_SHDR_SIZE;
    uint32_t fitting = t->entry_size <= ELF_TABLE_BLOCK ? (uint32_t)(ELF_TABLE_BLOCK / t->entry_size) : 1;
    t->first = index;
    t->held = t->count - index < fitting ? t->count - index : fitting;
    size_t want = t->entry_size <= ELF_TABLE_BLOCK ? (size_t)t->held * t->entry_size : standard;
    int64_t position = elf_add_offset(t->offset, (uint64_t)index * t->entry_size);
    t->got = elf_pread(t->reader, t->bytes, want, position, nullptr);
  }
  size_t at = (size_t)(index - t->first) * t->entry_size;
  *got = t->got > at ? t->got - at : 0;
  return t->bytes + at;
}

/* The section header of entry index, every field. */
static void elf_blocks_header(ElfTableBlocks *t, uint32_t index, ElfSectionHeader *h) {
  size_t got = 0;
  const uint8_t *bytes = elf_blocks_entry(t, index, &got);
  size_t at = 0;
  auto take = [&](int count) {
    uint64_t value = elf_number_at(t->reader->order, bytes, got, at, count);
    at += count;
    return value;
  };
  int word = t->width == 32 ? 4 : 8;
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

/* The sh_name field of entry index, the first of every entry: all a search by name reads
** of the entries it passes. */
static uint32_t elf_blocks_name(ElfTableBlocks *t, uint32_t index) {
  size_t got = 0;
  const uint8_t *bytes = elf_blocks_entry(t, index, &got);
  return (uint32_t)elf_number_at(t->reader->order, bytes, got, 0, 4);
}

ElfSectionHeader *elf_read_section_headers(ElfReader *reader, uint32_t count, int64_t offset, uint32_t entry_size,
                                           int width) {
  if (!elf_table_usable(reader, count, offset, &entry_size, width)) return nullptr;
  ElfSectionHeader *headers = (ElfSectionHeader *)elf_alloc(reader, (size_t)count * sizeof(ElfSectionHeader));
  if (!headers) return nullptr;
  if (!elf_seek(reader, offset)) {
    gen_free(headers);
    return nullptr;
  }
  ElfTableBlocks table;
  elf_blocks_over(&table, reader, count, offset, entry_size, width);
  for (uint32_t i = 0; i < count; i++)
    elf_blocks_header(&table, i, &headers[i]);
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
    int ch = elf_next_byte(reader);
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
  int64_t remembered = reader->position;
  size_t length = 0;
  char *block = elf_read_text_at(reader, position, &length);
  if (!block) return nullptr;
  elf_seek(reader, remembered);
  char *name = (char *)elf_alloc(reader, length + 1);
  if (name) memcpy(name, block, length + 1);
  gen_free(block);
  return name;
}

/* Section names are compared in a window of the name table of at least this many bytes. */
static constexpr size_t ELF_NAME_WINDOW = 4096;

/* A window over a section-name table, which ends at its size or at the end of the file,
** whichever comes first: a size from a damaged header costs no more than the window. The
** window holds the table's bytes from held_at on, held of them. */
struct ElfNameWindow {
  ElfReader *reader;
  int64_t offset;   /* the table's position in the file */
  uint64_t end;     /* the table's size, until a read finds the end of the file sooner */
  uint64_t held_at; /* the table offset of bytes[0] */
  size_t held;      /* bytes held */
  size_t capacity;  /* bytes the block takes */
  char *bytes;      /* the block (release with gen_free), or null */
};

/* Fills the window from table offset at (below end) with as much of the table as it takes.
** A position no seek reaches lies past the end of the file. */
static void elf_window_load(ElfNameWindow *w, uint64_t at) {
  uint64_t left = w->end - at;
  size_t want = left < w->capacity ? (size_t)left : w->capacity;
  w->held_at = at;
  w->held = elf_pread(w->reader, w->bytes, want, elf_add_offset(w->offset, at), nullptr);
  if (w->held < want) w->end = at + w->held;
}

/* A window over the name table described by names, filled from its start. False when the
** seek to the table is refused (a reader error), the block cannot be had, or the table
** holds no bytes. The caller releases w->bytes in every case. */
static bool elf_window_open(ElfReader *reader, const ElfSectionHeader *names, size_t wanted, ElfNameWindow *w) {
  w->reader = reader;
  w->offset = elf_add_offset(0, names->sh_offset);
  w->end = names->sh_size;
  w->held_at = 0;
  w->held = 0;
  w->capacity = wanted > ELF_NAME_WINDOW ? wanted : ELF_NAME_WINDOW;
  w->bytes = nullptr;
  if (!elf_seek(reader, w->offset)) return false;
  w->bytes = (char *)malloc(w->capacity);
  if (!w->bytes || w->end == 0) return false;
  elf_window_load(w, 0);
  return w->end > 0;
}

/* True when the table holds name, wanted bytes with its terminating zero, whole at table
** offset at. The window moves to at only when the name does not lie inside it, so names
** written in order, as linkers write them, cost one read per window. */
static bool elf_window_holds(ElfNameWindow *w, uint64_t at, const char *name, size_t wanted) {
  if (at >= w->end || w->end - at < wanted) return false;
  if (at < w->held_at || at - w->held_at > w->held || w->held - (at - w->held_at) < wanted) {
    elf_window_load(w, at);
    if (w->held < wanted) return false;
  }
  return memcmp(w->bytes + (at - w->held_at), name, wanted) == 0;
}

ElfSectionHeader *elf_find_section(ElfReader *reader, const char *name) {
  if (!reader || reader->file == PLAT_NO_FILE || !name) return nullptr;
  elf_seek(reader, 0);
  int width = elf_get_class(reader, 0);
  ElfHeader header;
  if (!genelf_readXheader(reader, 0, &header, width)) return nullptr;
  return elf_find_section_in(reader, &header, name);
}

ElfSectionHeader *elf_find_section_in(ElfReader *reader, const ElfHeader *header, const char *name) {
  if (!reader || reader->file == PLAT_NO_FILE || !header || !name || header->e_shoff == 0) return nullptr;
  int width = header->e_ident[EI_CLASS] == ELFCLASS64   ? 64
              : header->e_ident[EI_CLASS] == ELFCLASS32 ? 32
                                                        : -1;
  uint32_t count = header->e_shnum, entry_size = header->e_shentsize;
  int64_t offset = (int64_t)header->e_shoff;
  if (!elf_table_usable(reader, count, offset, &entry_size, width) || count == 0 || !elf_seek(reader, offset))
    return nullptr;
  if (header->e_shstrndx >= count) return nullptr;
  // Only a block of the table and a window of the names are held, whatever sizes the header
  // claims; of each entry passed only the name's offset is decoded, and the names are
  // compared in memory, so many sections cost no reads of their own.
  ElfTableBlocks table;
  elf_blocks_over(&table, reader, count, offset, entry_size, width);
  ElfSectionHeader names_header;
  elf_blocks_header(&table, header->e_shstrndx, &names_header);
  size_t wanted = strlen(name) + 1; /* with its terminating zero */
  ElfNameWindow names;
  ElfSectionHeader *found = nullptr;
  bool named = elf_window_open(reader, &names_header, wanted, &names);
  for (uint32_t i = 0; named && i < count && !found; i++) {
    if (elf_window_holds(&names, elf_blocks_name(&table, i), name, wanted)) {
      found = (ElfSectionHeader *)elf_alloc(reader, sizeof(ElfSectionHeader));
      if (found) elf_blocks_header(&table, i, found);
    }
  }
  gen_free(names.bytes);
  return found;
}

/* Bits of a "REL" note entry by type and value. */
struct RenesasNoteRow {
  uint32_t type;
  uint32_t value;
  uint32_t bit;
};
// clang-format off
static constexpr RenesasNoteRow renesas_note_table[] = {
    /* type value bit */
    { 3, 1, 0x01},
    { 3, 2, 0x01},
    { 3, 3, 0x01},
    { 4, 1, 0x02},
    { 4, 2, 0x10},
    {11, 1, 0x20},
};
// clang-format on
static_assert(rows_keys_distinct(renesas_note_table,
                                 [](const RenesasNoteRow &row) { return (uint64_t)row.type << 32 | row.value; }),
              "each note type and value gives one bit");

uint32_t renesas_note_bits(ElfReader *reader, const ElfHeader *header) {
  ElfSectionHeader *section = elf_find_section_in(reader, header, ".note.renesas");
  if (!section) return 0;
  uint32_t bits = 0;
  int64_t position = reader->position;
  if (section->sh_offset <= (uint64_t)INT64_MAX) {
    elf_seek(reader, (int64_t)section->sh_offset);
    int64_t remaining = (int64_t)section->sh_size;
    while (remaining >= 12) {
      uint32_t name_size = elf_read_u32(reader);
      uint32_t desc_size = elf_read_u32(reader);
      uint32_t type = elf_read_u32(reader);
      remaining -= 12;
      // Past the end every byte reads 0xFF, which is no note: stop rather than walk a
      // section size that the file cannot hold.
      if (reader->past_end) break;
      if (name_size == 4 && desc_size == 4) {
        char note_name[5] = {0};
        for (int i = 0; i < 4; i++)
          note_name[i] = (char)elf_getc(reader);
        uint32_t value = elf_read_u32(reader);
        remaining -= 8;
        if (reader->past_end) break;
        if (note_name[3] == 0 && gen_strequal(note_name, "REL"))
          for (const RenesasNoteRow &row : renesas_note_table)
            if (row.type == type && row.value == value) bits |= row.bit;
      } else {
        uint64_t skip = (((uint64_t)name_size + 3) & ~3ull) + (((uint64_t)desc_size + 3) & ~3ull);
        if (skip > (uint64_t)remaining || skip > (uint64_t)(INT64_MAX - reader->position)) break;
        reader->position += (int64_t)skip;
        remaining -= (int64_t)skip;
      }
    }
  }
  elf_seek(reader, position);
  gen_free(section);
  return bits;
}
