/*
** Fuzz target over the file-kind classifier. The first byte picks the file's name, whose
** extension the classifier reads for profile files; the rest is the file. Every file that
** opens is classified, except one that begins "MZ" without a PE header, and the same file
** is classified the same way twice.
*/
#include <cstdint>
#include <cstring>
#include <string>

#include "exec/objfile.h"
#include "fuzzlib.h"

namespace {

/* Names the classified file takes: the extensions that name profile files, and plain ones. */
const char *const file_names[] = {"classified.o", "classified.pro", "classified.dbp", "classified.gpro",
                                  "classified"};
constexpr size_t NAME_COUNT = sizeof file_names / sizeof file_names[0];

std::string paths[NAME_COUNT];

bool same_kind(const ObjFileKind &a, const ObjFileKind &b) {
  return a.first_byte == b.first_byte && a.second_byte == b.second_byte && a.machine == b.machine &&
         a.kind == b.kind && a.code_big_endian == b.code_big_endian &&
         a.data_big_endian == b.data_big_endian && a.target == b.target && a.family_hint == b.family_hint &&
         a.variant_hint == b.variant_hint && a.coproc_bits == b.coproc_bits && a.format == b.format &&
         a.flags == b.flags && a.elf_class == b.elf_class && a.pe_machine == b.pe_machine &&
         a.pe_machine_known == b.pe_machine_known;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_start_installation();
  for (size_t i = 0; i < NAME_COUNT; i++)
    paths[i] = fuzz_scratch_dir() + "/" + file_names[i];
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::string &path = paths[data[0] % NAME_COUNT];
  const uint8_t *file = data + 1;
  size_t file_size = size - 1;
  fuzz_write_file(path, file, file_size);

  ObjFileKind record;
  const ObjFileKind *kind = objfile_identify(path.c_str(), &record);
  bool mz = file_size >= 2 && file[0] == 'M' && file[1] == 'Z';
  FUZZ_REQUIRE(kind || mz, "a file that opens was not classified");
  if (!kind) return 0;
  ObjFileKind first = *kind;
  FUZZ_REQUIRE(first.format <= CPUDETECT_FORMAT_UNKNOWN && first.format != 4, "format %u", first.format);
  FUZZ_REQUIRE(first.elf_class == 0 || first.elf_class == 32 || first.elf_class == 64, "class %u",
               first.elf_class);
  FUZZ_REQUIRE(first.first_byte == (file_size > 0 ? file[0] : 0) &&
                   first.second_byte == (file_size > 1 ? file[1] : 0),
               "leading bytes %02x %02x", first.first_byte, first.second_byte);
  FUZZ_REQUIRE(first.code_big_endian <= 1 && first.data_big_endian <= 1, "byte orders %u %u",
               first.code_big_endian, first.data_big_endian);

  ObjFileKind record_again;
  const ObjFileKind *again = objfile_identify(path.c_str(), &record_again);
  FUZZ_REQUIRE(again && same_kind(first, *again), "the same file classified twice differently");
  return 0;
}
