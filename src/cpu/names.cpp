/*
** Processor names: the built-in name lists (each replaceable by a list file in the site
** default configuration directory), the fixed tables, and the per-family naming rules.
*/
#include "cpu/names.h"

#include <cstring>

#include "cpumap/cpumap.h"
#include "startup/dirs.h"
#include "support/files.h"
#include "support/memory.h"
#include "support/paths.h"
#include "support/text.h"

// clang-format off
/* 68k processors (61), by variant number */
static const char *const Names68kCpus[] = {
    /*   0 */ "MC68000",
    /*   1 */ "MC68302",
    /*   2 */ "MC68010",
    /*   3 */ "CPU32 core",
    /*   4 */ "MC68020",
    /*   5 */ "MC68030",
    /*   6 */ "MC68040",
    /*   7 */ "MC68060",
    /*   8 */ "MCF5202/3",
    /*   9 */ "MCF5204/6",
    /*  10 */ "MCF5307",
    /*  11 */ "MCF5407",
    /*  12 */ "MCF5249",
    /*  13 */ "ColdFire V2",
    /*  14 */ "MCF5206e",
    /*  15 */ "MCF5272",
    /*  16 */ "ColdFire V3",
    /*  17 */ "ColdFire V4",
    /*  18 */ "ColdFire V4e",
    /*  19 */ "MCF5282",
    /*  20 */ "ColdFire V5",
    /*  21 */ "MCF5232",
    /*  22 */ "MCF5233",
    /*  23 */ "MCF5234",
    /*  24 */ "MCF5235",
    /*  25 */ "MCF5270",
    /*  26 */ "MCF5271",
    /*  27 */ "MCF5274L",
    /*  28 */ "MCF5274",
    /*  29 */ "MCF5275L",
    /*  30 */ "MCF5275",
    /*  31 */ "MCF5470",
    /*  32 */ "MCF5471",
    /*  33 */ "MCF5472",
    /*  34 */ "MCF5473",
    /*  35 */ "MCF5474",
    /*  36 */ "MCF5475",
    /*  37 */ "MCF5480",
    /*  38 */ "MCF5481",
    /*  39 */ "MCF5482",
    /*  40 */ "MCF5483",
    /*  41 */ "MCF5484",
    /*  42 */ "MCF5485",
    /*  43 */ "MCF5211",
    /*  44 */ "MCF5212",
    /*  45 */ "MCF5213",
    /*  46 */ "MCF5207",
    /*  47 */ "MCF5208",
    /*  48 */ "MCF5327",
    /*  49 */ "MCF5328",
    /*  50 */ "MCF5329",
    /*  51 */ "MCF5372L",
    /*  52 */ "MCF5372",
    /*  53 */ "MCF5373L",
    /*  54 */ "MCF5373",
    /*  55 */ "MCF5221",
    /*  56 */ "MCF5222",
    /*  57 */ "MCF5223",
    /*  58 */ "MCF5251",
    /*  59 */ "MCF5253",
    /*  60 */ "MCF5445x",
};
static_assert(sizeof(Names68kCpus) / sizeof(Names68kCpus[0]) == 61, "68k processors");

/* 68k coprocessors (9), by variant number */
static const char *const Names68kCocpus[] = {
    /*   0 */ "NONE",
    /*   1 */ "MC68881",
    /*   2 */ "MC68882",
    /*   3 */ "NONE (68LC040)",
    /*   4 */ "NONE (68EC040)",
    /*   5 */ "NONE (68360)",
    /*   6 */ "NONE (68LC060)",
    /*   7 */ "NONE (68EC060)",
    /*   8 */ "CFv4 FPU",
};
static_assert(sizeof(Names68kCocpus) / sizeof(Names68kCocpus[0]) == 9, "68k coprocessors");

