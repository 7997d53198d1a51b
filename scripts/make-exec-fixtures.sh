#!/bin/sh
# Builds the small real object files and executables under tests/fixtures/exec with Debian's
# cross toolchains, and records what readelf/objdump say about each in expected.tsv.
# Run by hand once (not in CI); installs the toolchains it needs when they are missing.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/tests/fixtures/exec"
mkdir -p "$out"

need_pkgs=""
need() { # package, program that it provides
  command -v "$2" >/dev/null 2>&1 || need_pkgs="$need_pkgs $1"
}
need gcc-arm-linux-gnueabihf   arm-linux-gnueabihf-gcc
need gcc-aarch64-linux-gnu     aarch64-linux-gnu-gcc
need gcc-mips-linux-gnu        mips-linux-gnu-gcc
need gcc-mipsel-linux-gnu      mipsel-linux-gnu-gcc
need gcc-powerpc-linux-gnu     powerpc-linux-gnu-gcc
need gcc-powerpc64le-linux-gnu powerpc64le-linux-gnu-gcc
need gcc-riscv64-linux-gnu     riscv64-linux-gnu-gcc
need gcc-sh4-linux-gnu         sh4-linux-gnu-gcc
need gcc-sparc64-linux-gnu     sparc64-linux-gnu-gcc
need gcc-mingw-w64-i686        i686-w64-mingw32-gcc
need gcc-mingw-w64-x86-64      x86_64-w64-mingw32-gcc
need binutils-multiarch        objdump
objdump --help 2>/dev/null | grep -q 'elf32-m32r-linux' || need_pkgs="$need_pkgs binutils-multiarch"
if [ -n "$need_pkgs" ]; then
  apt-get install -y --no-install-recommends $need_pkgs || {
    apt-get update && apt-get install -y --no-install-recommends $need_pkgs
  }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/t.c" <<'C'
int counter;
int add(int a, int b) { counter++; return a + b; }
C
cat >"$work/m.c" <<'C'
int main(void) { return 0; }
C

# name, compiler, extra flags: an object file each (small, and no libc is needed).
while read -r name cc flags; do
  [ -n "$name" ] || continue
  $cc -Os -c $flags "$work/t.c" -o "$out/$name"
done <<'LIST'
arm-hf.o        arm-linux-gnueabihf-gcc
arm-soft.o      arm-linux-gnueabihf-gcc -mfloat-abi=soft
aarch64.o       aarch64-linux-gnu-gcc
aarch64-be.o    aarch64-linux-gnu-gcc -mbig-endian
mips-be.o       mips-linux-gnu-gcc
mips-r2-be.o    mips-linux-gnu-gcc -mips32r2 -mno-abicalls -fno-pic
mips64-be.o     mips-linux-gnu-gcc -mabi=64 -march=mips64r2
mipsel.o        mipsel-linux-gnu-gcc
ppc.o           powerpc-linux-gnu-gcc
ppc64le.o       powerpc64le-linux-gnu-gcc
riscv64.o       riscv64-linux-gnu-gcc
riscv32.o       riscv64-linux-gnu-gcc -march=rv32imac -mabi=ilp32
sh4.o           sh4-linux-gnu-gcc
sh4-be.o        sh4-linux-gnu-gcc -mb
sparc64.o       sparc64-linux-gnu-gcc
sparc32.o       sparc64-linux-gnu-gcc -m32
x86.o           x86_64-linux-gnu-gcc -m32
x86-64.o        x86_64-linux-gnu-gcc
pe-i386.obj     i686-w64-mingw32-gcc
pe-amd64.obj    x86_64-w64-mingw32-gcc
LIST

# Small executables: a linked file carries program headers and more sections.
arm-linux-gnueabihf-gcc -Os -static -nostdlib -e add "$work/t.c" -o "$out/arm-hf.elf"
riscv64-linux-gnu-gcc -Os -static -nostdlib -e add "$work/t.c" -o "$out/riscv64.elf"
# The two PE programs hold mingw-w64 runtime code; its notice is kept in LICENSE.mingw-w64.
i686-w64-mingw32-gcc -Os -s "$work/m.c" -o "$out/pe-i386.exe"
x86_64-w64-mingw32-gcc -Os -s "$work/m.c" -o "$out/pe-amd64.exe"

# Files of machines without a compiler here: objcopy wraps a few bytes of data into an
# object of the target's format (binutils-multiarch knows these targets).
printf 'data' >"$work/data.bin"
while read -r name bfd arch; do
  [ -n "$name" ] || continue
  objcopy -I binary -O "$bfd" -B "$arch" "$work/data.bin" "$out/$name"
