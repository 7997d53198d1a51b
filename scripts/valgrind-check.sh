#!/usr/bin/env bash
# Runs the system tests and the command-line host over the fixtures under valgrind's memcheck,
# child processes included: any memory error, and any block definitely or indirectly lost,
# fails the check. Needs a Linux build (cmake --workflow --preset linux builds build/linux).
#
# Usage: scripts/valgrind-check.sh [BUILD_DIR]   (default build/linux)
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/linux}"
bin="$build/bin"
for program in "$bin/test_system" "$bin/cpudetect"; do
  if [ ! -x "$program" ]; then
    echo "valgrind-check: $program is missing; build the linux preset first" >&2
    exit 2
  fi
done

# Memcheck ends a program with its own status on an error; 99 stays apart from the host's own
# statuses (1 is an error answered by the library, which some of the runs below expect).
memcheck=(valgrind -q --trace-children=yes --error-exitcode=99 --leak-check=full
  --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect)
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
failed=()
runs=0

# check NAME EXPECTED_STATUSES COMMAND...: runs the command under memcheck; fails on a
# memcheck report or on a status not in the list.
check() {
  local name=$1 statuses=$2
  shift 2
  runs=$((runs + 1))
  "${memcheck[@]}" "$@" >"$log/out" 2>"$log/err" </dev/null
  local status=$?
  if [ "$status" -eq 99 ] || grep -q '^==[0-9]*==' "$log/err" || [[ " $statuses " != *" $status "* ]]; then
    failed+=("$name")
    echo "--- $name: status $status"
    tail -40 "$log/err"
  fi
}

# check_rpc NAME: the requests on standard input, one per line, through "cpudetect rpc".
check_rpc() {
  local name=$1
  runs=$((runs + 1))
  "${memcheck[@]}" "$bin/cpudetect" rpc >"$log/out" 2>"$log/err" <"$log/requests"
  local status=$?
  if [ "$status" -eq 99 ] || grep -q '^==[0-9]*==' "$log/err"; then
    failed+=("$name")
    echo "--- $name: status $status"
    tail -40 "$log/err"
  fi
}

check system-tests "0" "$bin/test_system"

fixtures=(tests/fixtures/exec/*)
check analyze "0 1" "$bin/cpudetect" analyze "${fixtures[@]}"
check analyze-json "0 1" "$bin/cpudetect" analyze --json "${fixtures[@]}"
check analyze-log "0 1" "$bin/cpudetect" --log --switch SpeedupRefresh=0 analyze "${fixtures[@]:0:4}"
for family in ppc arm arm64 68k x86 mips v850 riscv 6 36; do
  check "cpus-$family" "0 1" "$bin/cpudetect" cpus "$family"
done
check cpus-json "0" "$bin/cpudetect" cpus --json arm

# Every method, with good and bad parameters, and requests that are not requests.
cat >"$log/requests" <<'EOF'
{"jsonrpc":"2.0","method":"ChooseCpuService","params":{"type":24},"id":1}
{"jsonrpc":"2.0","method":"ChooseCpuService","params":{"type":-1},"id":2}
{"jsonrpc":"2.0","method":"AnalyzeExecFile","params":{"filename":"tests/fixtures/exec/riscv64.o"},"id":3}
{"jsonrpc":"2.0","method":"AnalyzeExecFile","params":{"filename":"tests/fixtures/exec"},"id":4}
{"jsonrpc":"2.0","method":"AnalyzeExecFile","params":{},"id":5}
{"jsonrpc":"2.0","method":"CpuMinorFromCpuList","params":{"cpuMajorType":16,"cpuMinorType":3,"coreList":"ppc603,core_ppc405"},"id":6}
{"jsonrpc":"2.0","method":"NextCompatibleCore","params":{"cpuMajorType":24,"cpuMinorType":3},"id":7}
{"jsonrpc":"2.0","method":"CpuNameLookup","params":{"cpuMajorType":3,"cpuMinorType":2,"cpuCoprocType":1},"id":8}
{"jsonrpc":"2.0","method":"CpuNameLookup","params":{"cpuMajorType":6,"cpuMinorType":1,"cpuCoprocType":0},"id":9}
{"jsonrpc":"2.0","method":"CpuShortNameLookup","params":{"cpuMajorType":14,"cpuMinorType":1},"id":10}
{"jsonrpc":"2.0","method":"Nope","params":{},"id":11}
{"jsonrpc":"2.0","method":"ChooseCpuService","params":{"type":24},"id":"a","id":[1,{"x":null}]}
[1]
{"unterminated": "text
{"method":"Nope","params":[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]],"id":true}
EOF
for file in tests/fixtures/json/*; do
  tr -d '\n\r' <"$file" >>"$log/requests"
  echo >>"$log/requests"
done
check_rpc rpc
check call "0 1" "$bin/cpudetect" call CpuNameLookup '{"cpuMajorType":24,"cpuMinorType":2,"cpuCoprocType":0}'

if [ ${#failed[@]} -ne 0 ]; then
  echo "valgrind-check FAILED: ${failed[*]}"
  exit 1
fi
echo "valgrind-check: $runs runs, no memory error and no leak"
