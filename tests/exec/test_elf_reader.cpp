/*
** Tests of the ELF reader: both widths and byte orders, extended section numbering, entry
** sizes, section lookup by name, errors absorbed or fatal, and damaged offsets and counts.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "exec/analyze.h"
#include "exec/elf_reader.h"
#include "exec/objcodes.h"
#include "exec_builder.h"
#include "support/files.h"
#include "support/memory.h"
#include "testlib/testlib.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace exectest;

namespace {

/* An open file of the bytes with a reader over it that absorbs errors, as the library's own
** reader does; closed at the end of the scope. */
struct OpenBytes {
  testlib::TempDir dir;
  PlatFile file = PLAT_NO_FILE;
  ElfReader reader;
  explicit OpenBytes(const std::string &bytes) {
    std::string path = dir.write("f.elf", bytes);
    file = gen_open_regular(path.c_str());
    reader = elf_reader_over(file, true);
  }
  ~OpenBytes() { gen_close_file(file); }
};

/* Reads the header at the start, which sets the reader's byte order for the file. */
void read_header(ElfReader *reader, int width) {
  ElfHeader h;
  elf_seek(reader, 0);
  ASSERT_TRUE(genelf_readXheader(reader, 0, &h, width));
}

TEST(ElfReader, HeaderOfEitherWidthAndByteOrder) {
  struct Case {
    int width;
    bool big;
    int order;
  } cases[] = {{32, false, ELF_ORDER_LITTLE},
               {32, true, ELF_ORDER_BIG},
               {64, false, ELF_ORDER_LITTLE},
               {64, true, ELF_ORDER_BIG}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << (c.big ? " big" : " little"));
    ElfLayout layout;
    std::string bytes = build_elf({c.width, c.big, 0x1234, 0x89ABCDEF, {{".text", 1, "abcd"}}}, &layout);
    OpenBytes f(bytes);
    EXPECT_EQ(elf_get_class(&f.reader, 0), c.width);
    EXPECT_EQ(f.reader.position, 0); /* the class query keeps the position */
    ElfHeader h;
    ASSERT_EQ(genelf_readXheader(&f.reader, 0, &h, c.width), &h);
    EXPECT_EQ(f.reader.order, c.order);
    EXPECT_EQ(h.e_type, 1);
    EXPECT_EQ(h.e_machine, 0x1234);
    EXPECT_EQ(h.e_version, 1u);
    EXPECT_EQ(h.e_flags, 0x89ABCDEFu);
    EXPECT_EQ(h.e_shoff, layout.shoff);
    EXPECT_EQ(h.e_shentsize, layout.shentsize);
    EXPECT_EQ(h.e_shnum, 3u);
    EXPECT_EQ(h.e_shstrndx, 2u);
    EXPECT_FALSE(f.reader.failed);
  }
}

TEST(ElfReader, NumbersAndBlocksReadAnywhereInTheFile) {
  // A little-endian header, then bytes of a pattern: numbers are read across the edges of
  // what the reader holds, up to and past the end of the file, whose bytes read 0xFF.
  std::string bytes = build_elf({32, false, EM_386, 0, {}}).substr(0, 52);
  for (size_t i = bytes.size(); i < 1500; i++)
    bytes += (char)(i * 7);
  auto u32_at = [&](size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--)
      value = value << 8 | (at + i < bytes.size() ? (uint8_t)bytes[at + i] : 0xFF);
    return value;
  };
  OpenBytes f(bytes);
  read_header(&f.reader, 32);
  for (size_t at : {52, 508, 510, 511, 512, 1023, 1400, 1496, 1498, 1499, 1500, 4096}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(elf_seek(&f.reader, (int64_t)at));
    EXPECT_EQ(elf_read_u32(&f.reader), u32_at(at));
    size_t arrived = std::max(at, std::min(at + 4, bytes.size())); /* where the bytes that arrived end */
    EXPECT_EQ(f.reader.position, (int64_t)arrived);
    EXPECT_EQ(f.reader.past_end, at + 4 > bytes.size());
  }
  // A block larger than what the reader holds, from inside what it holds; one running off
  // the end fails and keeps nothing.
  std::string block(900, '\0');
  ASSERT_TRUE(elf_seek(&f.reader, 100));
  EXPECT_EQ(elf_read_u16(&f.reader), (uint16_t)u32_at(100));
  ASSERT_EQ(elf_read_bytes(&f.reader, &block[0], block.size()), &block[0]);
  EXPECT_EQ(block, bytes.substr(102, 900));
  EXPECT_FALSE(f.reader.failed);
  ASSERT_TRUE(elf_seek(&f.reader, 1000));
  EXPECT_EQ(elf_read_bytes(&f.reader, nullptr, 501), nullptr);
  EXPECT_TRUE(f.reader.failed);
  // A negative position is refused as a seek there is, and the position stays.
  OpenBytes g(bytes);
  ASSERT_TRUE(elf_seek(&g.reader, 7));
  EXPECT_FALSE(elf_seek(&g.reader, -1));
  EXPECT_TRUE(g.reader.failed);
  EXPECT_EQ(g.reader.position, 7);
}

