/*
** Fuzz target over processor definition files. The first byte picks the architecture; the
** rest, cut at NUL bytes, is up to three "cpus_*.txt" files of it. The files are read in a
** child process, since a conflicting or dangling record ends the process by design: such an
** end with its report is expected, anything else is a finding. A child that reads the files
** checks that every valid line's record answers its ID, its core ID and its name.
*/
#include <cstdint>
#include <cstring>
#include <string>

#include "cpumap/cpumap.h"
#include "fuzzlib.h"
#include "support/memory.h"
#include "support/text.h"

namespace {

/* Names the fuzzed files take: mixed letter case, so the reading order is exercised. */
const char *const file_names[] = {"cpus_a.txt", "cpus_B.txt", "cpus_c.txt"};
constexpr int FILE_COUNT = (int)(sizeof file_names / sizeof file_names[0]);

/* The reports a definition file may end the process with (status 1), after "fatal: ". */
const char *const expected_reports[] = {
    "Processor ID too large",
    "Core ID too large",
    "Negative processor ID number is not allowed",
    "Negative core ID number is not allowed",
    "Core must have a valid core ID",
    "Negative core fallback ID is not allowed",
    "CPU definition conflict for CPU ",
    "Processor \"", /* maps to a core that does not exist, or to none */
};

struct Input {
  int32_t arch;
  FuzzPieces files;
};

/* Calls line for every line of text as the line reader cuts them: at LF, CR or CR LF. */
template <typename Line> void for_each_line(const std::string &text, Line line) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    line(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') end++;
    start = end + 1;
  }
}

void check_line(const CpuArchData *data, const std::string &line) {
  int32_t proc = 0, core = 0, next = 0;
  uint8_t is_core = 0;
  char *shortname = nullptr, *longname = nullptr;
  if (!cpumap_parse_line(line.c_str(), &proc, &shortname, &longname, &core, &next, &is_core)) {
    FUZZ_REQUIRE(!shortname && !longname, "a refused line handed out a name: %s", line.c_str());
    return;
  }
  const CpuRecord *record = cpumap_lookup(data, proc, 0, nullptr);
  FUZZ_REQUIRE(record, "the record of a read line is missing: %s", line.c_str());
  FUZZ_REQUIRE(record->proc_num == proc && strcmp(record->shortname, shortname) == 0 &&
                   strcmp(record->longname, longname) == 0 && record->core_num == core &&
                   record->next_core == next && record->is_core == is_core,
               "a read line's ID answers another record (%s): %s", record->shortname, line.c_str());
  if (is_core) {
    const CpuRecord *by_core = cpumap_lookup(data, -1, core, nullptr);
    FUZZ_REQUIRE(by_core && by_core->is_core && by_core->core_num == core,
                 "core %d of a read line is missing: %s", core, line.c_str());
  }
  if (next != 0)
    FUZZ_REQUIRE(cpumap_lookup(data, -1, next, nullptr), "the core link of %s was let through", line.c_str());
  const CpuRecord *by_name = cpumap_lookup(data, -1, 0, shortname);
  FUZZ_REQUIRE(by_name && gen_strcasecmp(by_name->shortname, shortname) == 0,
               "name %s of a read line is missing", shortname);
  gen_free(shortname);
  gen_free(longname);
}

void read_in_child(void *arg) {
  const Input *input = (const Input *)arg;
  CpuArchData *data = cpumap_get_arch(input->arch);
  cpumap_init_dynamic(data); /* a faulty file ends the process here */
  for (int i = 0; i < input->files.count; i++)
    for_each_line(input->files.piece[i], [&](const std::string &line) { check_line(data, line); });
}

bool is_expected_end(const FuzzChildOutcome &outcome) {
  if (outcome.status == 3) return outcome.output.find("fatal: Out of memory (0x") != std::string::npos;
  if (outcome.status != 1) return false;
  size_t at = outcome.output.find("fatal: ");
  if (at == std::string::npos || outcome.output.find("fatal: ", at + 1) != std::string::npos) return false;
  for (const char *report : expected_reports)
    if (outcome.output.compare(at + 7, strlen(report), report) == 0) return true;
  return false;
}

/* The line reader on its own, in this process, where the fuzzer's leak check watches it. */
void parse_lines(const Input &input) {
  for (int i = 0; i < input.files.count; i++)
    for_each_line(input.files.piece[i], [](const std::string &line) {
      int32_t proc = 0, core = 0, next = 0;
      uint8_t is_core = 0;
      char *shortname = nullptr, *longname = nullptr;
      if (cpumap_parse_line(line.c_str(), &proc, &shortname, &longname, &core, &next, &is_core)) {
        FUZZ_REQUIRE(proc >= 0 && core >= 0 && next >= 0 && shortname && longname, "a bad line was taken: %s",
                     line.c_str());
        FUZZ_REQUIRE(is_core == 1 || core == 0, "a processor line with a core ID: %s", line.c_str());
      }
      gen_free(shortname);
      gen_free(longname);
    });
}

} // namespace

/* Every input forks this process, whose cost grows with its resident memory: a smaller
** quarantine of freed blocks keeps it down (use-after-free is still caught, over a shorter
** window). ASAN_OPTIONS set in the environment still wins. */
extern "C" const char *__asan_default_options() {
  return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_start_installation();
  /* Every child starts from the built-in rows, entered once here. */
  for (int32_t arch = 0; arch < CPU_ARCH_NONE; arch++)
    cpumap_init_from_precompiled(cpumap_get_arch(arch));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  Input input{(int32_t)(data[0] % CPU_ARCH_NONE), fuzz_split(data + 1, size - 1, FILE_COUNT)};
  parse_lines(input);

  /* Every file is written, empty when the input has fewer pieces (an empty file adds nothing),
  ** so no file of an earlier input is left in the architecture's directory. */
  const std::string directory =
      fuzz_start_installation().target_dir + "/" + cpumap_get_arch(input.arch)->dirname + "/cpumapping/";
  for (int i = 0; i < FILE_COUNT; i++) {
    const std::string &text = input.files.piece[i];
    fuzz_write_file(directory + file_names[i], text.data(), i < input.files.count ? text.size() : 0);
  }

  FuzzChildOutcome outcome = fuzz_run_in_child(read_in_child, &input);
  if (!is_expected_end(outcome)) fuzz_require_child_success(outcome, "reading definition files");
  return 0;
}
