/*
** Processor definition files: the "cpus_*.txt" files below <target>/<arch>/cpumapping that
** add processors and cores to the built-in rows, their line reader, and the link check.
*/
#include "cpumap/cpumap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "startup/dirs.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/paths.h"
#include "support/text.h"

/* Space and tab are skipped around tokens; each of "(", ")" and "," is a token of its own. */
static const char LineSeparators[] = {' ', '\t', '(', ')', ','};
static const int LineSeparatorCount = (int)std::size(LineSeparators);

/* The position of the next token of a line; a token is consumed only when it is used. */
struct LineCursor {
  const char *pos;
};

/* The next token as a new text (null at the end of the line), and where it ends. */
static char *peek_token(const LineCursor *cursor, const char **end) {
  return gen_take_field_trimmed(cursor->pos, LineSeparators, LineSeparatorCount, end, 0);
}

/* Consumes the next token when it equals text byte for byte. */
static bool expect_token(LineCursor *cursor, const char *text) {
  const char *end = nullptr;
  char *token = peek_token(cursor, &end);
  bool match = token && strcmp(token, text) == 0;
  gen_free(token);
  if (match) cursor->pos = end;
  return match;
}

/* Consumes a number token: base 0, the whole token converted, 0 to INT32_MAX. */
static bool take_number(LineCursor *cursor, int32_t *value) {
  const char *end = nullptr;
  char *token = peek_token(cursor, &end);
  if (!token) return false;
  char *stop = nullptr;
  int64_t number = gen_strtoll(token, &stop, 0);
  bool ok = stop != token && *stop == '\0' && number >= 0 && number <= INT32_MAX;
  gen_free(token);
  if (!ok) return false;
  *value = (int32_t)number;
  cursor->pos = end;
  return true;
}

/* Consumes a short name token: one or more letters, digits and "_". */
static char *take_shortname(LineCursor *cursor) {
  const char *end = nullptr;
  char *token = peek_token(cursor, &end);
  if (!token) return nullptr;
  for (const char *p = token; *p; p++) {
    if (!gen_is_alnum(*p) && *p != '_') {
      gen_free(token);
      return nullptr;
    }
  }
  cursor->pos = end;
  return token;
}

/* Consumes a quoted long name token and gives it unquoted. */
static char *take_longname(LineCursor *cursor) {
  const char *end = nullptr;
  char *token = peek_token(cursor, &end);
  if (!token || token[0] != '"') {
    gen_free(token);
    return nullptr;
  }
  char *name = gen_unquote(token);
  gen_free(token);
  cursor->pos = end;
  return name;
}

int cpumap_parse_line(const char *line, int32_t *proc_num, char **shortname, char **longname,
                      int32_t *core_num, int32_t *next_core, uint8_t *is_core) {
  *shortname = nullptr;
  *longname = nullptr;
  if (!line) return 0;
  LineCursor cursor{line};
  bool core_line;
  if (expect_token(&cursor, "CPUENUM"))
    core_line = false;
  else if (expect_token(&cursor, "CPUCORE"))
    core_line = true;
  else
    return 0;

  int32_t proc = 0, own_core = 0, last = 0;
  char *shortn = nullptr, *longn = nullptr;
  bool ok = expect_token(&cursor, "(") && take_number(&cursor, &proc) && expect_token(&cursor, ",") &&
            (shortn = take_shortname(&cursor)) != nullptr && expect_token(&cursor, ",") &&
            (longn = take_longname(&cursor)) != nullptr && expect_token(&cursor, ",");
  if (ok && core_line) ok = take_number(&cursor, &own_core) && expect_token(&cursor, ",");
  /* "BASE" stands for no core. */
  if (ok && !expect_token(&cursor, "BASE")) ok = take_number(&cursor, &last);
  if (ok) ok = expect_token(&cursor, ")");
  if (!ok) {
    gen_free(shortn);
    gen_free(longn);
    return 0;
  }
  *proc_num = proc;
  *shortname = shortn;
  *longname = longn;
  *core_num = core_line ? own_core : 0;
  *next_core = last;
  *is_core = core_line ? 1 : 0;
  return 1;
}

