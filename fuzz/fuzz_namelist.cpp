/*
** Fuzz target over the processor name lists an installation may put in its defaults
** directory. A list is taken only when every line is CPU(name); each name it answers must
** then be one of its lines, and any index outside it answers "Unknown".
*/
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "cpu/names.h"
#include "fuzzlib.h"
#include "support/memory.h"

namespace {

const char *const builtin_names[] = {"builtin0", "builtin1"};
constexpr int32_t BUILTIN_COUNT = (int32_t)(sizeof builtin_names / sizeof builtin_names[0]);
const char LIST_FILE[] = "fuzz_cpus.txt";

/* The lines as the line reader cuts them: at LF, CR or CR LF. */
std::set<std::string> lines_of(const std::string &text) {
  std::set<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.insert(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') end++;
    start = end + 1;
  }
  return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_start_installation();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  /* The reader takes a file's bytes as they are; a NUL ends the list's text as written here. */
  std::string text((const char *)data, strnlen((const char *)data, size));
  fuzz_write_file(fuzz_start_installation().defaults_dir + "/" + LIST_FILE, text.data(), text.size());

  CpuNameList list{0, nullptr};
  const char *first = cpu_name_list_get(&list, 0, LIST_FILE, builtin_names, BUILTIN_COUNT);
  FUZZ_REQUIRE(first && list.count > 0 && list.names, "an empty list after loading");
  if (list.names != builtin_names) {
    std::set<std::string> lines = lines_of(text);
    for (int32_t i = 0; i < list.count; i++) {
      const char *name = cpu_name_list_get(&list, i, LIST_FILE, builtin_names, BUILTIN_COUNT);
      FUZZ_REQUIRE(name && lines.count("CPU(" + std::string(name) + ")"), "name %d is no line of the file",
                   i);
    }
  } else {
    FUZZ_REQUIRE(list.count == BUILTIN_COUNT, "the built-in names with count %d", list.count);
  }
  for (int32_t index : {-1, list.count, INT32_MIN, INT32_MAX})
    FUZZ_REQUIRE(
        strcmp(cpu_name_list_get(&list, index, LIST_FILE, builtin_names, BUILTIN_COUNT), "Unknown") == 0,
        "index %d outside the list", index);

  if (list.names != builtin_names) {
    for (int32_t i = 0; i < list.count; i++)
      gen_free((void *)list.names[i]);
    gen_free((void *)list.names);
  }
  return 0;
}
