#!/usr/bin/env python3
# Writes src/cpumap/builtin_table.cpp, the built-in processor table, from scripts/builtin_table.txt.
# Refuses (exit status 1, one line per fault on stderr) when the rows break the rules that
# cpumap_add enforces at run time, so a faulty row never reaches the library.
#
#   python3 scripts/gen_builtin_table.py [scripts/builtin_table.txt] > src/cpumap/builtin_table.cpp

import os
import re
import sys

# Architectures in CpuArch order; the generated table is grouped the same way.
ARCH_ORDER = ["CPU_ARCH_PPC", "CPU_ARCH_ARM", "CPU_ARCH_ARM64", "CPU_ARCH_COLDFIRE",
              "CPU_ARCH_MIPS", "CPU_ARCH_X86", "CPU_ARCH_V850", "CPU_ARCH_RISCV"]
TOTAL_ROWS = 702
ID_LIMIT = 1 << 30  # CPUMAP_ID_LIMIT: every processor and core ID lies below it

ROW = re.compile(r'^(\d+) `([^`]*)`(?: core (\d+))?(?: (?:→|->) (\d+))? +"(.*)"$')
SHORTNAME = re.compile(r'^[A-Za-z0-9_]+$')


def fail(faults):
    for f in faults:
        print("gen_builtin_table: " + f, file=sys.stderr)
    sys.exit(1)


def read_rows(path):
    """Gives {arch: (expected count, [row, ...])}, a row being (id, short, long, core, next, is_core)."""
    arches = {}
    current = None
    faults = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            where = "%s:%d: " % (path, lineno)
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("arch "):
                parts = line.split()
                if len(parts) != 3 or parts[1] not in ARCH_ORDER or not parts[2].isdigit():
                    faults.append(where + "bad arch line")
                    current = None
                    continue
                if parts[1] in arches:
                    faults.append(where + parts[1] + " given twice")
                current = parts[1]
                arches[current] = (int(parts[2]), [])
                continue
            m = ROW.match(line)
            if not m:
                faults.append(where + "not a row: " + line)
                continue
            if current is None:
                faults.append(where + "row before any arch line")
                continue
            pid, short, core, nxt, name = m.groups()
            if '"' in name or "\\" in name or not name.isascii():
                faults.append(where + "display name holds a quote, a backslash or a non-ASCII byte")
            arches[current][1].append((int(pid), short, name, int(core or 0), int(nxt or 0),
                                       core is not None))
    if faults:
        fail(faults)
    return arches


def check(arches):
    """Gives the faults of the rows: the rules a definition file is held to, and the counts."""
    faults = []
    for arch in ARCH_ORDER:
        if arch not in arches:
            faults.append(arch + ": missing")
    total = 0
    for arch, (expected, rows) in arches.items():
        total += len(rows)
        if len(rows) != expected:
            faults.append("%s: %d rows, expected %d" % (arch, len(rows), expected))
        ids = [r[0] for r in rows]
        if ids != sorted(ids):
            faults.append(arch + ": rows not in ascending processor ID")
        seen_ids, seen_cores, seen_names = set(), set(), set()
        for pid, short, name, core, nxt, is_core in rows:
            tag = "%s %d %s: " % (arch, pid, short)
            if pid in seen_ids:
                faults.append(tag + "processor ID used twice")
            seen_ids.add(pid)
            if pid >= ID_LIMIT or core >= ID_LIMIT:
                faults.append(tag + "ID too large")
            if not SHORTNAME.match(short):
                faults.append(tag + "short name holds other than letters, digits and _")
            if short.lower() in seen_names:
                faults.append(tag + "short name used twice, ignoring case")
            seen_names.add(short.lower())
            if is_core:
                if core == 0:
                    faults.append(tag + "core without a core ID")
                if core in seen_cores:
                    faults.append(tag + "core ID used twice")
                seen_cores.add(core)
        for pid, short, name, core, nxt, is_core in rows:
            if nxt and nxt not in seen_cores:
                faults.append("%s %d %s: next_core %d names no core" % (arch, pid, short, nxt))
        # A fallback walk follows next_core from core to core, so the chains must end.
        fallback = {r[3]: r[4] for r in rows if r[5]}
        for start in sorted(fallback):
            seen, core = set(), start
            while core and core in fallback and core not in seen:
                seen.add(core)
                core = fallback[core]
            if core in seen:
                faults.append("%s: core %d falls back in a circle" % (arch, start))
    if total != TOTAL_ROWS:
        faults.append("%d rows in all, expected %d" % (total, TOTAL_ROWS))
    return faults


def c_string(text):
    return '"' + text + '"'


