#!/usr/bin/env bash
# Runs the fuzz targets for longer than the tests do: builds the fuzz preset, then fuzzes each
# target in turn with several worker processes, over a corpus kept outside the tree (seeded
# from fuzz/corpus/<target>), and prints what each run covered and found.
#
# Usage: scripts/fuzz.sh [-t SECONDS] [-j WORKERS] [-c DIR] [-k] [TARGET...]
#   -t SECONDS  wall-clock time per target (default 600); CPU time is SECONDS x WORKERS
#   -j WORKERS  worker processes per target (default 2)
#   -c DIR      corpus and findings directory (default ~/.cache/cpudetect-fuzz); it keeps
#               <target>/ (the grown corpus), findings/<target>-* and logs/<target>/
#   -k          keep going after a finding, collecting every distinct one
#   TARGET      dispatch, analyze, classify, deffile, namelist, switchfile, redirect, format,
#               paths (default: all of them)
# Exit status: 0 when no target found anything, 1 when one did, 2 on bad usage or build failure.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=600
workers=2
work="${HOME:-/tmp}/.cache/cpudetect-fuzz"
keep_going=0
while getopts "t:j:c:kh" option; do
  case "$option" in
  t) seconds=$OPTARG ;;
  j) workers=$OPTARG ;;
  c) work=$OPTARG ;;
  k) keep_going=1 ;;
  *)
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
  esac
done
shift $((OPTIND - 1))

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$workers}"
if ! cmake --preset fuzz >/dev/null || ! cmake --build --preset fuzz; then
  echo "fuzz.sh: the fuzz preset did not build" >&2
  exit 2
fi

mkdir -p "$work/findings"
work=$(cd "$work" && pwd)
found=()
for target in "${targets[@]}"; do
  program="$root/build/fuzz/bin/fuzz_$target"
  if [ ! -x "$program" ]; then
    echo "fuzz.sh: no target $target" >&2
    exit 2
  fi
  corpus="$work/$target"
  logs="$work/logs/$target"
  scratch="$work/tmp/$target"
  mkdir -p "$corpus" "$logs" "$scratch"
  before=$(find "$work/findings" -name "$target-*" | wc -l)
  options=(-fork="$workers" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -close_fd_mask=2
    -artifact_prefix="$work/findings/$target-")
  [ "$keep_going" -eq 1 ] && options+=(-ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  [ -f "$root/fuzz/dict/$target.dict" ] && options+=(-dict="$root/fuzz/dict/$target.dict")
  echo "=== $target: ${seconds}s x $workers workers on $(git -C "$root" rev-parse --short HEAD) ==="
  start=$(date +%s)
  # The fork mode's workers leave their logs in the working directory.
  (cd "$logs" && TMPDIR="$scratch" "$program" "${options[@]}" "$corpus" "$root/fuzz/corpus/$target" \
    >"$logs/main.log" 2>&1)
  status=$?
  elapsed=$(($(date +%s) - start))
  after=$(find "$work/findings" -name "$target-*" | wc -l)
  summary=$(grep -E '^#[0-9]+' "$logs/main.log" | tail -1)
  echo "$target: status $status after ${elapsed}s; last: ${summary:-none}; corpus $(find "$corpus" -type f | wc -l) inputs"
  if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
    found+=("$target")
    echo "$target: findings in $work/findings ($((after - before)) new); log $logs/main.log"
    grep -E 'FUZZ FINDING|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$logs/main.log" | head -5
  fi
done

if [ ${#found[@]} -ne 0 ]; then
  echo "FOUND: ${found[*]}"
  exit 1
fi
echo "nothing found: ${targets[*]}"
