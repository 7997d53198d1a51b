/*
** The command-line host's command line: the table of subcommands with their help texts,
** the table of options, and the reader that takes options from anywhere on the line.
*/
#include <cstring>
#include <iterator>
#include <string>

#include "cli.h"

/* The install's library directory as --help names it: a path from the program's directory,
** or one the build fixed whole. */
#if defined(CPUDETECT_LIB_DIR_FIXED)
#define CLI_LIB_DIR_TEXT CPUDETECT_LIB_FROM_BIN
#else
// Both forms must expand to string literals, because the macro is spliced between the adjacent
// literals of CLI_USAGE_TEXT and joined to them at compile time. With the default "../lib" the
// help reads "directory (../lib from the program's directory), then wherever".
#define CLI_LIB_DIR_TEXT CPUDETECT_LIB_FROM_BIN " from the program's directory"
#endif

const char CLI_USAGE_TEXT[] =
    "usage: cpudetect [OPTIONS] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  rpc                      read one JSON-RPC request per line on standard input and\n"
    "                           print one response per line; blank lines are skipped\n"
    "  call METHOD [PARAMS]     send one request (PARAMS is JSON, {} by default) and print\n"
    "                           the response\n"
    "  analyze [--json] FILE... which processor each executable or object file was built for;\n"
    "                           -f LIST reads the names from a file, -r DIR walks a directory\n"
    "  cpus [--json] FAMILY     the processors and cores of a family (code or acronym)\n"
    "  help [COMMAND]           show this text, or what COMMAND does and takes\n"
    "\n"
    "Options, anywhere on the line (-- ends them):\n"
    "  --library PATH           load this library instead of the one the program finds\n"
    "  --log                    after the responses, print the event-log records written\n"
    "                           on standard error\n"
    "  --switch NAME=0|1        turn a feature switch off or on for this run\n"
    "  -h, --help               show this text, or after a command what that command takes\n"
    "  --version                show the program's version\n"
    "\n"
    "The library is looked for beside the program, then in the installation's library\n"
    "directory (" CLI_LIB_DIR_TEXT "), then wherever\n"
    "the system looks for libraries.\n"
    "\n"
    "Exit status: 0 answered; 1 the library answered with an error or a fatal result;\n"
    "2 bad usage or the library could not be loaded.\n";

static const char RPC_HELP[] =
    "usage: cpudetect rpc\n"
    "\n"
    "Reads one JSON-RPC 2.0 request per line on standard input and prints the library's\n"
    "response to each on a line of its own, flushed at once, until the end of the input.\n"
    "Blank lines are skipped.\n"
    "\n"
    "Options:\n"
    "  -h, --help               show this text\n"
    "\n"
    "Exit status: 0 every response was an answer; 1 a response was a JSON-RPC error or\n"
    "carried a fatal error; 2 bad usage or the library could not be loaded.\n";

static const char CALL_HELP[] =
    "usage: cpudetect call METHOD [PARAMS]\n"
    "\n"
    "Sends one request for METHOD with PARAMS (a JSON text, {} when left out) and prints\n"
    "the response. Put -- before PARAMS that begin with \"-\".\n"
    "\n"
    "Options:\n"
    "  -h, --help               show this text\n"
    "\n"
    "Exit status: 0 answered; 1 the response is a JSON-RPC error or carries a fatal\n"
    "error; 2 bad usage or the library could not be loaded.\n";

static const char ANALYZE_HELP[] =
    "usage: cpudetect analyze [--json] [--skip-unrecognized] [-j N] [-f LIST] [-r DIR]\n"
    "                         [FILE...]\n"
    "\n"
    "Asks the library which processor each executable or object file was built for and\n"
    "prints one line per file: the family and its service, the variant and processor\n"
    "name, the word width, the container format and the flags. A file that cannot be\n"
    "analysed is said on standard error, \"cpudetect: FILE: ...\", with the system's\n"
    "reason when it could not be read. The lines come in the order the line gives the\n"
    "files, however many threads analyse them; -f and -r add theirs where they stand.\n"
    "\n"
    "Options:\n"
    "  --json                   one JSON object per file instead, with every member of the\n"
    "                           library's answer and the names it has for them\n"
    "  -f, --files-from LIST    analyse the files named in LIST, one per line (- reads the\n"
    "                           names from standard input); empty lines are skipped\n"
    "  -r, --recursive DIR      analyse every regular file below DIR, in sorted order;\n"
    "                           symbolic links to directories are not followed\n"
    "  --skip-unrecognized      pass over files that are no object file of any format the\n"
    "                           library knows, without a line or a failure\n"
    "  -j, --jobs N             analyse with N threads, 1 to 1024 (default: one for each\n"
    "                           processor the program may run on); the output is the same\n"
    "  -h, --help               show this text\n"
    "\n"
    "Exit status: 0 every file was analysed; 1 a file could not be analysed, or a list or\n"
    "a directory could not be read; 2 bad usage or the library could not be loaded.\n";