def emit(arches, source):
    """The C++ text: the string pool, the rows naming their texts by offset, the arch ranges."""
    rows = []
    pool = []  # one C literal per row: its short name and display name, each ended by NUL
    offset = 0
    starts = []
    for arch in ARCH_ORDER:
        starts.append(len(rows))
        for pid, short, name, core, nxt, is_core in arches[arch][1]:
            short_at, name_at = offset, offset + len(short) + 1
            offset = name_at + len(name) + 1
            pool.append((short_at, c_string(short + "\\0") + " " + c_string(name + "\\0")))
            rows.append([arch + ",", str(pid) + ",", str(short_at) + ",", str(name_at) + ",",
                         str(core) + ",", str(nxt) + ",", ("1" if is_core else "0"),
                         "/* %s */" % short])
    starts.append(len(rows))
    if offset + 1 > 65536:
        fail(["the texts take %d bytes; offsets are 16 bits" % (offset + 1)])
    header = ["arch", "proc_num", "shortname", "longname", "core_num", "next_core", "is_core"]
    widths = [max(len(r[i]) for r in rows) for i in range(len(header))]
    numeric = {1, 2, 3, 4, 5, 6}

    def cells(r):
        out = []
        for i, c in enumerate(r[:len(header)]):
            out.append(c.rjust(widths[i]) if i in numeric else c.ljust(widths[i]))
        return " ".join(out)

    lines = []
    lines.append("/*")
    lines.append("** The built-in processor table: every processor and core of the eight architectures that")
    lines.append("** the library knows without definition files. Generated by scripts/gen_builtin_table.py")
    lines.append("** from %s; edit that file and regenerate, never this one." % source)
    lines.append("*/")
    lines.append('#include "cpumap/cpumap.h"')
    lines.append("")
    lines.append("#include <iterator>")
    lines.append("")
    lines.append("/* The short name and display name of every row, in row order, each ended by a NUL. The")
    lines.append("** rows name them by offset: a table of pointers would give the loader two relocations to")
    lines.append("** apply per row, and a page of relocated data to write, at every load of the library. */")
    lines.append("// clang-format off")
    lines.append("const char CpuPrecompiledText[] =")
    width = len(str(offset))
    for i, (at, text) in enumerate(pool):
        lines.append("  /* %*d */ %s%s" % (width, at, text, ";" if i == len(pool) - 1 else ""))
    lines.append("// clang-format on")
    lines.append("static_assert(sizeof CpuPrecompiledText == %d, \"every text where its rows say\");" % (offset + 1))
    lines.append("")
    lines.append("/* Grouped by architecture, in ascending processor ID within each. A core row has is_core 1")
    lines.append("** and its own core ID; next_core is the core a processor maps to or a core falls back to. */")
    lines.append("// clang-format off")
    lines.append("static constexpr CpuPrecompiledRow builtin_rows[] = {")
    lines.append("  /* " + ", ".join(header) + " */")
    for r in rows:
        lines.append("  {" + cells(r) + "}, " + r[-1])
    lines.append("};")
    lines.append("// clang-format on")
    lines.append('static_assert(std::size(builtin_rows) == CPU_PRECOMPILED_ROWS, "the built-in table has %d rows");' % TOTAL_ROWS)
    lines.append("")
    lines.append("const CpuPrecompiledRow (&CpuPrecompiledTable)[CPU_PRECOMPILED_ROWS] = builtin_rows;")
    lines.append("")
    lines.append("/* Where each architecture's rows begin, in CpuArch order, and where the last one's end. */")
    lines.append("constexpr uint16_t CpuPrecompiledArchStart[CPU_ARCH_NONE + 1] = {%s};" % ", ".join(str(n) for n in starts))
    lines.append("")
    lines.append("static constexpr bool rows_lie_in_their_ranges() {")
    lines.append("  for (int32_t arch = 0; arch < CPU_ARCH_NONE; arch++)")
    lines.append("    for (int32_t i = CpuPrecompiledArchStart[arch]; i < CpuPrecompiledArchStart[arch + 1]; i++)")
    lines.append("      if (builtin_rows[i].arch != arch) return false;")
    lines.append("  return CpuPrecompiledArchStart[0] == 0 && CpuPrecompiledArchStart[CPU_ARCH_NONE] == CPU_PRECOMPILED_ROWS;")
    lines.append("}")
    lines.append('static_assert(rows_lie_in_their_ranges(), "every row in its architecture\'s range");')
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "builtin_table.txt")
    arches = read_rows(path)
    faults = check(arches)
    if faults:
        fail(faults)
    sys.stdout.write(emit(arches, "scripts/" + os.path.basename(path)))


if __name__ == "__main__":
    main()
