/*
** The service as a host sees it: only the exported entry points of the loaded library,
** the example responses byte for byte, and a well-formed answer to a request of any bytes.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "loader.h"
#include "testlib/example_responses.h"
#include "testlib/host_faults.h"

namespace {

/* Reads one written JSON string at text[at] (the writer's escapes only, printable ASCII
** otherwise); gives the position after it, or npos. */
size_t SkipWrittenString(const std::string &text, size_t at) {
  // The caller must point at the opening quote. For the three characters "a" with their quotes at
  // position 0, the result is 3.
  if (at >= text.size() || text[at] != '"') return std::string::npos;
  for (size_t i = at + 1; i < text.size(); i++) {
    unsigned char c = (unsigned char)text[i];
    if (c == '"') return i + 1;
    if (c < 0x20 || c > 0x7E) return std::string::npos;
    if (c != '\\') continue;
    if (++i >= text.size()) return std::string::npos;
    if (strchr("\"\\bfnrt", text[i])) continue;
    if (text[i] != 'u' || i + 4 >= text.size() || text.compare(i + 1, 2, "00") != 0 ||
        !isxdigit((unsigned char)text[i + 3]) || !isxdigit((unsigned char)text[i + 4]))
      return std::string::npos;
    // Lands on the last hex digit; the loop's own increment then steps past it.
    i += 4;
  }
  return std::string::npos;
}

/* The shape every response has: the fixed envelope, a known error code with a properly
** escaped message or a result, and the id; printable ASCII throughout. Empty when it fits. */
std::string EnvelopeProblem(const std::string &response) {
  // The checks walk forward with a position that moves only past text already matched. It
  // therefore never exceeds the response's size, which matters because std::string::compare throws
  // when its start lies beyond the end.
  const std::string head = "{ \"jsonrpc\" : \"2.0\", ";
  if (response.compare(0, head.size(), head) != 0) return "no envelope head";
  if (response.size() < head.size() + 2 || response.compare(response.size() - 2, 2, " }") != 0)
    return "no closing brace";
  // Covers the whole response, so a raw newline or a byte above 0x7E is reported wherever it
  // stands, by its decimal value.
  for (unsigned char c : response)
    if (c < 0x20 || c > 0x7E) return "unescaped byte " + std::to_string(c);
  size_t at = head.size();
  const std::string error = "\"error\" : { \"code\" : ";
  if (response.compare(at, error.size(), error) != 0)
    return response.compare(at, 12, "\"result\" : ") == 0 ? "" : "neither result nor error";
  at += error.size();
  // Each code is six characters long, which is why the comparison and the step after the loop both
  // use 6.
  static const char *const codes[] = {"-32700", "-32600", "-32601", "-32602", "-32603"};
  bool known = false;
  for (const char *code : codes)
    if (response.compare(at, 6, code) == 0) known = true;
  if (!known) return "unknown error code";
  at += 6;
  const std::string message = ", \"message\" : ";
  if (response.compare(at, message.size(), message) != 0) return "no message";
  // Moves to just after the message's closing quote, where the id must follow with no space before
  // the brace.
  at = SkipWrittenString(response, at + message.size());
  if (at == std::string::npos) return "message is not a written string";
  // Only the presence of the id member is checked; its value is left to the tests that compare
  // whole responses.
  const std::string tail = "}, \"id\" : ";
  if (response.compare(at, tail.size(), tail) != 0) return "no id after the error";
  return "";
}

// The message is inserted as it stands, so callers pass it already escaped, with a newline written
// as backslash and n. The id is null even if the request text held one.
std::string ParseError(const std::string &message) {
  return "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : -32700, \"message\" : \"" + message +
         "\"}, \"id\" : null }";
}

TEST(SystemDispatch, OnlyTheEntryPointsAreExported) {
  EXPECT_TRUE(LibraryExports("InitCpuDetect"));
  EXPECT_TRUE(LibraryExports("CpuDetectDispatch"));
  // These names must not be found by a lookup in the loaded library, so a change that exports one
  // of them fails here under its own trace.
  for (const char *internal :
       {"JrDispatch", "JsonParse", "JrRegisterMethod", "ChooseCpuService", "JsonNewObject"}) {
    SCOPED_TRACE(internal);
    EXPECT_FALSE(LibraryExports(internal));
  }
}

TEST(SystemDispatch, BeforeInitEveryWellFormedRequestFindsNoBindings) {
  // The answer was recorded while loading, so this test holds in any test order, even after other
  // tests have used the started library. The request's own id, "early", comes back with the error.
  EXPECT_EQ(Library().response_before_init,
            "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : -32603, \"message\" "
            ": \"no method bindings found\"}, \"id\" : \"early\" }");
}