TEST(ElfReader, FlagsBytesReadInTheFileOrder) {
  std::string big = build_elf({32, true, EM_PPC, 0, {}});
  std::string little = build_elf({32, false, EM_PPC, 0, {}});
  const char flag_bytes[4] = {0x00, 0x00, 0x10, 0x00};
  big.replace(36, 4, flag_bytes, 4);
  little.replace(36, 4, flag_bytes, 4);
  ElfHeader h;
  OpenBytes fb(big);
  ASSERT_TRUE(genelf_readXheader(&fb.reader, 0, &h, 32));
  EXPECT_EQ(h.e_flags, 0x1000u);
  OpenBytes fl(little);
  ASSERT_TRUE(genelf_readXheader(&fl.reader, 0, &h, 32));
  EXPECT_EQ(h.e_flags, 0x00100000u);
}

TEST(ElfReader, ExtendedSectionNumberingFromSectionZero) {
  for (int width : {32, 64}) {
    SCOPED_TRACE(width);
    ElfLayout layout;
    std::string bytes = build_elf({width, true, EM_SPARC, 0, {{".a", 1, "x"}, {".b", 1, "y"}}}, &layout);
    put(bytes, elf_shnum_at(width), 0, 2, true);
    put(bytes, elf_shstrndx_at(width), 0xFFFF, 2, true);
    put(bytes, layout.shoff + (width == 64 ? 32 : 20), 4, width / 8, true); /* section 0: sh_size */
    put(bytes, layout.shoff + (width == 64 ? 40 : 24), 3, 4, true);         /* section 0: sh_link */
    OpenBytes f(bytes);
    ElfHeader h;
    ASSERT_TRUE(genelf_readXheader(&f.reader, 0, &h, width));
    EXPECT_EQ(h.e_shnum, 4u);
    EXPECT_EQ(h.e_shstrndx, 3u);
    EXPECT_FALSE(f.reader.failed);
    ElfSectionHeader *found = elf_find_section(&f.reader, ".b");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->sh_size, 1u);
    gen_free(found);
  }
  // A 64-bit count beyond 32 bits is an overflow; the low bits are used.
  ElfLayout layout;
  std::string bytes = build_elf({64, false, EM_SPARC, 0, {}}, &layout);
  put(bytes, elf_shnum_at(64), 0, 2, false);
  put(bytes, layout.shoff + 32, 0x100000002ull, 8, false);
  OpenBytes f(bytes);
  ElfHeader h;
  ASSERT_TRUE(genelf_readXheader(&f.reader, 0, &h, 64));
  EXPECT_EQ(h.e_shnum, 2u);
  EXPECT_TRUE(f.reader.failed);
}

