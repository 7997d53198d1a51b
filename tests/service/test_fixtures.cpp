/*
** Parser test files (nesting, bad bytes, truncation, big numbers, odd strings) sent as
** requests: each answer must read back as a JSON-RPC response with the members it needs.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpudetect/cpudetect.h"
#include "service/service.h"
#include "support/memory.h"
#include "testlib/testlib.h"
#include "json/json.h"

namespace {

/* Checks one response read back with the library's own reader; gives what is wrong. */
std::string ResponseProblem(const char *response) {
  char *error = nullptr;
  JsonValue *value = JsonParse(response, &error);
  if (!value) {
    std::string problem = std::string("does not read back: ") + (error ? error : "");
    gen_free(error);
    return problem;
  }
  std::string problem;
  const char *version = nullptr;
  JsonValue *id = nullptr, *result = nullptr, *failure = nullptr;
  if (value->kind != JSON_OBJECT)
    problem = "not an object";
  else if (!JsonObjectGetString(value, "jsonrpc", &version) || strcmp(version, "2.0") != 0)
    problem = "no jsonrpc 2.0";
  else if (!JsonObjectGet(value, "id", &id))
    problem = "no id";
  else if (JsonObjectGet(value, "result", &result) == JsonObjectGet(value, "error", &failure))
    problem = "needs exactly one of result and error";
  else if (failure) {
    int64_t code = 0;
    const char *message = nullptr;
    if (!JsonObjectGetInt(failure, "code", &code) || code > -32600 || code < -32700)
      problem = "bad error code";
    else if (!JsonObjectGetString(failure, "message", &message) || !message || !*message)
      problem = "no message";
    else if (code == -32700 && strncmp(message, "Error: ", 7) != 0)
      problem = "parse error without its lines";
    else if (code == -32700 && id->kind != JSON_NULL)
      problem = "parse error with an id";
  } else {
    JsonValue *record = nullptr;
    if (result->kind != JSON_OBJECT || !JsonObjectGet(result, "error", &record) ||
        JsonObjectFind(result, "error") != (int)result->count - 1)
      problem = "result does not end with its error record";
  }
  JsonFree(value);
  return problem;
}

TEST(Fixtures, EveryParserTestFileGetsAWellFormedResponse) {
  char program[] = "test_service";
  char *argv[] = {program, nullptr};
  InitCpuDetect(1, argv);
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(testlib::fixture("json")))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 30u) << "fixtures missing below " << testlib::fixture("json");
  int answered_as_parse_error = 0;
  for (const auto &file : files) {
    std::string name = file.filename().string();
    SCOPED_TRACE(name);
    std::string text = testlib::read_file(file.string());
    const char *response = CpuDetectDispatch(text.c_str());
    EXPECT_EQ(ResponseProblem(response), "") << response;
    if (strstr(response, "\"code\" : -32700")) answered_as_parse_error++;
    /* The same text as the params of a real request: a malformed text stays a parse error,
    ** a well-formed one reaches the handler. */
    std::string wrapped =
        "{\"id\":\"f\",\"method\":\"ChooseCpuService\",\"params\":" + std::string(text.c_str()) + "}";
    response = CpuDetectDispatch(wrapped.c_str());
    EXPECT_EQ(ResponseProblem(response), "") << response;
  }
  /* Most of the chosen files are malformed for this reader. */
  EXPECT_GT(answered_as_parse_error, (int)files.size() / 2);
  JrClearMethodTable();
}

} // namespace
