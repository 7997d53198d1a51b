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

/* The table of one architecture. */
struct CpuArchData {
  int32_t arch;                   /* architecture index, 0 to 7 */
  const char *dirname;            /* directory below the target directory */
  CpuRecord *procs;               /* slots indexed by processor ID */
  int32_t *core_map;              /* processor ID of each core ID, or -1 */
  int32_t num_procs;              /* slots in procs: 0 or a power of two */
  int32_t num_core_map;           /* entries in core_map */
  bool did_init_from_precompiled; /* built-in rows entered */
  bool did_init_dynamic;          /* definition files read */
};

/* One constant row of the built-in table. */
struct CpuPrecompiledRow {
  int32_t arch;          /* CpuArch */
  int32_t proc_num;      /* processor ID */
  const char *shortname; /* short name */
  const char *longname;  /* display name */
  int32_t core_num;      /* core ID, 0 for a plain processor */
  int32_t next_core;     /* core ID mapped to / fallen back to, 0 for none */
  uint8_t is_core;       /* 1 for a core */
};

constexpr int CPU_PRECOMPILED_ROWS = 702;
extern const CpuPrecompiledRow CpuPrecompiledTable[CPU_PRECOMPILED_ROWS];

#endif
