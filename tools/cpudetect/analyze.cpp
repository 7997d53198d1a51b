/*
** cpudetect analyze: which processor each file was built for, one readable line (or, with
** --json, one JSON object) per file named, listed (-f) or found below a directory (-r).
*/
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#include "cli.h"
#include "cpudetect/codes.h"

/* Names of the container formats of "binFormat". */
struct FormatName {
  int64_t code; /* CpudetectFormat */
  const char *name;
};
static const FormatName FORMAT_NAMES[] = {
    {CPUDETECT_FORMAT_AOUT, "a.out"},
    {CPUDETECT_FORMAT_COFF, "COFF"},
    {CPUDETECT_FORMAT_ELF, "ELF"},
    {CPUDETECT_FORMAT_XCOFF, "COFF"},
    {CPUDETECT_FORMAT_PE, "PE"},
    {CPUDETECT_FORMAT_HPPA, "COFF"},
    {CPUDETECT_FORMAT_ARCHIVE, "archive"},
    {CPUDETECT_FORMAT_DATA, "data"},
    {CPUDETECT_FORMAT_AIAFF, "archive"},
    {CPUDETECT_FORMAT_PROFILE, "profile data"},
    {CPUDETECT_FORMAT_RESOURCE, "Windows resource"},
    {CPUDETECT_FORMAT_PARISC, "PA-RISC"},
    {CPUDETECT_FORMAT_ELFA, "archive"},
    {CPUDETECT_FORMAT_ARCH64, "archive"},
    {CPUDETECT_FORMAT_UNKNOWN, "unknown"},
};

static const char *format_name(int64_t code) {
  for (const FormatName &f : FORMAT_NAMES)
    if (f.code == code) return f.name;
  return nullptr;
}

/* The names the library has for a family, and for a processor of it. */
struct FamilyNames {
  std::string acronym, service;
};
struct ProcessorNames {
  std::string cpu, coproc;
};

/* One run of analyze: what it keeps from file to file. The names depend only on the codes
** asked for, so each family and each processor is looked up once per run. */
struct Analysis {
  const CliLibrary *lib;
  bool json;
  int status;
  CliJson answer;     /* the current file's response */
  CliJson lookup;     /* the response of a name lookup */
  std::string params; /* the params of the request being built */
  std::string line;   /* the output line being built */
  std::map<int64_t, FamilyNames> families;
  std::map<std::tuple<int64_t, int64_t, int64_t>, ProcessorNames> processors;
};

static int64_t int_member(const CliJson &doc, const CliValue &object, const char *key) {
  const CliValue *v = cli_member(doc, object, key, CliValue::Int);
  return v ? v->integer : 0;
}

static std::string text_member(const CliJson &doc, const CliValue *object, const char *key) {
  const CliValue *v = object ? cli_member(doc, *object, key, CliValue::String) : nullptr;
  return v ? std::string(cli_text(doc, *v)) : std::string();
}

static const FamilyNames &family_names(Analysis &an, int64_t family) {
  auto found = an.families.find(family);
  if (found != an.families.end()) return found->second;
  FamilyNames names;
  const CliValue *result = nullptr;
  an.params = "{\"type\":" + std::to_string(family) + "}";
  if (cli_call_result(*an.lib, "ChooseCpuService", an.params, &an.lookup, &result)) {
    const CliValue *info = cli_member(an.lookup, *result, "cpuInfo", CliValue::Object);
    names.acronym = text_member(an.lookup, info, "cpuAcronym");
    names.service = text_member(an.lookup, info, "cpuServiceName");
  }
  return an.families.emplace(family, names).first->second;
}

static const ProcessorNames &processor_names(Analysis &an, int64_t family, int64_t minor, int64_t coproc) {
  auto key = std::make_tuple(family, minor, coproc);
  auto found = an.processors.find(key);
  if (found != an.processors.end()) return found->second;
  ProcessorNames names;
  const CliValue *result = nullptr;
  an.params = "{\"cpuMajorType\":" + std::to_string(family) + ",\"cpuMinorType\":" + std::to_string(minor) +
              ",\"cpuCoprocType\":" + std::to_string(coproc) + "}";
  /* -32601 (no such method) and every other failure leave the names out. */
  if (cli_call_result(*an.lib, "CpuNameLookup", an.params, &an.lookup, &result)) {
    const CliValue *is_family = cli_member(an.lookup, *result, "cpuNameIsFamilyName", CliValue::Bool);
    if (!(is_family && is_family->flag)) names.cpu = text_member(an.lookup, result, "cpuName");
    names.coproc = text_member(an.lookup, result, "coprocName");
  }
  return an.processors.emplace(key, names).first->second;
}

