/*
** The per-call error record: a message cut to its size, any non-zero request fatal, and the
** "error" member it attaches as the result's last.
*/
#include <gtest/gtest.h>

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

} // namespace
