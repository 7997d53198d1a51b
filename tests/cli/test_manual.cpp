/*
** The manual page doc/cpudetect.1 and the built host's --help texts name the same options
** and commands, and the page has the sections a manual page is read by.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/host_run.h"
#include "testlib/testlib.h"

namespace {

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

/* The spellings of an item's head, "-f, --files-from LIST" giving -f and --files-from. */
void add_spellings(const std::string &head, std::set<std::string> *out) {
  size_t at = 0;
  while (at < head.size() && head[at] == '-') {
    size_t end = head.find_first_of(" ,=", at);
    out->insert(head.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos || head.compare(end, 2, ", ") != 0) break;
    at = end + 2;
  }
}

/* A help text lists an option as a line "  -x, --name VALUE   what it does". */
void help_options(const std::string &help, std::set<std::string> *out) {
  for (const std::string &line : lines_of(help))
    if (line.rfind("  -", 0) == 0) add_spellings(line.substr(2), out);
}

/* The commands of the program's help: the lines of its "Commands:" block. */
std::set<std::string> help_commands(const std::string &help) {
  std::set<std::string> commands;
  bool inside = false;
  for (const std::string &line : lines_of(help)) {
    if (line == "Commands:") {
      inside = true;
    } else if (line.empty()) {
      inside = false;
    } else if (inside && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') {
      commands.insert(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return commands;
}

/* A line of troff with its font changes and request name taken out, "\-" read as "-". */
std::string plain(std::string line) {
  for (const char *request : {".B ", ".BR ", ".I ", ".IR "})
    if (line.rfind(request, 0) == 0) line = line.substr(strlen(request));
  std::string out;
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
      out += '-';
      i++;
    } else if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == 'f') {
      i += 2;
    } else {
      out += line[i];
    }
  }
  return out;
}

struct Manual {
  std::vector<std::string> sections;       /* the .SH names, in order */
  std::set<std::string> options, commands; /* the .TP items of OPTIONS and COMMANDS */
  std::string title;                       /* the .TH line */
};

Manual read_manual(const std::string &text) {
  Manual m;
  std::vector<std::string> lines = lines_of(text);
  std::string section;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string &line = lines[i];
    if (line.rfind(".TH ", 0) == 0) m.title = line;
    if (line.rfind(".SH ", 0) == 0) {
      section = line.substr(4);
      if (section.size() >= 2 && section.front() == '"') section = section.substr(1, section.size() - 2);
      m.sections.push_back(section);
    }
    if (line != ".TP" || i + 1 >= lines.size()) continue;
    std::string head = plain(lines[i + 1]);
    if (section == "OPTIONS") add_spellings(head, &m.options);
    if (section == "COMMANDS") m.commands.insert(head.substr(0, head.find(' ')));
  }
  return m;
}

std::string join(const std::set<std::string> &names) {
  std::string text;
  for (const std::string &n : names)
    text += n + " ";
  return text;
}

TEST(CliManual, NamesTheOptionsAndCommandsTheHelpTextsName) {
  std::string page = testlib::read_file(testlib::fixture("../../doc/cpudetect.1"));
  ASSERT_FALSE(page.empty()) << "doc/cpudetect.1 is missing";
  Manual manual = read_manual(page);

  cli_test::HostRun main = cli_test::host({"--help"});
  ASSERT_EQ(main.status, 0);
  std::set<std::string> commands = help_commands(main.out);
  std::set<std::string> options;
  help_options(main.out, &options);
  for (const std::string &command : commands) {
    cli_test::HostRun own = cli_test::host({command, "--help"});
    EXPECT_EQ(own.status, 0) << command;
    help_options(own.out, &options);
  }
  /* The readers find what is there: a page or help that lost its items fails here. */
  EXPECT_TRUE(commands.count("analyze") && options.count("--files-from") && options.count("-h"))
      << join(options);

  EXPECT_EQ(join(manual.commands), join(commands)) << "COMMANDS of the page, then of --help";
  EXPECT_EQ(join(manual.options), join(options)) << "OPTIONS of the page, then of the --help texts";

  const std::vector<std::string> wanted = {"NAME",        "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS",
                                           "EXIT STATUS", "FILES",    "ENVIRONMENT", "EXAMPLES"};
  std::vector<std::string> found;
  for (const std::string &s : manual.sections)
    if (std::find(wanted.begin(), wanted.end(), s) != wanted.end()) found.push_back(s);
  EXPECT_EQ(found, wanted);

  /* The page's title carries the version the program reports. */
  cli_test::HostRun version = cli_test::host({"--version"});
  std::string reported = version.out.substr(0, version.out.find('\n'));
  EXPECT_NE(manual.title.find("\"" + reported + "\""), std::string::npos)
      << manual.title << " / " << reported;
}

} // namespace