/* MIPS processors (83), by variant number */
static const char *const NamesMipsCpus[] = {
    /*   0 */ "R3000",
    /*   1 */ "R4000",
    /*   2 */ "R4000",
    /*   3 */ "R3900",
    /*   4 */ "R4650",
    /*   5 */ "R4200",
    /*   6 */ "R4300",
    /*   7 */ "R4100",
    /*   8 */ "R3750",
    /*   9 */ "R3900e",
    /*  10 */ "R5000",
    /*  11 */ "MIPS-X",
    /*  12 */ "TRW RH32",
    /*  13 */ "MMA",
    /*  14 */ "R4600",
    /*  15 */ "R4700",
    /*  16 */ "RC32364",
    /*  17 */ "R4400",
    /*  18 */ "XXX",
    /*  19 */ "R4500",
    /*  20 */ "CW400x",
    /*  21 */ "CW401x",
    /*  22 */ "R1900",
    /*  23 */ "R5400",
    /*  24 */ "MP3",
    /*  25 */ "R4320",
    /*  26 */ "R4121/R4131",
    /*  27 */ "LX4180",
    /*  28 */ "LX4180m",
    /*  29 */ "LX4189",
    /*  30 */ "LX4189m",
    /*  31 */ "LX4280",
    /*  32 */ "LX4280m",
    /*  33 */ "LX5180",
    /*  34 */ "LX5280",
    /*  35 */ "MIPS32 4Kc",
    /*  36 */ "MIPS32 4Kp",
    /*  37 */ "MIPS32 4Km",
    /*  38 */ "R4900",
    /*  39 */ "R7500",
    /*  40 */ "MIPS32 Compatible",
    /*  41 */ "MIPS64 Compatible",
    /*  42 */ "MIPS64 5Kc",
    /*  43 */ "LX8000",
    /*  44 */ "LX8000m",
    /*  45 */ "LX4180i",
    /*  46 */ "LX4180mi",
    /*  47 */ "XXXX",
    /*  48 */ "Xcaliber",
    /*  49 */ "R4900_GE",
    /*  50 */ "TX3927",
    /*  51 */ "TX3904",
    /*  52 */ "R5500",
    /*  53 */ "MIPS64 20kc",
    /*  54 */ "LX4380",
    /*  55 */ "LX4380m",
    /*  56 */ "MIPS64 5Kf",
    /*  57 */ "MIPS32 4KEc",
    /*  58 */ "MIPS32 4KEp",
    /*  59 */ "MIPS32 4KEm",
    /*  60 */ "MIPS32 4KSc",
    /*  61 */ "LSI 4021",
    /*  62 */ "BCM1250",
    /*  63 */ "FastMATH",
    /*  64 */ "MIPS32 M4K",
    /*  65 */ "MIPS32 4KSd",
    /*  66 */ "MIPS64 5KEc",
    /*  67 */ "MIPS64 5KEf",
    /*  68 */ "MIPS64 25Kf",
    /*  69 */ "R1900a",
    /*  70 */ "R9721",
    /*  71 */ "E9000",
    /*  72 */ "MIPS32 74Kc",
    /*  73 */ "MIPS32 74Kf",
    /*  74 */ "MIPS32 24Kc",
    /*  75 */ "MIPS32 24Kf",
    /*  76 */ "MIPS32 34Kc",
    /*  77 */ "MIPS32 34Kf",
    /*  78 */ "CNMIPS",
    /*  79 */ "R7965",
    /*  80 */ "MIPS32 1004Kc",
    /*  81 */ "MIPS32 1004Kf",
    /*  82 */ "CNMIPS2",
};
static_assert(sizeof(NamesMipsCpus) / sizeof(NamesMipsCpus[0]) == 83, "MIPS processors");

/* MIPS coprocessor suffixes (16), by variant number */
static const char *const NamesMipsCocpus[] = {
    /*   0 */ "",
    /*   1 */ "(64 bit)",
    /*   2 */ "",
    /*   3 */ "",
    /*   4 */ "",
    /*   5 */ "(64 bit)",
    /*   6 */ "",
    /*   7 */ "",
    /*   8 */ "",
    /*   9 */ "(64 bit)",
    /*  10 */ "",
    /*  11 */ "",
    /*  12 */ "",
    /*  13 */ "(64 bit)",
    /*  14 */ "",
    /*  15 */ "",
};
static_assert(sizeof(NamesMipsCocpus) / sizeof(NamesMipsCocpus[0]) == 16, "MIPS coprocessor suffixes");