static const char CPUS_HELP[] =
    "usage: cpudetect cpus [--json] FAMILY\n"
    "\n"
    "Lists every processor and core the library knows for a family, named by its code\n"
    "(16) or its acronym (ppc): the ID, short name and display name, whether it is a\n"
    "core, and the chain of cores it falls back along.\n"
    "\n"
    "Options:\n"
    "  --json                   one JSON object per processor instead\n"
    "  -h, --help               show this text\n"
    "\n"
    "Exit status: 0 listed; 1 no family has that code or acronym; 2 bad usage or the\n"
    "library could not be loaded.\n";

static const char HELP_HELP[] =
    "usage: cpudetect help [COMMAND]\n"
    "\n"
    "Shows what cpudetect does and takes, or what COMMAND does and takes; the same as\n"
    "cpudetect --help and cpudetect COMMAND --help.\n";

/* Subcommands: {name, handler, help text}. "help" is answered without the library. */
static const CliCommand COMMANDS[] = {
    {"rpc", cli_rpc, RPC_HELP},
    {"call", cli_call_command, CALL_HELP},
    {"analyze", cli_analyze, ANALYZE_HELP},
    {"cpus", cli_cpus, CPUS_HELP},
    {"help", nullptr, HELP_HELP},
};

// Compares whole names, case included, so "Analyze" or "an" finds nothing. name must not be null.
// The returned row lives in a static table, so callers may keep the pointer and need not free it.
const CliCommand *cli_find_command(const char *name) {
  for (const CliCommand &c : COMMANDS)
    if (strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

namespace {

enum OptionId {
  OPT_LIBRARY,
  OPT_LOG,
  OPT_SWITCH,
  OPT_HELP,
  OPT_VERSION,
  OPT_JSON,
  OPT_FILES_FROM,
  OPT_RECURSIVE,
  OPT_JOBS,
  OPT_SKIP_UNRECOGNIZED
};

/* Options: {id, short spelling, long spelling, what its value is ("--library needs a
** path"), the commands that take it}. No value: needs is null. Every command: null. */
struct OptionRow {
  OptionId id;
  // Null when the option has only a long spelling; find_option tests for that before comparing.
  // long_name has no such test and must be set in every row.
  const char *short_name;
  const char *long_name;
  // Serves twice: non-null makes the parser demand a value, and the text completes the message
  // when none is given.
  const char *needs;
  const char *const *commands;
};

// The closing null is what stops the loop in takes(), which has no other length to go by.
const char *const JSON_COMMANDS[] = {"analyze", "cpus", nullptr};
const char *const ANALYZE_ONLY[] = {"analyze", nullptr};

const OptionRow OPTIONS[] = {
    {OPT_LIBRARY, nullptr, "--library", "a path", nullptr},
    {OPT_LOG, nullptr, "--log", nullptr, nullptr},
    {OPT_SWITCH, nullptr, "--switch", "NAME=0 or NAME=1", nullptr},
    {OPT_HELP, "-h", "--help", nullptr, nullptr},
    {OPT_VERSION, nullptr, "--version", nullptr, nullptr},
    {OPT_JSON, nullptr, "--json", nullptr, JSON_COMMANDS},
    {OPT_FILES_FROM, "-f", "--files-from", "a list file", ANALYZE_ONLY},
    {OPT_RECURSIVE, "-r", "--recursive", "a directory", ANALYZE_ONLY},
    {OPT_JOBS, "-j", "--jobs", "a number of threads", ANALYZE_ONLY},
    {OPT_SKIP_UNRECOGNIZED, nullptr, "--skip-unrecognized", nullptr, ANALYZE_ONLY},
};

/* The number of threads of -j N: decimal digits only, 1 to CLI_MAX_JOBS; 0 when not. */
unsigned read_jobs(const char *text) {
  unsigned n = 0;
  for (const char *p = text; *p; p++) {
    if (*p < '0' || *p > '9') return 0;
    n = n * 10 + (unsigned)(*p - '0');
    if (n > CLI_MAX_JOBS) return 0;
  }
  return n;
}

// Takes a view because the spelling may be the part of an argument before "=", which has no
// terminating null of its own. The match is exact: abbreviations such as "--lib" and joined short
// options such as "-rf" are not found.
const OptionRow *find_option(std::string_view spelled) {
  for (const OptionRow &row : OPTIONS)
    if ((row.short_name && spelled == row.short_name) || spelled == row.long_name) return &row;
  return nullptr;
}

// command is passed to strcmp for restricted options, so it must be known by the time this is
// called.
bool takes(const OptionRow &row, const char *command) {
  if (!row.commands) return true;
  for (const char *const *c = row.commands; *c; c++)
    if (strcmp(*c, command) == 0) return true;
  return false;
}

/* An option as the line gives it: its row, its spelling (without "=value") and its value. */
struct GivenOption {
  const OptionRow *row;
  std::string spelled;
  const char *value; /* null for an option that takes none */
};

/* "-" alone is a word: the name of standard input where a command takes one. */
bool is_word(const char *arg) {
  return arg[0] != '-' || arg[1] == '\0';
}

/* The first word is the command; the others are its operands. */
void add_word(CliArgs *out, const char *arg) {
  if (!out->command)
    out->command = arg;
  else
    out->operands.push_back(CliOperand{CliOperand::Word, arg});
}

/* The option at argv[*i] with its value, attached (--name=value) or the next word, which *i
** then moves past. False with the reason when the option is unknown, lacks its value, or has
** one it does not take. */
bool read_option(int argc, char **argv, int *i, GivenOption *option, std::string *why) {
  const char *arg = argv[*i];
  std::string_view spelled = arg;
  const char *attached = nullptr;
  if (arg[1] == '-') {
    if (const char *eq = strchr(arg, '=')) {
      spelled = std::string_view(arg, (size_t)(eq - arg));
      attached = eq + 1;
    }
  }
  option->row = find_option(spelled);
  if (!option->row) {
    *why = std::string("unknown option ") + arg;
    return false;
  }
  option->spelled = spelled;
  option->value = nullptr;
  if (!option->row->needs) {
    if (!attached) return true;
    *why = option->spelled + " takes no value";
    return false;
  }
  option->value = attached ? attached : *i + 1 < argc ? argv[++*i] : nullptr;
  if (option->value && *option->value) return true;
  *why = option->spelled + " needs " + option->row->needs;
  return false;
}

/* Puts the option into out; false with the reason for a -j value out of range. */
bool apply_option(const GivenOption &option, CliArgs *out, std::string *why) {
  const char *value = option.value;
  switch (option.row->id) {
  case OPT_LIBRARY:
    out->library = value;
    break;
  case OPT_LOG:
    out->log = true;
    break;
  case OPT_SWITCH:
    out->switches.push_back(value);
    break;
  case OPT_HELP:
    out->help = true;
    break;
  case OPT_VERSION:
    out->version = true;
    break;
  case OPT_JSON:
    out->json = true;
    break;
  case OPT_FILES_FROM:
    out->operands.push_back(CliOperand{CliOperand::List, value});
    break;
  case OPT_RECURSIVE:
    out->operands.push_back(CliOperand{CliOperand::Tree, value});
    break;
  case OPT_SKIP_UNRECOGNIZED:
    out->skip_unrecognized = true;
    break;
  case OPT_JOBS:
    out->jobs = read_jobs(value);
    if (out->jobs == 0) {
      *why = option.spelled + " takes a number of threads from 1 to " + std::to_string(CLI_MAX_JOBS) +
             ", not " + value;
      return false;
    }
    break;
  }
  return true;
}

/* Once the line is read: the command must be known and take every option given. */
bool check_command(const CliArgs &args, const std::vector<GivenOption> &given, std::string *why) {
  if (!args.command) return true;
  if (!cli_find_command(args.command)) {
    *why = std::string("unknown command ") + args.command;
    return false;
  }
  for (const GivenOption &option : given) {
    if (!takes(*option.row, args.command)) {
      *why = option.spelled + " is not an option of " + args.command;
      return false;
    }
  }
  return true;
}

} // namespace

bool cli_parse_args(int argc, char **argv, CliArgs *out, std::string *why) {
  *out = CliArgs{};
  std::vector<GivenOption> given; /* checked against the command once it is known */
  bool ended = false;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (ended || is_word(arg)) {
      add_word(out, arg);
      continue;
    }
    if (strcmp(arg, "--") == 0) {
      ended = true;
      continue;
    }
    GivenOption option;
    if (!read_option(argc, argv, &i, &option, why) || !apply_option(option, out, why)) return false;
    given.push_back(option);
  }
  return check_command(*out, given, why);
}