TEST(ElfReader, SectionHeaderEntrySizes) {
  ElfLayout layout;
  std::string bytes = build_elf({32, false, EM_386, 0, {{".text", 1, "abcd"}}}, &layout);
  OpenBytes f(bytes);
  read_header(&f.reader, 32);
  ElfSectionHeader *standard = elf_read_section_headers(&f.reader, 3, (int64_t)layout.shoff, 0, 32);
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard[1].sh_type, 1u);
  EXPECT_EQ(standard[1].sh_size, 4u);
  EXPECT_EQ(standard[2].sh_type, 3u);
  gen_free(standard);
  EXPECT_EQ(elf_read_section_headers(&f.reader, 3, (int64_t)layout.shoff, 20, 32), nullptr);
  EXPECT_FALSE(f.reader.failed); /* a small entry fails the read quietly */
  EXPECT_EQ(elf_read_section_headers(&f.reader, 1, (int64_t)layout.shoff, 40, 16), nullptr);
  EXPECT_TRUE(f.reader.failed); /* an unknown width is a reader error */

  // Entries of 80 bytes in a 64-bit file: 16 bytes skipped after each.
  std::string wide = build_elf({64, false, EM_X86_64, 0, {{".one", 1, "1"}, {".two", 1, "22"}}}, &layout);
  std::string table = wide.substr(layout.shoff);
  std::string spaced;
  for (size_t i = 0; i + 64 <= table.size(); i += 64)
    spaced += table.substr(i, 64) + std::string(16, '\xEE');
  wide = wide.substr(0, layout.shoff) + spaced;
  put(wide, elf_shentsize_at(64), 80, 2, false);
  OpenBytes fw(wide);
  read_header(&fw.reader, 64);
  ElfSectionHeader *headers = elf_read_section_headers(&fw.reader, 4, (int64_t)layout.shoff, 80, 64);
  ASSERT_NE(headers, nullptr);
  EXPECT_EQ(headers[1].sh_size, 1u);
  EXPECT_EQ(headers[2].sh_size, 2u);
  gen_free(headers);
  ElfSectionHeader *two = elf_find_section(&fw.reader, ".two");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->sh_size, 2u);
  gen_free(two);
}

TEST(ElfReader, FindSectionByExactName) {
  std::string bytes =
      build_elf({32, true, EM_V850, 0, {{".note", 1, "a"}, {".note.renesas", 7, "bb"}, {".NOTE", 1, "c"}}});
  OpenBytes f(bytes);
  ElfSectionHeader *s = elf_find_section(&f.reader, ".note.renesas");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sh_type, 7u);
  EXPECT_EQ(s->sh_size, 2u);
  gen_free(s);
  s = elf_find_section(&f.reader, ".NOTE");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sh_size, 1u);
  gen_free(s);
  EXPECT_EQ(elf_find_section(&f.reader, ".note.renesa"), nullptr);
  EXPECT_EQ(elf_find_section(&f.reader, ".Note"), nullptr);
  EXPECT_EQ(elf_find_section(nullptr, ".note"), nullptr);
  EXPECT_EQ(elf_find_section(&f.reader, nullptr), nullptr);
}

TEST(ElfReader, SectionNamesRunningOffTheFile) {
  ElfLayout layout;
  std::string bytes = build_elf({32, false, EM_V850, 0, {{".note.renesas", 7, "bb"}}}, &layout);
  OpenBytes f(bytes);
  read_header(&f.reader, 32);
  ElfSectionHeader *headers = elf_read_section_headers(&f.reader, 3, (int64_t)layout.shoff, 0, 32);
  ASSERT_NE(headers, nullptr);
  char *name = elf_read_section_name(&f.reader, 2, headers, 1, 0);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, ".note.renesas");
  gen_free(name);
  // A name past the end of the file, and a name that grows the block (no zero for 600 bytes).
  headers[1].sh_name = (uint32_t)bytes.size();
  EXPECT_EQ(elf_read_section_name(&f.reader, 2, headers, 1, 0), nullptr);
  gen_free(headers);

  std::string long_name(600, 'n');
  std::string grown = build_elf({32, false, EM_V850, 0, {{long_name, 1, "x"}}}, &layout);
  OpenBytes fg(grown);
  read_header(&fg.reader, 32);
  headers = elf_read_section_headers(&fg.reader, 3, (int64_t)layout.shoff, 0, 32);
  ASSERT_NE(headers, nullptr);
  name = elf_read_section_name(&fg.reader, 2, headers, 1, 0);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name), long_name);
  gen_free(name);
  gen_free(headers);

  // The string table at the very end with its last zero cut off: the name is not found.
  std::string cut = build_elf({32, false, EM_V850, 0, {{".note.renesas", 7, "bb"}}}, &layout);
  size_t names_at = cut.find(".note.renesas");
  cut = cut.substr(0, names_at + 5);
  put(cut, elf_shoff_at(32), 0, 4, false);
  OpenBytes fc(cut);
  EXPECT_EQ(elf_find_section(&fc.reader, ".note.renesas"), nullptr);
}