/* PowerPC (176), by variant number */
static const char *const NamesPpc[] = {
    /*   0 */ "POWER",
    /*   1 */ "PowerPC 601",
    /*   2 */ "PowerPC 500",
    /*   3 */ "PowerPC 403",
    /*   4 */ "PowerPC 603",
    /*   5 */ "PowerPC 604",
    /*   6 */ "PowerPC 602",
    /*   7 */ "PowerPC 821",
    /*   8 */ "PowerPC 860 (PowerQUICC)",
    /*   9 */ "PowerPC 740",
    /*  10 */ "PowerPC 750",
    /*  11 */ "PowerPC 603e",
    /*  12 */ "PowerPC 604e",
    /*  13 */ "PowerPC 8260 (PowerQuicc II)",
    /*  14 */ "PowerPC 8240",
    /*  15 */ "PowerPC 405",
    /*  16 */ "PowerPC 555",
    /*  17 */ "PowerPC 755",
    /*  18 */ "PowerPC 7400",
    /*  19 */ "PowerPC EC603e",
    /*  20 */ "PowerPC 440",
    /*  21 */ "PowerPC 850",
    /*  22 */ "PowerPC 855T",
    /*  23 */ "PowerPC 505",
    /*  24 */ "PowerPC 509",
    /*  25 */ "PowerPC 401",
    /*  26 */ "PowerPC 823",
    /*  27 */ "PowerPC 7410",
    /*  28 */ "PowerPC 7450",
    /*  29 */ "PowerPC 8245",
    /*  30 */ "PowerPC 823e",
    /*  31 */ "PowerPC 857T",
    /*  32 */ "PowerPC 862",
    /*  33 */ "PowerPC 745",
    /*  34 */ "PowerPC 7440",
    /*  35 */ "PowerPC 8255",
    /*  36 */ "PowerPC 8264",
    /*  37 */ "PowerPC 8265",
    /*  38 */ "PowerPC 8266",
    /*  39 */ "PowerPC 8540",
    /*  40 */ "PowerPC 7441",
    /*  41 */ "PowerPC 7445",
    /*  42 */ "PowerPC 7451",
    /*  43 */ "PowerPC 7455",
    /*  44 */ "PowerPC 8560 (PowerQuicc III)",
    /*  45 */ "PowerPC 556",
    /*  46 */ "PowerPC 561",
    /*  47 */ "PowerPC 562",
    /*  48 */ "PowerPC 563",
    /*  49 */ "PowerPC 564",
    /*  50 */ "PowerPC 565",
    /*  51 */ "PowerPC 566",
    /*  52 */ "PowerPC 8241",
    /*  53 */ "PowerPC 8250",
    /*  54 */ "PowerPC 857DSL",
    /*  55 */ "PowerPC MGT560",
    /*  56 */ "PowerPC 852T",
    /*  57 */ "PowerPC 859T",
    /*  58 */ "PowerPC 859DSL",
    /*  59 */ "PowerPC 866P",
    /*  60 */ "PowerPC 866T",
    /*  61 */ "PowerPC 8270",
    /*  62 */ "PowerPC 8275",
    /*  63 */ "PowerPC 8280",
    /*  64 */ "PowerPC 7447",
    /*  65 */ "PowerPC 7457",
    /*  66 */ "PowerPC 5554",
    /*  67 */ "PowerPC 533",
    /*  68 */ "PowerPC 534",
    /*  69 */ "PowerPC 535",
    /*  70 */ "PowerPC 536",
    /*  71 */ "PowerPC 440GX",
    /*  72 */ "PowerPC 5200",
    /*  73 */ "PowerPC 440EP",
    /*  74 */ "PowerPC 970",
    /*  75 */ "PowerPC 885",
    /*  76 */ "PowerPC 880",
    /*  77 */ "PowerPC 875",
    /*  78 */ "PowerPC 870",
    /*  79 */ "PowerPC 8247",
    /*  80 */ "PowerPC 8248",
    /*  81 */ "PowerPC 8271",
    /*  82 */ "PowerPC 8272",
    /*  83 */ "PowerPC 5532",
    /*  84 */ "PowerPC 5534",
    /*  85 */ "PowerPC 5553",
    /*  86 */ "PowerPC 7448",
    /*  87 */ "PowerPC 8343",
    /*  88 */ "PowerPC 8347",
    /*  89 */ "PowerPC 8349",
    /*  90 */ "PowerPC 8541",
    /*  91 */ "PowerPC 8543",
    /*  92 */ "PowerPC 8545",
    /*  93 */ "PowerPC 8547",
    /*  94 */ "PowerPC 8548",
    /*  95 */ "PowerPC 8555",
    /*  96 */ "PowerPC 8321",
    /*  97 */ "PowerPC 8323",
    /*  98 */ "PowerPC 8358",
    /*  99 */ "PowerPC 8360",
    /* 100 */ "PowerPC 8641",
    /* 101 */ "PowerPC 5533",
    /* 102 */ "PowerPC 5565",
    /* 103 */ "PowerPC 5566",
    /* 104 */ "PowerPC 5567",
    /* 105 */ "PowerPC 5514",
    /* 106 */ "PowerPC 5516",
    /* 107 */ "PowerPC 8313",
    /* 108 */ "PowerPC 5561",
    /* 109 */ "PowerPC 8533",
    /* 110 */ "PowerPC 8568",
    /* 111 */ "PowerPC 8314",
    /* 112 */ "PowerPC 8315",
    /* 113 */ "PowerPC 8377",
    /* 114 */ "PowerPC 8378",
    /* 115 */ "PowerPC 8379",
    /* 116 */ "PowerPC 440X5",
    /* 117 */ "PowerPC 5121",
    /* 118 */ "PowerPC 8544",
    /* 119 */ "PowerPC 8567",
    /* 120 */ "PowerPC 8572",
    /* 121 */ "PowerPC PA6T",
    /* 122 */ "PowerPC 5123",
    /* 123 */ "PowerPC 8610",
    /* 124 */ "PowerPC 5515",
    /* 125 */ "PowerPC 5517",
    /* 126 */ "ETPU",
    /* 127 */ "PowerPC QorIQ P4080",
    /* 128 */ "PowerPC 560xB",
    /* 129 */ "PowerPC 560xP",
    /* 130 */ "PowerPC 560xS",
    /* 131 */ "PowerPC 563xM",
    /* 132 */ "PowerPC 440EPx",
    /* 133 */ "PowerPC 440GRx",
    /* 134 */ "PowerPC 440SP",
    /* 135 */ "PowerPC 440SPe",
    /* 136 */ "PowerPC 460EX",
    /* 137 */ "PowerPC 460GT",
    /* 138 */ "PowerPC 460GTx",
    /* 139 */ "PowerPC 460SX",
    /* 140 */ "PowerPC 5668 (e200z6 core)",
    /* 141 */ "PowerPC 8536",
    /* 142 */ "PowerPC 8569",
    /* 143 */ "PowerPC 8640",
    /* 144 */ "PowerPC QorIQ P1010",
    /* 145 */ "PowerPC QorIQ P1011",
    /* 146 */ "PowerPC QorIQ P1020",
    /* 147 */ "PowerPC QorIQ P1021",
    /* 148 */ "PowerPC QorIQ P2010",
    /* 149 */ "PowerPC QorIQ P2020",
    /* 150 */ "PowerPC 5668 (e200z0 core)",
    /* 151 */ "PowerPC 5646",
    /* 152 */ "PowerPC 564xA",
    /* 153 */ "PowerPC 5674M",
    /* 154 */ "PowerPC 476FP",
    /* 155 */ "PowerPC 567xF",
    /* 156 */ "PowerPC 567xK",
    /* 157 */ "PowerPC 564xL",
    /* 158 */ "PowerPC Unknown",
    /* 159 */ "PowerPC 440GR",
    /* 160 */ "PowerPC APM80186",
    /* 161 */ "PowerPC APM80187",
    /* 162 */ "PowerPC APM82181",
    /* 163 */ "PowerPC QorIQ P1012",
    /* 164 */ "PowerPC QorIQ P1013",
    /* 165 */ "PowerPC QorIQ P1014",
    /* 166 */ "PowerPC QorIQ P1017",
    /* 167 */ "PowerPC QorIQ P1022",
    /* 168 */ "PowerPC QorIQ P1023",
    /* 169 */ "PowerPC QorIQ P2040",
    /* 170 */ "PowerPC QorIQ P3041",
    /* 171 */ "PowerPC QorIQ P4040",
    /* 172 */ "PowerPC QorIQ P5010",
    /* 173 */ "PowerPC QorIQ P5020",
    /* 174 */ "PowerPC 564xS",
    /* 175 */ "PowerPC 5125",
};
static_assert(sizeof(NamesPpc) / sizeof(NamesPpc[0]) == 176, "PowerPC");

