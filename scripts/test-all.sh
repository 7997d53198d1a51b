#!/usr/bin/env bash
# Builds and runs every test: the Linux tests, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the system tests (threads calling at once among them) under
# ThreadSanitizer, the Windows DLL's tests under wine, the Linux tests once
# more built with clang (a second compiler for the same code, about a minute), and once more
# as a unity build, every target one source file, which fails to compile when two files
# define the same name (about a minute); the release builds for both platforms, tested and
# packed, whose archives must carry stripped binaries and separate debug files that match
# them (about three minutes); then the same questions to the Linux library and the
# Windows DLL, whose answers must not differ; the Python module, installed with pip into a
# virtual environment and tested with pytest through the Linux library; the system tests and
# the host under valgrind; and each fuzz target for a bounded time. Fails if any fails.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

failed=()
for preset in linux asan tsan windows clang unity release release-windows; do
  echo "=== $preset ==="
  if ! cmake --workflow --preset "$preset"; then
    failed+=("$preset")
  fi
done

echo "=== compare ==="
scripts/compare-builds.sh build/linux build/windows || failed+=(compare)
echo "=== python ==="
# pip builds in the tree it is given, so it gets a copy; the virtual environment sees Debian's
# setuptools (the build backend, no index needed) and pytest.
python_test() {
  local work=build/python python="${PYTHON:-/usr/bin/python3}"
  rm -rf "$work" && mkdir -p "$work" && cp -r bindings/python "$work/source" &&
    "$python" -m venv --system-site-packages "$work/venv" &&
    "$work/venv/bin/pip" install -q --no-build-isolation --no-index "$work/source" &&
    CPUDETECT_LIBRARY="$PWD/build/linux/bin/libcpudetect.so.1" \
      "$work/venv/bin/python" -m pytest -q -p no:cacheprovider bindings/python/tests
}
python_test || failed+=(python)
echo "=== valgrind ==="
scripts/valgrind-check.sh build/linux || failed+=(valgrind)
echo "=== fuzz ==="
cmake --workflow --preset fuzz || failed+=(fuzz)

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed: linux asan tsan windows clang unity release release-windows compare python valgrind fuzz"
