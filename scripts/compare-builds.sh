#!/usr/bin/env bash
# Asks the Linux library and the Windows DLL (under wine) the same questions through the same
# host and fails when any answer differs: every seed request, every family's names and
# fallbacks by processor ID, and every seed and fixture file. Both builds come from one source tree, so one answer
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
for family in $(seq 0 25); do
  echo "{\"jsonrpc\":\"2.0\",\"method\":\"ChooseCpuService\",\"params\":{\"type\":$family},\"id\":$family}"
  for minor in $(seq -1 300); do
    for method in CpuNameLookup CpuShortNameLookup NextCompatibleCore; do
      echo "{\"jsonrpc\":\"2.0\",\"method\":\"$method\",\"params\":{\"cpuMajorType\":$family,\"cpuMinorType\":$minor,\"cpuCoprocType\":1},\"id\":$minor}"
    done
  done
done >>"$work/requests"
both requests "$work/requests" rpc
find fuzz/corpus/analyze fuzz/corpus/classify tests/fixtures/exec -type f | LC_ALL=C sort >"$work/files"
both files /dev/null analyze --json -f "$work/files"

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
