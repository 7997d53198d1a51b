/*
** The built-in processor name tables, in variant order: the built-in names of the
** replaceable lists, then the fixed tables. The counts are those the name lookups rely on.
*/
#include "cpu/name_tables.h"

#include <iterator>

// clang-format off
/* 68k processors (61), by variant number */
static const char *const Names68kCpusRows[] = {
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
// The compiler takes the array's length from its rows, so this check is what ties it to 61. A lost
// comma would join two neighbouring names into one string and leave 60 rows, which fails here.
// Swapped or replaced rows keep the count and pass, so their order needs care by hand; the numbers
// in the row comments are not checked either.
static_assert(std::size(Names68kCpusRows) == 61, "68k processors");
// Pairs the rows with their count, because the bare pointer no longer carries the length. Valid
// variants run from 0 to one below the count, here 0 to 60. The rows are static, so the pointer
// holds for the whole run and nothing has to be freed.
const CpuNameTable Names68kCpus = {Names68kCpusRows, (int32_t)std::size(Names68kCpusRows)};

/* 68k coprocessors (9), by variant number */
static const char *const Names68kCocpusRows[] = {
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
// Variants 0 to 8 are named. A row added in the middle would renumber the ones behind it: with one
// inserted before row 8, variant 8 would no longer give "CFv4 FPU".
static_assert(std::size(Names68kCocpusRows) == 9, "68k coprocessors");
// Row 0 is not the only one that means no coprocessor: rows 3 to 7 also begin with "NONE" and add
// a processor in parentheses. Code that wants to know whether a coprocessor is present cannot just
// compare the variant with 0 or the text with "NONE".
const CpuNameTable Names68kCocpus = {Names68kCocpusRows, (int32_t)std::size(Names68kCocpusRows)};

/* MIPS processors (83), by variant number */
static const char *const NamesMipsCpusRows[] = {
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
// Rows 18 and 47, "XXX" and "XXXX", count toward the 83 like the others. Removing them would shift
// the later variants, so that 48 would give "R4900_GE" instead of "Xcaliber".
static_assert(std::size(NamesMipsCpusRows) == 83, "MIPS processors");
// Names are not unique here: variants 1 and 2 both read "R4000". Going from a variant to a name
// works for both, but a search by name from the start would find 1 and never reach 2.
const CpuNameTable NamesMipsCpus = {NamesMipsCpusRows, (int32_t)std::size(NamesMipsCpusRows)};

/* MIPS coprocessor suffixes (16), by variant number */
static const char *const NamesMipsCocpusRows[] = {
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
// Twelve of the 16 rows are empty strings, and they have to stay: they keep "(64 bit)" at 1, 5, 9
// and 13.
static_assert(std::size(NamesMipsCocpusRows) == 16, "MIPS coprocessor suffixes");
// The text depends only on the lowest two bits of the variant: it is "(64 bit)" when they are 01
// and empty otherwise. Variant 13 is binary 1101, ends in 01 and gets the suffix; variant 6 is
// 0110 and gets none. An empty row is a valid string of length zero, not a null pointer.
const CpuNameTable NamesMipsCocpus = {NamesMipsCocpusRows, (int32_t)std::size(NamesMipsCocpusRows)};

/* PowerPC (176), by variant number */
static const char *const NamesPpcRows[] = {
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
// The last row is 175, "PowerPC 5125". The numbers follow neither the alphabet nor the model
// numbers, so a new name cannot be sorted in beside its relatives without renumbering what comes
// after it.
static_assert(std::size(NamesPpcRows) == 176, "PowerPC");
// Two rows do not begin with "PowerPC": 0 is "POWER" and 126 is "ETPU", so the prefix cannot be
// taken for granted or cut off blindly. Variants 140 and 150 are both a 5668 and differ only in
// the core named in parentheses, so that part is needed to tell them apart. Row 158, "PowerPC
// Unknown", is an ordinary row in the middle, not an end marker.
const CpuNameTable NamesPpc = {NamesPpcRows, (int32_t)std::size(NamesPpcRows)};

/* V810 (8), by variant number */
static const char *const NamesV810Rows[] = {
    /*   0 */ "V810",
    /*   1 */ "V830",
    /*   2 */ "",
    /*   3 */ "",
    /*   4 */ "V830R",
    /*   5 */ "V810U",
    /*   6 */ "V820",
    /*   7 */ "",
};
// The count includes the empty last row, so variant 7 is in range and gives an empty text,
// although the last real name is "V820" at 6.
static_assert(std::size(NamesV810Rows) == 8, "V810");
// Being in range does not promise a name: variants 2, 3 and 7 give an empty string. A caller that
// needs text to show has to test for that as well as for the range.
const CpuNameTable NamesV810 = {NamesV810Rows, (int32_t)std::size(NamesV810Rows)};

/* V850 (14), by variant number */
static const char *const NamesV850Rows[] = {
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
// Half of the 14 rows are empty: 0, 1, 4, 5, 6, 11 and 12. They hold the gaps open so that, for
// example, "V850E3" stays at 13.
static_assert(std::size(NamesV850Rows) == 14, "V850");
// The first name stands at 2, so a variant left at zero gives an empty text here and not the plain
// "V850", whereas in the V810 table zero gives "V810".
const CpuNameTable NamesV850 = {NamesV850Rows, (int32_t)std::size(NamesV850Rows)};

/* x86 (6), by variant number */
static const char *const NamesX86Rows[] = {
    /*   0 */ "80386",
    /*   1 */ "80486",
    /*   2 */ "Pentium",
    /*   3 */ "Pentium Pro",
    /*   4 */ "x86 64-bit",
    /*   5 */ "Windows X86 64-bit",
};
// The variant is a position, not a part of the model number: "80486" is 1 and "Pentium" is 2.
static_assert(std::size(NamesX86Rows) == 6, "x86");
// Two rows, 4 and 5, name 64-bit processors, so a test for 64-bit x86 by variant has to accept
// both.
const CpuNameTable NamesX86 = {NamesX86Rows, (int32_t)std::size(NamesX86Rows)};

/* SPARC processors (13), by variant number */
static const char *const NamesSparcCpusRows[] = {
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
// Rows 1 to 7 run in step with their names, the last digit being one less than the variant:
// variant 5 is "+86934". Row 8 ends the run with "+8693x".
static_assert(std::size(NamesSparcCpusRows) == 13, "SPARC processors");
// The plus sign in rows 1 to 8 is part of the stored text, so a comparison with a name must
// include it.
const CpuNameTable NamesSparcCpus = {NamesSparcCpusRows, (int32_t)std::size(NamesSparcCpusRows)};

/* SPARC coprocessors (4), by variant number */
static const char *const NamesSparcCocpusRows[] = {
    /*   0 */ "NONE",
    /*   1 */ "FPU",
    /*   2 */ "MMU",
    /*   3 */ "FPU and MMU",
};
// The four rows cover each combination of two units, so the table is complete for a two-bit
// number.
static_assert(std::size(NamesSparcCocpusRows) == 4, "SPARC coprocessors");
// The variant can be read as two bits, 1 for the FPU and 2 for the MMU: variant 3 is 1 + 2 and
// gives "FPU and MMU". Another order of rows would break that reading while the count still
// passed.
const CpuNameTable NamesSparcCocpus = {NamesSparcCocpusRows, (int32_t)std::size(NamesSparcCocpusRows)};

/* ARM (67), by variant number */
static const char *const NamesArmRows[] = {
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
// Later names stand at the end whatever their model number: "Cortex-A7" is 66, while "Cortex-A8"
// is 44 and "Cortex-A15" is 56.
static_assert(std::size(NamesArmRows) == 67, "ARM");
// Some names are the beginning of others: "Cortex-A" at 58 also starts rows 44, 48, 55, 56 and 66,
// and "ARM7" at 0 also starts "ARM720T". A search by name therefore has to compare whole strings.
const CpuNameTable NamesArm = {NamesArmRows, (int32_t)std::size(NamesArmRows)};

/* ARM64 (43), by variant number */
static const char *const NamesArm64Rows[] = {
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
// From row 15 on the names come in pairs, "Gold" at the odd variant and "Silver" at the even one
// after it, 14 pairs up to 42. A single row inserted among them would turn that round for the
// pairs behind it.
static_assert(std::size(NamesArm64Rows) == 43, "ARM64");
// Numbered apart from the 32-bit ARM table, so a variant means nothing without its table: 1 is
// "Cortex-A53" here and "ARM7m" there.
const CpuNameTable NamesArm64 = {NamesArm64Rows, (int32_t)std::size(NamesArm64Rows)};

/* Blackfin (24), by variant number */
static const char *const NamesBlackfinRows[] = {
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
// With 24 rows the last variant is 23, "BF518".
static_assert(std::size(NamesBlackfinRows) == 24, "Blackfin");
// Two models appear twice, with and without the "ADI" prefix: BF532 at 0 and 4, BF535 at 2 and 5.
// The strings differ, so merging them would drop rows and move the variants that follow.
const CpuNameTable NamesBlackfin = {NamesBlackfinRows, (int32_t)std::size(NamesBlackfinRows)};

/* i960 (5), by variant number */
static const char *const NamesI960Rows[] = {
    /*   0 */ "i960KB",
    /*   1 */ "i960KA",
    /*   2 */ "i960CA",
    /*   3 */ "i960JX",
    /*   4 */ "i960HX",
};
// The rows are not in alphabetical order, "i960KB" standing before "i960KA", and sorting them
// would change what variants 0 to 4 mean without failing this check.
static_assert(std::size(NamesI960Rows) == 5, "i960");
const CpuNameTable NamesI960 = {NamesI960Rows, (int32_t)std::size(NamesI960Rows)};

/* SH (9), by variant number */
static const char *const NamesShRows[] = {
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
// The nine rows do not follow the digit in the name: "SH2-DSP" at 3 comes after "SH3" at 2, and
// "SH4" is 5.
static_assert(std::size(NamesShRows) == 9, "SH");
// A variant cannot be compared by size to tell a newer core from an older one: 7 is "SH2A",
// although 5 is already "SH4".
const CpuNameTable NamesSh = {NamesShRows, (int32_t)std::size(NamesShRows)};

/* StarCore (11), by variant number */
static const char *const NamesStarCoreRows[] = {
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
// Names beginning with "MSC" and with "SC" share one numbering: "MSC8102" is 1, "SC1400" is 2, and
// the "MSC" names resume at 8.
static_assert(std::size(NamesStarCoreRows) == 11, "StarCore");
const CpuNameTable NamesStarCore = {NamesStarCoreRows, (int32_t)std::size(NamesStarCoreRows)};

/* MeP (1), by variant number */
static const char *const NamesMepRows[] = {
    /*   0 */ "MeP",
};
// With a single row, 0 is the only valid variant.
static_assert(std::size(NamesMepRows) == 1, "MeP");
// Kept as a table although it has one name, so it has the same form as the longer ones.
const CpuNameTable NamesMep = {NamesMepRows, (int32_t)std::size(NamesMepRows)};

/* ARC (4), by variant number */
static const char *const NamesArcRows[] = {
    /*   0 */ "ARCtangent-A4",
    /*   1 */ "ARCtangent-A5",
    /*   2 */ "ARC 600",
    /*   3 */ "ARC 700",
};
// The spelling changes inside the table: rows 0 and 1 begin with "ARCtangent-", rows 2 and 3 with
// "ARC" and a space.
static_assert(std::size(NamesArcRows) == 4, "ARC");
const CpuNameTable NamesArc = {NamesArcRows, (int32_t)std::size(NamesArcRows)};

/* C6000 (4), by variant number */
static const char *const NamesC6000Rows[] = {
    /*   0 */ "C62xx",
    /*   1 */ "C64xx",
    /*   2 */ "C64xx+",
    /*   3 */ "C6700",
};
// "C64xx" at 1 is also the beginning of "C64xx+" at 2, so matching by prefix would confuse the
// two.
static_assert(std::size(NamesC6000Rows) == 4, "C6000");
const CpuNameTable NamesC6000 = {NamesC6000Rows, (int32_t)std::size(NamesC6000Rows)};

/* SPU (1), by variant number */
static const char *const NamesSpuRows[] = {
    /*   0 */ "SPU",
};
// One row, so a variant of 1 is already past the end.
static_assert(std::size(NamesSpuRows) == 1, "SPU");
const CpuNameTable NamesSpu = {NamesSpuRows, (int32_t)std::size(NamesSpuRows)};

/* ETPU (1), by variant number */
static const char *const NamesEtpuRows[] = {
    /*   0 */ "ETPU",
};
static_assert(std::size(NamesEtpuRows) == 1, "ETPU");
// The same text also stands at 126 in the PowerPC table, so the name "ETPU" alone does not tell
// which table a variant came from.
const CpuNameTable NamesEtpu = {NamesEtpuRows, (int32_t)std::size(NamesEtpuRows)};

/* PIC30 (2), by variant number */
static const char *const NamesPic30Rows[] = {
    /*   0 */ "PIC24",
    /*   1 */ "dsPIC30/33",
};
// Both rows are needed for variant 1 to be in range.
static_assert(std::size(NamesPic30Rows) == 2, "PIC30");
// Variant 0 gives "PIC24", not a name with "PIC30" in it; that appears only in "dsPIC30/33" at 1.
const CpuNameTable NamesPic30 = {NamesPic30Rows, (int32_t)std::size(NamesPic30Rows)};
// clang-format on