/* The readable line: the answer's pieces joined with ", ", then the library's message. */
static void readable_line(Analysis &an, std::string_view file, const CliValue &r, const FamilyNames *family,
                          const ProcessorNames *processor, std::string_view message) {
  const CliJson &doc = an.answer;
  std::string &line = an.line;
  line.assign(file);
  line += ": ";
  size_t parts = line.size();
  auto add = [&](const std::string &piece) {
    if (line.size() != parts) line += ", ";
    line += piece;
  };
  char hex[32];
  if (int64_t code = int_member(doc, r, "cpuFamilyType")) {
    std::string piece = family->acronym.empty() ? "family " + std::to_string(code) : family->acronym;
    if (!family->service.empty()) piece += " (" + family->service + ")";
    piece += " variant " + std::to_string(int_member(doc, r, "cpuMinorType"));
    if (!processor->cpu.empty()) piece += " \"" + processor->cpu + "\"";
    if (int64_t series = int_member(doc, r, "cpuMinorSeriesType")) {
      snprintf(hex, sizeof hex, "0x%llx", (unsigned long long)(uint32_t)series);
      piece += std::string(" series ") + hex;
    }
    if (int64_t coproc = int_member(doc, r, "cpuCoprocType")) {
      piece += " coprocessor " + std::to_string(coproc);
      if (!processor->coproc.empty()) piece += " \"" + processor->coproc + "\"";
    }
    add(piece);
  }
  if (int64_t width = int_member(doc, r, "binClass")) add(std::to_string(width) + "-bit");
  int64_t format = int_member(doc, r, "binFormat");
  if (format != CPUDETECT_FORMAT_NONE) {
    const char *name = format_name(format);
    add(name ? name : "format " + std::to_string(format));
  }
  int64_t flags = int_member(doc, r, "flags");
  if (format != CPUDETECT_FORMAT_NONE || flags != 0) {
    snprintf(hex, sizeof hex, "0x%08llx", (unsigned long long)(uint32_t)flags);
    add(std::string("flags ") + hex);
  }
  const CliValue *cross = cli_member(doc, r, "fCodeCrossEndian", CliValue::Bool);
  if (cross && cross->flag) add("cross-endian");
  if (!message.empty()) {
    const CliValue *error = cli_member(doc, r, "error", CliValue::Object);
    const CliValue *fatal = error ? cli_member(doc, *error, "fatal", CliValue::Bool) : nullptr;
    if (line.size() != parts) line += "; ";
    if (fatal && fatal->flag) line += "error: ";
    line += message;
  }
}

/* The JSON line: the file, every member of the answer, then the names the library has. */
static void json_line(Analysis &an, std::string_view file, const CliValue &r, const FamilyNames *family,
                      const ProcessorNames *processor) {
  const CliJson &doc = an.answer;
  std::string &line = an.line;
  line.assign("{\"file\":");
  cli_append_quoted(&line, file);
  for (const CliValue *m = cli_next(doc, r, nullptr); m; m = cli_next(doc, r, m)) {
    line += ',';
    cli_append_quoted(&line, cli_key(doc, *m));
    line += ':';
    cli_append_json(doc, *m, &line);
  }
  static const ProcessorNames NO_PROCESSOR;
  static const FamilyNames NO_FAMILY;
  const FamilyNames &f = family ? *family : NO_FAMILY;
  const ProcessorNames &p = processor ? *processor : NO_PROCESSOR;
  const struct {
    const char *key;
    const std::string &value;
  } names[] = {
      {",\"cpuAcronym\":", f.acronym},
      {",\"cpuServiceName\":", f.service},
      {",\"cpuName\":", p.cpu},
      {",\"coprocName\":", p.coproc},
  };
  for (const auto &n : names) {
    if (n.value.empty()) continue;
    line += n.key;
    cli_append_quoted(&line, n.value);
  }
  line += '}';
}

