/*
** The command-line host: shared declarations of its subcommands, its command line, the
** run-time loaded library, and the small reader of the library's response texts.
*/
#ifndef CPUDETECT_CLI_H
#define CPUDETECT_CLI_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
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

/* The path from the host's directory to the library's in an install, "/"-separated; the
** build sets it from the install's directories. An absolute library or bin directory makes
** it the library directory's absolute path, and the build defines CPUDETECT_LIB_DIR_FIXED. */
#ifndef CPUDETECT_LIB_FROM_BIN
#define CPUDETECT_LIB_FROM_BIN "../lib"
#endif

/* Loads the library named by explicit_path; when that is null, the first one found beside
** the program, in CPUDETECT_LIB_FROM_BIN from the program's directory, or by the system's
** own library search. False with a one-line reason naming what was tried when none can be
** loaded or the one found lacks the two main exports. A file that exists but does not load
** is reported, not passed over. */
bool cli_load_library(const char *explicit_path, CliLibrary *lib, std::string *reason);

/* Exit statuses a script can rely on. */
enum CliStatus { CLI_OK = 0, CLI_ANSWERED_ERROR = 1, CLI_USAGE = 2 };

/* The most threads -j takes. */
constexpr unsigned CLI_MAX_JOBS = 1024;

/* The command line, read once: options may stand anywhere, "--" ends them. */
struct CliOperand {
  enum Kind { Word, List, Tree } kind; /* a plain argument, -f LIST, -r DIR */
  const char *text;
};
struct CliArgs {
  const char *library = nullptr;     /* --library PATH */
  bool log = false;                  /* --log */
  bool help = false;                 /* --help or -h */
  bool version = false;              /* --version */
  bool json = false;                 /* --json */
  unsigned jobs = 0;                 /* -j N, 1 to CLI_MAX_JOBS; 0: one per processor */
  bool skip_unrecognized = false;    /* --skip-unrecognized */
  std::vector<std::string> switches; /* --switch NAME=0|1, in order */
  const char *command = nullptr;     /* the first word that is not an option */
  std::vector<CliOperand> operands;  /* the words after it, with -f and -r in their places */
};
/* Reads argv[1..argc-1] into out; false with the usage message in why when an option is
** unknown, lacks its value, or is one the command does not take, or the command is unknown. */
bool cli_parse_args(int argc, char **argv, CliArgs *out, std::string *why);

/* A subcommand: its name, what runs it (null for "help", which needs no library) and the
** text its --help prints. */
struct CliCommand {
  const char *name;
  int (*run)(const CliLibrary &lib, const CliArgs &args);
  const char *help;
};
/* The command of that name, or null. */
const CliCommand *cli_find_command(const char *name);
/* What "cpudetect --help" prints. */
extern const char CLI_USAGE_TEXT[];

/* One value of a JSON text. A document keeps its values in one flat list in text order: a
** container is followed by its members (objects: each value with its key), and end says
** where its contents stop, so nothing is nested and nothing is allocated per value. */
struct CliValue {
  enum Kind : uint8_t { Null, Bool, Int, String, Object, Array } kind;
  bool flag;         /* Bool */
  int64_t integer;   /* Int */
  uint32_t text_at;  /* String: where its decoded text starts in the document's texts */
  uint32_t text_len; /* String: its length */
  uint32_t key_at;   /* an object's member: where its decoded key starts */
  uint32_t key_len;  /* an object's member: its length; 0 otherwise */
  uint32_t end;      /* index of the first value after this one and everything it holds */
};

/* A JSON text once read. Reading another text into the same document reuses its storage. */
struct CliJson {
  std::vector<CliValue> values; /* values[0] is the text's own value */
  std::string texts;            /* decoded strings and keys, back to back */
};

