/*
** The JSON-RPC dispatcher: the response texts byte for byte, the envelope checks in their
** order, ids and params of every kind, and the method table.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cpudetect/cpudetect.h"
#include "service/service.h"
#include "testlib/example_responses.h"
#include "testlib/json_text.h"
#include "json/json.h"

namespace {

/* What the probe handler saw of its params, written as text before the request is freed. */
std::string seen_params;
// Lets a test prove that a refused request never reached the handler; SetUp sets it back to zero.
int probe_calls = 0;

std::string Written(const JsonValue *value) {
  return testlib::json_text(value);
}

// An absent params pointer is recorded as "<absent>", which no JSON text can equal, so it stays
// distinct from a params member that holds null.
JsonValue *Probe(JsonValue *params) {
  probe_calls++;
  seen_params = params ? Written(params) : "<absent>";
  CallError error;
  // The record is cleared and never set, so the attached "error" member has an empty message and
  // fatal false. The expected success texts below contain it for that reason.
  CallErrorClear(&error);
  JsonValue *result = JsonNewObject();
  JsonObjectAddString(result, "seen", seen_params.c_str());
  return CallErrorAttach(result, &error);
}

// The text lives in a static string, so the pointer holds only until the next call, and two
// results must not be used together. Message and id are spliced in as they are: the message must
// already be escaped, and a string id must bring its own quotes.
const char *ErrorResponse(int code, const char *message, const char *id) {
  static std::string text;
  // The error object closes directly after the message, without the space that the success texts
  // have before each closing brace. The comparisons are byte for byte, so this must stay.
  text = "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : " + std::to_string(code) + ", \"message\" : \"" +
         message + "\"}, \"id\" : " + id + " }";
  return text.c_str();
}

// The method table is shared by the whole process. Each test therefore starts with a new one that
// binds just "Probe", and clears it at the end so that no binding carries over to the next test.
class Dispatch : public ::testing::Test {
protected:
  void SetUp() override {
    JrNewMethodTable();
    JrRegisterMethod("Probe", Probe);
    probe_calls = 0;
    seen_params.clear();
  }
  void TearDown() override { JrClearMethodTable(); }
};

