/*
** The per-call error record: a message cut to its size, any non-zero request fatal, and the
** "error" member it attaches as the result's last; and the start every handler shares.
*/
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "method/method.h"
#include "testlib/json_text.h"
#include "json/json.h"

namespace {

std::string Written(const JsonValue *value) {
  return testlib::json_text(value);
}

TEST(CallError, SetCutsTheMessageAndAttachEndsTheResult) {
  CallError record;
  CallErrorSet(&record, 5, "code %d in %s", 42, "file");
  EXPECT_STREQ(record.msg, "code 42 in file");
  EXPECT_EQ(record.fatal, 1);
  std::string long_text(300, 'q');
  CallErrorSet(&record, 0, "%s!", long_text.c_str());
  EXPECT_EQ(std::string(record.msg), long_text.substr(0, 159));
  EXPECT_EQ(record.fatal, 0);
  CallErrorSet(&record, 256, "x");
  EXPECT_NE(record.fatal, 0); /* any non-zero request is fatal, not its low byte */

  JsonValue *result = JsonNewObject();
  JsonObjectAddBool(result, "first", 1);
  CallErrorSet(&record, 1, "bad \"%s\"", "name");
  EXPECT_EQ(CallErrorAttach(result, &record), result);
  EXPECT_EQ(Written(result),
            "{ \"first\" : true, \"error\" : { \"msg\" : \"bad \\\"name\\\"\", \"fatal\" : true } }");
  CallErrorClear(&record);
  EXPECT_STREQ(record.msg, "");
  EXPECT_EQ(record.fatal, 0);
  JsonFree(result);
}

/* Each row reads the same two params, an integer then a text, from its own params text. */
TEST(MethodBegin, ReadsTheParamsInOrderAndStopsAtTheFirstMissing) {
  struct Row {
    const char *params;
    bool read;
    int32_t number; /* as read; 7 where the reading never reached it */
    const char *text;
  };
  const Row rows[] = {
      {R"({"n":-3,"s":"abc","extra":true})", true, -3, "abc"},
      {R"({"s":"abc","n":4})", true, 4, "abc"}, /* the order of the members does not count */
      {R"({"s":"abc"})", false, 7, "untouched"},
      {R"({"n":"4","s":"abc"})", false, 7, "untouched"}, /* a text is no integer */
      {R"({"n":4,"s":5})", false, 4, "untouched"},       /* nor an integer a text */
      {R"({"n":4})", false, 4, "untouched"},
      {R"({"n":true,"s":"abc"})", false, 7, "untouched"},
      {"null", false, 7, "untouched"},
      {"[4,\"abc\"]", false, 7, "untouched"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.params);
    char *why = nullptr;
    JsonValue *params = JsonParse(row.params, &why);
    ASSERT_EQ(why, nullptr);
    int32_t number = 7;
    const char *text = "untouched";
    const MethodParam wanted[] = {{"n", &number, nullptr}, {"s", nullptr, &text}};
    JsonValue *result = nullptr;
    CallError record;
    CallErrorSet(&record, 1, "left from before");
    EXPECT_EQ(MethodBegin(params, wanted, std::size(wanted), &result, &record), row.read);
    EXPECT_EQ(number, row.number);
    EXPECT_STREQ(text, row.text);
    EXPECT_STREQ(record.msg, row.read ? "" : "Required parameter missing");
    EXPECT_EQ(record.fatal, 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Written(result), "{  }"); /* no member yet */
    JsonFree(result);
    JsonFree(params);
  }
}

} // namespace