/* V810 (8), by variant number */
static const char *const NamesV810[] = {
    /*   0 */ "V810",
    /*   1 */ "V830",
    /*   2 */ "",
    /*   3 */ "",
    /*   4 */ "V830R",
    /*   5 */ "V810U",
    /*   6 */ "V820",
    /*   7 */ "",
};
static_assert(sizeof(NamesV810) / sizeof(NamesV810[0]) == 8, "V810");

/* V850 (14), by variant number */
static const char *const NamesV850[] = {
    /*   0 */ "",
    /*   1 */ "",
    /*   2 */ "V850",
    /*   3 */ "V850E",
    /*   4 */ "",
    /*   5 */ "",
    /*   6 */ "",
    /*   7 */ "V850E1F",
    /*   8 */ "V850E2",
    /*   9 */ "V850E2R",
    /*  10 */ "V850E2V3",
    /*  11 */ "",
    /*  12 */ "",
    /*  13 */ "V850E3",
};
static_assert(sizeof(NamesV850) / sizeof(NamesV850[0]) == 14, "V850");

/* x86 (6), by variant number */
static const char *const NamesX86[] = {
    /*   0 */ "80386",
    /*   1 */ "80486",
    /*   2 */ "Pentium",
    /*   3 */ "Pentium Pro",
    /*   4 */ "x86 64-bit",
    /*   5 */ "Windows X86 64-bit",
};
static_assert(sizeof(NamesX86) / sizeof(NamesX86[0]) == 6, "x86");

/* SPARC processors (13), by variant number */
static const char *const NamesSparcCpus[] = {
    /*   0 */ "SPARC",
    /*   1 */ "+86930",
    /*   2 */ "+86931",
    /*   3 */ "+86932",
    /*   4 */ "+86933",
    /*   5 */ "+86934",
    /*   6 */ "+86935",
    /*   7 */ "+86936",
    /*   8 */ "+8693x",
    /*   9 */ "Danlite",
    /*  10 */ "SPARC (sun4c)",
    /*  11 */ "SPARC (sun4m)",
    /*  12 */ "UltraSPARC",
};
static_assert(sizeof(NamesSparcCpus) / sizeof(NamesSparcCpus[0]) == 13, "SPARC processors");

/* SPARC coprocessors (4), by variant number */
static const char *const NamesSparcCocpus[] = {
    /*   0 */ "NONE",
    /*   1 */ "FPU",
    /*   2 */ "MMU",
    /*   3 */ "FPU and MMU",
};
static_assert(sizeof(NamesSparcCocpus) / sizeof(NamesSparcCocpus[0]) == 4, "SPARC coprocessors");

/* ARM (67), by variant number */
static const char *const NamesArm[] = {
    /*   0 */ "ARM7",
    /*   1 */ "ARM7m",
    /*   2 */ "ARM7tm",
    /*   3 */ "ARM8",
    /*   4 */ "StrongARM",
    /*   5 */ "ARM6",
    /*   6 */ "ARM9",
    /*   7 */ "ARM10",
    /*   8 */ "ARM VectorEngine",
    /*   9 */ "Intel XScale",
    /*  10 */ "ARM11",
    /*  11 */ "ARM9E",
    /*  12 */ "ARM720T",
    /*  13 */ "ARM920T/922T",
    /*  14 */ "ARM925T",
    /*  15 */ "ARM926EJ-S",
    /*  16 */ "ARM940T",
    /*  17 */ "ARM946E-S",
    /*  18 */ "ARM966E-S",
    /*  19 */ "ARM1020E/1022E",
    /*  20 */ "i80200",
    /*  21 */ "Intel IOP321",
    /*  22 */ "Intel PXA210",
    /*  23 */ "Intel PXA250",
    /*  24 */ "Intel IXP425",
    /*  25 */ "MAC7101",
    /*  26 */ "MAC7111",
    /*  27 */ "MAC7121",
    /*  28 */ "MAC7131",
    /*  29 */ "MAC7141",
    /*  30 */ "STMP36xx",
    /*  31 */ "ARM11T2",
    /*  32 */ "ARM1136JF-S",
    /*  33 */ "Intel IXP2350",
    /*  34 */ "Intel IXP2400",
    /*  35 */ "Intel IXP2800",
    /*  36 */ "Intel PXA270",
    /*  37 */ "Cortex-M3",
    /*  38 */ "Intel 80219",
    /*  39 */ "Intel 80321",
    /*  40 */ "Intel 80331",
    /*  41 */ "Marvell FEROCEON",
    /*  42 */ "ARM7TDMI-S",
    /*  43 */ "Intel PXA255",
    /*  44 */ "Cortex-A8",
    /*  45 */ "Cortex-R4",
    /*  46 */ "ARM1176-JZFS",
    /*  47 */ "ARM1176-JZS",
    /*  48 */ "Cortex-A9",
    /*  49 */ "Cortex-M0",
    /*  50 */ "Cortex-M1",
    /*  51 */ "Marvell PJ4",
    /*  52 */ "Marvell PJ4 (v6 mode)",
    /*  53 */ "ARM11 MPCore",
    /*  54 */ "Cortex-M4",
    /*  55 */ "Cortex-A5",
    /*  56 */ "Cortex-A15",
    /*  57 */ "ARM v6M",
    /*  58 */ "Cortex-A",
    /*  59 */ "ARM v4",
    /*  60 */ "ARM v4T",
    /*  61 */ "ARM v5",
    /*  62 */ "ARM Example",
    /*  63 */ "Cortex-R",
    /*  64 */ "Cortex-R5",
    /*  65 */ "Cortex-R7",
    /*  66 */ "Cortex-A7",
};
static_assert(sizeof(NamesArm) / sizeof(NamesArm[0]) == 67, "ARM");