TEST_F(Dispatch, ExampleResponsesByteForByte) {
  char program[] = "test_service";
  // Built like the arguments of main: one program name and a closing null pointer.
  char *argv[] = {program, nullptr};
  InitCpuDetect(1, argv);
  struct Case {
    const char *request;
    const char *response;
  } cases[] = {
      {"{\"a\":tru}",
       "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : -32700, \"message\" : \"Error: unable to "
       "parse Boolean, got 'tru}'\\nError: failed to set 'a' property in object\\nError: unexpected "
       "'t' after value in object contents, got 'tru}'\"}, \"id\" : null }"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_STREQ(CpuDetectDispatch(c.request), c.response);
  }
  for (const testlib::ExampleResponse &c : testlib::EXAMPLE_RESPONSES) {
    SCOPED_TRACE(c.request);
    EXPECT_STREQ(CpuDetectDispatch(c.request), c.response);
  }
}

// Several requests are wrong in more than one way, and the code returned shows which check came
// first. One without an id but with method 5 reports the id; "Nope" without params reports the
// missing argument list and not the unknown name. The order is top-level kind, id present, id
// type, method, params, then the lookup.
TEST_F(Dispatch, EnvelopeChecksRunInTheirFixedOrder) {
  struct Case {
    const char *request;
    int code;
    const char *message;
    // The id as JSON text. It is echoed even when its type is the very thing refused, and is null
    // when none could be read.
    const char *id;
  } cases[] = {
      {"\"text\"", -32600, "expected object at top level", "null"},
      {"null", -32600, "expected object at top level", "null"},
      {"{}", -32602, "missing request id", "null"},
      {"{\"method\":5,\"params\":{}}", -32602, "missing request id", "null"},
      {"{\"id\":true}", -32602, "invalid request id type", "true"},
      {"{\"id\":{\"x\":[]},\"method\":\"Probe\",\"params\":{}}", -32602, "invalid request id type",
       "{ \"x\" : [  ] }"},
      {"{\"id\":[],\"method\":\"Probe\",\"params\":{}}", -32602, "invalid request id type", "[  ]"},
      {"{\"id\":\"r\"}", -32600, "missing message name", "\"r\""},
      {"{\"id\":\"r\",\"method\":12,\"params\":{}}", -32600, "missing message name", "\"r\""},
      {"{\"id\":\"r\",\"method\":null,\"params\":{}}", -32600, "missing message name", "\"r\""},
      {"{\"id\":\"r\",\"method\":\"Probe\"}", -32602, "missing argument list", "\"r\""},
      {"{\"id\":\"r\",\"method\":\"Nope\"}", -32602, "missing argument list", "\"r\""},
      {"{\"id\":\"r\",\"method\":\"probe\",\"params\":{}}", -32601, "unknown message", "\"r\""},
      {"{\"id\":\"r\",\"method\":\"Prob\",\"params\":{}}", -32601, "unknown message", "\"r\""},
      {"{\"id\":\"r\",\"method\":\"\",\"params\":{}}", -32601, "unknown message", "\"r\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_STREQ(CpuDetectDispatch(c.request), ErrorResponse(c.code, c.message, c.id));
  }
  // Some of the refused requests name "Probe" correctly, so this shows that a failed envelope
  // check keeps the handler from running.
  EXPECT_EQ(probe_calls, 0);
}

TEST_F(Dispatch, WithoutATableEveryWellFormedRequestIsAnInternalError) {
  // Having no table differs from having one without the name: the first gives -32603, the second
  // -32601. TearDown clears once more, so clearing must also work when there is no table.
  JrClearMethodTable();
  EXPECT_STREQ(CpuDetectDispatch("{\"id\":\"q\",\"method\":\"Probe\",\"params\":{}}"),
               ErrorResponse(-32603, "no method bindings found", "\"q\""));
  /* The earlier checks still come first. */
  EXPECT_STREQ(CpuDetectDispatch("{\"id\":\"q\",\"method\":\"Probe\"}"),
               ErrorResponse(-32602, "missing argument list", "\"q\""));
}

TEST_F(Dispatch, IdsAreEchoedAsTheyCame) {
  struct Case {
    const char *id;
    const char *echoed;
  } cases[] = {
      {"null", "null"},
      {"\"a\\\"b\\u00e9\\/\"", "\"a\\\"b\\u00e9/\""},
      {"\"\"", "\"\""},
      {"7", "7"},
      {"-7", "-7"},
      {"0", "0"},
      {"18446744073709551615", "-1"},
      {"-9223372036854775808", "-9223372036854775808"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    std::string request = std::string("{\"method\":\"Probe\",\"params\":{},\"id\":") + c.id + "}";
    std::string expected =
        std::string("{ \"jsonrpc\" : \"2.0\", \"result\" : { \"seen\" : \"{  }\", \"error\" : { "
                    "\"msg\" : \"\", \"fatal\" : false } }, \"id\" : ") +
        c.echoed + " }";
    EXPECT_EQ(CpuDetectDispatch(request.c_str()), expected);
  }
}

// Params have to be present but may be of any kind. A JSON null counts as present and reaches the
// handler as a value, so it is seen as "null" and not as "<absent>".
TEST_F(Dispatch, ParamsOfEveryKindReachTheHandler) {
  struct Case {
    const char *params;
    const char *seen;
  } cases[] = {
      {"{\"a\":[true]}", "{ \"a\" : [ true ] }"},
      {"null", "null"},
      {"3", "3"},
      {"\"text\"", "\"text\""},
      {"[null,{}]", "[ null, {  } ]"},
      {"false", "false"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.params);
    std::string request = std::string("{\"params\":") + c.params + ",\"id\":\"p\",\"method\":\"Probe\"}";
    const char *response = CpuDetectDispatch(request.c_str());
    // Compared through the handler's own record because the response carries the same text with
    // its quotes escaped.
    EXPECT_EQ(seen_params, c.seen);
    EXPECT_NE(std::string(response).find("\"result\""), std::string::npos) << response;
  }
  // One call for each case above; a case added there changes this number.
  EXPECT_EQ(probe_calls, 6);
}

TEST_F(Dispatch, OnlyIdMethodAndParamsAreLookedAt) {
  // One answer serves all the requests: a missing or different "jsonrpc" member, unknown members,
  // white space around the object and text after its closing brace make no difference.
  const char *expected =
      "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"seen\" : \"null\", \"error\" : { \"msg\" : \"\", "
      "\"fatal\" : false } }, \"id\" : \"x\" }";
  const char *requests[] = {
      "{\"id\":\"x\",\"method\":\"Probe\",\"params\":null}",
      "{\"jsonrpc\":\"1.0\",\"id\":\"x\",\"method\":\"Probe\",\"params\":null,\"extra\":[1,2]}",
      "{\"id\":\"x\",\"method\":\"Probe\",\"params\":null} trailing {garbage",
      "  \n{\"id\":\"x\",\"method\":\"Probe\",\"params\":null}\n\n",
      /* The reader keeps the last of repeated members. */
      "{\"id\":5,\"method\":\"Nope\",\"params\":null,\"id\":\"x\",\"method\":\"Probe\"}",
  };
  for (const char *request : requests) {
    SCOPED_TRACE(request);
    EXPECT_STREQ(CpuDetectDispatch(request), expected);
  }
}

TEST_F(Dispatch, EachResponseReplacesTheOneBefore) {
  // Copied at once, because the next dispatch replaces the text behind the returned pointer.
  std::string first = CpuDetectDispatch("[1]");
  const char *second = CpuDetectDispatch("{\"id\":\"z\",\"method\":\"Probe\",\"params\":{}}");
  EXPECT_EQ(first, ErrorResponse(-32600, "expected object at top level", "null"));
  // The second response is read before the third dispatch below, after which its pointer must no
  // longer be used.
  EXPECT_NE(std::string(second), first);
  EXPECT_EQ(std::string(CpuDetectDispatch("[1]")), first);
}

/* JrKeepResponse takes the text it is handed into the slot, and the next response is written
** over that storage rather than into a new one. */
TEST_F(Dispatch, ResponsesAreKeptAndWrittenOverTheOneBefore) {
  TextBuffer buffer;
  TextBufferInit(&buffer);
  TextBufferReserve(&buffer, 1000); /* room for the next response */
  TextBufferAppendText(&buffer, "kept");
  const char *text = buffer.text;
  EXPECT_EQ(JrKeepResponse(&buffer), text);
  EXPECT_EQ(buffer.text, nullptr);
  EXPECT_EQ(buffer.length, 0u);
  EXPECT_EQ(buffer.capacity, 0u);
  const char *next = CpuDetectDispatch("[1]");
  EXPECT_EQ(next, text);
  EXPECT_STREQ(next, ErrorResponse(-32600, "expected object at top level", "null"));
  EXPECT_EQ(CpuDetectDispatch("{\"id\":\"z\",\"method\":\"Probe\",\"params\":{}}"), text);
}

TEST_F(Dispatch, AbsentRequestReadsAsEmpty) {
  // The null goes to JrDispatch itself and is answered as a parse error. No id could be read, so
  // the response carries null.
  EXPECT_STREQ(JrDispatch(nullptr),
               ErrorResponse(-32700, "Error: unexpected end of input, expected a value", "null"));
}

TEST_F(Dispatch, MultiLineParseErrorsKeepTheirLineFeedsEscaped) {
  std::string response = CpuDetectDispatch("{\"a\":[1 x]}");
  // One stray byte gives two messages, the inner array's first and then the enclosing object's,
  // both quoting the same rest of the input. The line feed between them appears in the response as
  // a backslash and an n.
  EXPECT_EQ(response, ErrorResponse(-32700,
                                    "Error: unexpected 'x' after value in array contents, got 'x]}'\\nError: "
                                    "unexpected 'x' after value in object contents, got 'x]}'",
                                    "null"));
}

/* Handlers that tell apart which binding was reached. */
JsonValue *HandlerA(JsonValue *) {
  // The table tests compare only the handlers' addresses and never call them. The bodies differ,
  // so the three stay distinct even where a linker merges identical functions.
  return JsonNewString("A");
}
JsonValue *HandlerB(JsonValue *) {
  return JsonNewString("B");
}
JsonValue *HandlerC(JsonValue *) {
  return JsonNewString("C");
}

TEST(MethodTable, BindsEachNameOnceAndMatchesExactly) {
  JrNewMethodTable();
  JrRegisterMethod("Choose", HandlerA);
  JrRegisterMethod("ChooseCpuService", HandlerB);
  JrRegisterMethod("choosecpuservice", HandlerC);
  JrRegisterMethod("Choose", HandlerC); /* replaces */
  EXPECT_EQ(JrLookupMethod("Choose"), HandlerC);
  EXPECT_EQ(JrLookupMethod("ChooseCpuService"), HandlerB);
  EXPECT_EQ(JrLookupMethod("choosecpuservice"), HandlerC);
  EXPECT_EQ(JrLookupMethod("ChooseCpuServic"), nullptr);
  EXPECT_EQ(JrLookupMethod("ChooseCpuService "), nullptr);
  /* Of the length and first byte of a bound name, but another name. */
  EXPECT_EQ(JrLookupMethod("ChooseCpuServicf"), nullptr);
  EXPECT_EQ(JrLookupMethod("Chooze"), nullptr);
  JrRegisterMethod("Chooze", HandlerB); /* found beside the first name of its shape */
  EXPECT_EQ(JrLookupMethod("Chooze"), HandlerB);
  EXPECT_EQ(JrLookupMethod("Choose"), HandlerC);
  EXPECT_EQ(JrLookupMethod(""), nullptr);
  EXPECT_EQ(JrLookupMethod("\xC3\x89"), nullptr);
  JrRegisterMethod("\xC3\x89", HandlerA); /* bytes above 0x7F order after ASCII */
  EXPECT_EQ(JrLookupMethod("\xC3\x89"), HandlerA);
  EXPECT_EQ(JrLookupMethod("Choose"), HandlerC);
  /* A fresh table forgets the old bindings. */
  JrNewMethodTable();
  EXPECT_EQ(JrLookupMethod("Choose"), nullptr);
  JrClearMethodTable();
  EXPECT_EQ(JrLookupMethod("Choose"), nullptr);
}

TEST(MethodTable, AgreesWithAnOrderedMapOverManyNamesAndOrders) {
  MethodHandler handlers[] = {HandlerA, HandlerB, HandlerC};
  // The fixed seed makes the generator give the same numbers on every run, so a failure can be
  // repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    // A new table for each round, matching the new map, so that bindings from the round before
    // cannot answer a lookup.
    JrNewMethodTable();
    std::map<std::string, MethodHandler> reference;
    std::vector<std::string> names;
    // 7919 shares no factor with 1000, so the 300 names are all different: m0, m919, m838 and so
    // on, with no number above 999.
    for (int i = 0; i < 300; i++)
      names.push_back("m" + std::to_string(i * 7919 % 1000));
    if (round == 0) std::sort(names.begin(), names.end()); /* ascending: a list for a plain tree */
    // Sorting through reverse iterators leaves the names in descending order, the opposite
    // one-sided case.
    if (round == 1) std::sort(names.rbegin(), names.rend());
    if (round >= 2) std::shuffle(names.begin(), names.end(), random);
    for (size_t i = 0; i < names.size(); i++) {
      MethodHandler h = handlers[random() % 3];
      JrRegisterMethod(names[i].c_str(), h);
      reference[names[i]] = h;
      // On every third step a name from the first half of those added so far is bound again, for
      // example names[4] when i is 9. The assignment inside the call updates the map with the same
      // handler, so both sides stay in step.
      if (i % 3 == 0) JrRegisterMethod(names[i / 2].c_str(), reference[names[i / 2]] = handlers[i % 3]);
    }
    for (int probe = 0; probe < 3000; probe++) {
      // Numbers go up to 1099 while only 300 names are bound, so most probes ask for an unbound
      // name and must get null.
      std::string name = "m" + std::to_string(random() % 1100);
      auto found = reference.find(name);
      ASSERT_EQ(JrLookupMethod(name.c_str()), found == reference.end() ? nullptr : found->second) << name;
    }
  }
  JrClearMethodTable();
}

} // namespace
