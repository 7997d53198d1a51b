/*
** Tests of the formatting engine by expected texts: the library's own formats, its extensions
** and the places where it knowingly differs from the C library. Run on every platform.
*/
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/format.h"
#include "support/memory.h"
#include "testlib/testlib.h"

using namespace std::string_literals;

namespace {

/* One formatting through gen_vsnprintf, with the format kept for the failure message. The
** helpers here take no format check: their rows give the engine what C99 lacks on purpose. */
struct Formatted {
  std::string format;
  std::string text;
  int result;
};

Formatted fmt(const char *format, ...) {
  char buffer[1024];
  memset(buffer, 'Z', sizeof buffer);
  va_list args;
  va_start(args, format);
  int n = gen_vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  size_t length = n >= 0 && (size_t)n < sizeof buffer ? (size_t)n : strlen(buffer);
  return {format ? format : "(null format)", std::string(buffer, length), n};
}

/* The count gen_vformat gives when it only counts. */
int count_only(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = gen_vformat(nullptr, nullptr, format, args);
  va_end(args);
  return n;
}

struct Case {
  std::string expected;
  Formatted got;
};

void check(const Case *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const Case &c = cases[i];
    SCOPED_TRACE("format \"" + c.got.format + "\", row " + std::to_string(i));
    EXPECT_EQ(c.got.text, c.expected);
    EXPECT_EQ(c.got.result, (int)c.expected.size());
  }
}

