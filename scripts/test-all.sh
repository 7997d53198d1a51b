#!/usr/bin/env bash
# Builds and runs every test: the Linux tests, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the system tests (threads calling at once among them) under
# ThreadSanitizer, the Windows DLL's tests under wine, the Linux tests once
# more built with clang (a second compiler for the same code, about a minute), and once more
# as a unity build, every target one source file, which fails to compile when two files
# define the same name (about a minute); then the same questions to the Linux library and the
# Windows DLL, whose answers must not differ; the system tests and the host under valgrind;
# and each fuzz target for a bounded time. Fails if any fails.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

failed=()
for preset in linux asan tsan windows clang unity; do
  echo "=== $preset ==="
  if ! cmake --workflow --preset "$preset"; then
    failed+=("$preset")
  fi
done

echo "=== compare ==="
scripts/compare-builds.sh build/linux build/windows || failed+=(compare)
echo "=== valgrind ==="
scripts/valgrind-check.sh build/linux || failed+=(valgrind)
echo "=== fuzz ==="
cmake --workflow --preset fuzz || failed+=(fuzz)

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed: linux asan tsan windows clang unity compare valgrind fuzz"