/* ARM64 (43), by variant number */
static const char *const NamesArm64[] = {
    /*   0 */ "ARM v8",
    /*   1 */ "Cortex-A53",
    /*   2 */ "Cortex-A57",
    /*   3 */ "Cortex-A55",
    /*   4 */ "Cortex-A35",
    /*   5 */ "Cortex-A72",
    /*   6 */ "Cortex-A73",
    /*   7 */ "Cortex-A75",
    /*   8 */ "Kryo",
    /*   9 */ "Cortex-A76",
    /*  10 */ "Cortex-A76AE",
    /*  11 */ "Cortex-A77",
    /*  12 */ "Cortex-A78",
    /*  13 */ "Cortex-X1",
    /*  14 */ "Cortex-R82",
    /*  15 */ "Kryo280-Gold",
    /*  16 */ "Kryo280-Silver",
    /*  17 */ "Kryo250-Gold",
    /*  18 */ "Kryo250-Silver",
    /*  19 */ "Kryo260-Gold",
    /*  20 */ "Kryo260-Silver",
    /*  21 */ "Kryo360-Gold",
    /*  22 */ "Kryo360-Silver",
    /*  23 */ "Kryo385-Gold",
    /*  24 */ "Kryo385-Silver",
    /*  25 */ "Kryo460-Gold",
    /*  26 */ "Kryo460-Silver",
    /*  27 */ "Kryo465-Gold",
    /*  28 */ "Kryo465-Silver",
    /*  29 */ "Kryo468-Gold",
    /*  30 */ "Kryo468-Silver",
    /*  31 */ "Kryo470-Gold",
    /*  32 */ "Kryo470-Silver",
    /*  33 */ "Kryo475-Gold",
    /*  34 */ "Kryo475-Silver",
    /*  35 */ "Kryo485-Gold",
    /*  36 */ "Kryo485-Silver",
    /*  37 */ "Kryo490-Gold",
    /*  38 */ "Kryo490-Silver",
    /*  39 */ "Kryo495-Gold",
    /*  40 */ "Kryo495-Silver",
    /*  41 */ "Kryo585-Gold",
    /*  42 */ "Kryo585-Silver",
};
static_assert(sizeof(NamesArm64) / sizeof(NamesArm64[0]) == 43, "ARM64");

/* Blackfin (24), by variant number */
static const char *const NamesBlackfin[] = {
    /*   0 */ "ADI BF532",
    /*   1 */ "BF533",
    /*   2 */ "ADI BF535",
    /*   3 */ "BF531",
    /*   4 */ "BF532",
    /*   5 */ "BF535",
    /*   6 */ "BF561",
    /*   7 */ "BF534",
    /*   8 */ "BF536",
    /*   9 */ "BF537",
    /*  10 */ "BF539",
    /*  11 */ "BF566",
    /*  12 */ "BF538",
    /*  13 */ "BF542",
    /*  14 */ "BF544",
    /*  15 */ "BF548",
    /*  16 */ "BF549",
    /*  17 */ "BF522",
    /*  18 */ "BF525",
    /*  19 */ "BF527",
    /*  20 */ "BF512",
    /*  21 */ "BF514",
    /*  22 */ "BF516",
    /*  23 */ "BF518",
};
static_assert(sizeof(NamesBlackfin) / sizeof(NamesBlackfin[0]) == 24, "Blackfin");

/* i960 (5), by variant number */
static const char *const NamesI960[] = {
    /*   0 */ "i960KB",
    /*   1 */ "i960KA",
    /*   2 */ "i960CA",
    /*   3 */ "i960JX",
    /*   4 */ "i960HX",
};
static_assert(sizeof(NamesI960) / sizeof(NamesI960[0]) == 5, "i960");

/* SH (9), by variant number */
static const char *const NamesSh[] = {
    /*   0 */ "SH1",
    /*   1 */ "SH2",
    /*   2 */ "SH3",
    /*   3 */ "SH2-DSP",
    /*   4 */ "SH3E",
    /*   5 */ "SH4",
    /*   6 */ "SH3-DSP",
    /*   7 */ "SH2A",
    /*   8 */ "SH4A",
};
static_assert(sizeof(NamesSh) / sizeof(NamesSh[0]) == 9, "SH");