TEST(SystemDispatch, ExampleResponsesByteForByte) {
  // The cases pin edge behaviour. Method names are case sensitive, and a null id is accepted while
  // true is refused yet echoed. Numbers wrap: type 4294967312 is 2^32 + 16 and is answered as 16,
  // and id 18446744073709551615 is 2^64 - 1 and comes back as -1. Null params and an unknown type
  // are reported inside a result, not as a JSON-RPC error.
  struct Case {
    const char *request;
    const char *response;
  } cases[] = {
      {"{\"method\":\"choosecpuservice\",\"params\":{},\"id\":null}",
       "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : -32601, \"message\" : \"unknown message\"}, \"id\" "
       ": null }"},
      {"{\"params\":{}}",
       "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : -32602, \"message\" : \"missing request "
       "id\"}, \"id\" : null }"},
      {"{\"id\":true,\"method\":\"ChooseCpuService\",\"params\":{}}",
       "{ \"jsonrpc\" : \"2.0\", \"error\" : { \"code\" : -32602, \"message\" : \"invalid request id "
       "type\"}, \"id\" "
       ": true }"},
      {"{\"id\":\"t\\t\",\"method\":\"ChooseCpuService\",\"params\":null}",
       "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"error\" : { \"msg\" : \"Required parameter missing\", "
       "\"fatal\" : "
       "false } }, \"id\" : \"t\\t\" }"},
      {"{\"id\":18446744073709551615,\"method\":\"ChooseCpuService\",\"params\":{\"type\":4294967312}}",
       "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuInfo\" : { \"cpuType\" : 16, \"cpuServiceName\" : "
       "\"PPCService\", \"cpuAcronym\" : \"ppc\" }, \"error\" : { \"msg\" : \"\", \"fatal\" : false } }, "
       "\"id\" : -1 "
       "}"},
      {"{\"id\":\"u\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":-1}}",
       "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuInfo\" : { \"cpuType\" : 0, \"cpuServiceName\" : \"\", "
       "\"cpuAcronym\" : \"\" }, \"error\" : { \"msg\" : \"Unknown CPU type\", \"fatal\" : false } }, \"id\" "
       ": \"u\" "
       "}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(Dispatch(c.request), c.response);
  }
  // The shared examples go through the same exact comparison, with the request as the trace so
  // that a failure names its case.
  for (const testlib::ExampleResponse &c : testlib::EXAMPLE_RESPONSES) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(Dispatch(c.request), c.response);
  }
}

TEST(SystemDispatch, EachCallReplacesTheResponseBefore) {
  // Dispatch copies each response, so the first can still be compared after the second call.
  // Repeating the first request at the end shows that nothing of the second answer is left over.
  std::string first = Dispatch("[1]");
  std::string second = Dispatch("{\"id\":\"b\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":52}}");
  EXPECT_NE(first, second);
  EXPECT_NE(second.find("\"RiscvService\""), std::string::npos) << second;
  EXPECT_EQ(Dispatch("[1]"), first);
}

TEST(SystemDispatch, ASecondInitKeepsTheMethodsBound) {
  char program[] = "test_system";
  char *argv[] = {program, nullptr};
  // Library() has already made the first call, so this is the second. The dispatch after it must
  // still reach the method and find the service for type 36.
  Library().InitCpuDetect(1, argv);
  EXPECT_NE(Dispatch("{\"id\":\"c\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":36}}")
                .find("\"BlackfinService\""),
            std::string::npos);
}

