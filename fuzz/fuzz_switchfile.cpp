/*
** Fuzz target over the switch file's reader. Every setting it keeps must be a line of the
** file, in file order: a name of printable characters other than space, then a blank, and
** the value 0 or 1.
*/
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzlib.h"
#include "switches/switches.h"

namespace {

std::string file_path;

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') end++;
    start = end + 1;
  }
  return lines;
}

bool is_blank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
}

/* The line begins, after blanks, with name and a blank. */
bool line_sets(const std::string &line, const char *name) {
  size_t at = 0;
  while (at < line.size() && is_blank(line[at]))
    at++;
  size_t length = strlen(name);
  return line.compare(at, length, name) == 0 && at + length < line.size() && is_blank(line[at + length]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_start_installation();
  file_path = fuzz_scratch_dir() + "/settings.gsw";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text((const char *)data, strnlen((const char *)data, size));
  fuzz_write_file(file_path, text.data(), text.size());
  std::vector<std::string> lines = lines_of(text);

  GenSwitchPending *list = gen_switch_read_file(file_path.c_str());
  size_t line = 0;
  for (const GenSwitchPending *entry = list; entry; entry = entry->next) {
    FUZZ_REQUIRE(entry->name && entry->name[0], "a setting without a name");
    for (const char *p = entry->name; *p; p++)
      FUZZ_REQUIRE(*p > ' ' && *p < 0x7F, "a name with the character %02x", (unsigned char)*p);
    FUZZ_REQUIRE(entry->value <= 1, "value %u for %s", entry->value, entry->name);
    while (line < lines.size() && !line_sets(lines[line], entry->name))
      line++;
    FUZZ_REQUIRE(line < lines.size(), "setting %s is no line of the file, or out of order", entry->name);
    line++;
    /* The registry looks names up ignoring case; a name from a file must not upset it. */
    gen_switch_lookup(entry->name);
    gen_switch_hash(entry->name);
  }
  gen_switch_free_pending(list);
  return 0;
}
