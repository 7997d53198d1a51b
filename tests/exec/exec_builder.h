/*
** A small in-memory builder of ELF, PE and COFF headers for the analysis tests: files of
** either width and byte order, with named sections, that no toolchain here makes.
*/
#ifndef CPUDETECT_TESTS_EXEC_BUILDER_H
#define CPUDETECT_TESTS_EXEC_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "exec/analyze.h"
#include "testlib/testlib.h"

/* Set under AddressSanitizer, whose shadow memory makes address-space limits and peak-memory
** figures meaningless; the tests that use them skip. */
#if defined(__SANITIZE_ADDRESS__)
#define EXEC_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EXEC_SANITIZED 1
#endif
#endif

namespace exectest {

/* The analysis of bytes written to a file of that name in dir. */
inline ExecFileInfo analyze_bytes(const testlib::TempDir &dir, const std::string &bytes,
                                  const std::string &name = "f.o") {
  std::string path = dir.write(name, bytes);
  ExecFileInfo info;
  analyze_exec_file(path.c_str(), &info);
  return info;
}

/* Writes a number of width bytes at offset (the text grows as needed). */
inline void put(std::string &bytes, size_t offset, uint64_t value, int width, bool big) {
  if (bytes.size() < offset + width) bytes.resize(offset + width, '\0');
  for (int i = 0; i < width; i++) {
    int shift = big ? 8 * (width - 1 - i) : 8 * i;
    bytes[offset + i] = (char)((value >> shift) & 0xFF);
  }
}

struct ElfSection {
  std::string name;
  uint32_t type = 1; /* SHT_PROGBITS */
  std::string data;
};

struct ElfFileShape {
  int width = 32;
  bool big = false;
  uint16_t machine = 0;
  uint32_t flags = 0;
  std::vector<ElfSection> sections;
};

/* Offsets of the pieces of a built file, for tests that damage them. */
struct ElfLayout {
  size_t shoff;     /* section header table */
  size_t shentsize; /* its entry size */
  size_t shstrndx;  /* index of the section-name table */
};

/* Header, section contents, the name table, then the section headers (a null section, the
** given sections, the name table). */
inline std::string build_elf(const ElfFileShape &shape, ElfLayout *layout = nullptr) {
  const bool w64 = shape.width == 64, big = shape.big;
  const size_t ehsize = w64 ? 64 : 52, shentsize = w64 ? 64 : 40;
  std::string bytes(ehsize, '\0');
  bytes[0] = 0x7F, bytes[1] = 'E', bytes[2] = 'L', bytes[3] = 'F';
  bytes[4] = w64 ? 2 : 1;
  bytes[5] = big ? 2 : 1;
  bytes[6] = 1;
  put(bytes, 16, 1, 2, big); /* ET_REL */
  put(bytes, 18, shape.machine, 2, big);
  put(bytes, 20, 1, 4, big);

  std::string names(1, '\0');
  std::vector<size_t> name_at, data_at;
  for (const ElfSection &s : shape.sections) {
    name_at.push_back(names.size());
    names += s.name + '\0';
    data_at.push_back(bytes.size());
    bytes += s.data;
    while (bytes.size() % 4)
      bytes += '\0';
  }
  size_t strtab_name = names.size();
  names += std::string(".shstrtab") + '\0';
  size_t strtab_at = bytes.size();
  bytes += names;
  while (bytes.size() % 8)
    bytes += '\0';

  size_t shoff = bytes.size(), count = shape.sections.size() + 2;
  bytes.resize(shoff + count * shentsize, '\0');
  auto section = [&](size_t index, uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
    size_t at = shoff + index * shentsize;
    put(bytes, at, name, 4, big);
    put(bytes, at + 4, type, 4, big);
    put(bytes, at + (w64 ? 24 : 16), offset, w64 ? 8 : 4, big);
    put(bytes, at + (w64 ? 32 : 20), size, w64 ? 8 : 4, big);
  };
  for (size_t i = 0; i < shape.sections.size(); i++)
    section(i + 1, (uint32_t)name_at[i], shape.sections[i].type, data_at[i], shape.sections[i].data.size());
  section(count - 1, (uint32_t)strtab_name, 3, strtab_at, names.size());

  put(bytes, w64 ? 40 : 32, shoff, w64 ? 8 : 4, big); /* e_shoff */
  put(bytes, w64 ? 48 : 36, shape.flags, 4, big);     /* e_flags */
  put(bytes, w64 ? 52 : 40, ehsize, 2, big);          /* e_ehsize */
  put(bytes, w64 ? 58 : 46, shentsize, 2, big);       /* e_shentsize */
  put(bytes, w64 ? 60 : 48, count, 2, big);           /* e_shnum */
  put(bytes, w64 ? 62 : 50, count - 1, 2, big);       /* e_shstrndx */
  if (layout) *layout = {shoff, shentsize, count - 1};
  return bytes;
}

/* Offsets of header fields by width. */
inline size_t elf_shoff_at(int width) {
  return width == 64 ? 40 : 32;
}
inline size_t elf_shnum_at(int width) {
  return width == 64 ? 60 : 48;
}
inline size_t elf_shstrndx_at(int width) {
  return width == 64 ? 62 : 50;
}
inline size_t elf_shentsize_at(int width) {
  return width == 64 ? 58 : 46;
}

/* One ELF note entry in the given byte order, padded to 4 bytes. */
inline std::string elf_note(const std::string &name, const std::string &desc, uint32_t type, bool big) {
  std::string bytes;
  put(bytes, 0, name.size(), 4, big);
  put(bytes, 4, desc.size(), 4, big);
  put(bytes, 8, type, 4, big);
  bytes += name;
  while (bytes.size() % 4)
    bytes += '\0';
  bytes += desc;
  while (bytes.size() % 4)
    bytes += '\0';
  return bytes;
}

/* A "REL" note of the Renesas toolchain: one 32-bit value. */
inline std::string renesas_note(uint32_t type, uint32_t value, bool big, const std::string &name = "REL") {
  std::string desc;
  put(desc, 0, value, 4, big);
  return elf_note(name + '\0', desc, type, big);
}

/* A PE image: "MZ", the PE header offset at 0x3C, "PE\0\0", the machine bytes as stored,
** and the characteristics word. */
inline std::string build_pe(uint8_t m0, uint8_t m1, uint16_t characteristics = 0x0102) {
  std::string bytes(0x80, '\0');
  bytes[0] = 'M', bytes[1] = 'Z';
  put(bytes, 0x3C, 0x40, 4, false);
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  bytes[0x44] = (char)m0, bytes[0x45] = (char)m1;
  put(bytes, 0x40 + 22, characteristics, 2, false);
  bytes.resize(0x100, '\0');
  return bytes;
}

/* A COFF file header: the two magic bytes and the flags word at offset 18. */
inline std::string build_coff(uint8_t b0, uint8_t b1, uint16_t flags, bool big) {
  std::string bytes(64, '\0');
  bytes[0] = (char)b0, bytes[1] = (char)b1;
  put(bytes, 18, flags, 2, big);
  return bytes;
}

} // namespace exectest

#endif
