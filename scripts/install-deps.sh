#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# Usage: scripts/install-deps.sh [--bench]   (--bench adds the benchmark-only packages)
set -euo pipefail

# clang builds the tree a second time; pkg-config is what the package tests consume it with.
packages=(cmake make g++ clang pkg-config libgtest-dev googletest g++-mingw-w64-x86-64-posix wine wine64)
# The fuzz targets link clang's fuzzer and sanitizer runtimes; valgrind checks the host's memory.
packages+=(libclang-rt-14-dev valgrind)
# The Python module's tests: pytest, and an offline pip install into a virtual environment
# with Debian's setuptools as the build backend.
packages+=(python3 python3-pytest python3-venv python3-pip python3-setuptools python3-wheel)
if [ "${1:-}" = "--bench" ]; then
  # Google Benchmark, the JSON and ELF libraries compared against, and the tools whose
  # figures stand beside the host's (readelf, file) or count system calls (strace).
  packages+=(libbenchmark-dev nlohmann-json3-dev rapidjson-dev libsimdjson-dev libelf-dev binutils file strace)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