/* StarCore (11), by variant number */
static const char *const NamesStarCore[] = {
    /*   0 */ "MSC8101",
    /*   1 */ "MSC8102",
    /*   2 */ "SC1400",
    /*   3 */ "SC1200",
    /*   4 */ "SC2400",
    /*   5 */ "SC2200",
    /*   6 */ "SC3400",
    /*   7 */ "SC3200",
    /*   8 */ "MSC8103",
    /*   9 */ "MSC8122",
    /*  10 */ "MSC711x",
};
static_assert(sizeof(NamesStarCore) / sizeof(NamesStarCore[0]) == 11, "StarCore");

/* MeP (1), by variant number */
static const char *const NamesMep[] = {
    /*   0 */ "MeP",
};
static_assert(sizeof(NamesMep) / sizeof(NamesMep[0]) == 1, "MeP");

/* ARC (4), by variant number */
static const char *const NamesArc[] = {
    /*   0 */ "ARCtangent-A4",
    /*   1 */ "ARCtangent-A5",
    /*   2 */ "ARC 600",
    /*   3 */ "ARC 700",
};
static_assert(sizeof(NamesArc) / sizeof(NamesArc[0]) == 4, "ARC");

/* C6000 (4), by variant number */
static const char *const NamesC6000[] = {
    /*   0 */ "C62xx",
    /*   1 */ "C64xx",
    /*   2 */ "C64xx+",
    /*   3 */ "C6700",
};
static_assert(sizeof(NamesC6000) / sizeof(NamesC6000[0]) == 4, "C6000");

/* SPU (1), by variant number */
static const char *const NamesSpu[] = {
    /*   0 */ "SPU",
};
static_assert(sizeof(NamesSpu) / sizeof(NamesSpu[0]) == 1, "SPU");

/* ETPU (1), by variant number */
static const char *const NamesEtpu[] = {
    /*   0 */ "ETPU",
};
static_assert(sizeof(NamesEtpu) / sizeof(NamesEtpu[0]) == 1, "ETPU");

/* PIC30 (2), by variant number */
static const char *const NamesPic30[] = {
    /*   0 */ "PIC24",
    /*   1 */ "dsPIC30/33",
};
static_assert(sizeof(NamesPic30) / sizeof(NamesPic30[0]) == 2, "PIC30");

// clang-format on

#define COUNT_OF(table) ((int32_t)(sizeof(table) / sizeof((table)[0])))

/* The replaceable lists, by the index of their row in CpuNameListTable. */
enum CpuNameListId {
  LIST_68K_CPUS,
  LIST_68K_COCPUS,
  LIST_MIPS_CPUS,
  LIST_MIPS_COCPUS,
  LIST_PPC,
  LIST_V810,
  LIST_V850,
  LIST_X86,
  LIST_SPARC_CPUS,
  LIST_SPARC_COCPUS,
  LIST_ARM,
  LIST_ARM64,
  LIST_BLACKFIN,
  LIST_COUNT
};

struct CpuNameListRow {
  const char *file;           /* list file in the site default configuration directory */
  const char *const *builtin; /* names used when the file is missing or malformed */
  int32_t builtin_count;
};

// clang-format off
/* In CpuNameListId order. */
static const CpuNameListRow CpuNameListTable[] = {
    /* file               builtin            builtin_count */
    {"68k_cpus.txt",      Names68kCpus,      COUNT_OF(Names68kCpus)},
    {"68k_cocpus.txt",    Names68kCocpus,    COUNT_OF(Names68kCocpus)},
    {"mips_cpus.txt",     NamesMipsCpus,     COUNT_OF(NamesMipsCpus)},
    {"mips_cocpus.txt",   NamesMipsCocpus,   COUNT_OF(NamesMipsCocpus)},
    {"ppc_cpus.txt",      NamesPpc,          COUNT_OF(NamesPpc)},
    {"v810_cpus.txt",     NamesV810,         COUNT_OF(NamesV810)},
    {"v850_cpus.txt",     NamesV850,         COUNT_OF(NamesV850)},
    {"x86_cpus.txt",      NamesX86,          COUNT_OF(NamesX86)},
    {"spc_cpus.txt",      NamesSparcCpus,    COUNT_OF(NamesSparcCpus)},
    {"spc_cocpus.txt",    NamesSparcCocpus,  COUNT_OF(NamesSparcCocpus)},
    {"arm_cpus.txt",      NamesArm,          COUNT_OF(NamesArm)},
    {"arm64_cpus.txt",    NamesArm64,        COUNT_OF(NamesArm64)},
    {"bf_cpus.txt",       NamesBlackfin,     COUNT_OF(NamesBlackfin)},
};
// clang-format on
static_assert(COUNT_OF(CpuNameListTable) == LIST_COUNT, "one row per replaceable list");

/* Loaded on first use, kept for the process. */
static CpuNameList CpuNameLists[LIST_COUNT];

/* How a family's processor (and coprocessor) name is made when the database has none. */
enum CpuNameRule {
  RULE_LIST,     /* the replaceable list at the variant */
  RULE_FIXED,    /* the fixed table at the variant, else "Unknown" */
  RULE_68K,      /* list, plus the coprocessor list and its "NONE (" entries */
  RULE_SPARC,    /* list with "UltraSPARC" beyond it, "+" names made Fujitsu's, coprocessor bits */
  RULE_MIPS,     /* list, "R3905" for variant 3 with coprocessor bit 1, coprocessor suffixes */
  RULE_STARCORE, /* the fixed table; beyond it the family's name stands in */
};

