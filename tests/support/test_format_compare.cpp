/*
** The engine against the C library over generated formats and values, for the conversions
** both share. Only where the C library is glibc, whose conversions are exact and documented.
*/
#include <gtest/gtest.h>

#if defined(__GLIBC__)

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/format.h"

namespace {

/* Every subset of the five flags, in a fixed order. */
std::vector<std::string> flag_sets() {
  const char flags[] = "-+ 0#";
  std::vector<std::string> sets;
  for (int mask = 0; mask < 32; mask++) {
    std::string set;
    for (int i = 0; i < 5; i++)
      if (mask & (1 << i)) set += flags[i];
    sets.push_back(set);
  }
  return sets;
}

const char *const widths[] = {"", "1", "7", "26"};
const char *const int_precisions[] = {"", ".0", ".1", ".5", ".22"};

/* Both results of one format and argument, compared as texts with their counts. */
template <typename T> void expect_same(const std::string &format, T value) {
  char ours[512], theirs[512];
  int n_ours = gen_snprintf(ours, sizeof ours, format.c_str(), value);
  int n_theirs = snprintf(theirs, sizeof theirs, format.c_str(), value);
  ASSERT_LT(n_theirs, (int)sizeof theirs) << format;
  EXPECT_EQ(std::string(ours, n_ours > 0 ? n_ours : 0), std::string(theirs, n_theirs)) << "format " << format;
  EXPECT_EQ(n_ours, n_theirs) << "format " << format;
}

TEST(FormatAgainstCLibrary, Integers) {
  const int values[] = {0,     1,     -1,     7,     8,     42,         -42,         255,     256,
                        32767, 32768, -32768, 65535, 70000, 0x12345678, -0x12345678, INT_MAX, INT_MIN};
  const long long wide_values[] = {0,
                                   1,
                                   -1,
                                   LLONG_MAX,
                                   LLONG_MIN,
                                   1LL << 40,
                                   -(1LL << 33),
                                   0x0123456789abcdefLL,
                                   4294967296LL,
                                   -4294967297LL};
  /* "l" is left out: it keeps 32 bits here and 64 in the C library. */
  const char *const lengths[] = {"", "hh", "h", "ll"};
  const char conversions[] = "diuoxX";
  for (const std::string &flags : flag_sets())
    for (const char *width : widths)
      for (const char *precision : int_precisions)
        for (const char *length : lengths)
          for (const char *c = conversions; *c; c++) {
            std::string format = "[%" + flags + width + precision + length + *c + "]";
            if (strcmp(length, "ll") == 0)
              for (long long v : wide_values)
                expect_same(format, v);
            else
              for (int v : values)
                expect_same(format, v);
          }
}

TEST(FormatAgainstCLibrary, CharactersAndTexts) {
  /* Only "-" of the flags: "0" with c and s differs by design, the others mean nothing to them. */
  const char *const flag_choices[] = {"", "-"};
  const char *const texts[] = {"", "a", "hello", "hello, a longer text of thirty"};
  const char *const precisions[] = {"", ".0", ".1", ".4", ".40"};
  for (const char *flags : flag_choices)
    for (const char *width : widths) {
      for (int ch : {(int)'A', (int)'z', (int)' ', 0, 200})
        expect_same(std::string("[%") + flags + width + "c]", ch);
      for (const char *precision : precisions)
        for (const char *text : texts)
          expect_same(std::string("[%") + flags + width + precision + "s]", text);
    }
}

/* ---- Floating point ---- */

/* The exact decimal digits of |value| (the C library converts exactly) and the power of ten of
** the first one; a double has at most 767 significant digits. */
struct ExactDigits {
  std::string digits;
  int exponent;
};

ExactDigits exact_digits(double value) {
  static char text[1000];
  snprintf(text, sizeof text, "%.780e", std::fabs(value));
  ExactDigits exact;
  char *e = strchr(text, 'e');
  exact.digits = std::string(1, text[0]) + std::string(text + 2, (size_t)(e - (text + 2)));
  exact.exponent = atoi(e + 1);
  return exact;
}

/* Whether the engine may rightly differ from the C library for a decimal conversion of value
** that keeps `significant` digits: more than its 17, or an exact half (it rounds halves up,
** the C library to even). */
bool decimal_may_differ(double value, long significant) {
  if (!std::isfinite(value) || value == 0) return false;
  if (significant > 17) return true;
  if (significant < 0) return false;
  ExactDigits exact = exact_digits(value);
  if ((size_t)significant >= exact.digits.size() || exact.digits[significant] != '5') return false;
  return exact.digits.find_first_not_of('0', significant + 1) == std::string::npos;
}

/* Digits a decimal conversion keeps: precision P is given in digits after the point (e, f) or
** in significant digits (g). */
long significant_digits(char conversion, double value, int precision) {
  int p = precision < 0 ? 6 : precision;
  switch (conversion | 0x20) {
  case 'e':
    return p + 1;
  case 'f':
    return value == 0 || !std::isfinite(value) ? 0 : exact_digits(value).exponent + 1L + p;
  default:
    return p == 0 ? 1 : p;
  }
}

/* A hexadecimal conversion rounded at an exact half of its last digit. */
bool hex_may_differ(double value, int precision) {
  if (!std::isfinite(value) || precision < 0 || precision >= 13) return false;
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  uint64_t fraction = bits & ((UINT64_C(1) << 52) - 1);
  int dropped = 4 * (13 - precision);
  return (fraction & ((UINT64_C(1) << dropped) - 1)) == UINT64_C(1) << (dropped - 1);
}

bool may_differ(char conversion, double value, int precision) {
  if ((conversion | 0x20) == 'a') return hex_may_differ(value, precision);
  return decimal_may_differ(value, significant_digits(conversion, value, precision));
}

const double float_values[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    0.1,
    1.0 / 3,
    -2.0 / 3,
    123.456,
    -123.456,
    9.5,
    0.95,
    9.999999,
    99999.95,
    0.000123456,
    1e-5,
    1.5e-4,
    3.14159265358979,
    2.5,
    0.125,
    1234567.0,
    6.02214076e23,
    1e15,
    1e16,
    1e17,
    1e20,
    1e22,
    1e23,
    1e100,
    1e-100,
    1e300,
    1e-300,
    DBL_MAX,
    DBL_MIN,
    DBL_TRUE_MIN,
    2.225073858507201e-308, /* largest subnormal */
    1.2345678901234567e-310,
    0x1.fffffffffffffp0,
    0x1.08p0,
    INFINITY,
    -INFINITY,
    NAN,
};

TEST(FormatAgainstCLibrary, RulesLeaveOutOnlyLongAndTiedConversions) {
  EXPECT_TRUE(may_differ('f', 0.5, 0));    /* a tie */
  EXPECT_TRUE(may_differ('e', 1.25e9, 1)); /* a tie after downscaling */
  EXPECT_TRUE(may_differ('f', 0.1, 30));   /* past 17 digits */
  EXPECT_TRUE(may_differ('f', 1e23, -1));  /* an integer part of 24 digits */
  EXPECT_TRUE(may_differ('a', 0x1.08p0, 1));
  EXPECT_FALSE(may_differ('f', 0.5, 1));
  EXPECT_FALSE(may_differ('f', 0.15, 1)); /* just below a half */
  EXPECT_FALSE(may_differ('e', DBL_MAX, 16));
  EXPECT_FALSE(may_differ('g', 1e23, -1));
  EXPECT_FALSE(may_differ('a', 0x1.08p0, -1));
  EXPECT_FALSE(may_differ('f', NAN, 30));
}

TEST(FormatAgainstCLibrary, FloatsOverFlagsWidthsAndPrecisions) {
  const char *const float_widths[] = {"", "1", "12", "30"};
  const int precisions[] = {-1, 0, 1, 2, 3, 6, 10, 16, 17, 25};
  const char conversions[] = "efgaEFGA";
  for (const std::string &flags : flag_sets())
    for (const char *width : float_widths)
      for (int precision : precisions)
        for (const char *c = conversions; *c; c++) {
          std::string format = "[%" + flags + width;
          if (precision >= 0) format += "." + std::to_string(precision);
          format += *c;
          format += "]";
          for (double v : float_values) {
            if (may_differ(*c, v, precision)) continue;
            expect_same(format, v);
          }
        }
}

TEST(FormatAgainstCLibrary, FloatsOfRandomBitPatterns) {
  /* Every finite double is reachable: the digit generator across the whole exponent range. */
  const char *const formats[] = {"%.16e", "%.10e", "%.3e", "%e", "%.0e", "%g",   "%.17g",
                                 "%.12g", "%f",    "%.2f", "%a", "%.4a", "%.0a", "%#.8g"};
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < 20000; i++) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    uint64_t bits = state ^ (state >> 29);
    double v;
    memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    for (const char *format : formats) {
      const char *dot = strchr(format, '.');
      int precision = dot ? atoi(dot + 1) : -1;
      char conversion = format[strlen(format) - 1];
      /* %f of a large value would pass 17 digits; the rules leave those out. */
      if (may_differ(conversion, v, precision)) continue;
      expect_same(std::string(format), v);
    }
  }
}

} // namespace

#endif
