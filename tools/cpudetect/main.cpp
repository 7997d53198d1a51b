/*
** cpudetect: the command-line host. Loads the library at run time as a real host does,
** starts it with this program's own arguments, and sends it requests for a person or a script.
*/
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

#ifndef CPUDETECT_VERSION
#define CPUDETECT_VERSION "unknown"
#endif

static const char USAGE[] =
    "usage: cpudetect [OPTIONS] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  rpc                      read one JSON-RPC request per line on standard input and\n"
    "                           print one response per line; blank lines are skipped\n"
    "  call METHOD [PARAMS]     send one request (PARAMS is JSON, {} by default) and print\n"
    "                           the response\n"
    "  analyze [--json] FILE... which processor each executable or object file was built for\n"
    "  cpus [--json] FAMILY     the processors and cores of a family (code or acronym)\n"
    "\n"
    "Options:\n"
    "  --library PATH           load this library instead of the one beside the program\n"
    "  --log                    after the responses, print the event-log records written\n"
    "  --switch NAME=0|1        turn a feature switch off or on for this run\n"
    "  --help                   show this text\n"
    "  --version                show the program's version\n"
    "\n"
    "Exit status: 0 answered; 1 the library answered with an error or a fatal result;\n"
    "2 bad usage or the library could not be loaded.\n";

static int usage_error(const std::string &why) {
  fprintf(stderr, "cpudetect: %s (see cpudetect --help)\n", why.c_str());
  return CLI_USAGE;
}

static bool blank(const std::string &line) {
  for (char ch : line)
    if (ch != ' ' && ch != '\t' && ch != '\r') return false;
  return true;
}

/* One request per input line, one response per output line, until end of input. */
static int cmd_rpc(const CliLibrary &lib, int argc, char **argv) {
  if (argc != 0) return usage_error("rpc takes no arguments");
  int status = CLI_OK;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (blank(line)) continue;
    const char *response = lib.dispatch(line.c_str());
    std::string text = response ? response : "";
    fputs(text.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
    if (cli_response_status(text) != CLI_OK) status = CLI_ANSWERED_ERROR;
  }
  return status;
}

static int cmd_call(const CliLibrary &lib, int argc, char **argv) {
  if (argc < 1 || argc > 2) return usage_error("call takes METHOD and optional PARAMS");
  std::string params = argc == 2 ? argv[1] : "{}";
  CliValue parsed;
  std::string reason;
  if (!cli_parse_json(params, &parsed, &reason)) return usage_error("PARAMS is not JSON: " + reason);
  std::string response = cli_call(lib, argv[0], params);
  puts(response.c_str());
  return cli_response_status(response);
}

/* Subcommands: {name, handler}; a handler gets the arguments after its name. */
static const struct {
  const char *name;
  int (*run)(const CliLibrary &lib, int argc, char **argv);
} COMMANDS[] = {
    {"rpc", cmd_rpc},
    {"call", cmd_call},
    {"analyze", cli_analyze},
    {"cpus", cli_cpus},
};

int main(int argc, char **argv) {
  const char *library_path = nullptr;
  bool want_log = false;
  std::vector<std::string> switches;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    std::string opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      fputs(USAGE, stdout);
      return CLI_OK;
    } else if (opt == "--version") {
      printf("cpudetect %s\n", CPUDETECT_VERSION);
      return CLI_OK;
    } else if (opt == "--library" && i + 1 < argc) {
      library_path = argv[++i];
    } else if (opt == "--log") {
      want_log = true;
    } else if (opt == "--switch" && i + 1 < argc) {
      switches.push_back(argv[++i]);
    } else {
      return usage_error("unknown option " + opt);
    }
  }
  if (i >= argc) return usage_error("no command given");

  int (*run)(const CliLibrary &, int, char **) = nullptr;
  for (const auto &c : COMMANDS)
    if (strcmp(c.name, argv[i]) == 0) run = c.run;
  if (!run) return usage_error(std::string("unknown command ") + argv[i]);

  CliLibrary lib;
  std::string reason;
  if (!cli_load_library(library_path, &lib, &reason)) {
    fprintf(stderr, "cpudetect: %s\n", reason.c_str());
    return CLI_USAGE;
  }
  if (want_log) cli_log_attach(lib);
  /* Feature switches go to the library before it starts: InitCpuDetect reads only argv[0],
  ** so they travel as "-TVKX"/"-TVKZ" options through the switch registration. */
  if (!switches.empty()) {
    if (!lib.switch_callback) {
      fprintf(stderr, "cpudetect: the library takes no feature switches\n");
      return CLI_USAGE;
    }
    std::vector<std::string> options;
    for (const std::string &s : switches) {
      size_t eq = s.find('=');
      std::string value = eq == std::string::npos ? "" : s.substr(eq + 1);
      if (eq == 0 || eq == std::string::npos || (value != "0" && value != "1"))
        return usage_error("--switch takes NAME=0 or NAME=1, not " + s);
      options.push_back((value == "1" ? "-TVKX" : "-TVKZ") + s.substr(0, eq));
    }
    std::vector<char *> switch_argv{argv[0]};
    for (std::string &o : options)
      switch_argv.push_back(o.data());
    switch_argv.push_back(nullptr);
    lib.switch_callback(argv[0], (int)options.size() + 1, switch_argv.data());
  }
  lib.init(argc, argv);
  int status = run(lib, argc - i - 1, argv + i + 1);
  if (want_log) cli_log_print(stdout);
  return status;
}
