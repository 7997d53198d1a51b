/*
** The fixture table: every file below tests/fixtures has a row in its README.md saying where
** it came from, under what licence and why a test needs it, and every file a row names exists.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testlib/testlib.h"

namespace {

const int TABLE_COLUMNS = 4; /* file(s), origin, licence, why */

/* The cells of one table line "| a | b |", without their surrounding spaces. */
std::vector<std::string> table_cells(const std::string &line) {
  std::vector<std::string> cells;
  size_t start = 1;
  for (size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
    std::string cell = line.substr(start, bar - start);
    size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    start = bar + 1;
  }
  return cells;
}

/* The names a cell gives in backticks. */
std::vector<std::string> quoted_names(const std::string &cell) {
  std::vector<std::string> names;
  for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    names.push_back(cell.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return names;
}

/* What is wrong between the files below dir and the table in dir/README.md, one text per
** fault; empty when every file has exactly one complete row and every named file exists. */
std::vector<std::string> table_problems(const std::filesystem::path &dir) {
  std::vector<std::string> problems;
  std::ifstream in(dir / "README.md");
  if (!in) return {"no README.md in " + dir.string()};
  std::map<std::string, int> row_of; /* file named -> line of its row */
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '|') continue;
    std::vector<std::string> cells = table_cells(line);
    std::vector<std::string> names = quoted_names(cells.empty() ? "" : cells[0]);
    if (names.empty()) continue; /* the column names, the rule below them, rows of no file */
    bool complete = cells.size() == TABLE_COLUMNS;
    for (const std::string &cell : cells)
      complete = complete && !cell.empty();
    if (!complete) problems.push_back("incomplete row at line " + std::to_string(number));
    for (const std::string &name : names) {
      if (row_of.count(name))
        problems.push_back("named twice: " + name);
      else
        row_of[name] = number;
      if (!std::filesystem::is_regular_file(dir / name)) problems.push_back("no such file: " + name);
    }
  }
  std::set<std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(dir).generic_string());
  for (const std::string &file : files)
    if (!row_of.count(file)) problems.push_back("no row: " + file);
  return problems;
}

std::string joined(const std::vector<std::string> &texts) {
  std::string out;
  for (const std::string &text : texts)
    out += text + "\n";
  return out;
}

TEST(FixtureTable, EveryCommittedFixtureHasItsOriginAndLicence) {
  std::filesystem::path dir = std::filesystem::path(testlib::fixture("README.md")).parent_path();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  EXPECT_EQ(joined(table_problems(dir)), "")
      << "give each file under tests/fixtures one row in tests/fixtures/README.md";
}

TEST(FixtureTable, FindsFilesWithoutRowsRowsWithoutFilesAndHalfRows) {
  struct Case {
    const char *readme;
    std::vector<std::string> files;
    const char *problems;
  } cases[] = {
      {"| File | Origin | Licence | Why |\n|---|---|---|---|\n"
       "| `README.md` | us | MIT | the table |\n| `a/x.o` | gcc | MIT | ELF |\n",
       {"a/x.o"},
       ""},
      {"| `README.md` | us | MIT | the table |\n| `a/x.o` | gcc | MIT | ELF |\n",
       {"a/x.o", "a/new.o", "b/c/deep.json"},
       "no row: a/new.o\nno row: b/c/deep.json\n"},
      {"| `README.md` | us | MIT | the table |\n| `a/x.o`, `a/gone.o` | gcc | MIT | ELF |\n",
       {"a/x.o"},
       "no such file: a/gone.o\n"},
      {"| `README.md` | us | MIT | the table |\n| `a/x.o` | gcc |  | ELF |\n| `a/y.o` | gcc | MIT |\n"
       "| `a/x.o` | gcc | MIT | again |\n",
       {"a/x.o", "a/y.o"},
       "incomplete row at line 2\nincomplete row at line 3\nnamed twice: a/x.o\n"},
      {"# Files\n\nOnly prose, no table: `a/x.o`.\n", {"a/x.o"}, "no row: README.md\nno row: a/x.o\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.readme);
    testlib::TempDir dir;
    dir.write("README.md", c.readme);
    for (const std::string &file : c.files)
      dir.write(file, "bytes");
    EXPECT_EQ(joined(table_problems(dir.path)), c.problems);
  }
}

} // namespace
