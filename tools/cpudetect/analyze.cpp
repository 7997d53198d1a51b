/*
** cpudetect analyze FILE...: which processor each file was built for, one readable line
** (or, with --json, one JSON object) per file, found only through the library's methods.
*/
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"

/* Container formats of "binFormat", as the library numbers them. */
struct FormatName {
  int64_t code;
  const char *name;
};
static const FormatName FORMAT_NAMES[] = {
    {1, "a.out"},
    {2, "COFF"},
    {3, "ELF"},
    {5, "COFF"},
    {6, "PE"},
    {7, "COFF"},
    {8, "archive"},
    {9, "data"},
    {12, "archive"},
    {13, "profile data"},
    {14, "Windows resource"},
    {15, "PA-RISC"},
    {16, "archive"},
    {17, "archive"},
    {18, "unknown"},
};

static const char *format_name(int64_t code) {
  for (const FormatName &f : FORMAT_NAMES)
    if (f.code == code) return f.name;
  return nullptr;
}

static int64_t int_member(const CliValue &object, const char *key) {
  const CliValue *v = cli_member(object, key, CliValue::Int);
  return v ? v->integer : 0;
}

static std::string to_json(const CliValue &v) {
  switch (v.kind) {
  case CliValue::Null:
    return "null";
  case CliValue::Bool:
    return v.flag ? "true" : "false";
  case CliValue::Int:
    return std::to_string(v.integer);
  case CliValue::String:
    return cli_quote(v.text);
  case CliValue::Array: {
    std::string out = "[";
    for (size_t i = 0; i < v.elements.size(); i++)
      out += (i ? "," : "") + to_json(v.elements[i]);
    return out + "]";
  }
  case CliValue::Object: {
    std::string out = "{";
    for (size_t i = 0; i < v.members.size(); i++)
      out += (i ? "," : "") + cli_quote(v.members[i].first) + ":" + to_json(v.members[i].second);
    return out + "}";
  }
  }
  return "null";
}

/* What the library says about one file, with the names it has for the answer. */
struct FileAnswer {
  bool answered = false; /* AnalyzeExecFile gave a result */
  CliValue result;
  std::string message;
  bool refused = false;
  std::string acronym, service, cpu_name, coproc_name;
  std::string rpc_error; /* a JSON-RPC error instead of a result */
};

/* The names of the family and the processor; names the library does not have stay empty. */
static void look_up_names(const CliLibrary &lib, FileAnswer *a) {
  int64_t family = int_member(a->result, "cpuFamilyType");
  if (family == 0) return;
  CliValue result;
  int64_t code = 0;
  if (cli_call_result(lib, "ChooseCpuService", "{\"type\":" + std::to_string(family) + "}", &result, &code)) {
    if (const CliValue *info = cli_member(result, "cpuInfo", CliValue::Object)) {
      if (const CliValue *s = cli_member(*info, "cpuAcronym", CliValue::String)) a->acronym = s->text;
      if (const CliValue *s = cli_member(*info, "cpuServiceName", CliValue::String)) a->service = s->text;
    }
  }
  std::string params = "{\"cpuMajorType\":" + std::to_string(family) +
                       ",\"cpuMinorType\":" + std::to_string(int_member(a->result, "cpuMinorType")) +
                       ",\"cpuCoprocType\":" + std::to_string(int_member(a->result, "cpuCoprocType")) + "}";
  if (cli_call_result(lib, "CpuNameLookup", params, &result, &code)) {
    const CliValue *is_family = cli_member(result, "cpuNameIsFamilyName", CliValue::Bool);
    if (const CliValue *s = cli_member(result, "cpuName", CliValue::String))
      if (!(is_family && is_family->flag)) a->cpu_name = s->text;
    if (const CliValue *s = cli_member(result, "coprocName", CliValue::String)) a->coproc_name = s->text;
  }
  /* -32601 (no such method) and every other failure leave the names out. */
}