TEST(SystemDispatch, AHostWhoseStandardErrorHasNoReaderGetsItsAnswer) {
  /* The file's flags name no MIPS variant, which the library reports on standard error. */
  const std::string request = "{\"id\":7,\"method\":\"AnalyzeExecFile\",\"params\":{\"filename\":\"" +
                              std::string(CPUDETECT_FIXTURES) + "/exec/mips64el-cpic.o\"}}";
  const std::string answer =
      "{ \"jsonrpc\" : \"2.0\", \"result\" : { \"cpuFamilyType\" : 10, \"cpuMinorType\" : 0, "
      "\"cpuMinorSeriesType\" : 0, \"cpuCoprocType\" : 8, \"fCodeCrossEndian\" : false, \"flags\" : "
      "536870919, "
      "\"binClass\" : 64, \"binFormat\" : 3, \"error\" : { \"msg\" : \"\", \"fatal\" : false } }, \"id\" : 7 "
      "}";
  Library();
  /* The child writes the answer it got where the test reads it once standard error is back. */
  EXPECT_EXIT(
      {
        int saved = testlib::stderr_to_readerless_pipe();
        if (saved < 0) std::_Exit(2);
        std::string got = Dispatch(request);
        testlib::stderr_back(saved);
        fputs(got.c_str(), stderr);
        fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::Eq(answer));
}

std::string Nested(size_t depth, const char *open, const char *close) {
  std::string text;
  // Reserves the exact final size, the 1 being for the digit in the middle. Nested(2, "[", "]")
  // gives [[1]], and a million object levels take 1000000 * (5 + 1) + 1 = 6000001 bytes.
  text.reserve(depth * (strlen(open) + strlen(close)) + 1);
  for (size_t i = 0; i < depth; i++)
    text += open;
  text += "1";
  for (size_t i = 0; i < depth; i++)
    text += close;
  return text;
}

// The three shapes nest through arrays, through object members, and through params holding a whole
// request again, so a depth limit has to hold on each of these paths.
TEST(SystemDispatch, AMillionLevelsOfNestingAreAParseError) {
  struct Case {
    const char *name;
    const char *open;
    const char *close;
  } cases[] = {{"arrays", "[", "]"},
               {"objects", "{\"a\":", "}"},
               {"request", "{\"id\":1,\"method\":\"ChooseCpuService\",\"params\":", "}"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string response = Dispatch(Nested(1000000, c.open, c.close));
    EXPECT_EQ(EnvelopeProblem(response), "");
    // The first 98 characters take in the envelope, code -32700 and the message as far as "leve"
    // in "levels". What follows the first error line is not compared.
    EXPECT_EQ(response.compare(0, 98, ParseError("Error: nesting deeper than 256 levels\\n").substr(0, 98)),
              0)
        << response.substr(0, 200);
    // The requests run to megabytes, so this bound fails if the response grows with every nesting
    // level or quotes the input.
    EXPECT_LT(response.size(), 64u * 1024);
  }
  /* Within the bound the request is read and answered. */
  std::string within =
      "{\"id\":\"d\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"x\":" + Nested(250, "[", "]") +
      "}}";
  // The 250 arrays sit inside the params object and the request object, 252 levels in all and
  // under the limit of 256. The extra member x does not stop type 24 from being answered.
  EXPECT_NE(Dispatch(within).find("\"ARMService\""), std::string::npos);
}

TEST(SystemDispatch, RequestsOfAnyBytesGetAWellFormedAnswer) {
  // Starts at 1 because Dispatch passes a C string, which a zero byte would end early.
  for (int byte = 1; byte < 256; byte++) {
    SCOPED_TRACE(byte);
    std::string request(1, (char)byte);
    EXPECT_EQ(EnvelopeProblem(Dispatch(request)), "");
    // Puts the byte inside two strings and bare as a value. A quote, for example, closes the id
    // early, while a digit makes valid JSON.
    EXPECT_EQ(EnvelopeProblem(Dispatch("{\"id\":\"" + request + "\",\"method\":\"" + request +
                                       "\",\"params\":" + request + "}")),
              "");
  }
  /* Random bytes, and random splices of a valid request. */
  const std::string valid =
      "{\"jsonrpc\":\"2.0\",\"id\":[\"\\u00e9\"],\"method\":\"ChooseCpuService\",\"params\":{\"type\":24}}";
  // The fixed seed and the standard's exact definition of mt19937 repeat the same numbers on every
  // run, so a failing round can be reproduced.
  std::mt19937 random(20240601);
  for (int round = 0; round < 3000; round++) {
    std::string request;
    if (round % 2) {
      // Lengths run from 0 to 63, so the empty request can come up too.
      size_t length = random() % 64;
      for (size_t i = 0; i < length; i++)
        request += (char)(1 + random() % 255);
    } else {
      request = valid;
      // Makes one to four edits, each replacing one byte or erasing up to eight; erase stops at
      // the end of the string by itself.
      for (int edits = 1 + random() % 4; edits > 0; edits--) {
        size_t at = random() % request.size();
        if (random() % 2)
          request[at] = (char)(1 + random() % 255);
        else
          request.erase(at, 1 + random() % 8);
        // Without this, the next edit would take a remainder by a size of zero.
        if (request.empty()) break;
      }
    }
    std::string response = Dispatch(request);
    // ASSERT ends the test at the first bad answer, so the log holds one failing request instead
    // of thousands.
    ASSERT_EQ(EnvelopeProblem(response), "") << "request: " << request << "\nresponse: " << response;
  }
}

TEST(SystemDispatch, HugeRequestsAreRead) {
  // 16u << 20 is 16 MiB of the letter x.
  std::string big(16u << 20, 'x');
  // The large pad member is not one the answer depends on: type 24 must still give its service.
  std::string response = Dispatch(
      "{\"id\":\"h\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":24,\"pad\":\"" + big + "\"}}");
  EXPECT_NE(response.find("\"ARMService\""), std::string::npos) << response.substr(0, 200);
  /* A huge unterminated string: one line quoting nothing of it, and the enclosing levels. */
  response = Dispatch("{\"id\":\"h\",\"params\":\"" + big);
  // Each enclosing level adds its own line to the message. The last one quotes the remaining text
  // in full, so the expected response is itself over 16 MiB and is compared whole. The id is null
  // although the request began with "h".
  EXPECT_EQ(response,
            ParseError("Error: unterminated string constant\\nError: failed to set 'params' property in "
                       "object\\nError: unexpected 'x' after value in object contents, got '" +
                       big + "'"));
}

} // namespace
