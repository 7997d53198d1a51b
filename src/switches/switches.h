/*
** Feature switches: named on/off settings declared by the library's modules, registered
** once per process, overridden from the environment, the switch file beside the library's
** module file and the command line, and logged to the event log on every change.
*/
#ifndef CPUDETECT_SWITCHES_SWITCHES_H
#define CPUDETECT_SWITCHES_SWITCHES_H

#include <array>
#include <cstdint>

/* One switch declaration; the layout is fixed at 64 bytes. */
struct GSwitch {
  const char *name;         /* the switch name */
  uint64_t value;           /* compiled-in default 1 or 0; at run time only the first byte is used */
  GSwitch *real_switch_ptr; /* the record holding the value for this name; null until registered */
  uint8_t reserved0;        /* 0 */
  uint8_t registered;       /* 1 once registered */
  uint16_t reserved1;       /* 0 */
  uint32_t source;          /* GenSwitchSource of the current value; 0 in a declaration */
  const char *file;         /* source file that declares the switch */
  uint64_t line;            /* line of the declaration, compared as 32 bits */
  uint64_t reserved2[2];    /* 0 */
};
static_assert(sizeof(GSwitch) == 64, "a switch record is eight 8-byte words");

/* Where a switch's current value came from. */
enum GenSwitchSource : uint32_t {
  GSW_SOURCE_COMPILED_IN = 0,
  GSW_SOURCE_ENVIRONMENT = 1,
  GSW_SOURCE_GSW_FILE = 2,
  GSW_SOURCE_COMMAND_LINE = 3,
  GSW_SOURCE_COMMAND_LINE_ARG = 4,
  GSW_SOURCE_RUNTIME = 5
};

/* One setting read from the switch file that no registered switch has claimed yet. */
struct GenSwitchPending {
  char *name;             /* owned copy of the name as written */
  uint8_t value;          /* 0 or 1 */
  GenSwitchPending *next; /* next line of the file */
};

constexpr int GEN_SWITCH_BUCKETS = 8419;
constexpr int GEN_SWITCH_BUILTIN_COUNT = 20;
/* The library's own records, in declaration order. The declarations are written without a
** count and checked against this one, so a declaration left out fails the build. */
extern std::array<GSwitch, GEN_SWITCH_BUILTIN_COUNT> &gen_switch_builtin;

/* The whole initialisation, once per process: registers the library's declarations, reads
** the switch file, reports unclaimed file settings, then consumes the switch options of
** argv (count *argc), which it removes from the array. Later calls return at once. */
void gen_switch_init(int *argc, char **argv);
/* The host's registration before start-up: first stands in for argv[0], argv[1..argc-1] are
** copied, and gen_switch_init runs over the copies. Only the first call acts. */
void gen_switch_init_from_host(const char *first, int argc, char **argv);
/* Registers one record (a second call for it does nothing). Conflicting declarations,
** a non-zero source, or a registration after initialisation end the process. */
void gen_switch_register(GSwitch *sw);
/* Sets the value (0 or 1) from source and logs it; nothing happens when it is unchanged. */
void gen_switch_set(GSwitch *sw, int value, uint32_t source);
/* The registered record of the name (ASCII case ignored), or null. */
GSwitch *gen_switch_lookup(const char *name);
uint64_t gen_switch_hash(const char *name);
/* The text naming the source of the record's current value; static, never null. */
const char *gen_switch_source_name(const GSwitch *sw);
/* 1 when two declaration paths name the same file ("/" equals "\\", ASCII case ignored). */
int gen_switch_same_file(const char *a, const char *b);
/* The current value of a registered record: 1 or 0. */
int gen_switch_value(const GSwitch *sw);

/* The switch file's path: the module file's with its extension replaced by ".gsw". A new
** text; the caller frees it. Reports problems finding the module at error level. */
char *gen_switch_file_path(void);
/* The switch file of one module file: its extension replaced by ".gsw", a numbered Linux
** shared-library name (libx.so.1.0.0) cut back to ".so" first. A new text; the caller frees. */
char *gen_switch_file_for_module(const char *module_file);
/* Reads the settings of one switch file in file order, warning about every bad line; a
** file that cannot be opened gives null silently. The caller owns the list
** (gen_switch_free_pending). */
GenSwitchPending *gen_switch_read_file(const char *path);
void gen_switch_free_pending(GenSwitchPending *list);

#endif
