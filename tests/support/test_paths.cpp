/*
** Tests of the path utilities. The cases are one table written with Windows separators; on
** Linux the separator the library writes is "/".
*/
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "support/paths.h"
#include "support/text.h"
#include "testlib/texts.h"

namespace {

using testlib::borrowed;
using testlib::N;
using testlib::take;

/* The expectation on this platform of a text written with Windows separators by a function
** that writes native separators. */
std::string native(const char *windows) {
  // Spells a null expectation the way the tables spell a null answer, so both sides of a
  // comparison can be plain strings.
  if (!windows) return "<null>";
  std::string text = windows;
  // On Linux "a\\b" becomes "a/b"; on Windows the loop changes nothing. Every backslash is taken
  // for a separator, so an expectation that must keep a real backslash may not pass through here.
  // The CLEAN_PLAIN row with "a\\.\\b" is one, and run exempts it by clearing writes_native.
  for (char &c : text)
    if (c == '\\') c = PLAT_NATIVE_SEPARATOR;
  return text;
}

// Selects the function that run calls for a row. A failure trace prints the operation as its
// number, counted from JOIN = 0, so inserting a value shifts the numbers seen in later traces.
enum PathOp {
  JOIN,
  JOIN2,
  JOIN3,
  CLEAN,
  CLEAN_PLAIN,
  RELATIVE,
  RELATIVE_RESOLVED,
  DIRNAME,
  BASENAME,
  REPLACE_EXT,
  EXTENSION,
  IS_ABSOLUTE,
  IS_BARE
};

// One row of the table. Which arguments matter depends on op, and unused ones are N. The expected
// text itself may not be a null pointer, because the comparison builds a std::string from it.
struct PathCase {
  PathOp op;
  const char *a, *b, *c; /* arguments; c is the third join part, or the depth for RELATIVE */
  const char *windows;   /* the answer on Windows, "<null>" for none */
};

/* Runs one case; texts that the library writes with the native separator are mapped. */
std::string run(const PathCase &k, bool *writes_native) {
  *writes_native = true;
  // Holds the operations whose answers may contain native separators. Any other operation leaves
  // through the default branch with no result yet and is handled by the second switch, after the
  // flag has been cleared.
  switch (k.op) {
  case JOIN:
    // The joined path is cleaned too: "C:/a" with "../b" gives "C:\\b". An absolute second part
    // replaces the first, but "~/y" counts here as an ordinary name and stays below "x".
    return take(gen_path_join(k.a, k.b));
  case JOIN2:
    // Unlike JOIN, this form takes "~/y" and "D:x" as replacing the first part, and hands such a
    // second part back as it was written.
    return take(gen_path_join2(k.a, k.b));
  case JOIN3:
    // A null middle part is skipped, so "a", null, "c" gives "a\\c". An absolute middle part
    // discards what stood before it: "/r", "/abs", "c" gives "\\abs\\c".
    return take(gen_path_join3(k.a, k.b, k.c));
  case CLEAN:
  case CLEAN_PLAIN: {
    // Cleaning rewrites the text in place, and the row points at a string literal, which must not
    // be written to; hence the copy.
    char *text = gen_strdup(k.a);
    // The flag is 1 for CLEAN, which accepts both separators and writes the native one. With 0
    // just "/" separates: "a/./b//c" becomes "a/b/c", while "a\\.\\b" comes back untouched. The
    // drive letter is raised to upper case either way.
    gen_clean_path(text, k.op == CLEAN);
    *writes_native = k.op == CLEAN;
    return take(text);
  }
  // For the relative operations a is the base and b the target. Names are compared as whole
  // components and without regard to letter case: "/ab" to "/abc" gives "..\\abc", and
  // "C:\\Tools\\Bin" to "c:/tools/lib" gives "..\\lib". Different drives or servers have no
  // answer.
  case RELATIVE:
    // The depth limits how many ".." steps the answer may hold: "/a/b/c" to "/a/x" needs two, so
    // depth 1 gives null and depth 2 gives "..\\..\\x". Column c must be set in these rows, since
    // atoi cannot take a null pointer.
    return take(gen_relative_path(k.a, k.b, 0, atoi(k.c)));
  case RELATIVE_RESOLVED:
    // The 1 asks for both paths to be resolved against the working directory first, which is why
    // "." and "sub/x" have a common start and give "sub\\x".
    return take(gen_relative_path(k.a, k.b, 1, atoi(k.c)));
  default:
    break;
  }
  *writes_native = false;
  // Answers from here on are compared exactly as the table has them on both platforms, because
  // these functions cut or classify the given text and do not convert its separators.
  switch (k.op) {
  case DIRNAME:
    // A name without a directory gives null, not an empty text. A root keeps its separator, so
    // "/a" gives "/" and "C:/a" gives "C:/", while "C:file" gives the bare drive.
    return take(gen_dirname(k.a));
  case BASENAME:
    // The result is not handed to the caller to free, so it goes through borrowed, which the trace
    // below also applies to the table's own literals.
    return borrowed(gen_basename(k.a));
  case REPLACE_EXT:
    // The dot is optional in the new extension: ".gsw" and "txt" both end up with one dot. A null
    // extension strips the old one, turning "a.b" into "a", and a null path leaves the extension
    // alone as the answer.
    return take(gen_replace_extension(k.a, k.b));
  case EXTENSION:
    // A version of one or two numbers after "so" or "sa" is looked past, so "libx.so.1.2" gives
    // "so". With three numbers, as in "libz.so.1.2.3", the answer is the last one, "3".
    return borrowed(gen_extension(k.a));
  case IS_ABSOLUTE:
    // The integer is printed as it is, so a true answer has to be exactly 1 to match the table.
    return std::to_string(gen_is_absolute_path(k.a));
  case IS_BARE:
    return std::to_string(gen_is_bare_name(k.a));
  default:
    // Matches no expectation in the table, so an operation added to the enum without a case here
    // fails its rows.
    return "unknown op";
  }
}

// clang-format off
const PathCase path_cases[] = {
    /* op              a                      b               c    Windows answer */
    {JOIN,              "C:\\a\\",             "b",            N,   "C:\\a\\b"},
    {JOIN,              "C:/a",                "../b",         N,   "C:\\b"},
    {JOIN,              "x",                   "/y",           N,   "/y"},
    {JOIN,              "x",                   "~/y",          N,   "x\\~\\y"},
    {JOIN,              "",                    "b",            N,   "b"},
    {JOIN,              N,                     "b",            N,   "b"},
    {JOIN,              N,                     N,              N,   "<null>"},
    {JOIN,              "a",                   N,              N,   "a"},
    {JOIN,              "a",                   "",             N,   "a"},
    {JOIN,              ".",                   "..",           N,   ".."},
    {JOIN,              "a/b",                 "../..",        N,   "."},
    {JOIN,              "../a",                "../../b",      N,   "..\\..\\b"},
    {JOIN,              "/usr/lib",            "x",            N,   "\\usr\\lib\\x"},
    {JOIN,              "/usr/lib/",           "./x",          N,   "\\usr\\lib\\x"},
    {JOIN,              "a/./b",               "c/",           N,   "a\\b\\c\\"},
    {JOIN,              "//server/share",      "x",            N,   "\\\\server\\share\\x"},
    {JOIN,              "/a",                  "..",           N,   "\\"},
    {JOIN2,             "a",                   "",             N,   "a"},
    {JOIN2,             "",                    "b",            N,   "b"},
    {JOIN2,             "a",                   "/b",           N,   "/b"},
    {JOIN2,             "a",                   "~/y",          N,   "~/y"},
    {JOIN2,             "a",                   "D:x",          N,   "D:x"},
    {JOIN2,             "a",                   "b",            N,   "a\\b"},
    {JOIN3,             "a",                   "b",            "c", "a\\b\\c"},
    {JOIN3,             "a",                   N,              "c", "a\\c"},
    {JOIN3,             "/r",                  "/abs",         "c", "\\abs\\c"},
    {CLEAN,             "c:/a/./b//c/",        N,              N,   "C:\\a\\b\\c\\"},
    {CLEAN,             "a/b/../..",           N,              N,   ""},
    {CLEAN,             "a/b/..",              N,              N,   "a"},
    {CLEAN,             "x/./",                N,              N,   "x\\"},
    {CLEAN,             "a/../",               N,              N,   ""},
    {CLEAN,             "./..",                N,              N,   ".."},
    {CLEAN,             "../../a",             N,              N,   "..\\..\\a"},
    {CLEAN,             "/..",                 N,              N,   "\\"},
    {CLEAN,             "/../a",               N,              N,   "\\a"},
    {CLEAN,             "C:/..",               N,              N,   "C:\\"},
    {CLEAN,             "//server/share/../x", N,              N,   "\\\\server\\x"},
    {CLEAN,             "a\\b\\.\\c",          N,              N,   "a\\b\\c"},
    {CLEAN,             ".",                   N,              N,   "."},
    {CLEAN,             "a..b/c",              N,              N,   "a..b\\c"},
    {CLEAN_PLAIN,       "a/./b//c",            N,              N,   "a/b/c"},
    {CLEAN_PLAIN,       "/x/../y/",            N,              N,   "/y/"},
    {CLEAN_PLAIN,       "c:/a/../..",          N,              N,   "C:/"},
    {CLEAN_PLAIN,       "//server/share/../x", N,              N,   "//server/x"},
    {CLEAN_PLAIN,       "a\\.\\b",             N,              N,   "a\\.\\b"},
    {RELATIVE,          "/a/b",                "/a/c/d",       "1", "..\\c\\d"},
    {RELATIVE,          "/a/b",                "/a/b",         "1", "."},
    {RELATIVE,          "/a/b",                "/a/b/c/d",     "0", "c/d"},
    {RELATIVE,          "/a/b/c",              "/a/x",         "1", "<null>"},
    {RELATIVE,          "/a/b/c",              "/a/x",         "2", "..\\..\\x"},
    {RELATIVE,          "/a/b",                "/a/c",         "0", "<null>"},
    {RELATIVE,          "/ab",                 "/abc",         "1", "..\\abc"},
    {RELATIVE,          "C:\\Tools\\Bin",      "c:/tools/lib", "1", "..\\lib"},
    {RELATIVE,          "C:\\a",               "D:\\a",        "5", "<null>"},
    {RELATIVE,          "a/b",                 "/a/b",         "1", "<null>"},
    {RELATIVE,          "/a//b",               "/a/c",         "3", "<null>"},
    {RELATIVE,          "/a/b",                "/a//c",        "3", "<null>"},
    {RELATIVE,          "/a",                  "/a//c",        "3", "<null>"},
    {RELATIVE,          "//s1/x",              "//s2/x",       "3", "<null>"},
    {RELATIVE,          "//s1/x",              "//S1/y",       "3", "..\\y"},
    {RELATIVE,          "/s1/x",               "//s1/x",       "3", "<null>"},
    {RELATIVE,          N,                     "/a",           "1", "<null>"},
    {RELATIVE_RESOLVED, ".",                   "sub/x",        "1", "sub\\x"},
    {RELATIVE_RESOLVED, "sub/deeper",          "other",        "2", "..\\..\\other"},
    {DIRNAME,           "a",                   N,              N,   "<null>"},
    {DIRNAME,           "C:file",              N,              N,   "C:"},
    {DIRNAME,           "/a",                  N,              N,   "/"},
    {DIRNAME,           "C:/a",                N,              N,   "C:/"},
    {DIRNAME,           "a/b",                 N,              N,   "a"},
    {DIRNAME,           "a\\b\\c",             N,              N,   "a\\b"},
    {BASENAME,          "a/b",                 N,              N,   "b"},
    {BASENAME,          "a\\b",                N,              N,   "b"},
    {BASENAME,          "C:x",                 N,              N,   "x"},
    {BASENAME,          "x",                   N,              N,   "x"},
    {BASENAME,          "a/",                  N,              N,   ""},
    {REPLACE_EXT,       "dir.d\\lib.dll",      ".gsw",         N,   "dir.d\\lib.gsw"},
    {REPLACE_EXT,       "name",                N,              N,   "name"},
    {REPLACE_EXT,       "a.b",                 N,              N,   "a"},
    {REPLACE_EXT,       "a.b.c",               "x",            N,   "a.b.x"},
    {REPLACE_EXT,       "a",                   "txt",          N,   "a.txt"},
    {REPLACE_EXT,       N,                     ".x",           N,   ".x"},
    {EXTENSION,         "libc.so.6",           N,              N,   "so"},
    {EXTENSION,         "libx.so.1.2",         N,              N,   "so"},
    {EXTENSION,         "liby.sa.3",           N,              N,   "sa"},
    {EXTENSION,         "libz.so.1.2.3",       N,              N,   "3"},
    {EXTENSION,         "v.6",                 N,              N,   "6"},
    {EXTENSION,         "x.tar",               N,              N,   "tar"},
    {EXTENSION,         "name",                N,              N,   "<null>"},
    {EXTENSION,         "dir.d/name",          N,              N,   "<null>"},
    {IS_ABSOLUTE,       "/a",                  N,              N,   "1"},
    {IS_ABSOLUTE,       "\\a",                 N,              N,   "1"},
    {IS_ABSOLUTE,       "C:",                  N,              N,   "1"},
    {IS_ABSOLUTE,       "~",                   N,              N,   "1"},
    {IS_ABSOLUTE,       "~/x",                 N,              N,   "1"},
    {IS_ABSOLUTE,       "~x",                  N,              N,   "0"},
    {IS_ABSOLUTE,       "a/b",                 N,              N,   "0"},
    {IS_ABSOLUTE,       "",                    N,              N,   "0"},
    {IS_ABSOLUTE,       N,                     N,              N,   "0"},
    {IS_BARE,           "a",                   N,              N,   "1"},
    {IS_BARE,           "a/b",                 N,              N,   "0"},
    {IS_BARE,           "C:a",                 N,              N,   "0"},
    {IS_BARE,           "",                    N,              N,   "0"},
};
// clang-format on

TEST(Paths, TableOfCases) {
  for (const PathCase &k : path_cases) {
    // The arguments go through borrowed because several rows hold null, and appending a null
    // pointer to a std::string is undefined.
    SCOPED_TRACE(std::string("op ") + std::to_string(k.op) + " a=" + borrowed(k.a) + " b=" + borrowed(k.b));
    bool writes_native = false;
    std::string got = run(k, &writes_native);
    // The mapping leaves "<null>" unchanged, as it has no backslash. Without the flag, a DIRNAME
    // answer such as "a\\b" would be turned into "a/b" on Linux and fail, though the function
    // rightly keeps the separators it was given.
    EXPECT_EQ(writes_native ? native(k.windows) : std::string(k.windows), got);
  }
}

/* The resolved cases above are relative to the working directory; a full base works as is. */
TEST(Paths, RelativeResolvesAgainstTheWorkingDirectory) {
  char cwd[4096];
  // An assertion, not an expectation, since the rest of the test would read an unfilled buffer if
  // the call failed.
  ASSERT_TRUE(plat_getcwd(cwd, sizeof cwd));
  std::string target = std::string(cwd) + "/sub/file";
  /* The rest of the target is copied as it was written. */
  EXPECT_EQ("sub/file", take(gen_relative_path(cwd, target.c_str(), 0, 1)));
  // Both names land below the working directory, so the way from "sub" to "x" is one step up and
  // then down.
  EXPECT_EQ(native("..\\x"), take(gen_relative_path("sub", "x", 1, 1)));
  // The same pair without resolving has no answer, although the depth of 1 would be enough.
  EXPECT_EQ("<null>", take(gen_relative_path("sub", "x", 0, 1)));
}

/* The system's full form, cleaned: a relative path lands below the working directory, and
** a path longer than the first buffer tried is resolved as well. */
TEST(Paths, FullPathIsTheSystemsFormCleaned) {
  char cwd[4096];
  ASSERT_TRUE(plat_getcwd(cwd, sizeof cwd));
  std::string below = cwd;
  // Cleaning writes drive letters in upper case, so the expected prefix must match: "c" is 99, and
  // 99 - 32 is 67, "C". The size test comes first to keep index 1 in range.
  if (below.size() > 1 && below[1] == ':' && below[0] >= 'a' && below[0] <= 'z')
    below[0] = (char)(below[0] - 32);
  below += PLAT_NATIVE_SEPARATOR;
  // Cleaning drops "." and lets ".." cancel "x", which leaves "sub" and "y".
  EXPECT_EQ(below + "sub" + PLAT_NATIVE_SEPARATOR + "y", take(gen_full_path("sub/./x/../y")));
  if (!PLAT_WINDOWS) { /* the ANSI lookup on Windows stops at MAX_PATH */
    std::string deep = "d";
    // Each round adds 9 characters to the first one, so the loop ends at 1 + 167 * 9 = 1504. The
    // names contain no "." or ".." component, so cleaning must return the path as built.
    while (deep.size() < 1500)
      deep += "/abcdefgh";
    EXPECT_EQ(below + deep, take(gen_full_path(deep.c_str())));
  }
}

} // namespace