TEST(ElfReader, StatusCellAbsorbsErrors) {
  std::string header = build_elf({32, false, EM_386, 0, {}});
  struct Case {
    const char *what;
    std::string bytes;
    int width;
  } cases[] = {
      {"truncated header", header.substr(0, 12), 32},
      {"bad magic",
       "\x7F"
       "ELG" +
           header.substr(4),
       32},
      {"width 16", header, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OpenBytes f(c.bytes);
    testing::internal::CaptureStderr();
    ElfHeader h;
    EXPECT_EQ(genelf_readXheader(&f.reader, 0, &h, c.width), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(f.reader.failed);
  }
}

TEST(ElfReaderDeathTest, AReaderThatDoesNotAbsorbErrorsEndsTheProcess) {
  std::string truncated = build_elf({32, false, EM_386, 0, {}}).substr(0, 12);
  EXPECT_EXIT(
      {
        OpenBytes f(truncated);
        ElfReader strict = elf_reader_over(f.file, false);
        ElfHeader h;
        genelf_readXheader(&strict, 0, &h, 32);
      },
      testing::ExitedWithCode(1), "read failed, unexpected EOF");
}

TEST(ElfReaderMended, SectionTableThatCannotLieInTheFileFailsWithoutAllocating) {
  // e_shnum 0 with the count in section 0: 0xFFFFFFFF sections of 64 bytes would be 256 GiB.
  ElfLayout layout;
  std::string bytes =
      build_elf({64, false, EM_V850, 0xF0100000, {{".note.renesas", 7, renesas_note(4, 2, false)}}}, &layout);
  put(bytes, elf_shnum_at(64), 0, 2, false);
  put(bytes, layout.shoff + 32, 0xFFFFFFFFull, 8, false);
  OpenBytes f(bytes);
  ElfHeader h;
  ASSERT_TRUE(genelf_readXheader(&f.reader, 0, &h, 64));
  EXPECT_EQ(h.e_shnum, 0xFFFFFFFFu);
  EXPECT_EQ(elf_read_section_headers(&f.reader, h.e_shnum, (int64_t)h.e_shoff, 64, 64), nullptr);
  EXPECT_EQ(elf_find_section(&f.reader, ".note.renesas"), nullptr);
  // A table no larger than the file that runs past its end is read, its missing entry as
  // bytes of ones; one at a negative offset is refused.
  ElfSectionHeader *cut = elf_read_section_headers(&f.reader, 2, (int64_t)bytes.size() - 64, 64, 64);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut[1].sh_name, 0xFFFFFFFFu);
  EXPECT_EQ(cut[1].sh_offset, UINT64_MAX);
  gen_free(cut);
  EXPECT_EQ(elf_read_section_headers(&f.reader, 1, INT64_MIN, 64, 64), nullptr);

  // Through the analysis: the V850 file answers without its note bits, and no process exit.
  testlib::TempDir dir;
  ExecFileInfo info = analyze_bytes(dir, bytes, "v.elf");
  EXPECT_EQ(info.family, CPUDETECT_FAMILY_V850);
  EXPECT_EQ(info.variant, 13);
  EXPECT_EQ(info.coprocessor, 0);
  EXPECT_STREQ(info.error.msg, "");
}

TEST(ElfReaderMended, OneSectionZeroPastTheEndReadsAsBytesOfOnes) {
  // A 32-bit ARM file cut after its header: extended numbering sends the reader to section
  // 0 beyond the end of the file, whose bytes read 0xFF, and the header keeps its machine.
  std::string bytes = build_elf({32, false, EM_ARM, 0x05000400, {}}).substr(0, 52);
  put(bytes, elf_shnum_at(32), 0, 2, false);
  put(bytes, elf_shstrndx_at(32), 0xFFFF, 2, false);
  put(bytes, elf_shoff_at(32), 0x10000, 4, false);
  {
    OpenBytes f(bytes);
    ElfHeader h;
    ASSERT_EQ(genelf_readXheader(&f.reader, 0, &h, 32), &h);
    EXPECT_EQ(h.e_machine, EM_ARM);
    EXPECT_EQ(h.e_shnum, 0xFFFFFFFFu);    /* section 0's sh_size */
    EXPECT_EQ(h.e_shstrndx, 0xFFFFFFFFu); /* its sh_link */
    EXPECT_FALSE(f.reader.failed);
  }
  testlib::TempDir dir;
  ExecFileInfo info = analyze_bytes(dir, bytes, "cut.elf");
  EXPECT_EQ(info.family, CPUDETECT_FAMILY_ARM);
  EXPECT_EQ(info.variant, 3);
  EXPECT_EQ(info.flags, 0x05000400);
  EXPECT_EQ(info.bin_class, CPUDETECT_CLASS_32);
  EXPECT_STREQ(info.error.msg, "");
}

TEST(ElfReaderMended, ASectionTableCutByTheEndOfTheFileIsStillRead) {
  // A V850 file whose header claims one section more than its table holds, as a file cut
  // short or not yet written whole: the missing entry reads 0xFF bytes, and the note the
  // table does hold is found.
  std::string bytes =
      build_elf({32,
                 false,
                 EM_V850,
                 0xF0100000,
                 {{".note.renesas", 7, renesas_note(4, 2, false) + renesas_note(11, 1, false)}}});
  put(bytes, elf_shnum_at(32), 4, 2, false); /* null, note, names, and one past the end */
  testlib::TempDir dir;
  ExecFileInfo info = analyze_bytes(dir, bytes, "cut.elf");
  EXPECT_EQ(info.family, CPUDETECT_FAMILY_V850);
  EXPECT_EQ(info.variant, 13);
  EXPECT_EQ(info.coprocessor, 0x30);
  EXPECT_STREQ(info.error.msg, "");

  // The bound is the file's size, wherever the table starts: as many entries as the file
  // has bytes for are read, one more is refused.
  bytes.resize((bytes.size() / 40 + 1) * 40, '\0');
  uint32_t fitting = (uint32_t)(bytes.size() / 40);
  OpenBytes f(bytes);
  read_header(&f.reader, 32);
  ElfSectionHeader *all = elf_read_section_headers(&f.reader, fitting, 40, 40, 32);
  EXPECT_NE(all, nullptr);
  gen_free(all);
  EXPECT_EQ(elf_read_section_headers(&f.reader, fitting + 1, 0, 40, 32), nullptr);
  EXPECT_FALSE(f.reader.failed);
}

TEST(ElfReaderMended, ManySectionsAndTheNoteLast) {
  // An RH850 file of 26,000 sections whose note is the last: the names are compared in
  // memory, a window at a time, so the answer costs no reads or seeks per section.
  ElfFileShape shape{32, false, EM_V850, 0xF0100000, {}};
  for (int i = 0; i < 26000; i++)
    shape.sections.push_back({".s" + std::to_string(i), 1, ""});
  shape.sections.push_back({".note.renesas", 7, renesas_note(4, 2, false) + renesas_note(11, 1, false)});
  std::string bytes = build_elf(shape);
  testlib::TempDir dir;
  ExecFileInfo info = analyze_bytes(dir, bytes, "many.elf");
  EXPECT_EQ(info.family, CPUDETECT_FAMILY_V850);
  EXPECT_EQ(info.variant, 13);
  EXPECT_EQ(info.coprocessor, 0x30);
  EXPECT_STREQ(info.error.msg, "");
  OpenBytes f(bytes);
  ElfSectionHeader *s = elf_find_section(&f.reader, ".s25999");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sh_type, 1u);
  gen_free(s);
  EXPECT_EQ(elf_find_section(&f.reader, ".s26000"), nullptr);
  EXPECT_FALSE(f.reader.failed);
  // A read per section would make 26,000 at least; the tables, read in blocks and windows of
  // a few KiB, take a few hundred at most.
  OpenBytes counted(bytes);
  s = elf_find_section(&counted.reader, ".note.renesas");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sh_type, 7u);
  gen_free(s);
  EXPECT_GT(counted.reader.reads, 0u);
  EXPECT_LT(counted.reader.reads, 1000u);
  EXPECT_FALSE(counted.reader.failed);
}

