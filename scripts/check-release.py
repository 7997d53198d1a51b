#!/usr/bin/env python3
"""Checks the release archives of a build made with separate debug information.

Runs cpack in the build tree, unpacks the package archive and its -debug archive, and checks
that every ELF or PE binary of the package carries no debug sections and no symbol table, and
names with its debug link (.gnu_debuglink: file name and CRC-32) a file of the debug archive in
.debug/ beside it, whose CRC matches and which holds the debug information (for ELF, with the
same build ID). Every file of the debug archive must belong to one binary. Then the same
check is run over damaged copies of the unpacked trees, each of which it must refuse.

Usage: check-release.py --build DIR --work DIR --cpack CPACK --objdump OBJDUMP --objcopy OBJCOPY
"""

import argparse
import os
import re
import shutil
import subprocess
import tarfile
import zipfile
import zlib

LIBRARY_NAMES = re.compile(r"^(libcpudetect\.so\.\d+\.\d+\.\d+|cpudetect\.dll)$")
HOST_NAMES = ("cpudetect", "cpudetect.exe")


class Refused(Exception):
    """A fault found in the archives."""


def run(args, cwd=None):
    done = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(args)} failed with status {done.returncode}:\n{done.stdout}")
    return done.stdout


def section_names(objdump, path):
    names = []
    for line in run([objdump, "-h", path]).splitlines():
        m = re.match(r"^\s*\d+\s+(\S+)\s+[0-9a-fA-F]+\s", line)
        if m:
            names.append(m.group(1))
    return names


def section_bytes(objdump, path, name):
    """The contents of one section, read from objdump's hex dump; None when there is none."""
    dump = subprocess.run([objdump, "-s", "-j", name, path], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout
    data = bytearray()
    found = False
    for line in dump.splitlines():
        if line.startswith(f"Contents of section {name}:"):
            found = True
            continue
        m = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4})", line + " ") if found else None
        if m:
            data += bytes.fromhex(m.group(1).replace(" ", ""))
    return bytes(data) if found else None


def is_binary(path):
    with open(path, "rb") as f:
        head = f.read(4)
    return head == b"\x7fELF" or head[:2] == b"MZ"


def files_below(top):
    for at, _, names in os.walk(top):
        for name in names:
            path = os.path.join(at, name)
            if not os.path.islink(path):
                yield os.path.relpath(path, top)


def check_trees(objdump, package, debug):
    """Checks an unpacked package tree against its unpacked debug tree; raises Refused."""
    binaries = sorted(f for f in files_below(package) if is_binary(os.path.join(package, f)))
    names = [os.path.basename(b) for b in binaries]
    if not any(LIBRARY_NAMES.match(n) for n in names) or not any(n in HOST_NAMES for n in names):
        raise Refused(f"the package lacks the library or the host: its binaries are {binaries}")
    claimed = set()
    report = []
    for rel in binaries:
        path = os.path.join(package, rel)
        sections = section_names(objdump, path)
        kept = [s for s in sections if s.startswith((".debug", ".zdebug"))]
        if kept:
            raise Refused(f"{rel} carries debug sections: {', '.join(kept)}")
        if "no symbols" not in run([objdump, "-t", path]):
            raise Refused(f"{rel} carries a symbol table")
        link = section_bytes(objdump, path, ".gnu_debuglink")
        if not link or b"\0" not in link or len(link) < 8:
            raise Refused(f"{rel} has no debug link")
        link_name = link[: link.index(b"\0")].decode()
        link_crc = int.from_bytes(link[-4:], "little")
        debug_rel = os.path.join(os.path.dirname(rel), ".debug", link_name)
        debug_path = os.path.join(debug, debug_rel)
        if not os.path.isfile(debug_path):
            raise Refused(f"{rel} links {link_name}, which the debug archive lacks at {debug_rel}")
        with open(debug_path, "rb") as f:
            crc = zlib.crc32(f.read())
        if crc != link_crc:
            raise Refused(f"{debug_rel} has CRC {crc:#010x}, {rel} links one of CRC {link_crc:#010x}")
        if ".debug_info" not in section_names(objdump, debug_path):
            raise Refused(f"{debug_rel} holds no debug information")
        build_id = section_bytes(objdump, path, ".note.gnu.build-id")
        if build_id != section_bytes(objdump, debug_path, ".note.gnu.build-id"):
            raise Refused(f"{debug_rel} has another build ID than {rel}")
        claimed.add(debug_rel)
        report.append(f"{rel}: {os.path.getsize(path):,} bytes; {debug_rel}: {os.path.getsize(debug_path):,} bytes")
    stray = sorted(set(files_below(debug)) - claimed)
    if stray:
        raise Refused(f"the debug archive holds files no binary links: {stray}")
    return report


