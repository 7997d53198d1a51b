/*
** cpudetect cpus FAMILY: every processor and core the library knows for a family, found
** only through the public methods, with the chain of cores each one falls back along.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"

/* Processor IDs are walked from 0 until this many IDs in a row have no processor: the
** widest gap of the built-in tables is 62 IDs, and definition files may leave more. */
static const int32_t WALK_GAP = 4096;
/* Family codes searched for an acronym. */
static const int32_t MAX_FAMILY_CODE = 255;
/* A chain longer than this is cut; a core may name itself, so chains can loop. */
static const int MAX_CHAIN = 64;

struct CpuEntry {
  int32_t id;
  std::string shortname;
  std::string name; /* display name, empty when the library has none */
  bool is_core;
  std::vector<std::pair<int32_t, std::string>> chain; /* cores fallen back along, in order */
  bool chain_loops;
};

static std::string ids(int32_t family, int32_t id) {
  return "{\"cpuMajorType\":" + std::to_string(family) + ",\"cpuMinorType\":" + std::to_string(id);
}

static bool same_ignoring_case(const std::string &a, const char *b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

/* The family code named by text: a number, or an acronym "ChooseCpuService" answers.
** known is false for a number that "ChooseCpuService" does not know. */
static bool family_code(const CliLibrary &lib, const char *text, int32_t *code, std::string *acronym,
                        bool *known) {
  char *end = nullptr;
  long number = strtol(text, &end, 0);
  bool numeric = end != text && *end == '\0';
  CliJson doc;
  *known = true;
  for (int32_t c = 0; c <= MAX_FAMILY_CODE; c++) {
    if (numeric && c != number) continue;
    const CliValue *result = nullptr;
    if (!cli_call_result(lib, "ChooseCpuService", "{\"type\":" + std::to_string(c) + "}", &doc, &result))
      continue;
    const CliValue *info = cli_member(doc, *result, "cpuInfo", CliValue::Object);
    const CliValue *name = info ? cli_member(doc, *info, "cpuAcronym", CliValue::String) : nullptr;
    const CliValue *type = info ? cli_member(doc, *info, "cpuType", CliValue::Int) : nullptr;
    if (!name || !type || type->integer == 0) continue;
    std::string found(cli_text(doc, *name));
    if (numeric || same_ignoring_case(found, text)) {
      *code = (int32_t)type->integer;
      *acronym = found;
      return true;
    }
  }
  if (numeric && number >= INT32_MIN && number <= INT32_MAX) { /* a code without a service row */
    *code = (int32_t)number;
    acronym->clear();
    *known = false;
    return true;
  }
  return false;
}

/* The document each answer of the walk is read into; every call reuses its room. */
static CliJson answer;

static bool short_name(const CliLibrary &lib, int32_t family, int32_t id, std::string *out) {
  const CliValue *result = nullptr;
  if (!cli_call_result(lib, "CpuShortNameLookup", ids(family, id) + "}", &answer, &result)) return false;
  const CliValue *name = cli_member(answer, *result, "cpuShortName", CliValue::String);
  if (!name) return false;
  *out = cli_text(answer, *name);
  return true;
}

static CpuEntry describe(const CliLibrary &lib, int32_t family, int32_t id, const std::string &shortname) {
  CpuEntry entry{id, shortname, "", false, {}, false};
  const CliValue *result = nullptr;
  if (cli_call_result(lib, "CpuNameLookup", ids(family, id) + ",\"cpuCoprocType\":0}", &answer, &result)) {
    const CliValue *name = cli_member(answer, *result, "cpuName", CliValue::String);
    if (name) entry.name = cli_text(answer, *name);
  }
  /* With no processor ID to accept, the list answer is the ID of a core of that name. */
  if (cli_call_result(lib, "CpuMinorFromCpuList",
                      ids(family, -1) + ",\"coreList\":" + cli_quote(shortname) + "}", &answer, &result)) {
    const CliValue *minor = cli_member(answer, *result, "cpuMinorType", CliValue::Int);
    entry.is_core = minor && minor->integer == id;
  }
  std::vector<int32_t> seen{id};
  int32_t at = id;
  while ((int)entry.chain.size() < MAX_CHAIN) {
    if (!cli_call_result(lib, "NextCompatibleCore", ids(family, at) + "}", &answer, &result)) break;
    const CliValue *next = cli_member(answer, *result, "cpuMinorResponse", CliValue::Int);
    if (!next || next->integer < 0) break;
    at = (int32_t)next->integer;
    bool again = false;
    for (int32_t s : seen)
      again = again || s == at;
    std::string name;
    short_name(lib, family, at, &name);
    entry.chain.emplace_back(at, name);
    if (again) {
      entry.chain_loops = true;
      break;
    }
    seen.push_back(at);
  }
  return entry;
}

static std::string chain_text(const CpuEntry &entry) {
  std::string text;
  for (const auto &link : entry.chain) {
    if (!text.empty()) text += " -> ";
    text += link.second + " (" + std::to_string(link.first) + ")";
  }
  if (entry.chain_loops) text += " (loops)";
  return text.empty() ? "-" : text;
}

static std::string json_text(std::string_view text) {
  std::string quoted;
  cli_append_text(&quoted, text);
  return quoted;
}

static void print_json(const CpuEntry &entry, int32_t family) {
  std::string line = "{\"family\":" + std::to_string(family) + ",\"id\":" + std::to_string(entry.id) +
                     ",\"shortName\":" + json_text(entry.shortname) + ",\"name\":" + json_text(entry.name) +
                     ",\"isCore\":" + (entry.is_core ? "true" : "false") + ",\"chain\":[";
  for (size_t i = 0; i < entry.chain.size(); i++) {
    if (i) line += ",";
    line += "{\"id\":" + std::to_string(entry.chain[i].first) +
            ",\"shortName\":" + json_text(entry.chain[i].second) + "}";
  }
  line += "]}\n";
  cli_out(line);
}

int cli_cpus(const CliLibrary &lib, const CliArgs &args) {
  bool json = args.json;
  if (args.operands.size() != 1) {
    fprintf(stderr, "cpudetect: cpus takes one FAMILY (a family code or acronym) and optional --json\n");
    return CLI_USAGE;
  }
  const char *family_text = args.operands[0].text;
  int32_t family = 0;
  std::string acronym;
  bool known = true;
  if (!family_code(lib, family_text, &family, &acronym, &known)) {
    fprintf(stderr, "cpudetect: no processor family is called %s\n", family_text);
    return CLI_ANSWERED_ERROR;
  }

  std::vector<CpuEntry> entries;
  for (int32_t id = 0, gap = 0; gap < WALK_GAP && id >= 0; id++) {
    std::string name;
    if (!short_name(lib, family, id, &name)) {
      gap++;
      continue;
    }
    gap = 0;
    entries.push_back(describe(lib, family, id, name));
  }
  /* A code that neither names a service nor has processors is no family at all. */
  if (!known && entries.empty()) {
    fprintf(stderr, "cpudetect: no processor family has the code %s\n", family_text);
    return CLI_ANSWERED_ERROR;
  }

  if (json) {
    for (const CpuEntry &entry : entries)
      print_json(entry, family);
    return CLI_OK;
  }
  if (entries.empty()) {
    cli_out_format("family %d%s%s: the library knows no processors of this family\n", family,
                   acronym.empty() ? "" : " ", acronym.c_str());
    return CLI_OK;
  }
  size_t short_width = strlen("SHORT NAME"), name_width = strlen("NAME");
  for (const CpuEntry &entry : entries) {
    short_width = entry.shortname.size() > short_width ? entry.shortname.size() : short_width;
    name_width = entry.name.size() > name_width ? entry.name.size() : name_width;
  }
  cli_out_format("family %d%s%s: %zu processors and cores\n", family, acronym.empty() ? "" : " ",
                 acronym.c_str(), entries.size());
  cli_out_format("%6s  %-*s  %-*s  %-4s  %s\n", "ID", (int)short_width, "SHORT NAME", (int)name_width, "NAME",
                 "CORE", "FALLS BACK TO");
  for (const CpuEntry &entry : entries)
    cli_out_format("%6d  %-*s  %-*s  %-4s  %s\n", entry.id, (int)short_width, entry.shortname.c_str(),
                   (int)name_width, entry.name.c_str(), entry.is_core ? "yes" : "",
                   chain_text(entry).c_str());
  return CLI_OK;
}
