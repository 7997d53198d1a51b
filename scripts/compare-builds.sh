#!/usr/bin/env bash
# Asks the Linux library and the Windows DLL (under wine) the same questions through the same
# host and fails when any answer differs: every seed request, every family's names and
# fallbacks by processor ID, every seed and fixture file (the damaged ones among them), and a
# sparse V850 file of 4 GiB made here. Both builds come from one source tree, so one answer
# that differs is a fault of one platform layer.
#
# Usage: scripts/compare-builds.sh [LINUX_BUILD [WINDOWS_BUILD]]   (default build/linux, build/windows)
set -uo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build/linux}
windows_build=${2:-build/windows}
linux_host=("$linux_build/bin/cpudetect")
windows_host=("$windows_build/wine-run.sh" "$windows_build/bin/cpudetect.exe")
for program in "${linux_host[0]}" "${windows_host[0]}" "${windows_host[1]}"; do
  if [ ! -x "$program" ]; then
    echo "compare-builds.sh: $program is missing; build the linux and windows presets first" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same command through both hosts; wine's line ends are CR LF.
both() {
  local name=$1 input=$2
  shift 2
  "${linux_host[@]}" "$@" <"$input" >"$work/$name.linux" 2>&1
  echo "exit $?" >>"$work/$name.linux"
  "${windows_host[@]}" "$@" <"$input" 2>&1 | tr -d '\r' >"$work/$name.windows"
  echo "exit ${PIPESTATUS[0]}" >>"$work/$name.windows"
}

# Each seed request on a line of its own, then every name, short name and fallback question
# over each family's processor IDs, and a service question per family: one host start each.
for seed in fuzz/corpus/dispatch/*; do
  tr '\n' ' ' <"$seed"
  echo
done >"$work/requests"
for family in $(seq 0 55); do  # every family code, and a few past the last
  echo "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":$family},\"id\":$family}"
  for minor in $(seq -1 300); do
    for method in CpuNameLookup CpuShortNameLookup NextCompatibleCore; do
      echo "{\"jsonrpc\":\"2.0\",\"method\":\"$method\",\"params\":{\"cpuMajorType\":$family,\"cpuMinorType\":$minor,\"cpuCoprocType\":1},\"id\":$minor}"
    done
  done
done >>"$work/requests"
both requests "$work/requests" rpc
# The seed header claims 65,535 sections of 65,535 bytes (section 1 the name table); the file
# is that long but holds only the names, a note and two section headers, the last one the
# note's: every entry is walked and positions past 4 GiB are read.
put_bytes() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
sparse="$work/v850-sparse.elf"
cp fuzz/corpus/analyze/v850-sparse-header.elf "$sparse"
truncate -s $((52 + 65535 * 65535)) "$sparse"
put_bytes "$sparse" 200 '\0.note.renesas\0'
put_bytes "$sparse" 300 '\x04\0\0\0\x04\0\0\0\x04\0\0\0REL\0\x01\0\0\0'
put_bytes "$sparse" $((52 + 65535)) '\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\xc8\0\0\0\x0f\0\0\0'
put_bytes "$sparse" $((52 + 65534 * 65535)) '\x01\0\0\0\x07\0\0\0\0\0\0\0\0\0\0\0\x2c\x01\0\0\x14\0\0\0'
{
  find fuzz/corpus/analyze fuzz/corpus/classify tests/fixtures/exec -type f | LC_ALL=C sort
  echo "$sparse"
} >"$work/files"
# One thread: the library's diagnostics then keep their place among the answers.
both files /dev/null analyze -j 1 --json -f "$work/files"

status=0
for answer in "$work"/*.linux; do
  name=$(basename "$answer" .linux)
  if ! cmp -s "$answer" "$work/$name.windows"; then
    echo "compare-builds.sh: $name answers differently on Windows:" >&2
    diff "$answer" "$work/$name.windows" | head -20 >&2
    status=1
  fi
done
echo "compare-builds.sh: $(wc -l <"$work/requests") requests and $(wc -l <"$work/files") files:" \
  "$([ $status -eq 0 ] && echo "the same answers on both" || echo "answers differ")"
exit $status