/* Reads one JSON text into doc; false (and a reason, when given) when it is not valid JSON.
** Numbers are integers only; \u escapes above 0xff read as '?'. */
bool cli_parse_json(std::string_view text, CliJson *doc, std::string *reason);
/* The decoded text of a String value, and the key of an object's member. */
std::string_view cli_text(const CliJson &doc, const CliValue &value);
std::string_view cli_key(const CliJson &doc, const CliValue &member);
/* The container's first member or element after `after` (its first one when after is null);
** null past the last. */
const CliValue *cli_next(const CliJson &doc, const CliValue &container, const CliValue *after);
/* The first member of object with the key when it has the kind, else null. */
const CliValue *cli_member(const CliJson &doc, const CliValue &object, std::string_view key,
                           CliValue::Kind kind);
/* The first member of object with the key, of any kind, or null. */
const CliValue *cli_get(const CliJson &doc, const CliValue &object, std::string_view key);
/* Appends value as compact JSON text: no blanks, strings written by cli_append_text. */
void cli_append_json(const CliJson &doc, const CliValue &value, std::string *out);

/* The JSON string literal for text as requests to the library have it: quote and backslash
** escaped, and every byte below 0x20 or from 0x7f as \u00XX. */
std::string cli_quote(std::string_view text);
void cli_append_quoted(std::string *out, std::string_view text);
/* The JSON string for text as the host writes it for a reader: valid UTF-8 as it stands, and
** escaped only where JSON requires it (quote, backslash, bytes below 0x20); a byte that is
** no part of a UTF-8 sequence is written as \u00XX, as requests name one byte. */
void cli_append_text(std::string *out, std::string_view text);

/* CLI_ANSWERED_ERROR when a response is a JSON-RPC error or its result carries a fatal
** "error" record, else CLI_OK. */
int cli_response_status(std::string_view response);

/* Sends one request {"jsonrpc":"2.0","method":M,"params":P,"id":N} and gives the response
** text: the library's own, valid until the calling thread's next call; empty when it gives
** none. Any number of threads may call at once. */
std::string_view cli_call(const CliLibrary &lib, std::string_view method, std::string_view params_json);

/* One call whose answer is read into doc; *result is its "result" object. False when the
** response has none; code, when given, gets the JSON-RPC error code of an error response
** (0 otherwise). */
bool cli_call_result(const CliLibrary &lib, std::string_view method, std::string_view params_json,
                     CliJson *doc, const CliValue **result, int64_t *code = nullptr);

/* Standard output in whole lines: text (whole lines, each with its end) is held until a line
** would not fit in the same write, and written so that no line is split between two writes.
** A pipe or a terminal gets writes of at most PIPE_BUF bytes, so that processes sharing one
** never mix their lines. Held lines wait in stdout's own buffer, so they are written at exit
** and before the library's diagnostics too. Any thread may call; the calls do not interleave. */
void cli_out(std::string_view text);
/* The host formats with the C runtime's printf, so its format check is that runtime's: on
** mingw the C99 one that its C++ headers choose (%zu included), where the runtime says so. */
#if defined(__MINGW32__)
#define CLI_PRINTF_FORMAT(format_at, first_at)                                                               \
  __attribute__((__format__(__MINGW_PRINTF_FORMAT, format_at, first_at)))
#else
#define CLI_PRINTF_FORMAT(format_at, first_at) __attribute__((__format__(__printf__, format_at, first_at)))
#endif
/* cli_out of a printf format's text. */
void cli_out_format(const char *format, ...) CLI_PRINTF_FORMAT(1, 2);
/* Writes the lines held. */
void cli_out_flush(void);
/* Whether each cli_out is written at once: for a terminal, or for names read as they come. */
void cli_out_eager(bool eager);
/* Whole lines on standard error, in one write, after the lines held for standard output. */
void cli_err(std::string_view text);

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

/* Subcommands: the parsed command line; give a CliStatus. */
int cli_rpc(const CliLibrary &lib, const CliArgs &args);
int cli_call_command(const CliLibrary &lib, const CliArgs &args);
int cli_analyze(const CliLibrary &lib, const CliArgs &args);
int cli_cpus(const CliLibrary &lib, const CliArgs &args);

#endif