def unpack(archive, into):
    os.makedirs(into)
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            z.extractall(into)
    else:
        with tarfile.open(archive) as t:
            t.extractall(into)
    (top,) = os.listdir(into)
    return os.path.join(into, top)


# The faults the check must find, each with the words its refusal must hold.
FAULTS = (
    ("debug sections", "carries debug sections"),
    ("symbol table", "carries a symbol table"),
    ("CRC", "has CRC"),
    ("missing debug file", "which the debug archive lacks"),
    ("stray debug file", "files no binary links"),
)


def damaged_copy(objcopy, package, debug, work, what):
    """Copies of the two trees, damaged by one fault: (package tree, debug tree)."""
    binaries = sorted(f for f in files_below(package) if is_binary(os.path.join(package, f)))
    library = next(b for b in binaries if LIBRARY_NAMES.match(os.path.basename(b)))
    debug_files = sorted(files_below(debug))
    at = os.path.join(work, "faults", what.replace(" ", "-"))
    p, d = os.path.join(at, "package"), os.path.join(at, "debug")
    shutil.copytree(package, p, symlinks=True)
    shutil.copytree(debug, d, symlinks=True)
    lib = os.path.join(p, library)
    if what == "debug sections":
        run([objcopy, "--add-section", f".debug_info={os.path.join(d, debug_files[0])}", lib])
    elif what == "symbol table":
        run([objcopy, "--add-symbol", "cpudetect_fault=.text:0", lib])
    elif what == "CRC":
        with open(os.path.join(d, debug_files[0]), "ab") as f:
            f.write(b"\0")
    elif what == "missing debug file":
        os.remove(os.path.join(d, debug_files[-1]))
    else:
        with open(os.path.join(d, os.path.dirname(debug_files[0]), "other.debug"), "wb") as f:
            f.write(b"x")
    return p, d


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--objcopy", required=True)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run([args.cpack, "-B", work], cwd=args.build)
    archives = sorted(f for f in os.listdir(work) if f.endswith((".tar.gz", ".zip")))
    debug_archives = [a for a in archives if re.search(r"-debug\.(tar\.gz|zip)$", a)]
    if len(archives) != 2 or len(debug_archives) != 1:
        raise SystemExit(f"FAIL: cpack made {archives}, not a package archive and its -debug archive")
    (package_archive,) = set(archives) - set(debug_archives)
    package = unpack(os.path.join(work, package_archive), os.path.join(work, "package"))
    debug = unpack(os.path.join(work, debug_archives[0]), os.path.join(work, "debug"))
    if os.path.basename(package) != os.path.basename(debug):
        raise SystemExit(f"FAIL: the archives' top directories differ: {package}, {debug}")
    try:
        for line in check_trees(args.objdump, package, debug):
            print(line)
    except Refused as fault:
        raise SystemExit(f"FAIL: {fault}")
    for archive in archives:
        print(f"{archive}: {os.path.getsize(os.path.join(work, archive)):,} bytes")

    for what, words in FAULTS:
        p, d = damaged_copy(args.objcopy, package, debug, work, what)
        try:
            check_trees(args.objdump, p, d)
        except Refused as fault:
            if words not in str(fault):
                raise SystemExit(f"FAIL: a copy with a fault ({what}) was refused for another reason: {fault}")
            print(f"refused as it must be ({what}): {fault}")
            continue
        raise SystemExit(f"FAIL: the check passed archives with a fault: {what}")
    print("ok")


if __name__ == "__main__":
    main()