/* Definition files are named "cpus_*.txt", letter case included. */
static bool is_definition_file_name(const char *name) {
  return gen_starts_with(name, "cpus_") && gen_ends_with(name, ".txt");
}

/* Enters every valid line of one open file; line is the buffer shared by all files. */
static void read_definition_file(CpuArchData *data, FILE *stream, GenLineBuffer *line) {
  const char *text;
  while ((text = gen_read_line(stream, line)) != nullptr) {
    CpuRecord record{-1, nullptr, nullptr, 0, 0, 0, 0};
    char *shortname = nullptr, *longname = nullptr;
    if (!cpumap_parse_line(text, &record.proc_num, &shortname, &longname, &record.core_num, &record.next_core,
                           &record.is_core))
      continue;
    record.shortname = shortname;
    record.longname = longname;
    /* 0: the line repeats a record already there, whose texts stay. */
    if (cpumap_add(data, &record) == 0) {
      gen_free(shortname);
      gen_free(longname);
    }
  }
}

bool cpumap_init_dynamic(CpuArchData *data) {
  GEN_ASSERT(!data->did_init_dynamic);
  GEN_ASSERT(data->did_init_from_precompiled);
  /* Set first: whatever happens below, these files are never read into data a second time. */
  data->did_init_dynamic = true;

  bool provisional = false;
  const char *target = gen_gettargetdir_checked(&provisional);
  if (provisional) return false;
  char *directory = gen_path_join3(target, data->dirname, "cpumapping");
  errno = 0;
  if (gen_is_directory(directory) != 1) {
    bool complete = !gen_note_resource_shortage(directory, errno);
    gen_free(directory);
    return complete;
  }
  GenNameList names;
  bool complete = gen_list_directory(directory, &names) || !gen_note_resource_shortage(directory, errno);
  GenLineBuffer line{nullptr, 0};
  for (int32_t i = 0; complete && i < names.count; i++) {
    const char *name = names.names[i];
    if (!is_definition_file_name(name) || gen_is_directory_in(directory, name) == 1) continue;
    char *path = gen_path_join2(directory, name);
    FILE *stream = gen_fopen(path, "r");
    if (!stream && gen_note_resource_shortage(path, errno)) complete = false;
    gen_free(path);
    if (!stream) continue;
    read_definition_file(data, stream, &line);
    gen_fclose(stream);
  }
  gen_free_name_list(&names);
  gen_free(directory);
  gen_free(line.text);
  /* Records that may link to those of a file left unread are not checked. */
  if (complete) cpumap_validate(data);
  return complete;
}

static void validate_record(const CpuArchData *data, const CpuRecord *record) {
  int32_t core = record->next_core;
  if (core != 0 && cpumap_core_owner(data, core) == -1)
    gen_fatal(1, "Processor \"%s\" maps to core %d, but no such core exists", record->shortname, core);
  if (!record->is_builtin && core == 0)
    gen_fatal(1, "Processor \"%s\" must map to a core", record->shortname);
}

void cpumap_validate(CpuArchData *data) {
  for (int32_t i = 0; i < data->num_procs; i++)
    if (data->procs[i].proc_num != -1) validate_record(data, &data->procs[i]);
  /* The records beyond the dense slots are held in entry order; they are checked in ID
  ** order too, so the report names the same record whichever file came first. */
  if (data->num_far_procs == 0) return;
  int32_t *order = (int32_t *)gen_calloc((uint64_t)data->num_far_procs, sizeof(int32_t));
  for (int32_t i = 0; i < data->num_far_procs; i++)
    order[i] = i;
  const CpuRecord *far = data->far_procs;
  std::sort(order, order + data->num_far_procs,
            [far](int32_t a, int32_t b) { return far[a].proc_num < far[b].proc_num; });
  for (int32_t i = 0; i < data->num_far_procs; i++)
    validate_record(data, &far[order[i]]);
  gen_free(order);
}
