/*
** The processor database: per-architecture tables of processor and core records, filled
** on demand from the built-in rows and the installation's definition files, and their lookups.
*/
#ifndef CPUDETECT_CPUMAP_CPUMAP_H
#define CPUDETECT_CPUMAP_CPUMAP_H

#include <cstdint>

/* Architecture indexes of the processor tables. */
enum CpuArch : int32_t {
  CPU_ARCH_PPC = 0,
  CPU_ARCH_ARM = 1,
  CPU_ARCH_ARM64 = 2,
  CPU_ARCH_COLDFIRE = 3, /* 68k and ColdFire */
  CPU_ARCH_MIPS = 4,
  CPU_ARCH_X86 = 5,
  CPU_ARCH_V850 = 6, /* V850 and RH850 */
  CPU_ARCH_RISCV = 7,
  CPU_ARCH_NONE = 8 /* the family has no processor table */
};

/* Processor and core IDs must be below this; stored definition files may use any ID under it. */
constexpr int32_t CPUMAP_ID_LIMIT = 1 << 30;

/* IDs below this have slots of their own in tables indexed by ID, which grow by doubling
** up to the highest such ID entered; every built-in ID lies there. A record or core of a
** higher ID is reached through a hash of the ID instead, so a table's memory follows the
** number of records it holds, not the largest ID among them. */
constexpr int32_t CPUMAP_DENSE_LIMIT = 1 << 10;
static_assert((CPUMAP_DENSE_LIMIT & (CPUMAP_DENSE_LIMIT - 1)) == 0,
              "dense slots grow by doubling up to the limit");

/* One processor or core. */
struct CpuRecord {
  int32_t proc_num;      /* processor ID; -1 marks an empty slot */
  const char *shortname; /* letters, digits and "_" only */
  const char *longname;  /* display name */
  int32_t core_num;      /* core ID of a core; 0 for a plain processor */
  int32_t next_core;     /* core mapped to (processor) or fallen back to (core); 0 for none */
  uint8_t is_core;       /* the record is a core */
  uint8_t is_builtin;    /* from the built-in table (texts constant), else from a definition file */
};

/* One slot of a hash index; a value of -1 marks a free slot. */
struct CpuHashSlot {
  uint32_t key;
  int32_t value;
};

/* An open-addressing hash index (linear probing, at most half full). The ID indexes hold
** each key once; the name index may hold a key (a name's hash) in several slots. */
struct CpuHash {
  CpuHashSlot *slots = nullptr; /* capacity slots, or null while empty */
  int32_t capacity = 0;         /* 0 or a power of two */
  int32_t used = 0;             /* slots holding a value */
};

/* The table of one architecture. */
struct CpuArchData {
  int32_t arch;                   /* architecture index, 0 to 7 */
  const char *dirname;            /* directory below the target directory */
  CpuRecord *procs;               /* slots indexed by processor ID below CPUMAP_DENSE_LIMIT */
  int32_t *core_map;              /* processor ID of each core ID below CPUMAP_DENSE_LIMIT, or -1 */
  int32_t num_procs;              /* slots in procs: 0 or a power of two, at most CPUMAP_DENSE_LIMIT */
  int32_t num_core_map;           /* entries in core_map: likewise */
  bool did_init_from_precompiled; /* built-in rows entered */
  bool did_init_dynamic;          /* definition files read */
  CpuRecord *far_procs = nullptr; /* records of IDs from CPUMAP_DENSE_LIMIT up, in entry order */
  int32_t num_far_procs = 0;      /* records in far_procs */
  int32_t far_procs_room = 0;     /* records far_procs has room for */
  CpuHash far_index = {};         /* processor ID from CPUMAP_DENSE_LIMIT up -> its index in far_procs */
  CpuHash far_cores = {};         /* core ID from CPUMAP_DENSE_LIMIT up -> processor ID */
  CpuHash names = {};             /* short-name hash -> the lowest processor ID with that name */
};

/* One constant row of the built-in table. Its texts lie in CpuPrecompiledText and are named
** by offset, so the table holds no pointer for the loader to relocate at every load. */
struct CpuPrecompiledRow {
  int32_t arch;       /* CpuArch */
  int32_t proc_num;   /* processor ID */
  uint16_t shortname; /* offset of the short name in CpuPrecompiledText */
  uint16_t longname;  /* offset of the display name in CpuPrecompiledText */
  int32_t core_num;   /* core ID, 0 for a plain processor */
  int32_t next_core;  /* core ID mapped to / fallen back to, 0 for none */
  uint8_t is_core;    /* 1 for a core */
};

/* The built-in rows, grouped by architecture. The table itself is declared without a count
** and checked against this one, so a row left out fails the build instead of reading as a
** zero-filled row. */
constexpr int CPU_PRECOMPILED_ROWS = 702;
extern const CpuPrecompiledRow (&CpuPrecompiledTable)[CPU_PRECOMPILED_ROWS];
/* The texts of the rows, each ended by a NUL. */
extern const char CpuPrecompiledText[];
/* The rows of architecture a are those from CpuPrecompiledArchStart[a] up to, not including,
** CpuPrecompiledArchStart[a + 1]. */
extern const uint16_t CpuPrecompiledArchStart[CPU_ARCH_NONE + 1];

