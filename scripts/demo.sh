#!/usr/bin/env bash
# Builds the Linux library and the command-line host, then asks it the main questions:
# which service serves ARM, and which processor some real executables were built for.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset linux >/dev/null
cmake --build --preset linux --target cpudetect_cli
cli=build/linux/bin/cpudetect
set -x
"$cli" call ChooseCpuService '{"type":24}'
"$cli" analyze /bin/ls tests/fixtures/exec/arm-hf.elf tests/fixtures/exec/aarch64.o \
  tests/fixtures/exec/mips-be.o tests/fixtures/exec/pe-amd64.exe tests/fixtures/exec/riscv64.elf
"$cli" cpus x86