TEST(FormatIntegers, TheLibrarysOwnFormatsAndExtensions) {
  const Case cases[] = {
      {"10000000000", fmt("%I64x", (int64_t)1 << 40)},
      {"-1", fmt("%I64d", (int64_t)-1)},
      {"-9223372036854775808", fmt("%I64d", INT64_MIN)},
      {"18446744073709551615", fmt("%I64u", UINT64_MAX)},
      {"0x200000000", fmt("%#zx", (size_t)1 << 33)},
      {"-1|-1|-1|-1|-1",
       fmt("%Id|%lld|%jd|%td|%zd", (int64_t)-1, -1LL, (intmax_t)-1, (ptrdiff_t)-1, (ptrdiff_t)-1)},
      {"-4294967296", fmt("%Ld", (int64_t)-4294967296LL)},
      /* "l" keeps 32 bits: the low half of the argument, as a signed number. */
      {"-2147483648", fmt("%ld", 0x180000000LL)},
      {"1|ffffffff", fmt("%ld|%lx", 0x100000001LL, 0x7ffffffffLL)},
      /* Blanks between the precision and the length are skipped. */
      {"    5", fmt("%5 d", 5)},
      {"-5   |", fmt("%-5  d|", -5)},
      {"00042", fmt("%.5 d", 42)},
      {"   ab|cd   |", fmt("%5s|%-5s|", "ab", "cd")},
      {"ab", fmt("%.2s", "abcdef")},
      {"(null)", fmt("%s", (char *)nullptr)},
      {"(n", fmt("%.2s", (char *)nullptr)},
      {"-0042", fmt("%05d", -42)},
      {"+5|+5|+5| 5", fmt("%+d|% +d|%+ d|% d", 5, 5, 5, 5)},
      {"", fmt("%.0d", 0)},
      {"010|0|0|0", fmt("%#o|%#x|%#.0o|%o", 8, 0, 0, 0)},
      {"0x0001f|0X1F|   0x1f|0x1f   ", fmt("%#07x|%#X|%#7x|%-#7x", 31, 31, 31, 31)},
      {"  -0042|-42    |  042", fmt("%7.4d|%-07d|%05.3d", -42, -42, 42)},
      {"4464|-56|ff", fmt("%hd|%hhd|%hhx", 70000, 200, 0x1ff)},
      {"-2147483648|4294967295", fmt("%d|%u", INT_MIN, -1)},
      {"42|17|21", fmt("%D|%U|%O", 42, 17, 17)},
      {"12  |  12|012|12|  012", fmt("%*d|%*d|%.*d|%.*d|%*.*d", -4, 12, 4, 12, 3, 12, -1, 12, 5, 3, 12)},
      /* "0" does not apply to texts and characters. */
      {"  x|   ab", fmt("%03c|%05s", 'x', "ab")},
      {"x|abc", fmt("%C|%S", 'x', "abc")},
      {"a\0b"s, fmt("a%cb", 0)},
      /* Pointers: bare digits, no "0x", no fixed width. */
      {"1000", fmt("%p", (void *)0x1000)},
      {"ABCDEF|      1000|1000  |0",
       fmt("%P|%10p|%-6p|%p", (void *)0xabcdef, (void *)0x1000, (void *)0x1000, nullptr)},
      {"1000", fmt("%#p", (void *)0x1000)},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST(FormatWalk, OtherCharactersAndEndsOfFormat) {
  const Case cases[] = {
      {"y", fmt("%y")},
      {"%|    %|%  |", fmt("%%|%5%|%-3%|")},
      /* Unlike c and s, these fields take the "0" flag, unless a precision is given. */
      {"0000q|0000%|    q|q    |", fmt("%05q|%05%|%05.1q|%-05q|")},
      /* A format that ends inside a conversion ends the output there. */
      {"abc", fmt("abc%")},
      {"abc", fmt("abc%-08.3")},
      {"abc", fmt("abc%5 l")},
      {"abc", fmt("abc%I64")},
      {"(null)", fmt(nullptr)},
      {"", fmt("")},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST(FormatFloats, DecimalConversions) {
  const double nan = std::nan("");
  const double inf = INFINITY;
  const Case cases[] = {
      {"0.000000e+00", fmt("%e", 0.0)},
      {"100000|1e+06", fmt("%g|%g", 100000.0, 1e6)},
      {"1.5|2.5e-05|0.0001|123457|1.23457e+06",
       fmt("%g|%g|%g|%g|%g", 1.5, 2.5e-5, 1e-4, 123456.7, 1234567.0)},
      {"1.00000|1.|1.e+00|0.00000", fmt("%#g|%#.0f|%#.0e|%#g", 1.0, 1.0, 1.0, 0.0)},
      {"0|0.000000|-0.000000", fmt("%g|%f|%f", 0.0, 0.0, -0.0)},
      {"+1.5|-0001.5|1.5    |", fmt("%+.1f|%07.1f|%-7.1f|", 1.5, -1.5, 1.5)},
      {"1.0e+100|1.0e-100|1e+100", fmt("%.1e|%.1e|%g", 1e100, 1e-100, 1e100)},
      {"1.7976931348623157e+308", fmt("%.16e", DBL_MAX)},
      {"2.2250738585072014e-308", fmt("%.16e", DBL_MIN)},
      {"4.9406564584124654e-324", fmt("%.16e", 4.9406564584124654e-324)},
      {"0.30000000000000004", fmt("%.17g", 0.1 + 0.2)},
      /* A carry through every digit: 9.99 at one digit becomes 10. */
      {"1e+01|1e+01|10|1.0", fmt("%.0e|%.1g|%.0f|%.1f", 9.99, 9.99, 9.99, 0.96)},
      {"0.001|0.000|0.000", fmt("%.3f|%.3f|%.3f", 0.0006, 0.0004, 0.00004)},
      /* "L" changes nothing: the argument is still a double. */
      {"1.500000", fmt("%Lf", 1.5)},
      {"inf|-inf|INF|nan|NAN", fmt("%f|%e|%G|%g|%E", inf, -inf, inf, nan, nan)},
      /* NaN never gets "-"; precision, "#" and "0" do not apply to either. */
      {"+nan|nan| inf|  inf|-inf |inf|inf",
       fmt("%+f|%f|% f|%05f|%-5f|%.3f|%#e", nan, -nan, inf, inf, -inf, inf, inf)},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST(FormatFloats, SeventeenSignificantDigitsThenZeros) {
  const Case cases[] = {
      {"100000000000000000000.000000", fmt("%f", 1e20)},
      /* 1e23 is 99999999999999991611392: 17 digits rounded, the rest zeros. */
      {"99999999999999992000000.000000", fmt("%f", 1e23)},
      {"12345678901234567000", fmt("%.0f", 12345678901234567890.0)},
      {"17976931348623157" + std::string(292, '0'), fmt("%.0f", DBL_MAX)},
      {"0.100000000000000010000000000000", fmt("%.30f", 0.1)},
      {"3.33333333333333310000e-01", fmt("%.20e", 1.0 / 3)},
      {"0.10000000000000001", fmt("%.30g", 0.1)},
      {"0.1000000000000000100000", fmt("%#.22g", 0.1)},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST(FormatFloats, AFollowingFiveRoundsUp) {
  /* Exact halves round up (the C library rounds them to even). */
  const Case cases[] = {
      {"1|3|-3|10", fmt("%.0f|%.0f|%.0f|%.0f", 0.5, 2.5, -2.5, 9.5)},
      {"0.13|0.38|1.3e+01", fmt("%.2f|%.2f|%.1e", 0.125, 0.375, 12.5)},
      {"1.25e+09|1.3e+09|2e+00", fmt("%.2e|%.1e|%.0e", 1.25e9, 1.25e9, 1.5)},
      {"0x1.1p+0|0x1.2p+0|0x2p+0", fmt("%.1a|%.1a|%.0a", 0x1.08p0, 0x1.18p0, 0x1.8p0)},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST(FormatFloats, HexadecimalConversions) {
  const Case cases[] = {
      {"0x1p+0|0x0p+0|-0x1.8p+1|0X1.8P+1", fmt("%a|%a|%a|%A", 1.0, 0.0, -3.0, 3.0)},
      {"0x1.p+0|0x1.000p+0|0x1.00000000000000p+0", fmt("%#a|%.3a|%.14a", 1.0, 1.0, 1.0)},
      {"0x1.fffffffffffffp+1023|0x1p-1022", fmt("%a|%a", DBL_MAX, DBL_MIN)},
      {"0x0.0000000000001p-1022|0x1p-1022", fmt("%a|%.0a", 4.9406564584124654e-324, 0x1.8p-1023)},
      /* Rounding can carry into the leading digit. */
      {"0x2.0p+0|0X2.0P+3", fmt("%.1a|%.1A", 0x1.f8p0, 0x1.ffp3)},
      {"0x00001p+0|+0x1p+0|   0x1p+0|0x1p+0   |", fmt("%010a|%+a|%9a|%-9a|", 1.0, 1.0, 1.0, 1.0)},
      {"inf|NAN", fmt("%a|%A", INFINITY, std::nan(""))},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

/* Sets a locale whose decimal point is a comma; gives its name, or null when none can be had. A
** system without one installed gets one built into dir (glibc finds it through LOCPATH). */
const char *set_comma_locale([[maybe_unused]] const testlib::TempDir &dir) {
  const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"};
  for (const char *name : names)
    if (setlocale(LC_NUMERIC, name)) return name;
#if defined(__GLIBC__)
  std::string command = "localedef -i de_DE -f UTF-8 '" + dir.str() + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) == 0) {
    setenv("LOCPATH", dir.str().c_str(), 1);
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) return "de_DE.UTF-8";
  }
#endif
  return nullptr;
}

TEST(FormatFloats, DecimalPointOfTheLocale) {
  testlib::TempDir dir;
  std::string saved = setlocale(LC_NUMERIC, nullptr);
  const char *name = set_comma_locale(dir);
  if (!name) GTEST_SKIP() << "no locale with a decimal comma";
  std::string point = localeconv()->decimal_point;
  Formatted got = fmt("%.2f|%g|%#.0e|%.1a|%f|%.0f", 1.5, 0.25, 2.0, 1.5, 1.0, 2.0);
  setlocale(LC_NUMERIC, saved.c_str());
#if defined(__GLIBC__)
  unsetenv("LOCPATH");
#endif
  EXPECT_EQ(point, ",") << name;
  EXPECT_EQ(got.text, "1,50|0,25|2,e+00|0x1,8p+0|1,000000|2") << name;
}

/* ---- Wide characters and texts ---- */

TEST(FormatWide, AsciiInTheDefaultLocale) {
  const Case cases[] = {
      {"abc|  abc|ab|x|  x",
       fmt("%ls|%5ls|%.2ls|%lc|%3lc", L"abc", L"abc", L"abc", (wint_t)L'x', (wint_t)L'x')},
      {"(null)|(n", fmt("%ls|%.2ls", (wchar_t *)nullptr, (wchar_t *)nullptr)},
      {"a\0b"s, fmt("a%lcb", (wint_t)0)},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

TEST(FormatWide, ACharacterWithoutMultibyteFormFails) {
  /* U+263A has no form in the default locale: the whole formatting fails. */
  EXPECT_EQ(fmt("x%lsy", L"a\u263a").result, -1);
  EXPECT_EQ(fmt("x%lcy", (wint_t)0x263a).result, -1);
  EXPECT_EQ(count_only("%ls", L"\u263a"), -1);
  /* Beyond the precision the text is not converted at all. */
  EXPECT_EQ(fmt("%.1ls", L"a\u263a").text, "a");
}

TEST(FormatWide, MultibyteLocaleTakesWholeCharacters) {
  /* A locale where one wide character becomes two bytes: UTF-8, or a double-byte code page. */
  struct Candidate {
    const char *locale;
    wchar_t ch;
    const char *bytes;
  } candidates[] = {
      {"C.UTF-8", 0xe9, "\xc3\xa9"},
      {"en_US.UTF-8", 0xe9, "\xc3\xa9"},
      {"Japanese_Japan.932", 0x3042, "\x82\xa0"},
  };
  std::string saved = setlocale(LC_CTYPE, nullptr);
  const Candidate *found = nullptr;
  for (const Candidate &c : candidates)
    if (setlocale(LC_CTYPE, c.locale)) {
      found = &c;
      break;
    }
  if (!found) GTEST_SKIP() << "no multibyte locale";
  const wchar_t text[] = {L'h', found->ch, 0};
  Formatted got = fmt("%ls|%.2ls|%.3ls|%5ls|%lc", text, text, text, text, (wint_t)found->ch);
  setlocale(LC_CTYPE, saved.c_str());
  std::string b = found->bytes;
  EXPECT_EQ(got.text, "h" + b + "|h|h" + b + "|  h" + b + "|" + b) << found->locale;
}

/* ---- Counts, overflow and the front ends ---- */

TEST(FormatCount, StoresTheCountSoFarAtEachSize) {
  int as_int = -1;
  short as_short = -1;
  signed char as_char = -1;
  int64_t as_64 = -1;
  Formatted got = fmt("ab%ncd%hn%hhn%I64n", &as_int, &as_short, &as_char, &as_64);
  EXPECT_EQ(got.text, "abcd");
  EXPECT_EQ(as_int, 2);
  EXPECT_EQ(as_short, 4);
  EXPECT_EQ(as_char, 4);
  EXPECT_EQ(as_64, 4);
  /* 300 characters stored in 8 bits keep the low byte. */
  EXPECT_EQ(count_only("%300d%hhn", 1, &as_char), 300);
  EXPECT_EQ(as_char, (signed char)(300 & 0xff));
  /* A null target is skipped, not written through. */
  EXPECT_EQ(fmt("ab%nc", (int *)nullptr).text, "abc");
}

TEST(FormatCount, ACountPastIntMaxFails) {
  EXPECT_EQ(count_only("%2147483647d", 1), INT_MAX);
  EXPECT_EQ(count_only("%2147483647d%d", 1, 2), -1);
  EXPECT_EQ(count_only("x%2147483647d", 1), -1);
  EXPECT_EQ(count_only("%2147483648d", 1), -1);
  EXPECT_EQ(count_only("%.2147483648d", 1), -1);
  EXPECT_EQ(count_only("%*d", INT_MIN, 1), -1);
  EXPECT_EQ(count_only("%.2147483647f", 1.0), -1);
  EXPECT_EQ(count_only("%.2147483645f", 1.0), INT_MAX);
  EXPECT_EQ(count_only("%-2147483647s", "ab"), INT_MAX);
}

TEST(FormatFrontEnds, BoundedBufferKeepsTheWholeLength) {
  char buffer[8];
  memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(gen_snprintf(buffer, 4, "%s", "abcdef"), 6);
  EXPECT_EQ(std::string(buffer, 5), "abc\0Z"s);

  memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(gen_snprintf(buffer, 0, "abcdef"), 6);
  EXPECT_EQ(std::string(buffer, 8), "ZZZZZZZZ");

  EXPECT_EQ(gen_snprintf(buffer, 1, "abcdef"), 6);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'Z');

  EXPECT_EQ(gen_snprintf(buffer, 7, "abc%s", "def"), 6);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(gen_snprintf(nullptr, 10, "abc%d", 12), 5);
}

TEST(FormatFrontEnds, UnboundedBufferIsTerminated) {
  char buffer[32];
  memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(gen_sprintf(buffer, "%d-%s", 42, "x"), 4);
  EXPECT_EQ(std::string(buffer, 6), "42-x\0Z"s);
  EXPECT_EQ(gen_sprintf(buffer, nullptr), 6);
  EXPECT_STREQ(buffer, "(null)");
}

void collect(int ch, void *state) {
  static_cast<std::string *>(state)->push_back((char)ch);
}

int format_into(std::string *text, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = gen_vformat(text, collect, format, args);
  va_end(args);
  return n;
}

TEST(FormatFrontEnds, CoreHandsEveryCharacterToTheFunction) {
  std::string text;
  EXPECT_EQ(format_into(&text, "[%-4s|%03d|%c]", "ab", 7, 0), 12);
  EXPECT_EQ(text, "[ab  |007|\0]"s);
  EXPECT_EQ(count_only("[%-4s|%03d|%c]", "ab", 7, 0), 12);
}

TEST(FormatFrontEnds, StreamGetsTheTextAndNullsAreRefused) {
  FILE *stream = tmpfile();
  ASSERT_NE(stream, nullptr);
/* The front ends' format check knows C99's lengths only; "I64" goes through them on purpose. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  EXPECT_EQ(gen_fprintf(stream, "%s=%I64d\n", "n", (int64_t)-7), 5);
#pragma GCC diagnostic pop
  EXPECT_EQ(gen_fprintf(stream, nullptr), -1);
  rewind(stream);
  char line[16] = {};
  ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "n=-7\n");
  fclose(stream);
  EXPECT_EQ(gen_fprintf(nullptr, "x"), -1);
}

TEST(FormatFrontEnds, AllocatedTextOfEveryLength) {
  /* Around the stack part and across several growths of the heap part. */
  const size_t lengths[] = {0, 1, 1023, 1024, 1025, 1026, 3000, 100000};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    std::string expected = length > 0 ? std::string(length - 1, ' ') + "|" : "";
    char *text = gen_asprintf("%*s", (int)length, length > 0 ? "|" : "");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), expected);
    gen_free(text);
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  char *text = gen_asprintf("%s-%I64x", "id", (int64_t)0xbeef);
#pragma GCC diagnostic pop
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "id-beef");
  gen_free(text);
}

TEST(FormatFrontEnds, AllocatedTextFailures) {
  testing::internal::CaptureStderr();
  char *text = gen_asprintf(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, nullptr);
  EXPECT_NE(err.find("[gen_asprintf]: Format was NULL (illegal)."), std::string::npos) << err;
  EXPECT_EQ(gen_asprintf("%ls", L"\u263a"), nullptr);
}

} // namespace
