/*
** The method reference, doc/methods.md, held to the library: every example request of the
** page is sent to the loaded library and its answer compared byte for byte with the example
** response after it, so the page cannot say something the library does not answer.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loader.h"

namespace {

/* The page's convention: an example is a fenced block opened by REQUEST_FENCE, then, after
** blank lines only, one opened by RESPONSE_FENCE; both close with a bare fence. */
const char *const REQUEST_FENCE = "```json request";
const char *const RESPONSE_FENCE = "```json response";
const char *const CLOSING_FENCE = "```";

struct DocExample {
  std::string where;    /* the page and line of the request's opening fence */
  std::string request;  /* the block's lines joined by line feeds */
  std::string response; /* the response block's only line */
};

struct DocPage {
  bool read = false;
  std::vector<DocExample> examples;
  std::vector<std::string> problems; /* each with its line, for blocks that break the convention */
};

/* The page beside the fixtures: tests/fixtures and doc/ are both at the top of the tree. */
std::string PagePath() {
  return std::string(CPUDETECT_FIXTURES) + "/../../doc/methods.md";
}

std::vector<std::string> ReadLines(const std::string &path, bool *read) {
  std::ifstream stream(path, std::ios::binary);
  *read = stream.is_open();
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

/* The lines of the block whose opening fence is at lines[*at], up to its closing fence;
** *at ends on the closing fence. False when the block is never closed. */
bool ReadBlock(const std::vector<std::string> &lines, size_t *at, std::vector<std::string> *body) {
  body->clear();
  for (size_t i = *at + 1; i < lines.size(); i++) {
    if (lines[i] == CLOSING_FENCE) {
      *at = i;
      return true;
    }
    body->push_back(lines[i]);
  }
  return false;
}

/* Where the line lines[index] is, for the messages. */
std::string Where(size_t index) {
  return "doc/methods.md:" + std::to_string(index + 1);
}

DocPage ReadPage() {
  DocPage page;
  std::vector<std::string> lines = ReadLines(PagePath(), &page.read);
  std::vector<std::string> body;
  for (size_t at = 0; at < lines.size(); at++) {
    const std::string &line = lines[at];
    if (line.compare(0, 3, CLOSING_FENCE) != 0) continue;
    size_t opening = at;
    if (!ReadBlock(lines, &at, &body)) {
      page.problems.push_back(Where(opening) + ": a block that is never closed");
      break;
    }
    if (line == RESPONSE_FENCE) page.problems.push_back(Where(opening) + ": a response without a request");
    if (line != REQUEST_FENCE) continue; /* any other block is prose */
    DocExample example{Where(opening), "", ""};
    for (size_t i = 0; i < body.size(); i++)
      example.request += (i ? "\n" : "") + body[i];
    size_t next = at + 1;
    while (next < lines.size() && lines[next].empty())
      next++;
    if (next == lines.size() || lines[next] != RESPONSE_FENCE) {
      page.problems.push_back(Where(opening) + ": a request without a response block after it");
      continue;
    }
    at = next;
    if (!ReadBlock(lines, &at, &body)) {
      page.problems.push_back(Where(next) + ": a block that is never closed");
      break;
    }
    if (body.size() != 1) {
      page.problems.push_back(Where(next) + ": a response of " + std::to_string(body.size()) + " lines");
      continue;
    }
    example.response = body[0];
    page.examples.push_back(example);
  }
  return page;
}

const DocPage &Page() {
  static const DocPage page = ReadPage();
  return page;
}

TEST(SystemMethodsDoc, EveryExampleBlockHasItsResponse) {
  const DocPage &page = Page();
  ASSERT_TRUE(page.read) << "cannot read " << PagePath();
  EXPECT_TRUE(page.problems.empty()) << ::testing::PrintToString(page.problems);
  EXPECT_FALSE(page.examples.empty());
}

/* Each method has an example answered with a result, and each error code a dispatcher gives
** after InitCpuDetect an example answered with it. */
TEST(SystemMethodsDoc, EveryMethodAndEveryRequestErrorHasAnExample) {
  const char *const methods[] = {"ChooseCpuService",   "AnalyzeExecFile", "CpuMinorFromCpuList",
                                 "NextCompatibleCore", "CpuNameLookup",   "CpuShortNameLookup"};
  for (const char *method : methods) {
    SCOPED_TRACE(method);
    bool found = false;
    for (const DocExample &example : Page().examples)
      if (example.request.find("\"" + std::string(method) + "\"") != std::string::npos &&
          example.response.find("\"result\" : ") != std::string::npos)
        found = true;
    EXPECT_TRUE(found);
  }
  for (const char *code : {"-32700", "-32600", "-32601", "-32602"}) {
    SCOPED_TRACE(code);
    bool found = false;
    for (const DocExample &example : Page().examples)
      if (example.response.find("\"code\" : " + std::string(code) + ",") != std::string::npos) found = true;
    EXPECT_TRUE(found);
  }
}

/* The examples name their files relative to the fixtures directory, so they are sent from
** there. */
TEST(SystemMethodsDoc, EveryExampleIsTheLibrarysAnswerByteForByte) {
  std::error_code error;
  std::filesystem::path before = std::filesystem::current_path(error);
  std::filesystem::current_path(CPUDETECT_FIXTURES, error);
  ASSERT_FALSE(error) << "cannot enter " << CPUDETECT_FIXTURES << ": " << error.message();
  for (const DocExample &example : Page().examples) {
    SCOPED_TRACE(example.where);
    EXPECT_EQ(Dispatch(example.request), example.response) << "request: " << example.request;
  }
  std::filesystem::current_path(before, error);
}

} // namespace
