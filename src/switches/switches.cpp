/*
** Feature switches: the library's declarations, the registry (the entries of the declared
** names, made while compiling, and a hash table of 8419 buckets for any other name), the
** overrides from "TVK_GSW_" variables, the ".gsw" file and the "-TVKX"-style options, and
** the "GSWITCH" event-log record written for every change of a value.
*/
#include "switches/switches.h"

#include <array>
#include <climits>
#include <cstring>
#include <iterator>

#include "eventlog/eventlog.h"
#include "platform/platform.h"
#include "support/env.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/paths.h"
#include "support/rows.h"
#include "support/text.h"

/* The declarations of the library's modules, in declaration order. Two modules compile the
** same SupportHexFloatFormat declaration; the second becomes an alias of the first. */
#define GSW_DECLARE(name, value, file, line)                                                                 \
  {                                                                                                          \
    name, value, nullptr, 0, 0, 0, 0, file, line, {                                                          \
      0, 0                                                                                                   \
    }                                                                                                        \
  }
// clang-format off
static constexpr GSwitch builtin_declarations[] = {
    /*          name                             default  file                            line */
    GSW_DECLARE("FixEscAbortPython",             1,       "windlib/werror",               106),
    GSW_DECLARE("RegPlusOffsetOkForHWBP",        1,       "orbit/breakpoints/hbp",        26),
    GSW_DECLARE("SharedHBPBitfieldCode",         1,       "orbit/breakpoints/hbp",        27),
    GSW_DECLARE("HbpExpandsMacros",              1,       "orbit/breakpoints/hbp",        28),
    GSW_DECLARE("ExecCoreThreadCleanupFix",      1,       "orbit/orbit",                  33),
    GSW_DECLARE("ITMRunZombieFixes",             1,       "orbit/orbit",                  34),
    GSW_DECLARE("CheckReenableLumenHistory",     1,       "orbit/orbit",                  35),
    GSW_DECLARE("HardwareThreadAtExitFixes",     1,       "orbit/orbit",                  36),
    GSW_DECLARE("BreakpointSupportFlag",         1,       "orbit/orbit",                  37),
    GSW_DECLARE("FixParserForLambda",            1,       "orbit/var",                    237),
    GSW_DECLARE("FixRegValueFromClpcSavedState", 1,       "orbit/var",                    238),
    GSW_DECLARE("FixMips32BitStructInReg",       1,       "orbit/var",                    239),
    GSW_DECLARE("SpeedupRefresh",                1,       "orbit/var",                    240),
    GSW_DECLARE("SupportHexFloatFormat",         1,       "shared/sprintf/mt_vsprintf",   70),
    GSW_DECLARE("SupportHexFloatFormat",         1,       "shared/sprintf/mt_vsprintf",   70),
    GSW_DECLARE("FixFloatExpFormat",             1,       "shared/sprintf/mt_vsprintf",   128),
    GSW_DECLARE("SupportFloatF",                 1,       "shared/sprintf/mt_vsprintf",   129),
    GSW_DECLARE("HostProcessorsEnvVariable",     1,       "shared/indgensys",             5154),
    GSW_DECLARE("LumenLogArgsOnStartup",         1,       "shared/indgeninit",            215),
    GSW_DECLARE("SampleGSwitch",                 0,       "shared/gen_switch",            981),
};
// clang-format on
#undef GSW_DECLARE
static_assert(std::size(builtin_declarations) == GEN_SWITCH_BUILTIN_COUNT, "twenty declarations");

/* The records themselves, set up by the loader as the declarations say. */
static constinit std::array<GSwitch, GEN_SWITCH_BUILTIN_COUNT> builtin_switches =
    std::to_array(builtin_declarations);
std::array<GSwitch, GEN_SWITCH_BUILTIN_COUNT> &gen_switch_builtin = builtin_switches;

/* The hash of gen_switch_hash, usable on the declarations while compiling. */
static constexpr uint64_t name_hash(const char *name) {
  uint64_t hash = 0;
  for (const char *p = name; *p; p++) {
    int8_t ch = (int8_t)*p;
    if (ch >= 'A' && ch <= 'Z') ch = (int8_t)(ch - 'A' + 'a');
    hash = hash * 37u + (uint64_t)(int64_t)ch;
  }
  return hash;
}

