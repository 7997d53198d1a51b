/*
** The command-line host: shared declarations of its subcommands, the run-time loaded
** library, and the small reader of the library's response texts.
*/
#ifndef CPUDETECT_CLI_H
#define CPUDETECT_CLI_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

/* The library's exports, found at run time as a real host finds them. Null when absent. */
struct CliLibrary {
  void *handle;
  std::string path;
  void (*init)(int, char **);
  const char *(*dispatch)(const char *);
  void (*switch_callback)(const char *, int, char **);
  void (*log_register)(void *);
  int (*log_version)(void);
};

/* Loads the library named by explicit_path, or the one beside the program when null.
** False with a one-line reason when it cannot be loaded or lacks the two main exports. */
bool cli_load_library(const char *explicit_path, CliLibrary *lib, std::string *reason);

/* Exit statuses a script can rely on. */
enum CliStatus { CLI_OK = 0, CLI_ANSWERED_ERROR = 1, CLI_USAGE = 2 };

/* A JSON value of a response, as the host sees it. */
struct CliValue {
  enum Kind { Null, Bool, Int, String, Object, Array } kind = Null;
  bool flag = false;
  int64_t integer = 0;
  std::string text;
  std::vector<std::pair<std::string, CliValue>> members; /* Object, in order */
  std::vector<CliValue> elements;                        /* Array */
  /* The first member with the key, or null. */
  const CliValue *get(const std::string &key) const;
};

/* Reads one JSON text; false (and a reason) when it is not valid JSON. */
bool cli_parse_json(const std::string &text, CliValue *out, std::string *reason);
/* The JSON string literal for text, escaped. */
std::string cli_quote(const std::string &text);

/* CLI_ANSWERED_ERROR when a response is a JSON-RPC error or its result carries a fatal
** "error" record, else CLI_OK. */
int cli_response_status(const std::string &response);

/* The "result" object of one call into out; false when the response has none. code, when
** given, gets the JSON-RPC error code of an error response (0 otherwise). */
bool cli_call_result(const CliLibrary &lib, const std::string &method, const std::string &params_json,
                     CliValue *out, int64_t *code = nullptr);
/* The member of object with the key when it has the kind, else null. */
const CliValue *cli_member(const CliValue &object, const char *key, CliValue::Kind kind);

/* Sends one request {"jsonrpc":"2.0","method":M,"params":P,"id":N} and gives the response text. */
std::string cli_call(const CliLibrary &lib, const std::string &method, const std::string &params_json);

/* Event log of the host: registers per-thread buffers with the library (descriptor version
** 3 or more) and prints the records written since, decoded as "TAG: text" lines. */
void cli_log_attach(const CliLibrary &lib);
void cli_log_print(FILE *out);

/* One decoded event-log record. Text records (kind 4 and the like) fill tag and text;
** value records fill tag (when they carry one) and value; kinds 18 and 19 keep their
** nesting depth in value. time is the full counter, rebuilt from the time-stamp records. */
struct CliLogRecord {
  uint32_t kind = 0;
  uint64_t time = 0;
  std::string tag;
  std::string text;
  bool has_text = false; /* false for a record written with a null text */
  uint64_t value = 0;
};
/* The records of one thread buffer (the header layout the library writes), oldest first:
** after a wrap, the older lap's surviving records come before the newer lap's. */
std::vector<CliLogRecord> cli_log_decode(const void *buffer);
/* The calling thread's records since attach or the last clear, oldest first; empty when the
** thread has no buffer yet. */
std::vector<CliLogRecord> cli_log_records(void);
/* Forgets the calling thread's records. */
void cli_log_clear(void);

/* Subcommands: the arguments after the subcommand's name; give a CliStatus. */
int cli_analyze(const CliLibrary &lib, int argc, char **argv);
int cli_cpus(const CliLibrary &lib, int argc, char **argv);

#endif
