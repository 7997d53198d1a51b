/*
** Tests of the text utilities: character classes, comparisons, new texts, number
** conversion, escapes and line fields.
*/
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "support/text.h"
#include "testlib/texts.h"

namespace {

using testlib::borrowed;
using testlib::N;
using testlib::take;

/* Every byte against the four white space sets: exactly the bytes listed, and no other. */
TEST(Strings, WhiteSpaceSetsHoldTheirBytesAndNoOthers) {
  struct Set {
    const char *name;
    int (*member)(int);
    const char *bytes;
  };
  const Set sets[] = {
      {"blank", gen_is_blank, " \t\n\r\f"},
      {"space or tab", gen_is_space_or_tab, " \t"},
      {"C space", gen_is_c_space, " \t\n\v\f\r"},
      {"number space", gen_is_number_space, " \b\t\n\v\f\r"},
  };
  for (const Set &set : sets) {
    SCOPED_TRACE(set.name);
    for (int ch = 1; ch < 256; ch++)
      EXPECT_EQ(set.member(ch) != 0, strchr(set.bytes, ch) != nullptr) << "byte " << ch;
    EXPECT_FALSE(set.member(0));
    EXPECT_TRUE(set.member(' ' + 256)); /* only the low byte counts */
  }
}

TEST(Strings, CharacterClassesTakeASignedByte) {
  EXPECT_TRUE(gen_is_alnum('A' + 256)); /* only the low byte counts */
  EXPECT_FALSE(gen_is_alnum(0xC3));     /* bytes above 127 are no letters */
  EXPECT_TRUE(gen_is_separator('\\'));
  EXPECT_FALSE(gen_is_separator(':'));
}

// Picks the function under test. STRSTR_AT expects an offset into a, or -1 for a null result; the
// others expect the returned number or its sign.
enum CompareOp { EQUAL, CMP0, CASECMP, STARTS, STARTS_N, ENDS, STRSTR_AT, IS_URL };

struct CompareCase {
  CompareOp op;
  const char *a, *b;
  // Read for STARTS_N alone; the other rows carry 0 as a filler.
  int n;
  int expected;
};

// clang-format off
const CompareCase compare_cases[] = {
    /* op       a              b         n  expected */
    {EQUAL,     "ABC",         "abc",    0, 1},
    {EQUAL,     "ab",          "abc",    0, 0},
    {EQUAL, "\xC4", "\xE4", 0, 0}, /* only ASCII letters fold */
    {EQUAL,     N,             N,        0, 1},
    {EQUAL,     N,             "",       0, 0},
    {CMP0,      N,             "",       0, 0},
    {CMP0,      "a",           N,        0, 1},
    {CMP0, "\x80", "a", 0, 1}, /* bytes compare unsigned */
    {CASECMP,   "Apple",       "apple",  0, 0},
    {CASECMP,   "ab",          "ABC",    0, -1},
    {CASECMP,   "abc",         "AB",     0, 1},
    {CASECMP,   "b",           "A",      0, 1},
    {CASECMP,   N,             "a",      0, -1},
    {CASECMP, "[", "a", 0, -1}, /* "[" is below "a" once "A" is lower-cased */
    {STARTS,    "prefix-x",    "prefix", 0, 1},
    {STARTS,    "Prefix",      "prefix", 0, 0},
    {STARTS,    "x",           N,        0, 1},
    {STARTS,    N,             N,        0, 1},
    {STARTS,    N,             "x",      0, 0},
    {STARTS_N,  "abX",         "abc",    2, 1},
    {STARTS_N,  "abX",         "abc",    3, 0},
    {STARTS_N,  "ab",          "a",      5, 1},
    {ENDS,      "file.txt",    ".txt",   0, 1},
    {ENDS,      "txt",         ".txt",   0, 0},
    {ENDS,      N,             N,        0, 1},
    {ENDS,      N,             "x",      0, 0},
    {STRSTR_AT, "haystack",    "st",     0, 3},
    {STRSTR_AT, "haystack",    "",       0, -1},
    {STRSTR_AT, "haystack",    "zz",     0, -1},
    {STRSTR_AT, N,             "a",      0, -1},
    {IS_URL,    "http://host", N,        0, 1},
    {IS_URL,    "C:/dir",      N,        0, 0},
    {IS_URL,    "a/b://c",     N,        0, 0},
    {IS_URL,    "a:b://c",     N,        0, 0},
    {IS_URL,    "file:/x",     N,        0, 0},
};
// clang-format on

TEST(Strings, Comparisons) {
  for (const CompareCase &k : compare_cases) {
    SCOPED_TRACE(std::string("op ") + std::to_string(k.op) + " a=" + borrowed(k.a) + " b=" + borrowed(k.b));
    int got = 0;
    switch (k.op) {
    case EQUAL:
      got = gen_strequal(k.a, k.b);
      break;
    case CMP0:
      // Reduced to its sign, because the size of a nonzero result is not fixed. A null text sorts
      // below an empty one, so the pair null and "" must differ here just as it does for EQUAL.
      got = gen_strcmp0(k.a, k.b) > 0 ? 1 : gen_strcmp0(k.a, k.b) < 0 ? -1 : 0;
      break;
    case CASECMP:
      // Not reduced, so the function has to return exactly -1, 0 or 1. Letters are folded to lower
      // case first, which puts "[" (91) below "a" (97) even when the other text is written "A".
      got = gen_strcasecmp(k.a, k.b);
      break;
    case STARTS:
      // A null prefix matches any text, null included, whereas a null text matches no prefix that
      // is not null.
      got = gen_starts_with(k.a, k.b);
      break;
    case STARTS_N:
      // Compares at most n characters: "abX" and "abc" agree for 2 but not for 3. A count beyond
      // the prefix is harmless, so "ab" starts with "a" even for 5.
      got = gen_starts_with_n(k.a, k.b, k.n);
      break;
    case ENDS:
      got = gen_ends_with(k.a, k.b);
      break;
    case STRSTR_AT: {
      const char *at = gen_strstr(k.a, k.b);
      // An empty needle counts as not found and gives -1, where the C library's strstr would
      // return the start of the text.
      got = at ? (int)(at - k.a) : -1;
      break;
    }
    case IS_URL:
      got = gen_is_url(k.a);
      break;
    }
    EXPECT_EQ(k.expected, got);
  }
}

TEST(Strings, NewTexts) {
  EXPECT_EQ("<null>", take(gen_strdup(nullptr)));
  EXPECT_EQ("ab", take(gen_strndup("abcdef", 2)));
  // A negative count gives null instead of being turned into a huge unsigned size.
  EXPECT_EQ("<null>", take(gen_strndup("abc", -1)));
  char *longer = gen_strndup("ab", 6); /* n + 1 zeroed bytes even when the text is shorter */
  // Compares 7 bytes, the count of 6 plus the terminator, with memcmp; a string comparison would
  // stop at the first zero and miss the padding.
  EXPECT_EQ(0, memcmp(longer, "ab\0\0\0\0\0", 7));
  gen_free(longer);
  EXPECT_EQ("ab", take(gen_strcat2("a", "b")));
  // One null part gives a copy of the other part; two null parts give null, not an empty text.
  EXPECT_EQ("b", take(gen_strcat2(nullptr, "b")));
  EXPECT_EQ("a", take(gen_strcat2("a", "")));
  EXPECT_EQ("<null>", take(gen_strcat2(nullptr, nullptr)));
  EXPECT_EQ("ac", take(gen_strcat3("a", nullptr, "c")));
  // The separator is written when both texts exist, even if the second is empty, giving "a=". It
  // is left out when either text is null or when the separator is 0.
  EXPECT_EQ("a=b", take(gen_strjoin_char("a", '=', "b")));
  EXPECT_EQ("a=", take(gen_strjoin_char("a", '=', "")));
  EXPECT_EQ("b", take(gen_strjoin_char(nullptr, '=', "b")));
  EXPECT_EQ("ab", take(gen_strjoin_char("a", 0, "b")));
  EXPECT_EQ("a", take(gen_strjoin_char("a", '=', nullptr)));
  EXPECT_EQ("x,y", take(gen_strappend_char(gen_strdup("x"), ',', "y")));
}

struct NumberCase {
  const char *text;
  int base;
  int64_t value;
  int end; /* offset of the end pointer */
  // The errno expected after the call, with 0 meaning that the call must leave it untouched.
  int error;
};

// clang-format off
const NumberCase number_cases[] = {
    /* text                    base value     end error */
    {"  -0x1f",                  0,  -31,       7,  0},
    {"0x",                       16, 0,         0,  0},
    {"0x",                       0,  0,         0,  0},
    {"0x1G",                     16, 1,         3,  0},
    {"017",                      0,  15,        3,  0},
    {"09",                       0,  0,         1,  0},
    {"\b\v12z",                  10, 12,        4,  0},
    {"+7",                       10, 7,         2,  0},
    {"zZ",                       36, 1295,      2,  0},
    {"",                         10, 0,         0,  0},
    {"  -",                      10, 0,         0,  0},
    {"9223372036854775807",      10, INT64_MAX, 19, 0},
    {"9223372036854775808",      10, INT64_MAX, 19, ERANGE},
    {"-9223372036854775808",     10, INT64_MIN, 20, 0},
    {"-9223372036854775809",     10, INT64_MIN, 20, ERANGE},
    {"99999999999999999999999x", 10, INT64_MAX, 23, ERANGE},
    {"0xffffffffffffffff",       16, INT64_MAX, 18, ERANGE},
    {"-0x8000000000000000",      0,  INT64_MIN, 19, 0},
    {"12",                       1,  0,         0,  EINVAL},
    {"12",                       37, 0,         0,  EINVAL},
};
// clang-format on

TEST(Numbers, StrtollEdges) {
  for (const NumberCase &k : number_cases) {
    SCOPED_TRACE(std::string(k.text) + " base " + std::to_string(k.base));
    // A successful call does not clear errno, so without this reset an ERANGE from one row would
    // fail the next.
    errno = 0;
    char *end = nullptr;
    // For "  -0x1f" in base 0 two blanks, the sign and the prefix are passed, 1 * 16 + 15 is 31,
    // and the result is -31 with the end at 7. "09" is octal and stops before the 9, at offset 1.
    // Base 36 reads "zZ" as 35 * 36 + 35 = 1295.
    EXPECT_EQ(k.value, gen_strtoll(k.text, &end, k.base));
    // Without any digit the end goes back to the start of the text, blanks and sign included, as
    // for "  -" and "0x". On overflow the remaining digits are still passed, so the 23 nines end
    // at offset 23.
    EXPECT_EQ(k.end, (int)(end - k.text));
    EXPECT_EQ(k.error, errno);
  }
  EXPECT_EQ(-5, gen_strtoll("-5", nullptr, 10)); /* the end pointer is optional */
  std::string ones(64, '1');                     /* 2^64 - 1 in base 2 */
  errno = 0;
  // The accumulated value would fill all 64 bits as an unsigned number; the signed result must
  // saturate and not turn into -1.
  EXPECT_EQ(INT64_MAX, gen_strtoll(ones.c_str(), nullptr, 2));
  EXPECT_EQ(ERANGE, errno);
}

TEST(NumbersDeathTest, StrtollOfNullIsFatal) {
  // The message is matched as a regular expression, hence the doubled backslashes before the
  // parentheses.
  EXPECT_EXIT(gen_strtoll(nullptr, nullptr, 10), testing::ExitedWithCode(1),
              "gen_strtoll\\(\\): str is NULL");
}

TEST(Numbers, StrtoulIntIsThirtyTwoBitsOnEveryPlatform) {
  // Starts out non-null, so the null found after the call proves that the function wrote the end
  // pointer even though it had no text.
  char *end = (char *)"x";
  EXPECT_EQ(0u, gen_strtoul_int(nullptr, &end, 10));
  EXPECT_EQ(nullptr, end);
  const char *text = "0x10!";
  // Base 0 takes the base from the "0x" prefix. Reading stops at "!", 4 characters in.
  EXPECT_EQ(16u, gen_strtoul_int(text, &end, 0));
  EXPECT_EQ(text + 4, end);
  errno = 0;
  EXPECT_EQ(0xFFFFFFFFu, gen_strtoul_int("4294967295", nullptr, 10));
  EXPECT_EQ(0, errno);
  // A negated value wraps to 2^32 - 1 without an error. The overflow two lines on yields the same
  // number, so errno is the sole way to tell them apart.
  EXPECT_EQ(0xFFFFFFFFu, gen_strtoul_int("-1", nullptr, 10));
  EXPECT_EQ(0, errno);
  EXPECT_EQ(0xFFFFFFFFu, gen_strtoul_int("4294967296", nullptr, 10));
  EXPECT_EQ(ERANGE, errno);
}

struct EscapeCase {
  const char *text;
  int value;
  // Bytes the caller's pointer must move forward, the backslash included.
  int advance;
};

// clang-format off
const EscapeCase escape_cases[] = {
    /* text      value  advance */
    {"a",        'a',   1},
    {"\\n",      10,    2},
    {"\\a\\b",   7,     2},
    {"\\v",      11,    2},
    {"\\?",      '?',   2},
    {"\\\"",     '"',   2},
    {"\\101",    65,    4},
    {"\\1234",   0123,  4},
    {"\\08",     0,     2},
    {"\\8",      '8',   2},
    {"\\x41z",   0x41,  4},
    {"\\x123",   0x12,  4},
    {"\\xg",     0,     2},
    {"\\q",      'q',   2},
    {"\\",       0,     1},
    {"",         0,     0}, /* the terminator is never stepped over */
};
// clang-format on

TEST(Numbers, DecodeEscape) {
  for (const EscapeCase &k : escape_cases) {
    SCOPED_TRACE(k.text);
    // The decoder moves the pointer it is given, so it gets a copy and k.text stays available for
    // measuring the advance.
    const char *p = k.text;
    // Octal takes up to three digits: "\\101" is 64 + 1 = 65, and "\\1234" leaves the 4 unread.
    // Hex takes up to two, so "\\x123" leaves the 3, and "\\x" without a digit is 0. An unknown
    // escape gives the character itself.
    EXPECT_EQ(k.value, gen_decode_escape(&p));
    EXPECT_EQ(k.advance, (int)(p - k.text));
  }
}

TEST(Numbers, Unquote) {
  struct Case {
    const char *text, *expected;
  } cases[] = {
      {"\"a\\nb\"", "a\nb"}, {"\"say \\\"hi\\\"\"", "say \"hi\""},
      {"'it''s'", "its"},    {"plain\\t", "plain\t"},
      {"a\"b", "a\"b"},      {"", ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    // Escapes are decoded outside quotes as well. Adjacent quoted parts run together, as in
    // 'it''s', but a quote in the middle of a text that began unquoted is kept.
    EXPECT_EQ(k.expected, take(gen_unquote(k.text)));
  }
  EXPECT_EQ("<null>", take(gen_unquote(nullptr)));
}

struct FieldCase {
  const char *text;
  const char *separators; /* null: space and tab */
  // The first flag chooses between the two functions, the second is passed on to either of them.
  bool trimmed, unquote;
  const char *field;
  int end;
};

// clang-format off
const FieldCase field_cases[] = {
    /* text              separators trimmed unquote field          end */
    {"  ab  cd",         N,         true,   false,  "ab",          6},
    {",x",               ",",       true,   false,  ",",           1},
    {"a,b",              ",",       false,  false,  "a",           1},
    {"a;b,c",            ";,",      false,  false,  "a",           1},
    {"ab\r\n",           N,         false,  false,  "ab",          2},
    {"\ncd",             N,         false,  false,  "\n",          1},
    {"\"a b\" c",        N,         false,  true,   "a b",         5},
    {"\"a b\" c",        N,         false,  false,  "\"a b\"",     5},
    {"\"a\\\"b\" c",     N,         false,  true,   "a\"b",        6},
    {"\"open",           N,         false,  true,   "open",        5},
    {"\"tail\\",         N,         false,  false,  "\"tail\\",    6},
    {"",                 N,         false,  false,  "<null>",      0},
    {"   ",              N,         true,   false,  "<null>",      3},
};
// clang-format on

TEST(Fields, TakeField) {
  for (const FieldCase &k : field_cases) {
    SCOPED_TRACE(k.text);
    // A null list goes with a count of -1, which selects the default separators of space and tab.
    int count = k.separators ? (int)strlen(k.separators) : -1;
    const char *end = nullptr;
    // Trimming also passes the blanks after the field: in "  ab  cd" the end is 2 + 2 + 2 = 6. A
    // separator or line break at the very start is a field of its own, one character long, so a
    // caller that loops still moves forward.
    char *field = k.trimmed ? gen_take_field_trimmed(k.text, k.separators, count, &end, k.unquote)
                            : gen_take_field(k.text, k.separators, count, &end, k.unquote);
    EXPECT_EQ(k.field, take(field));
    // The end counts characters of the source, not of the result: "a b" in quotes is three
    // characters long but ends at 5. An unclosed quote ends at the terminator.
    EXPECT_EQ(k.end, (int)(end - k.text));
  }
  // Non-null beforehand, so that the check below shows the call has reset it.
  const char *end = "x";
  EXPECT_EQ("<null>", take(gen_take_field(nullptr, nullptr, -1, &end, 0)));
  EXPECT_EQ(nullptr, end);
  EXPECT_EQ(nullptr, gen_next_field(nullptr, nullptr, -1));
}

} // namespace
