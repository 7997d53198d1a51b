/*
** Fuzz target over CpuDetectDispatch: any bytes must get a response that the reader reads
** back as a JSON-RPC object, the same response when sent again, and a request that reads
** must write and read back unchanged.
*/
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpudetect/cpudetect.h"
#include "fuzzlib.h"
#include "support/memory.h"
#include "json/json.h"

namespace {

std::string Written(const JsonValue *value) {
  TextBuffer buffer;
  TextBufferInit(&buffer);
  JsonWrite(&buffer, value);
  std::string text = buffer.text;
  TextBufferDestroy(&buffer);
  return text;
}

void Require(bool condition, const char *what) {
  FUZZ_REQUIRE(condition, "%s", what);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_start_installation();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string request((const char *)data, size); /* the text ends at its first NUL, as a host's would */

  const char *response = CpuDetectDispatch(request.c_str());
  Require(response != nullptr, "no response");
  Require(strncmp(response, "{ \"jsonrpc\" : \"2.0\", ", 21) == 0, "response without its envelope");
  char *error = nullptr;
  JsonValue *answer = JsonParse(response, &error);
  Require(answer && !error, "response does not read back");
  JsonValue *id = nullptr;
  Require(answer->kind == JSON_OBJECT && JsonObjectGet(answer, "id", &id), "response without an id");
  JsonFree(answer);

  /* Tables and lists load on first use; the answer must not depend on whether they had. */
  std::string first = response;
  FUZZ_REQUIRE(first == CpuDetectDispatch(request.c_str()),
               "the same request answered twice differently:\n%s", first.c_str());

  JsonValue *value = JsonParse(request.c_str(), &error);
  if (value) {
    std::string once = Written(value);
    JsonValue *again = JsonParse(once.c_str(), nullptr);
    Require(again != nullptr, "written value does not read back");
    Require(Written(again) == once, "written value changes when read back");
    JsonFree(again);
    JsonFree(value);
  } else {
    Require(error && strncmp(error, "Error: ", 7) == 0, "failed read without its error text");
  }
  gen_free(error);
  return 0;
}
