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

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#ifndef CPUDETECT_VERSION
#define CPUDETECT_VERSION "unknown"
#endif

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
int cli_rpc(const CliLibrary &lib, const CliArgs &args) {
  if (!args.operands.empty()) return usage_error("rpc takes no arguments");
  int status = CLI_OK;
  std::string line, out;
  cli_out_eager(true); /* each response as soon as it is known */
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (blank(line)) continue;
    const char *response = lib.dispatch(line.c_str());
    std::string_view text = response ? response : "";
    if (cli_response_status(text) != CLI_OK) status = CLI_ANSWERED_ERROR;
    out.assign(text);
    out += '\n';
    cli_out(out);
  }
  // The loop also ends when a line cannot be read whole (no memory for it, a read error):
  // that is a failure, not the end of the input.
  if (!std::cin.eof() || ferror(stdin)) {
    cli_err("cpudetect: standard input: a request line could not be read\n");
    return CLI_ANSWERED_ERROR;
  }
  return status;
}

int cli_call_command(const CliLibrary &lib, const CliArgs &args) {
  size_t count = args.operands.size();
  if (count < 1 || count > 2) return usage_error("call takes METHOD and optional PARAMS");
  std::string params = count == 2 ? args.operands[1].text : "{}";
  CliJson parsed;
  std::string reason;
  if (!cli_parse_json(params, &parsed, &reason)) return usage_error("PARAMS is not JSON: " + reason);
  std::string response(cli_call(lib, args.operands[0].text, params));
  int status = cli_response_status(response);
  cli_out(response + "\n");
  return status;
}

/* Prints the help of the topic (the program's own when null). */
static int show_help(const char *topic) {
  if (!topic) {
    fputs(CLI_USAGE_TEXT, stdout);
    return CLI_OK;
  }
  const CliCommand *command = cli_find_command(topic);
  if (!command) return usage_error(std::string("unknown command ") + topic);
  fputs(command->help, stdout);
  return CLI_OK;
}

int main(int argc, char **argv) {
#if defined(_WIN32)
  /* Standard input in text mode ends at the first Ctrl-Z byte: a request or a list holding
  ** one would silently end the run. Line ends are cut by the readers, CR LF included. */
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  CliArgs args;
  std::string why;
  if (!cli_parse_args(argc, argv, &args, &why)) return usage_error(why);
  bool help_command = args.command && strcmp(args.command, "help") == 0;
  if (args.help) return show_help(args.command);
  if (help_command) {
    if (args.operands.size() > 1) return usage_error("help takes at most one COMMAND");
    return show_help(args.operands.empty() ? nullptr : args.operands[0].text);
  }
  if (args.version) {
    printf("cpudetect %s\n", CPUDETECT_VERSION);
    return CLI_OK;
  }
  if (!args.command) return usage_error("no command given");
  const CliCommand *command = cli_find_command(args.command);

  CliLibrary lib;
  std::string reason;
  if (!cli_load_library(args.library, &lib, &reason)) {
    fprintf(stderr, "cpudetect: %s\n", reason.c_str());
    return CLI_USAGE;
  }
  if (args.log) cli_log_attach(lib);
  /* Feature switches go to the library before it starts: InitCpuDetect reads only argv[0],
  ** so they travel as "-TVKX"/"-TVKZ" options through the switch registration. */
  if (!args.switches.empty()) {
    if (!lib.switch_callback) {
      fprintf(stderr, "cpudetect: the library takes no feature switches\n");
      return CLI_USAGE;
    }
    std::vector<std::string> options;
    for (const std::string &s : args.switches) {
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
  int status = command->run(lib, args);
  cli_out_flush();
  if (args.log) cli_log_print(stderr); /* standard output holds the answers only */
  return status;
}
