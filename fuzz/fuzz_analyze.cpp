/*
** Fuzz target over "AnalyzeExecFile": the input is the whole file a request names (one file of
** the process, rewritten for every input). The answer must be a result with every field and
** the error record, and the same request must get the same bytes again.
*/
#include <cstdint>
#include <cstring>
#include <string>

#include "cpudetect/cpudetect.h"
#include "fuzzlib.h"
#include "support/memory.h"
#include "json/json.h"

namespace {

std::string file_path;
std::string request;

/* Members of the result besides "error", and whether each is a number (else a boolean). */
struct ResultMember {
  const char *name;
  bool number;
};
const ResultMember result_members[] = {
    {"cpuFamilyType", true}, {"cpuMinorType", true},      {"cpuMinorSeriesType", true},
    {"cpuCoprocType", true}, {"fCodeCrossEndian", false}, {"flags", true},
    {"binClass", true},      {"binFormat", true},
};

void check_response(const char *response) {
  char *error = nullptr;
  JsonValue *answer = JsonParse(response, &error);
  FUZZ_REQUIRE(answer && !error, "the response does not read back: %s", response);
  JsonValue *result = nullptr, *record = nullptr, *member = nullptr;
  FUZZ_REQUIRE(JsonObjectGet(answer, "result", &result) && result->kind == JSON_OBJECT, "no result: %s",
               response);
  FUZZ_REQUIRE(JsonObjectGet(result, "error", &record) && record->kind == JSON_OBJECT &&
                   JsonObjectGet(record, "msg", &member) && member->kind == JSON_STRING &&
                   JsonObjectGet(record, "fatal", &member) && member->kind == JSON_BOOL,
               "no error record: %s", response);
  const char *message = nullptr;
  JsonObjectGetString(record, "msg", &message);
  if (JsonObjectGet(result, "binClass", &member)) {
    /* A file that opens is answered in full. */
    for (const ResultMember &expected : result_members) {
      FUZZ_REQUIRE(JsonObjectGet(result, expected.name, &member) &&
                       member->kind == (expected.number ? JSON_INT : JSON_BOOL),
                   "%s missing or of the wrong kind: %s", expected.name, response);
    }
    int64_t bin_class = -1;
    JsonObjectGetInt(result, "binClass", &bin_class);
    FUZZ_REQUIRE(bin_class == 0 || bin_class == 32 || bin_class == 64, "binClass %lld: %s",
                 (long long)bin_class, response);
  } else {
    FUZZ_REQUIRE(message && *message, "a result without its fields and without an error: %s", response);
  }
  JsonFree(answer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_start_installation();
  file_path = fuzz_scratch_dir() + "/analyzed.bin";
  request = "{\"jsonrpc\":\"2.0\",\"method\":\"AnalyzeExecFile\",\"params\":{\"filename\":\"" + file_path +
            "\"},\"id\":1}";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_write_file(file_path, data, size);
  std::string first = CpuDetectDispatch(request.c_str());
  check_response(first.c_str());
  const char *again = CpuDetectDispatch(request.c_str());
  FUZZ_REQUIRE(first == again, "the same file answered twice differently:\n%s\n%s", first.c_str(), again);
  return 0;
}