done <<'LIST'
m68k.o          elf32-m68k          m68k
ia64.o          elf64-ia64-little   ia64
m32r.o          elf32-m32r-linux    m32r
sh-linux.o      elf32-sh-linux      sh
mips-plain.o    elf32-tradbigmips   mips
pe-arm64.exe    pei-aarch64-little  aarch64
coff-arm64.obj  pe-aarch64-little   aarch64
LIST

# A few small real files made by others' toolchains (see the corpus's README for their origin
# and licences), copied under names that say what they are.
corpus=${CORPUS:-$root/../shared/corpus}/objects
while read -r name src; do
  [ -n "$name" ] || continue
  cp "$corpus/$src" "$out/$name"
done <<'LIST'
pe-armnt.exe            binary-samples/pe-Windows-ARMv7-Thumb2LE-HelloWorld
sparc-solaris.elf       pyelftools/test/testfiles_for_unittests/exe_solaris32_cc.sparc.elf
mips64el-cpic.o         pyelftools/test/testfiles_for_readelf/mips64-relocs-le.o.elf
armhf-pyelftools.o      pyelftools/test/testfiles_for_readelf/simple_armhf_gcc.o.elf
s390x.o                 pyelftools/test/testfiles_for_readelf/s390x-relocs.o.elf
loongarch64.o           pyelftools/test/testfiles_for_readelf/loongarch64-relocs.o.elf
x86-corrupt-sh.elf      pyelftools/test/testfiles_for_unittests/corrupt_sh.elf
x86-corrupt-shstrndx.elf pyelftools/_other_refs/test/testfiles_for_unittests/corrupt_e_shstrndx.elf
bogus-sh-size.elf       pyelftools/test/testfiles_for_unittests/section_header_bogus_size.elf
x64-bad-sections.elf    pyelftools/test/testfiles_for_unittests/x64_bad_sections.elf
LIST
# Their notices travel with them (tests/fixtures/README.md says which file each covers).
cp "$corpus/binary-samples/MIT_LICENSE" "$out/LICENSE.binary-samples"
cp "$corpus/pyelftools/LICENSE.pyelftools" "$out/LICENSE.pyelftools"

# Expected answers, from the tools' own reading of each file. ELF: readelf -h gives the class,
# the machine number and the flags word (e_machine is read as a number from the raw header,
# since readelf prints names). PE: objdump -f names the architecture; the PE machine field is
# read from the file itself.
{
  printf 'file\tformat\tmachine\tflags\tclass\tdata\tarch\n'
  for f in "$out"/*; do
    base=$(basename "$f")
    case "$base" in expected.tsv|README*|LICENSE.*) continue ;; esac
    if readelf -h "$f" >/dev/null 2>&1; then
      class=$(readelf -h "$f" | awk -F: '/Class:/ {gsub(/ /,"",$2); print $2}')
      data=$(readelf -h "$f" | awk -F: '/Data:/ {print ($2 ~ /big/) ? "big" : "little"}')
      flags=$(readelf -h "$f" | awk -F: '/Flags:/ {split($2,a,","); gsub(/ /,"",a[1]); print a[1]}')
      if [ "$data" = big ]; then
        machine=$(od -An -tu1 -j18 -N2 "$f" | awk '{print $1*256+$2}')
      else
        machine=$(od -An -tu1 -j18 -N2 "$f" | awk '{print $2*256+$1}')
      fi
      bits=$(echo "$class" | sed 's/ELF//')
      arch=$(objdump -f "$f" 2>/dev/null | awk '/architecture:/ {sub(",","",$2); print $2}')
      printf '%s\telf\t%s\t%s\t%s\t%s\t%s\n' "$base" "$machine" "$flags" "$bits" "$data" "${arch:--}"
    else
      arch=$(objdump -f "$f" | awk '/architecture:/ {sub(",","",$2); print $2}')
      if [ "$(head -c2 "$f")" = MZ ]; then
        peoff=$(od -An -tu4 -j60 -N4 "$f" | tr -d ' ')
        machine=$(od -An -tx2 -j$((peoff + 4)) -N2 "$f" | tr -d ' ')
      else
        machine=$(od -An -tx2 -N2 "$f" | tr -d ' ')
      fi
      printf '%s\tcoff\t0x%s\t-\t-\tlittle\t%s\n' "$base" "$machine" "${arch:--}"
    fi
  done
} >"$out/expected.tsv"
ls -l "$out"