static FileAnswer analyze_one(const CliLibrary &lib, const std::string &file) {
  FileAnswer a;
  CliValue response;
  std::string reason;
  std::string text = cli_call(lib, "AnalyzeExecFile", "{\"filename\":" + cli_quote(file) + "}");
  if (!cli_parse_json(text, &response, &reason)) {
    a.rpc_error = "unreadable response: " + reason;
    a.refused = true;
    return a;
  }
  const CliValue *result = response.get("result");
  if (!result || result->kind != CliValue::Object) {
    const CliValue *error = response.get("error");
    const CliValue *msg = error ? cli_member(*error, "message", CliValue::String) : nullptr;
    a.rpc_error = msg ? msg->text : "no result";
    a.refused = true;
    return a;
  }
  a.answered = true;
  a.result = *result;
  if (const CliValue *error = cli_member(a.result, "error", CliValue::Object)) {
    if (const CliValue *msg = cli_member(*error, "msg", CliValue::String)) a.message = msg->text;
  }
  a.refused = !a.message.empty();
  look_up_names(lib, &a);
  return a;
}

static std::string readable_line(const std::string &file, const FileAnswer &a) {
  if (!a.answered) return file + ": error: " + a.rpc_error;
  const CliValue &r = a.result;
  std::string parts; /* the answer's pieces, joined with ", " */
  auto add = [&parts](const std::string &piece) { parts += (parts.empty() ? "" : ", ") + piece; };
  char hex[32];
  if (int64_t family = int_member(r, "cpuFamilyType")) {
    std::string piece = a.acronym.empty() ? "family " + std::to_string(family) : a.acronym;
    if (!a.service.empty()) piece += " (" + a.service + ")";
    piece += " variant " + std::to_string(int_member(r, "cpuMinorType"));
    if (!a.cpu_name.empty()) piece += " \"" + a.cpu_name + "\"";
    if (int64_t series = int_member(r, "cpuMinorSeriesType")) {
      snprintf(hex, sizeof hex, "0x%llx", (unsigned long long)(uint32_t)series);
      piece += std::string(" series ") + hex;
    }
    if (int64_t coproc = int_member(r, "cpuCoprocType")) {
      piece += " coprocessor " + std::to_string(coproc);
      if (!a.coproc_name.empty()) piece += " \"" + a.coproc_name + "\"";
    }
    add(piece);
  }
  if (int64_t width = int_member(r, "binClass")) add(std::to_string(width) + "-bit");
  int64_t format = int_member(r, "binFormat");
  if (format != 0) {
    const char *name = format_name(format);
    add(name ? name : "format " + std::to_string(format));
  }
  if (format != 0 || int_member(r, "flags") != 0) {
    snprintf(hex, sizeof hex, "0x%08llx", (unsigned long long)(uint32_t)int_member(r, "flags"));
    add(std::string("flags ") + hex);
  }
  const CliValue *cross = cli_member(r, "fCodeCrossEndian", CliValue::Bool);
  if (cross && cross->flag) add("cross-endian");
  std::string line = file + ": " + parts;
  if (!a.message.empty()) {
    const CliValue *error = cli_member(r, "error", CliValue::Object);
    const CliValue *fatal = error ? cli_member(*error, "fatal", CliValue::Bool) : nullptr;
    line += std::string(parts.empty() ? "" : "; ") + (fatal && fatal->flag ? "error: " : "") + a.message;
  }
  return line;
}

static std::string json_line(const std::string &file, const FileAnswer &a) {
  std::string out = "{\"file\":" + cli_quote(file);
  if (!a.answered) return out + ",\"rpcError\":" + cli_quote(a.rpc_error) + "}";
  for (const auto &[key, value] : a.result.members)
    out += "," + cli_quote(key) + ":" + to_json(value);
  if (!a.acronym.empty()) out += ",\"cpuAcronym\":" + cli_quote(a.acronym);
  if (!a.service.empty()) out += ",\"cpuServiceName\":" + cli_quote(a.service);
  if (!a.cpu_name.empty()) out += ",\"cpuName\":" + cli_quote(a.cpu_name);
  if (!a.coproc_name.empty()) out += ",\"coprocName\":" + cli_quote(a.coproc_name);
  return out + "}";
}

int cli_analyze(const CliLibrary &lib, int argc, char **argv) {
  bool json = false;
  int first = 0;
  if (first < argc && strcmp(argv[first], "--json") == 0) {
    json = true;
    first++;
  }
  if (first >= argc) {
    fprintf(stderr, "cpudetect: analyze takes one or more files (see cpudetect --help)\n");
    return CLI_USAGE;
  }
  int status = CLI_OK;
  for (int i = first; i < argc; i++) {
    FileAnswer a = analyze_one(lib, argv[i]);
    std::string line = json ? json_line(argv[i], a) : readable_line(argv[i], a);
    puts(line.c_str());
    if (a.refused) status = CLI_ANSWERED_ERROR;
  }
  fflush(stdout);
  return status;
}