inline const char *cpumap_row_shortname(const CpuPrecompiledRow &row) {
  return CpuPrecompiledText + row.shortname;
}
inline const char *cpumap_row_longname(const CpuPrecompiledRow &row) {
  return CpuPrecompiledText + row.longname;
}

/* --- records ---------------------------------------------------------------------- */

/* The architecture serving a processor family code, or CPU_ARCH_NONE. */
int32_t cpumap_arch_for_family(int32_t family);

/* The process-wide table of an architecture; an index no row has is fatal. */
CpuArchData *cpumap_get_arch(int32_t arch);

/* Enters a copy of record: 1 when stored, 0 when an equal record already held its ID (the
** caller then still owns the record's texts). A conflicting or invalid record is fatal. */
int cpumap_add(CpuArchData *data, const CpuRecord *record);

/* The record of a processor ID in data, or null; reads nothing. */
const CpuRecord *cpumap_record(const CpuArchData *data, int32_t proc_num);
/* The processor ID of the core that holds a core ID in data, or -1. */
int32_t cpumap_core_owner(const CpuArchData *data, int32_t core_num);

/* Frees what data holds (the texts of records from definition files among it) and leaves
** the table empty and unfilled, as before its first lookup. */
void cpumap_release(CpuArchData *data);

/* Enters the architecture's built-in rows; called once, before anything else fills data. */
void cpumap_init_from_precompiled(CpuArchData *data);

/* --- hash indexes ------------------------------------------------------------------ */

/* The value stored under key, or -1; for the ID indexes, whose keys are unique. */
int32_t cpumap_hash_get(const CpuHash *hash, uint32_t key);
/* Stores value under key, replacing the value of a slot that holds key already. */
void cpumap_hash_set(CpuHash *hash, uint32_t key, int32_t value);
void cpumap_hash_free(CpuHash *hash);

/* The hash of a short name with ASCII letters folded, as gen_strcasecmp compares them. */
uint32_t cpumap_name_hash(const char *name);
/* Enters a record just stored in data into its name index; of several records with one
** name (ASCII case ignored) the lowest processor ID keeps it. */
void cpumap_name_index_add(CpuArchData *data, const CpuRecord *record);
/* The record that keeps name, or null. */
const CpuRecord *cpumap_name_index_find(const CpuArchData *data, const char *name);

/* --- definition files ------------------------------------------------------------------ */

/* Reads one definition line. Gives 1 with every out value set, the two names new texts the
** caller owns; 0 for a line of any other form, with both names left null. */
int cpumap_parse_line(const char *line, int32_t *proc_num, char **shortname, char **longname,
                      int32_t *core_num, int32_t *next_core, uint8_t *is_core);

/* Reads every definition file of the architecture once, then checks the core links; a
** faulty file is fatal. Gives false, without the check, when the directory or one of its
** files could not be read for want of a resource: data then holds part of the files at most,
** and is to be dropped and the files read again later. */
bool cpumap_init_dynamic(CpuArchData *data);

/* Ends the process at the first record, in ascending processor ID, whose core link names no
** core, or whose record came from a file and maps to no core. */
void cpumap_validate(CpuArchData *data);

/* --- lookups ------------------------------------------------------------------------- */

/* Exactly one key: a processor ID (-1 for none), a core ID (0 for none) or a short name
** (null for none; compared without ASCII case). Gives the table's own record or null. */
const CpuRecord *cpumap_find(int32_t arch, int32_t proc_num, int32_t core_num, const char *name);
/* The table the lookups of an architecture read now: its built-in rows after the first
** lookup, with the definition files after the first miss that could read them; the empty
** table before any. */
const CpuArchData *cpumap_current(int32_t arch);
/* The same over the records already entered in data, reading nothing. */
const CpuRecord *cpumap_lookup(const CpuArchData *data, int32_t proc_num, int32_t core_num, const char *name);

const CpuRecord *cpumap_find_by_id(int32_t arch, int32_t proc_num);
const CpuRecord *cpumap_find_by_core(int32_t arch, int32_t core_num);
const CpuRecord *cpumap_find_by_name(int32_t arch, const char *name);
int cpumap_exists(int32_t arch, int32_t proc_num);
/* The table's own texts, or null when the processor has no record. */
const char *cpumap_shortname(int32_t arch, int32_t proc_num);
const char *cpumap_longname(int32_t arch, int32_t proc_num);

/* Processor ID of the core a processor maps to (a core: falls back to), or -1. */
int32_t cpumap_next_core(int32_t arch, int32_t proc_num);
/* Processor ID of the first core named in a comma-separated list (names taken exactly as
** written), or -1; a null list gives -1. */
int32_t cpumap_core_from_list(int32_t arch, const char *list);

#endif
