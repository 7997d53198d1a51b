/*
** Fuzz target over the redirect file, whose first line moves an installation elsewhere.
** The file is the input; the directory it names must be given for any file with a first
** line, an absolute line must come back cleaned, and the source-tree test that follows
** redirects must answer without harm.
*/
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzzlib.h"
#include "startup/dirs.h"
#include "support/memory.h"
#include "support/paths.h"
#include "support/text.h"

namespace {

const char REDIRECT_NAME[] = ".redirect_host32";
std::string directory;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_start_installation();
  directory = fuzz_scratch_dir() + "/redirected";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_write_file(directory + "/" + REDIRECT_NAME, data, size);
  std::string text((const char *)data, size);
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  line = line.c_str(); /* a NUL ends the line as the reader hands it on */

  char *result = gen_redirect_dir(directory.c_str(), REDIRECT_NAME);
  /* A lone carriage return ends an empty line at the end of the file, which is no line. */
  bool has_line = size > 0 && text != "\r";
  FUZZ_REQUIRE((result != nullptr) == has_line, "a redirect file of %zu bytes answered %s", size,
               result ? result : "nothing");
  if (result && !line.empty() && line[0] != '~' && gen_is_absolute_path(line.c_str())) {
    char *clean = gen_strdup(line.c_str());
    gen_clean_path(clean, 1);
    FUZZ_REQUIRE(strcmp(result, clean) == 0, "absolute line '%s' answered '%s'", line.c_str(), result);
    gen_free(clean);
  }
  gen_free(result);
  gen_is_source_tree(directory.c_str());
  return 0;
}