/* gen_strequal while compiling: equal but for the case of ASCII letters. */
static constexpr bool same_name(const char *a, const char *b) {
  for (;; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? (char)(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? (char)(*b - 'A' + 'a') : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

/* The distinct names of the declarations, found while compiling: each declaration's name
** slot, and per slot the name's hash and the first declaration of it. */
struct BuiltinNames {
  uint8_t slot_of[GEN_SWITCH_BUILTIN_COUNT];     /* declaration -> slot of its name */
  uint8_t declared_by[GEN_SWITCH_BUILTIN_COUNT]; /* slot -> first declaration of the name */
  uint64_t key[GEN_SWITCH_BUILTIN_COUNT];        /* slot -> name_hash of the name */
  int count;                                     /* slots in use */
  bool keys_distinct;                            /* no two names share a hash */
};

static constexpr BuiltinNames find_builtin_names() {
  BuiltinNames names{};
  for (int i = 0; i < GEN_SWITCH_BUILTIN_COUNT; i++) {
    int slot = 0;
    while (slot < names.count &&
           !same_name(builtin_declarations[names.declared_by[slot]].name, builtin_declarations[i].name))
      slot++;
    if (slot == names.count) {
      names.declared_by[slot] = (uint8_t)i;
      names.key[slot] = name_hash(builtin_declarations[i].name);
      names.count++;
    }
    names.slot_of[i] = (uint8_t)slot;
  }
  names.keys_distinct = true;
  for (int a = 0; a < names.count; a++)
    for (int b = a + 1; b < names.count; b++)
      names.keys_distinct = names.keys_distinct && names.key[a] != names.key[b];
  return names;
}

static constexpr BuiltinNames builtin_names = find_builtin_names();
constexpr int BUILTIN_NAME_COUNT = builtin_names.count;
static_assert(BUILTIN_NAME_COUNT == 19, "nineteen distinct names: one declaration is compiled twice");
static_assert(builtin_names.keys_distinct, "lookups could not tell two built-in names apart");

/* One registered name in the lookup table. */
struct GenSwitchEntry {
  uint64_t key;         /* gen_switch_hash of the name */
  GSwitch *gsw;         /* the first record registered under the name */
  GenSwitchEntry *next; /* next entry of the bucket */
};

static constexpr std::array<GenSwitchEntry, BUILTIN_NAME_COUNT> builtin_entries_unregistered() {
  std::array<GenSwitchEntry, BUILTIN_NAME_COUNT> entries{};
  for (int slot = 0; slot < BUILTIN_NAME_COUNT; slot++)
    entries[slot] = GenSwitchEntry{builtin_names.key[slot], nullptr, nullptr};
  return entries;
}

/* The entries of the built-in names, made while compiling, by name slot: registration only
** fills in the record (null until one registers). Every other name a record registers under
** gets an entry in a bucket of gen_switch_table, which is not touched while there is none. */
static constinit std::array<GenSwitchEntry, BUILTIN_NAME_COUNT> builtin_entries =
    builtin_entries_unregistered();
static GenSwitchEntry *gen_switch_table[GEN_SWITCH_BUCKETS];
static int other_names = 0;
static GenSwitchPending *pending_gsw_list = nullptr;

/* Once-flags: set once, never cleared. */
static bool init_begun = false;
static bool builtins_registered = false;
static bool gsw_file_read = false;
static bool init_complete = false;
static bool callback_called = false;

/* The module file's path, found once and kept for the run. */
static char module_path[4096];
static bool module_path_known = false;

/* Source texts, by source number. */
static const char *const source_names[] = {
    /* 0 */ "Compiled In",
    /* 1 */ "Environment Variable",
    /* 2 */ "GSW File",
    /* 3 */ "Command Line",
    /* 4 */ "Command Line Arg",
    /* 5 */ "Runtime",
};
static_assert(std::size(source_names) == GSW_SOURCE_RUNTIME + 1, "one text per source");

/* Only the first byte of a record's value word is the value. */
static uint8_t value_byte(const GSwitch *sw) {
  return reinterpret_cast<const uint8_t *>(&sw->value)[0];
}
static void set_value_byte(GSwitch *sw, uint8_t value) {
  reinterpret_cast<uint8_t *>(&sw->value)[0] = value;
}

int gen_switch_value(const GSwitch *sw) {
  const GSwitch *real = sw->real_switch_ptr ? sw->real_switch_ptr : sw;
  return value_byte(real) ? 1 : 0;
}

uint64_t gen_switch_hash(const char *name) {
  GEN_ASSERT(name != GEN_NULL);
  return name_hash(name);
}

/* The entry of the built-in name that name is (ASCII case ignored), or null. */
static GenSwitchEntry *builtin_entry(uint64_t hash, const char *name) {
  for (int slot = 0; slot < BUILTIN_NAME_COUNT; slot++)
    if (builtin_entries[slot].key == hash &&
        gen_strequal(builtin_switches[builtin_names.declared_by[slot]].name, name))
      return &builtin_entries[slot];
  return nullptr;
}

/* The record registered under a name that is not a built-in one, or null. */
static GSwitch *other_lookup(uint64_t hash, const char *name) {
  if (other_names == 0) return nullptr;
  for (GenSwitchEntry *entry = gen_switch_table[hash % GEN_SWITCH_BUCKETS]; entry; entry = entry->next)
    if (entry->key == hash && gen_strequal(entry->gsw->name, name)) return entry->gsw;
  return nullptr;
}

GSwitch *gen_switch_lookup(const char *name) {
  GEN_ASSERT(name != GEN_NULL);
  uint64_t hash = gen_switch_hash(name);
  GenSwitchEntry *builtin = builtin_entry(hash, name);
  return builtin ? builtin->gsw : other_lookup(hash, name);
}

/* Two names with one hash would make lookups ambiguous, so an equal key is an internal fault. */
static void check_key(const GenSwitchEntry *entry, const GSwitch *gsw, uint64_t hash_val) {
  GEN_ASSERT(hash_val != entry->key && !gen_strequal(gsw->name, entry->gsw->name));
}

/* The end of the bucket of hash_val, every entry on the way checked against gsw. */
static GenSwitchEntry **bucket_end(const GSwitch *gsw, uint64_t hash_val) {
  GenSwitchEntry **tail = &gen_switch_table[hash_val % GEN_SWITCH_BUCKETS];
  for (GenSwitchEntry *entry = *tail; entry; entry = entry->next) {
    check_key(entry, gsw, hash_val);
    tail = &entry->next;
  }
  return tail;
}

/* Enters the first record of a name: into its built-in entry, or appended to its bucket. */
static void enter_switch(GSwitch *gsw, uint64_t hash_val, GenSwitchEntry *builtin) {
  if (builtin) {
    if (other_names != 0) bucket_end(gsw, hash_val);
    builtin->gsw = gsw;
    return;
  }
  for (const GenSwitchEntry &entry : builtin_entries)
    if (entry.gsw && entry.key == hash_val) check_key(&entry, gsw, hash_val);
  GenSwitchEntry **tail = bucket_end(gsw, hash_val);
  GenSwitchEntry *entry = (GenSwitchEntry *)gen_calloc(1, sizeof(GenSwitchEntry));
  entry->key = hash_val;
  entry->gsw = gsw;
  *tail = entry;
  other_names++;
}

/* a, b and c joined: in buffer when they fit in its size bytes, else in a new text. The caller
** frees a result that is not buffer. */
static char *join3(char *buffer, size_t size, const char *a, const char *b, const char *c) {
  size_t na = strlen(a), nb = strlen(b), nc = strlen(c);
  if (na + nb + nc >= size) return gen_strcat3(a, b, c);
  memcpy(buffer, a, na);
  memcpy(buffer + na, b, nb);
  memcpy(buffer + na + nb, c, nc + 1);
  return buffer;
}

const char *gen_switch_source_name(const GSwitch *sw) {
  if (!sw) return "Unknown";
  const GSwitch *real = sw->real_switch_ptr ? sw->real_switch_ptr : sw;
  return real->source <= GSW_SOURCE_RUNTIME ? source_names[real->source] : "Unknown";
}

int gen_switch_same_file(const char *a, const char *b) {
  if (!a) a = "";
  if (!b) b = "";
  size_t n = strlen(a);
  if (strlen(b) != n) return 0;
  for (size_t i = 0; i < n; i++) {
    char x = a[i], y = b[i];
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    bool letters = x >= 'a' && x <= 'z' && x == y;
    bool separators = gen_is_separator(x) && gen_is_separator(y);
    if (!letters && !separators) return 0;
  }
  return 1;
}

void gen_switch_set(GSwitch *sw, int value, uint32_t source) {
  GEN_ASSERT(sw != GEN_NULL);
  GSwitch *real = sw->real_switch_ptr ? sw->real_switch_ptr : sw;
  if (value_byte(real) == (uint8_t)value) return;
  real->source = source;
  set_value_byte(real, (uint8_t)value);
  char buffer[128];
  char *text =
      join3(buffer, sizeof buffer, sw->name, value == 1 ? " on: " : " off: ", gen_switch_source_name(real));
  LUMEN_LogString("GSWITCH", text);
  if (text != buffer) gen_free(text);
}

/* Numbered shared-library names (libx.so.1, libx.so.1.0.0) carry version numbers behind
** their "so" extension; they are cut back to ".so" so every name a host may load the library
** by leads to the same switch file. */
static void cut_library_version(char *path) {
  char *base = path + (gen_basename(path) - path);
  for (char *found = strstr(base, ".so."); found; found = strstr(found + 1, ".so.")) {
    const char *rest = found + 4;
    bool numbered = *rest >= '0' && *rest <= '9';
    for (const char *p = rest; numbered && *p; p++)
      numbered = (*p >= '0' && *p <= '9') || *p == '.';
    if (numbered) {
      found[3] = '\0';
      return;
    }
  }
}

char *gen_switch_file_for_module(const char *module_file) {
  char *path = gen_strdup(module_file);
  if (!PLAT_WINDOWS && path) cut_library_version(path);
  char *gsw = gen_replace_extension(path, ".gsw");
  gen_free(path);
  return gsw;
}

char *gen_switch_file_path(void) {
  if (!module_path_known) {
    module_path_known = true;
    int found = plat_library_path(module_path, sizeof module_path);
    if (found != 1) {
      if (found == PLAT_MODULES_UNLISTED) gen_error("Unable to enumerate modules.\n");
      if (found == PLAT_MODULE_NAME_UNREAD) gen_error("Unable to determine module filename.\n");
      if (found == PLAT_MODULES_TOO_MANY) gen_error("Number of modules larger than expected.\n");
      strcpy(module_path, "UNABLE_TO_LOAD_MODULE_FILENAME");
    }
  }
  return gen_switch_file_for_module(module_path);
}

/* Printable and not a space: the characters a switch name is made of. */
static bool is_name_char(char ch) {
  return ch > ' ' && ch < 0x7f;
}

/* Reads a signed decimal number as "%d" does; false when there is none. A value beyond the
** int range is held at its bound, which is still neither 0 nor 1. */
static bool scan_int(const char *text, int *out) {
  const char *p = text;
  while (gen_is_c_space(*p))
    p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  if (*p < '0' || *p > '9') return false;
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    if (magnitude <= (int64_t)INT_MAX + 1) magnitude = magnitude * 10 + (*p - '0');
  int64_t value = negative ? -magnitude : magnitude;
  *out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : (int)value;
  return true;
}

/* Parses one line; appends its setting at *tail or warns. The line text is changed. */
static void parse_switch_line(char *line, int number, GenSwitchPending ***tail) {
  char *p = line;
  while (gen_is_blank(*p))
    p++;
  if (*p == '\0' || *p == '#') return;
  char *name = p;
  while (is_name_char(*p))
    p++;
  if (!gen_is_blank(*p)) {
    gen_warning("Invalid switch format on line %d: %s\n", number, line);
    return;
  }
  *p++ = '\0';
  while (gen_is_blank(*p))
    p++;
  int value = 0;
  if (!scan_int(p, &value)) {
    gen_warning("Invalid switch value format on line %d for switch %s\n", number, name);
    return;
  }
  if (value != 0 && value != 1) {
    gen_warning("Invalid switch value %d on line %d for switch %s\n", value, number, name);
    return;
  }
  while (*p >= '0' && *p <= '9')
    p++;
  while (gen_is_blank(*p))
    p++;
  if (*p != '\0') {
    gen_warning("Trailing garbage after switch on line %d for switch %s\n", number, name);
    return;
  }
  GenSwitchPending *entry = (GenSwitchPending *)gen_calloc(1, sizeof(GenSwitchPending));
  entry->name = gen_strdup(name);
  entry->value = (uint8_t)value;
  **tail = entry;
  *tail = &entry->next;
}

GenSwitchPending *gen_switch_read_file(const char *path) {
  FILE *stream = gen_fopen(path, "rt");
  if (!stream) return nullptr;
  GenSwitchPending *list = nullptr;
  GenSwitchPending **tail = &list;
  GenLineBuffer buffer = {nullptr, 0};
  int number = 0;
  for (char *line; (line = gen_read_line(stream, &buffer)) != nullptr;)
    parse_switch_line(line, ++number, &tail);
  gen_free(buffer.text);
  gen_fclose(stream);
  return list;
}

void gen_switch_free_pending(GenSwitchPending *list) {
  while (list) {
    GenSwitchPending *next = list->next;
    gen_free(list->name);
    gen_free(list);
    list = next;
  }
}

static void read_switch_file_once(void) {
  if (gsw_file_read) return;
  gsw_file_read = true;
  char *path = gen_switch_file_path();
  GenSwitchPending *list = gen_switch_read_file(path);
  gen_free(path);
  GenSwitchPending **tail = &pending_gsw_list;
  while (*tail)
    tail = &(*tail)->next;
  *tail = list;
}

/* Registers one record; declaration is its index among the built-in declarations, whose
** name entry is known, or -1 for a record whose name is looked up. */
static void register_record(GSwitch *sw, int declaration) {
  GEN_ASSERT(sw != GEN_NULL);
  if (sw->registered) return;
  if (init_complete) gen_fatal(1, "Switch %s being registered after initialization is complete.\n", sw->name);
  sw->registered = 1;
  GenSwitchEntry *builtin = nullptr;
  uint64_t hash_val;
  if (declaration >= 0) {
    builtin = &builtin_entries[builtin_names.slot_of[declaration]];
    hash_val = builtin->key;
  } else {
    hash_val = gen_switch_hash(sw->name);
    builtin = builtin_entry(hash_val, sw->name);
  }
  GSwitch *existing = builtin ? builtin->gsw : other_lookup(hash_val, sw->name);
  if (existing) {
    bool same_file = gen_switch_same_file(sw->file, existing->file);
    if (same_file && (uint32_t)sw->line != (uint32_t)existing->line)
      gen_fatal(1, "Error: GSwitch %s is defined on multiple lines of the same file: %s#(%d,%d)\n", sw->name,
                existing->file, (int)(uint32_t)sw->line, (int)(uint32_t)existing->line);
    if (!same_file)
      gen_fatal(1, "Error: GSwitch %s is defined in multiple files (%s, %s)\n", sw->name, sw->file,
                existing->file);
    sw->real_switch_ptr = existing;
    return;
  }
  enter_switch(sw, hash_val, builtin);
  sw->real_switch_ptr = sw;
  if (sw->source != 0) gen_fatal(1, "Error: GSwitch %s is not defined with the correct source.\n", sw->name);

  /* Inverting first makes the set below always log the starting value. */
  uint8_t compiled_in = value_byte(sw);
  set_value_byte(sw, compiled_in ? 0 : 1);
  gen_switch_set(sw, compiled_in, GSW_SOURCE_COMPILED_IN);

  char buffer[128];
  char *variable = join3(buffer, sizeof buffer, "TVK_GSW_", sw->name, "");
  const char *env = gen_getenv(variable, nullptr);
  if (variable != buffer) gen_free(variable);
  if (env && (strcmp(env, "0") == 0 || strcmp(env, "1") == 0))
    gen_switch_set(sw, env[0] - '0', GSW_SOURCE_ENVIRONMENT);

  read_switch_file_once();
  for (GenSwitchPending **link = &pending_gsw_list; *link;) {
    GenSwitchPending *entry = *link;
    if (!gen_strequal(entry->name, sw->name)) {
      link = &entry->next;
      continue;
    }
    gen_switch_set(sw, entry->value, GSW_SOURCE_GSW_FILE);
    *link = entry->next;
    gen_free(entry->name);
    gen_free(entry);
  }
}

void gen_switch_register(GSwitch *sw) {
  register_record(sw, -1);
}

/* The option prefixes, tested in this order; matched case-sensitively. */
struct SwitchOption {
  const char *prefix; /* option text before the switch name */
  int value;          /* 1 on, 0 off */
  uint32_t source;    /* GenSwitchSource recorded for a change */
};
static constexpr SwitchOption switch_options[] = {
    // clang-format off
    /* prefix       value  source */
    {"-TVKX",       1,     GSW_SOURCE_COMMAND_LINE},
    {"-TVKZ",       0,     GSW_SOURCE_COMMAND_LINE},
    {"-TVKArgX",    1,     GSW_SOURCE_COMMAND_LINE_ARG},
    {"-TVKArgZ",    0,     GSW_SOURCE_COMMAND_LINE_ARG},
    // clang-format on
};
static_assert(rows_all_reachable(switch_options,
                                 [](const SwitchOption &earlier, const SwitchOption &later) {
                                   return text_begins_with(later.prefix, earlier.prefix);
                                 }),
              "no option is taken for an earlier one whose prefix begins it");

/* Applies and removes the switch options of argv up to a "--". */
static void process_command_line(int *argc, char **argv) {
  if (!argc || !argv) return;
  int i = 0;
  while (i < *argc && argv[i]) {
    const char *arg = argv[i];
    if (strcmp(arg, "--") == 0) return;
    int option = -1;
    for (int k = 0; k < (int)std::size(switch_options) && option < 0; k++)
      if (strncmp(arg, switch_options[k].prefix, strlen(switch_options[k].prefix)) == 0) option = k;
    if (option < 0) {
      i++;
      continue;
    }
    const char *name = arg + strlen(switch_options[option].prefix);
    int value = switch_options[option].value;
    bool arg_form = switch_options[option].source == GSW_SOURCE_COMMAND_LINE_ARG;
    if (*name == '\0') {
      gen_warning("No TVK XSwitch name specified, ignoring argument.\n");
    } else {
      GSwitch *sw = gen_switch_lookup(name);
      if (sw) gen_switch_set(sw, value, switch_options[option].source);
      /* Child processes and modules initialised later read the setting from here. */
      char *variable = gen_strcat2("TVK_GSW_", name);
      gen_setenv(variable, value ? "1" : "0");
      gen_free(variable);
      if (!sw && !arg_form) gen_warning("No TVK switch found for %s, ignoring\n", name);
    }
    for (int k = i; k < *argc; k++)
      argv[k] = argv[k + 1];
    (*argc)--;
    argv[*argc] = nullptr;
  }
}

void gen_switch_init(int *argc, char **argv) {
  if (init_begun) return;
  init_begun = true;
  if (!builtins_registered) {
    builtins_registered = true;
    for (int i = 0; i < GEN_SWITCH_BUILTIN_COUNT; i++)
      register_record(&builtin_switches[i], i);
  }
  read_switch_file_once();
  while (pending_gsw_list) {
    GenSwitchPending *entry = pending_gsw_list;
    gen_warning("Unknown switch specified in .gsw file: %s\n", entry->name);
    pending_gsw_list = entry->next;
    gen_free(entry->name);
    gen_free(entry);
  }
  GEN_ASSERT(pending_gsw_list == GEN_NULL);
  process_command_line(argc, argv);
  init_complete = true;
}

void gen_switch_init_from_host(const char *first, int argc, char **argv) {
  if (callback_called) return;
  callback_called = true;
  int count = argc > 0 ? argc : 1;
  char **array = (char **)gen_calloc((uint64_t)count + 1, sizeof(char *));
  array[0] = gen_strdup(first);
  for (int i = 1; i < count; i++)
    array[i] = argv ? gen_strdup(argv[i]) : nullptr;
  /* The options the registry consumes leave the array, so the copies are kept apart to be
     released whole. */
  char **copies = (char **)gen_calloc((uint64_t)count, sizeof(char *));
  memcpy(copies, array, (size_t)count * sizeof(char *));
  int total = count;
  gen_switch_init(&count, array);
  for (int i = 0; i < total; i++)
    gen_free(copies[i]);
  gen_free(copies);
  gen_free(array);
}