TEST(ElfReaderMended, ANameMustEndInsideTheNameTable) {
  ElfLayout layout;
  std::string bytes =
      build_elf({32, false, EM_V850, 0, {{".a", 1, "x"}, {".note.renesas", 7, "bb"}}}, &layout);
  size_t size_at = layout.shoff + layout.shstrndx * layout.shentsize + 20; /* the name table's sh_size */
  size_t names_size = 1 + 3 + 14 + 10; /* "", ".a", ".note.renesas", ".shstrtab" */
  size_t note_name_end = 1 + 3 + 14;
  struct Case {
    size_t table_size;
    bool found;
  } cases[] = {{names_size, true}, {note_name_end, true}, {note_name_end - 1, false}, {4, false}, {0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.table_size);
    put(bytes, size_at, c.table_size, 4, false);
    OpenBytes f(bytes);
    ElfSectionHeader *s = elf_find_section(&f.reader, ".note.renesas");
    EXPECT_EQ(s != nullptr, c.found);
    gen_free(s);
    EXPECT_FALSE(f.reader.failed);
  }
  // A size beyond the end of the file reads the table up to the end.
  put(bytes, size_at, 0xFFFFFFF0u, 4, false);
  OpenBytes f(bytes);
  ElfSectionHeader *s = elf_find_section(&f.reader, ".note.renesas");
  EXPECT_NE(s, nullptr);
  gen_free(s);
}

