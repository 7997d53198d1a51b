/*
** The built-in processor name tables: each replaceable name list's built-in names and the
** fixed tables that no file replaces, indexed by variant (or coprocessor) number from 0.
*/
#ifndef CPUDETECT_CPU_NAME_TABLES_H
#define CPUDETECT_CPU_NAME_TABLES_H

#include <cstdint>

/* One table of names and its count. */
struct CpuNameTable {
  const char *const *names;
  int32_t count;
};

extern const CpuNameTable Names68kCpus;     /* 68k processors */
extern const CpuNameTable Names68kCocpus;   /* 68k coprocessors */
extern const CpuNameTable NamesMipsCpus;    /* MIPS processors */
extern const CpuNameTable NamesMipsCocpus;  /* MIPS coprocessor suffixes */
extern const CpuNameTable NamesPpc;         /* PowerPC */
extern const CpuNameTable NamesV810;        /* V810 */
extern const CpuNameTable NamesV850;        /* V850 */
extern const CpuNameTable NamesX86;         /* x86 */
extern const CpuNameTable NamesSparcCpus;   /* SPARC processors */
extern const CpuNameTable NamesSparcCocpus; /* SPARC coprocessors */
extern const CpuNameTable NamesArm;         /* ARM */
extern const CpuNameTable NamesArm64;       /* ARM64 */
extern const CpuNameTable NamesBlackfin;    /* Blackfin */
extern const CpuNameTable NamesI960;        /* i960 */
extern const CpuNameTable NamesSh;          /* SH */
extern const CpuNameTable NamesStarCore;    /* StarCore */
extern const CpuNameTable NamesMep;         /* MeP */
extern const CpuNameTable NamesArc;         /* ARC */
extern const CpuNameTable NamesC6000;       /* C6000 */
extern const CpuNameTable NamesSpu;         /* SPU */
extern const CpuNameTable NamesEtpu;        /* ETPU */
extern const CpuNameTable NamesPic30;       /* PIC30 */

#endif
