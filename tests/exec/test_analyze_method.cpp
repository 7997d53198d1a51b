/*
** Tests of the "AnalyzeExecFile" method: its parameter, the order and kinds of its result
** members, and the answer written as JSON text.
*/
#include <gtest/gtest.h>

#include "exec/analyze.h"
#include "exec/objcodes.h"
#include "exec_builder.h"
#include "support/memory.h"
#include "testlib/testlib.h"
#include "json/json.h"

using namespace exectest;

namespace {

/* The handler's result for params, written as JSON text. */
std::string call(JsonValue *params) {
  // Takes ownership of params and frees it together with the result, so a caller must neither
  // reuse nor free the object it passed.
  JsonValue *result = AnalyzeExecFile(params);
  TextBuffer buffer;
  TextBufferInit(&buffer);
  JsonWrite(&buffer, result);
  // A std::string cannot be built from a null pointer, so a null text becomes the empty string.
  // The copy has to be made before the buffer is destroyed.
  std::string text = buffer.text ? buffer.text : "";
  TextBufferDestroy(&buffer);
  JsonFree(result);
  JsonFree(params);
  return text;
}

// Builds the parameter object for one path; the caller owns it until it is handed to call(), which
// frees it.
JsonValue *params_with_file(const std::string &path) {
  JsonValue *params = JsonNewObject();
  JsonObjectAddString(params, "filename", path.c_str());
  return params;
}

/* A path as the writer escapes it inside a string (Windows paths hold backslashes). */
std::string escaped(const std::string &text) {
  std::string out;
  for (char ch : text) {
    // Handles just the backslash and the double quote: C:\t\r.bin becomes C:\\t\\r.bin. Control
    // characters pass through as they are.
    if (ch == '\\' || ch == '"') out += '\\';
    out += ch;
  }
  return out;
}

/* The eight members and "error", as the writer spaces them. */
std::string answer(int family, int variant, int series, int coproc, bool cross, int64_t flags, int bits,
                   int format, const std::string &msg, bool fatal) {
  // The comparison is on exact text, so member order and spacing count. The msg goes in as given,
  // and a caller whose message holds a path must escape it first.
  return "{ \"cpuFamilyType\" : " + std::to_string(family) +
         ", \"cpuMinorType\" : " + std::to_string(variant) +
         ", \"cpuMinorSeriesType\" : " + std::to_string(series) +
         ", \"cpuCoprocType\" : " + std::to_string(coproc) +
         ", \"fCodeCrossEndian\" : " + (cross ? "true" : "false") + ", \"flags\" : " + std::to_string(flags) +
         ", \"binClass\" : " + std::to_string(bits) + ", \"binFormat\" : " + std::to_string(format) +
         ", \"error\" : { \"msg\" : \"" + msg + "\", \"fatal\" : " + (fatal ? "true" : "false") + " } }";
}

// Covers an empty object, a filename of the wrong type and params that are not an object; in each
// case the eight analysis members are absent, not zero.
TEST(AnalyzeMethod, MissingOrWrongFilenameAnswersOnlyTheError) {
  const std::string only_error =
      "{ \"error\" : { \"msg\" : \"Required parameter missing\", \"fatal\" : false } }";
  EXPECT_EQ(call(JsonNewObject()), only_error);
  JsonValue *number = JsonNewObject();
  JsonObjectAddInt(number, "filename", 3);
  EXPECT_EQ(call(number), only_error);
  EXPECT_EQ(call(JsonNewNull()), only_error);
}

TEST(AnalyzeMethod, AnswersInMemberOrderWithSignedWords) {
  testlib::TempDir dir;
  // Numbers are compared in decimal, so series 0x40000 has to appear as 262144 and RISC-V flags
  // 0x80000005 as -2147483643. ARM flags 0x05C00200 split into version byte 2, giving variant 1,
  // bit 0x00400000 for coprocessor 2 and bit 0x00800000 for cross-endian code.
  struct Case {
    const char *what;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"64-bit RISC-V: bit 31 of the flags makes them negative", build_elf({64, false, EM_RISCV, 0x5, {}}),
       answer(CPUDETECT_FAMILY_RISCV, 1, 0, 0, false, (int32_t)0x80000005u, CPUDETECT_CLASS_64,
              CPUDETECT_FORMAT_ELF, "", false)},
      {"V850 series and ARM-style fields", build_elf({32, false, EM_V850, 0x00840000, {}}),
       answer(CPUDETECT_FAMILY_V850, 10, 0x40000, 0, false, 0x00840000, CPUDETECT_CLASS_32,
              CPUDETECT_FORMAT_ELF, "", false)},
      {"big-endian AArch64", build_elf({64, true, EM_AARCH64, 0, {}}),
       answer(CPUDETECT_FAMILY_ARM64, 0, 0, 0, true, 0, CPUDETECT_CLASS_64, CPUDETECT_FORMAT_ELF, "", false)},
      {"ARM BE8 with the float coprocessor", build_elf({32, true, EM_ARM, 0x05C00200, {}}),
       answer(CPUDETECT_FAMILY_ARM, 1, 0, 2, true, 0x05C00200, CPUDETECT_CLASS_32, CPUDETECT_FORMAT_ELF, "",
              false)},
      {"PE for AMD64", build_pe(0x64, 0x86),
       answer(CPUDETECT_FAMILY_X86, 5, 0, 0, false, 0, CPUDETECT_CLASS_64, CPUDETECT_FORMAT_PE, "", false)},
      {"TI COFF, big-endian flags 0x8000", build_coff(0x00, 0xC2, 0x8000, true),
       answer(CPUDETECT_FAMILY_C6000, 0, 0, 0, false, -32768, CPUDETECT_CLASS_32, CPUDETECT_FORMAT_COFF, "",
              false)},
      {"bare COFF magic", build_coff(0x4C, 0x01, 0x1234, false),
       answer(CPUDETECT_FAMILY_X86, 0, 0, 0, false, 0, CPUDETECT_CLASS_NONE, CPUDETECT_FORMAT_NONE, "",
              false)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.write("f.bin", c.bytes);
    EXPECT_EQ(call(params_with_file(path)), c.expected);
  }
  // An unrecognized file is fatal, while one that cannot be opened is not. The first message
  // quotes the path, so it needs escaping; the second path has no character that does.
  std::string refused = dir.write("r.bin", "hello");
  EXPECT_EQ(call(params_with_file(refused)),
            answer(CPUDETECT_FAMILY_NONE, 0, 0, 0, false, 0, CPUDETECT_CLASS_NONE, CPUDETECT_FORMAT_NONE,
                   "Unrecognized file format for executable '" + escaped(refused) + "'", true));
  EXPECT_EQ(call(params_with_file("/nonexistent/f")),
            answer(CPUDETECT_FAMILY_NONE, 0, 0, 0, false, 0, CPUDETECT_CLASS_NONE, CPUDETECT_FORMAT_NONE,
                   "Couldn't open /nonexistent/f", false));
}

} // namespace
