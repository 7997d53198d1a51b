"""The tests run against the real library: the one CPUDETECT_LIBRARY names, else the Linux
build's (build/linux, made by `cmake --workflow --preset linux`); and against the installed
module, or the one in the tree when none is installed."""

import os
import pathlib
import sys

import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[3]
BUILT_LIBRARY = REPOSITORY / "build" / "linux" / "bin" / "libcpudetect.so.1"

try:
    import cpudetect  # noqa: F401
except ImportError:
    sys.path.insert(0, str(REPOSITORY / "bindings" / "python" / "src"))

if not os.environ.get("CPUDETECT_LIBRARY") and BUILT_LIBRARY.is_file():
    os.environ["CPUDETECT_LIBRARY"] = str(BUILT_LIBRARY)


def pytest_configure(config):
    if not os.environ.get("CPUDETECT_LIBRARY"):
        raise pytest.UsageError(f"no library to test: set CPUDETECT_LIBRARY, or build {BUILT_LIBRARY}")