static void write_line(Analysis &an) {
  an.line += '\n';
  fwrite(an.line.data(), 1, an.line.size(), stdout);
}

/* Asks about one file and writes its line. */
static void analyze_file(Analysis &an, std::string_view file) {
  an.params.assign("{\"filename\":");
  cli_append_quoted(&an.params, file);
  an.params += '}';
  std::string reason;
  std::string rpc_error; /* a JSON-RPC error instead of a result */
  const CliValue *result = nullptr;
  if (!cli_parse_json(cli_call(*an.lib, "AnalyzeExecFile", an.params), &an.answer, &reason)) {
    rpc_error = "unreadable response: " + reason;
  } else {
    const CliValue &root = an.answer.values[0];
    result = cli_member(an.answer, root, "result", CliValue::Object);
    if (!result) {
      const CliValue *error = cli_member(an.answer, root, "error", CliValue::Object);
      const CliValue *msg = error ? cli_member(an.answer, *error, "message", CliValue::String) : nullptr;
      rpc_error = msg ? std::string(cli_text(an.answer, *msg)) : "no result";
    }
  }
  if (!result) {
    an.status = CLI_ANSWERED_ERROR;
    if (an.json) {
      an.line.assign("{\"file\":");
      cli_append_quoted(&an.line, file);
      an.line += ",\"rpcError\":";
      cli_append_quoted(&an.line, rpc_error);
      an.line += '}';
    } else {
      an.line.assign(file);
      an.line += ": error: ";
      an.line += rpc_error;
    }
    write_line(an);
    return;
  }
  const CliValue *error = cli_member(an.answer, *result, "error", CliValue::Object);
  const CliValue *msg = error ? cli_member(an.answer, *error, "msg", CliValue::String) : nullptr;
  std::string_view message = msg ? cli_text(an.answer, *msg) : std::string_view();
  if (!message.empty()) an.status = CLI_ANSWERED_ERROR;
  /* The lookups below read into their own document, so result stays valid. */
  const FamilyNames *family = nullptr;
  const ProcessorNames *processor = nullptr;
  if (int64_t code = int_member(an.answer, *result, "cpuFamilyType")) {
    family = &family_names(an, code);
    processor = &processor_names(an, code, int_member(an.answer, *result, "cpuMinorType"),
                                 int_member(an.answer, *result, "cpuCoprocType"));
  }
  if (an.json)
    json_line(an, file, *result, family, processor);
  else
    readable_line(an, file, *result, family, processor, message);
  write_line(an);
}

/* A failure to read a list or a directory: said on standard error, after the lines
** written so far, and the run's status says it. */
static void report(Analysis &an, const std::string &what) {
  fflush(stdout);
  fprintf(stderr, "cpudetect: %s\n", what.c_str());
  an.status = CLI_ANSWERED_ERROR;
}

/* -f LIST: one file name per line; "-" is standard input. A line's end may be "\r\n". */
static void analyze_list(Analysis &an, const char *list) {
  bool standard_input = strcmp(list, "-") == 0;
  FILE *in = standard_input ? stdin : fopen(list, "rb");
  if (!in) {
    report(an, std::string("cannot read ") + list + ": " + strerror(errno));
    return;
  }
  std::string name;
  char chunk[4096];
  bool more = true;
  while (more) {
    more = fgets(chunk, sizeof chunk, in) != nullptr;
    if (more) name += chunk;
    if (more && (name.empty() || name.back() != '\n')) continue; /* a line longer than chunk */
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
      name.pop_back();
    if (!name.empty()) analyze_file(an, name);
    name.clear();
  }
  if (ferror(in)) report(an, std::string("cannot read ") + list + ": " + strerror(errno));
  if (!standard_input) fclose(in);
}

#if defined(_WIN32)
static const char SEPARATOR = '\\';
static bool is_separator(char ch) {
  return ch == '\\' || ch == '/';
}
#else
static const char SEPARATOR = '/';
static bool is_separator(char ch) {
  return ch == '/';
}
#endif