struct CpuNameSourceRow {
  int32_t family; /* processor family code */
  CpuNameRule rule;
  int32_t list;             /* CpuNameListId for the list rules, else -1 */
  const char *const *fixed; /* the fixed table for RULE_FIXED and RULE_STARCORE */
  int32_t fixed_count;
};

// clang-format off
/* Families not listed have no name source: the family's name stands in. */
static const CpuNameSourceRow CpuNameSources[] = {
    /* family  rule           list              fixed           fixed_count */
    {3,        RULE_68K,      LIST_68K_CPUS,    nullptr,        0},
    {4,        RULE_LIST,     LIST_X86,         nullptr,        0},
    {6,        RULE_SPARC,    LIST_SPARC_CPUS,  nullptr,        0},
    {8,        RULE_LIST,     LIST_V810,        nullptr,        0},
    {10,       RULE_MIPS,     LIST_MIPS_CPUS,   nullptr,        0},
    {14,       RULE_LIST,     LIST_V850,        nullptr,        0},
    {15,       RULE_FIXED,    -1,               NamesI960,      COUNT_OF(NamesI960)},
    {16,       RULE_LIST,     LIST_PPC,         nullptr,        0},
    {17,       RULE_FIXED,    -1,               NamesSh,        COUNT_OF(NamesSh)},
    {24,       RULE_LIST,     LIST_ARM,         nullptr,        0},
    {30,       RULE_STARCORE, -1,               NamesStarCore,  COUNT_OF(NamesStarCore)},
    {36,       RULE_LIST,     LIST_BLACKFIN,    nullptr,        0},
    {37,       RULE_FIXED,    -1,               NamesMep,       COUNT_OF(NamesMep)},
    {39,       RULE_FIXED,    -1,               NamesArc,       COUNT_OF(NamesArc)},
    {41,       RULE_FIXED,    -1,               NamesC6000,     COUNT_OF(NamesC6000)},
    {44,       RULE_FIXED,    -1,               NamesSpu,       COUNT_OF(NamesSpu)},
    {47,       RULE_FIXED,    -1,               NamesEtpu,      COUNT_OF(NamesEtpu)},
    {48,       RULE_FIXED,    -1,               NamesPic30,     COUNT_OF(NamesPic30)},
    {50,       RULE_LIST,     LIST_ARM64,       nullptr,        0},
};
// clang-format on

/* Reads a list file: true with the names (new texts) and their count when it has at least
** one line and every line is CPU(name); false, with nothing kept, otherwise. */
static bool load_name_file(FILE *stream, char ***names_out, int32_t *count_out) {
  GenLineBuffer line{nullptr, 0};
  int32_t count = 0;
  while (gen_read_line(stream, &line)) {
    if (count == INT32_MAX) break;
    count++;
  }
  bool ok = count > 0 && gen_fseek(stream, 0, 0) == 0;
  char **names = ok ? (char **)gen_calloc((uint64_t)count, sizeof(char *)) : nullptr;
  int32_t read = 0;
  const char *text;
  while (ok && (text = gen_read_line(stream, &line)) != nullptr) {
    size_t length = strlen(text);
    /* A file that grew since it was counted is not used either. */
    if (read >= count || length < 5 || !gen_starts_with(text, "CPU(") || text[length - 1] != ')') {
      ok = false;
      break;
    }
    names[read++] = gen_strndup(text + 4, (int64_t)length - 5);
  }
  if (ok && read != count) ok = false;
  gen_free(line.text);
  if (!ok) {
    for (int32_t i = 0; i < read; i++)
      gen_free(names[i]);
    gen_free(names);
    return false;
  }
  *names_out = names;
  *count_out = count;
  return true;
}

const char *cpu_name_list_get(CpuNameList *list, int32_t index, const char *file, const char *const *builtin,
                              int32_t builtin_count) {
  if (list->count == 0) {
    list->names = builtin;
    list->count = builtin_count;
    char *path = gen_path_join(gen_getsitedefaultconfigdir(2), file);
    FILE *stream = gen_fopen(path, "r");
    gen_free(path);
    if (stream) {
      char **names = nullptr;
      int32_t count = 0;
      if (load_name_file(stream, &names, &count)) {
        list->names = names;
        list->count = count;
      }
      gen_fclose(stream);
    }
  }
  if (index < 0 || index >= list->count) return "Unknown";
  return list->names[index];
}

/* The name at index of a replaceable list. */
static const char *list_name(int32_t list, int32_t index) {
  const CpuNameListRow &row = CpuNameListTable[list];
  return cpu_name_list_get(&CpuNameLists[list], index, row.file, row.builtin, row.builtin_count);
}

/* The number of names of a replaceable list, loading it if need be. */
static int32_t list_count(int32_t list) {
  list_name(list, 0);
  return CpuNameLists[list].count;
}

static const CpuNameSourceRow *name_source(int32_t family) {
  for (const CpuNameSourceRow &row : CpuNameSources)
    if (row.family == family) return &row;
  return nullptr;
}