#if defined(__linux__) && !defined(EXEC_SANITIZED)
/* Holds the process's address space to extra bytes above what it has mapped. */
void hold_address_space(size_t extra) {
  long pages = 0;
  if (FILE *statm = fopen("/proc/self/statm", "r")) {
    if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
    fclose(statm);
  }
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + extra;
  setrlimit(RLIMIT_AS, &limit);
}

/* The name table ends at its size or the end of the file and is read in a window of a few
** KiB: a size of 2^40 from a damaged header costs no more. The child may map 256 MiB more
** than it has, so a block of the size asked for is refused. */
TEST(ElfReaderMendedDeathTest, AHugeNameTableSizeCostsWhatTheFileHolds) {
  ElfLayout layout;
  std::string bytes =
      build_elf({64, false, EM_V850, 0xF0100000, {{".note.renesas", 7, renesas_note(4, 2, false)}}}, &layout);
  put(bytes, layout.shoff + layout.shstrndx * 64 + 32, 1ull << 40, 8, false); /* its sh_size */
  OpenBytes f(bytes);
  EXPECT_EXIT(
      {
        hold_address_space(256u << 20);
        ElfSectionHeader *s = elf_find_section(&f.reader, ".note.renesas");
        _exit(s && !f.reader.failed ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

#if defined(__linux__)
/* A 32-bit little-endian section header with the fields a search reads. */
std::string section_header_32(uint32_t name, uint32_t type, uint32_t offset, uint32_t size) {
  std::string bytes(40, '\0');
  put(bytes, 0, name, 4, false);
  put(bytes, 4, type, 4, false);
  put(bytes, 16, offset, 4, false);
  put(bytes, 20, size, 4, false);
  return bytes;
}

/* A V850 header claiming 65,535 sections of 65,535 bytes over a sparse file of 4 GiB that
** holds a few bytes: the name table is section 1, the note the last section, every other
** entry zeros. The whole table is walked, and neither the table nor an entry is held whole:
** the child may map only 2 MiB more than it has, less than even one widened header per
** section would take. */
TEST(ElfReaderMendedDeathTest, ASparseTableOfHugeEntriesCostsItsCountNotItsSize) {
  const uint32_t count = 65535, entry_size = 65535;
  std::string header = build_elf({32, false, EM_V850, 0xF0100000, {}}).substr(0, 52);
  put(header, elf_shoff_at(32), 52, 4, false);
  put(header, elf_shentsize_at(32), entry_size, 2, false);
  put(header, elf_shnum_at(32), count, 2, false);
  put(header, elf_shstrndx_at(32), 1, 2, false);
  const std::string names("\0.note.renesas\0", 15), note = renesas_note(4, 1, false);
  struct Piece {
    off_t at;
    std::string bytes;
  } pieces[] = {
      {200, names}, /* inside section 0's unused bytes */
      {300, note},
      {52 + (off_t)entry_size, section_header_32(0, 3, 200, (uint32_t)names.size())},
      {52 + (off_t)(count - 1) * entry_size, section_header_32(1, 7, 300, (uint32_t)note.size())},
  };
  testlib::TempDir dir;
  std::string path = dir.write("sparse.elf", header);
  int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 52 + (off_t)count * entry_size), 0);
  for (const Piece &piece : pieces)
    ASSERT_EQ(pwrite(fd, piece.bytes.data(), piece.bytes.size(), piece.at), (ssize_t)piece.bytes.size());
  close(fd);
  // The analysis's own first-use state is made before the limit.
  analyze_bytes(dir, build_elf({32, false, EM_V850, 0xF0100000, {{".note.renesas", 7, note}}}), "small.elf");
  EXPECT_EXIT(
      {
#if !defined(EXEC_SANITIZED)
        hold_address_space(2u << 20);
#endif
        ExecFileInfo info;
        analyze_exec_file(path.c_str(), &info);
        _exit(info.family == CPUDETECT_FAMILY_V850 && info.variant == 13 && info.coprocessor == 0x02 &&
                      !*info.error.msg
                  ? 0
                  : 1);
      },
      testing::ExitedWithCode(0), "");
}
#endif

/* Damaged V850 files in which a read meets the end of the file before the note is read: the
** name table's size runs past the end. Every later read means what its bytes mean, whether
** the C runtime clears its end-of-file flag at a seek or keeps it. */
TEST(ElfReaderMended, ANoteAfterAReadThatMetTheEndOfTheFile) {
  auto names_past_end = [](int width, bool big) {
    ElfLayout layout;
    std::string bytes = build_elf(
        {width,
         big,
         EM_V850,
         0xF0100000,
         {{".note.renesas", 7, renesas_note(4, 2, big) + renesas_note(11, 1, big)}}},
        &layout);
    size_t size_at = layout.shoff + layout.shstrndx * layout.shentsize + (width == 64 ? 32 : 20);
    put(bytes, size_at, 0xFFFF0000u, width / 8, big);
    return bytes;
  };
  struct Case {
    const char *what;
    std::string bytes;
    int32_t coprocessor;
  } cases[] = {
      {"the shared corpus's file, its name table's size made of bytes past the end",
       testlib::read_file(testlib::fixture("exec/v850-shstrtab-past-eof.o")), 0x02},
      {"32-bit little-endian", names_past_end(32, false), 0x30},
      {"64-bit big-endian", names_past_end(64, true), 0x30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    testlib::TempDir dir;
    ExecFileInfo info = analyze_bytes(dir, c.bytes, "v.o");
    EXPECT_EQ(info.family, CPUDETECT_FAMILY_V850);
    EXPECT_EQ(info.variant, 13);
    EXPECT_EQ(info.coprocessor, c.coprocessor);
    EXPECT_STREQ(info.error.msg, "");
  }
}

/* A V850 file whose name-table offset makes the position of every name negative. */
std::string v850_with_negative_names() {
  ElfLayout layout;
  std::string bytes =
      build_elf({64, false, EM_V850, 0xF0100000, {{".note.renesas", 7, renesas_note(4, 2, false)}}}, &layout);
  put(bytes, layout.shoff + layout.shstrndx * 64 + 24, 0x8000000000000000ull, 8, false);
  return bytes;
}

TEST(ElfReaderMended, RefusedSeekInsideTheAnalysisFailsTheRead) {
  std::string bytes = v850_with_negative_names();
  testlib::TempDir dir;
  ExecFileInfo info = analyze_bytes(dir, bytes, "v.elf");
  EXPECT_EQ(info.family, CPUDETECT_FAMILY_V850);
  EXPECT_EQ(info.variant, 13);
  EXPECT_EQ(info.coprocessor, 0); /* the note could not be found */
  EXPECT_STREQ(info.error.msg, "");
}

TEST(ElfReaderMendedDeathTest, ARefusedSeekOfAReaderThatDoesNotAbsorbErrorsEndsTheProcess) {
  std::string bytes = v850_with_negative_names();
  EXPECT_EXIT(
      {
        OpenBytes f(bytes);
        ElfReader strict = elf_reader_over(f.file, false);
        elf_find_section(&strict, ".note.renesas");
      },
      testing::ExitedWithCode(1), "seek failed to 0x");
}

} // namespace