static std::string join(const std::string &dir, const std::string &name) {
  if (!dir.empty() && is_separator(dir.back())) return dir + name;
  return dir + SEPARATOR + name;
}

/* What a walk does with one entry of a directory. */
enum EntryKind { ENTRY_SKIP, ENTRY_FILE, ENTRY_DIRECTORY };
struct Entry {
  std::string name;
  EntryKind kind;
};

/* The entries of dir but "." and "..", sorted by name; false when it cannot be read. A
** symbolic link to a regular file counts as a file; one to a directory is skipped, and
** so is whatever is neither (devices, pipes, sockets: reading one could block forever). */
static bool list_directory(const std::string &dir, std::vector<Entry> *entries, std::string *why) {
#if defined(_WIN32)
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(join(dir, "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    *why = "error " + std::to_string(GetLastError());
    return false;
  }
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    DWORD a = data.dwFileAttributes;
    EntryKind kind = ENTRY_FILE;
    if (a & FILE_ATTRIBUTE_DIRECTORY)
      kind = a & FILE_ATTRIBUTE_REPARSE_POINT ? ENTRY_SKIP : ENTRY_DIRECTORY;
    else if (a & FILE_ATTRIBUTE_DEVICE)
      kind = ENTRY_SKIP;
    entries->push_back(Entry{name, kind});
  } while (FindNextFileA(find, &data));
  FindClose(find);
#else
  DIR *d = opendir(dir.c_str());
  if (!d) {
    *why = strerror(errno);
    return false;
  }
  while (const dirent *e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    entries->push_back(Entry{e->d_name, ENTRY_SKIP});
  }
  closedir(d);
  for (Entry &entry : *entries) {
    struct stat st, target;
    std::string path = join(dir, entry.name);
    if (lstat(path.c_str(), &st) != 0) continue; /* gone since the listing */
    if (S_ISREG(st.st_mode))
      entry.kind = ENTRY_FILE;
    else if (S_ISDIR(st.st_mode))
      entry.kind = ENTRY_DIRECTORY;
    else if (S_ISLNK(st.st_mode) && stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode))
      entry.kind = ENTRY_FILE;
  }
#endif
  std::sort(entries->begin(), entries->end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
  return true;
}

/* Whether path names a directory; false with the reason in why when it names nothing. */
static bool is_directory(const std::string &path, bool *directory, std::string *why) {
#if defined(_WIN32)
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    *why = "error " + std::to_string(GetLastError());
    return false;
  }
  *directory = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *why = strerror(errno);
    return false;
  }
  *directory = S_ISDIR(st.st_mode);
#endif
  return true;
}

/* -r DIR: every regular file below dir, depth first, each directory's entries in order. */
static void analyze_tree(Analysis &an, const std::string &dir) {
  std::vector<Entry> entries;
  std::string why;
  if (!list_directory(dir, &entries, &why)) {
    report(an, "cannot read directory " + dir + ": " + why);
    return;
  }
  for (const Entry &entry : entries) {
    if (entry.kind == ENTRY_FILE) analyze_file(an, join(dir, entry.name));
    if (entry.kind == ENTRY_DIRECTORY) analyze_tree(an, join(dir, entry.name));
  }
}

int cli_analyze(const CliLibrary &lib, const CliArgs &args) {
  if (args.operands.empty()) {
    fprintf(stderr, "cpudetect: analyze takes one or more files (see cpudetect --help)\n");
    return CLI_USAGE;
  }
  Analysis an{&lib, args.json, CLI_OK, {}, {}, {}, {}, {}, {}};
  for (const CliOperand &operand : args.operands) {
    switch (operand.kind) {
    case CliOperand::Word:
      analyze_file(an, operand.text);
      break;
    case CliOperand::List:
      analyze_list(an, operand.text);
      break;
    case CliOperand::Tree: {
      /* A DIR that names a file is analysed as that file, as a FILE would be. */
      bool directory = false;
      std::string why;
      if (!is_directory(operand.text, &directory, &why))
        report(an, std::string("cannot read directory ") + operand.text + ": " + why);
      else if (directory)
        analyze_tree(an, operand.text);
      else
        analyze_file(an, operand.text);
      break;
    }
    }
  }
  fflush(stdout);
  return an.status;
}