static bool is_white(char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

/* "NONE (68LC040)" gives "68LC040": the variant the coprocessor entry really names. */
static char *none_entry_variant(const char *entry) {
  const char *p = entry;
  if (gen_starts_with(p, "NONE")) p += 4;
  while (*p == '(' || is_white(*p))
    p++;
  char *name = gen_strdup(p);
  size_t length = strlen(name);
  while (length > 0 && (is_white(name[length - 1]) || name[length - 1] == ')'))
    name[--length] = '\0';
  return name;
}

/* A SPARClite entry "+86930" is shown as "Fujitsu SPARClite MB86930". */
static char *sparc_name(int32_t variant) {
  if (variant < 0 || variant >= list_count(LIST_SPARC_CPUS)) return gen_strdup("UltraSPARC");
  const char *name = list_name(LIST_SPARC_CPUS, variant);
  if (name[0] == '+') return gen_strcat2("Fujitsu SPARClite MB", name + 1);
  return gen_strdup(name);
}

void cpu_name_lookup(int32_t family, int32_t variant, int32_t coproc, CpuNameResult *out) {
  out->cpu_name = nullptr;
  out->coproc_name = nullptr;
  out->name_is_family_name = false;
  CallErrorClear(&out->error);

  int32_t arch = cpumap_arch_for_family(family);
  if (arch != CPU_ARCH_NONE) {
    const char *longname = cpumap_longname(arch, variant);
    if (longname) out->cpu_name = gen_strdup(longname);
  }

  const CpuNameSourceRow *source = name_source(family);
  if (!source) {
    if (!out->cpu_name) out->name_is_family_name = true;
    return;
  }
  switch (source->rule) {
  case RULE_LIST:
    if (!out->cpu_name) out->cpu_name = gen_strdup(list_name(source->list, variant));
    break;
  case RULE_FIXED:
  case RULE_STARCORE:
    /* Compared unsigned: a negative variant is outside the table. */
    if (!out->cpu_name) {
      if ((uint32_t)variant < (uint32_t)source->fixed_count)
        out->cpu_name = gen_strdup(source->fixed[variant]);
      else if (source->rule == RULE_FIXED)
        out->cpu_name = gen_strdup("Unknown");
      else
        out->name_is_family_name = true;
    }
    break;
  case RULE_68K:
    if (!out->cpu_name) out->cpu_name = gen_strdup(list_name(LIST_68K_CPUS, variant));
    out->coproc_name = gen_strdup(list_name(LIST_68K_COCPUS, coproc));
    /* Such an entry names a variant without a coprocessor, not a coprocessor. */
    if (gen_starts_with(out->coproc_name, "NONE (")) {
      gen_free(out->cpu_name);
      out->cpu_name = none_entry_variant(out->coproc_name);
      gen_free(out->coproc_name);
      out->coproc_name = nullptr;
    }
    break;
  case RULE_SPARC:
    if (!out->cpu_name) out->cpu_name = sparc_name(variant);
    out->coproc_name = gen_strdup(list_name(LIST_SPARC_COCPUS, coproc & 3));
    break;
  case RULE_MIPS:
    if (variant == 3 && (coproc & 2)) {
      gen_free(out->cpu_name);
      out->cpu_name = gen_strdup("R3905");
      break;
    }
    if (!out->cpu_name) out->cpu_name = gen_strdup(list_name(LIST_MIPS_CPUS, variant));
    {
      const char *suffix = list_name(LIST_MIPS_COCPUS, coproc);
      if (suffix[0]) {
        char *name = gen_strjoin_char(out->cpu_name, ' ', suffix);
        gen_free(out->cpu_name);
        out->cpu_name = name;
      }
    }
    break;
  }
  if (out->coproc_name && gen_strequal(out->coproc_name, "NONE")) {
    gen_free(out->coproc_name);
    out->coproc_name = nullptr;
  }
}

void cpu_short_name_lookup(int32_t family, int32_t variant, const char **out, CallError *error) {
  CallErrorClear(error);
  *out = nullptr;
  int32_t arch = cpumap_arch_for_family(family);
  if (arch != CPU_ARCH_NONE) *out = cpumap_shortname(arch, variant);
}

static void add_text_or_null(JsonValue *result, const char *key, const char *text) {
  if (text)
    JsonObjectAddString(result, key, text);
  else
    JsonObjectAddNull(result, key);
}

JsonValue *CpuNameLookup(JsonValue *params) {
  JsonValue *result = JsonNewObject();
  int32_t family = 0, variant = 0, coproc = 0;
  if (!JsonObjectGetInt32(params, "cpuMajorType", &family) ||
      !JsonObjectGetInt32(params, "cpuMinorType", &variant) ||
      !JsonObjectGetInt32(params, "cpuCoprocType", &coproc)) {
    CallError error;
    CallErrorSet(&error, 0, "Required parameter missing");
    return CallErrorAttach(result, &error);
  }
  CpuNameResult names;
  cpu_name_lookup(family, variant, coproc, &names);
  add_text_or_null(result, "cpuName", names.cpu_name);
  add_text_or_null(result, "coprocName", names.coproc_name);
  JsonObjectAddBool(result, "cpuNameIsFamilyName", names.name_is_family_name ? 1 : 0);
  gen_free(names.cpu_name);
  gen_free(names.coproc_name);
  return CallErrorAttach(result, &names.error);
}

JsonValue *CpuShortNameLookup(JsonValue *params) {
  JsonValue *result = JsonNewObject();
  CallError error;
  CallErrorClear(&error);
  int32_t family = 0, variant = 0;
  if (!JsonObjectGetInt32(params, "cpuMajorType", &family) ||
      !JsonObjectGetInt32(params, "cpuMinorType", &variant)) {
    CallErrorSet(&error, 0, "Required parameter missing");
    return CallErrorAttach(result, &error);
  }
  const char *shortname = nullptr;
  cpu_short_name_lookup(family, variant, &shortname, &error);
  add_text_or_null(result, "cpuShortName", shortname);
  return CallErrorAttach(result, &error);
}
