"""The Python module through the real library: answers, the text encoding of paths, errors,
the search for the library, and calls from several threads."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

import cpudetect

REPOSITORY = pathlib.Path(__file__).resolve().parents[3]
FIXTURES = REPOSITORY / "tests" / "fixtures" / "exec"
OBJECT_FILES = sorted(p for p in FIXTURES.iterdir() if p.suffix in (".o", ".elf", ".exe", ".obj"))
LIBRARY = pathlib.Path(os.environ["CPUDETECT_LIBRARY"]).resolve()
NO_ERROR = {"msg": "", "fatal": False}


def host_answer(method, params):
    """The result the command-line host beside the library gets for the same request."""
    host = LIBRARY.parent / "cpudetect"
    out = subprocess.run([str(host), "--library", str(LIBRARY), "call", method, json.dumps(params)],
                         stdout=subprocess.PIPE, check=False).stdout
    return json.loads(out)["result"]


@pytest.mark.parametrize("path", OBJECT_FILES, ids=lambda p: p.name)
def test_every_fixture_is_answered_as_the_host_is_answered(path):
    expected = host_answer("AnalyzeExecFile", {"filename": str(path)})
    if expected["error"]["fatal"]:
        with pytest.raises(cpudetect.FatalError) as caught:
            cpudetect.analyze(path)
        assert caught.value.result == expected
        assert caught.value.message == expected["error"]["msg"]
    else:
        assert cpudetect.analyze(path) == expected


def test_analyze_answers_family_variant_class_and_format():
    assert cpudetect.analyze(FIXTURES / "arm-hf.elf") == {
        "cpuFamilyType": 24, "cpuMinorType": 3, "cpuMinorSeriesType": 0, "cpuCoprocType": 0,
        "fCodeCrossEndian": False, "flags": 0x5000400, "binClass": 32, "binFormat": 3, "error": NO_ERROR,
    }
    pe = cpudetect.analyze(FIXTURES / "pe-amd64.exe")
    assert (pe["cpuFamilyType"], pe["cpuMinorType"], pe["binClass"], pe["binFormat"]) == (4, 5, 64, 6)


@pytest.mark.parametrize("name", ["café-ü.elf", "名前.elf", "a b'\"\\.elf", "\x7f\x01tab\t.elf"])
def test_paths_reach_the_library_as_the_file_system_names_them(tmp_path, name):
    # Each byte of the encoded name must arrive as that byte: a \u escape above 0xFF, or one
    # naming a character rather than a byte, would open another file or none.
    path = tmp_path / name
    shutil.copy(FIXTURES / "arm-hf.elf", path)
    for given in (path, str(path), os.fsencode(path)):
        assert cpudetect.analyze(given)["cpuFamilyType"] == 24
    # ... and a path in an answer comes back as it was given.
    missing = tmp_path / ("missing-" + name)
    assert cpudetect.analyze(missing)["error"] == {"msg": f"Couldn't open {missing}", "fatal": False}


@pytest.mark.skipif(os.name == "nt", reason="POSIX file names are bytes")
def test_a_file_name_that_is_no_utf8_is_read_and_answered_byte_for_byte(tmp_path):
    path = os.path.join(os.fsencode(tmp_path), b"\xff\xfe-latin1-\xe9.elf")
    shutil.copy(FIXTURES / "arm-hf.elf", path)
    assert cpudetect.analyze(path)["cpuFamilyType"] == 24
    text = path + b".txt"
    with open(text, "wb") as f:
        f.write(b"no object file")
    with pytest.raises(cpudetect.FatalError) as caught:
        cpudetect.analyze(os.fsdecode(text))
    assert os.fsencode(caught.value.message) == b"Unrecognized file format for executable '" + text + b"'"


def test_a_nul_in_a_text_is_refused_before_the_library_sees_it():
    # The library drops \u0000, so the name would silently become another.
    with pytest.raises(ValueError, match="NUL"):
        cpudetect.analyze(str(FIXTURES / "arm-hf.elf") + "\0.txt")
    with pytest.raises(ValueError, match="NUL"):
        cpudetect.call("CpuMinorFromCpuList", cpuMajorType=24, cpuMinorType=9999, coreList=b"cortexa9\0")


def test_fatal_results_raise_with_the_message_and_the_result():
    readme = REPOSITORY / "README.md"
    with pytest.raises(cpudetect.FatalError) as caught:
        cpudetect.analyze(readme)
    error = caught.value
    assert error.method == "AnalyzeExecFile"
    assert error.message == f"Unrecognized file format for executable '{readme}'"
    assert error.message in str(error)
    assert error.result["error"] == {"msg": error.message, "fatal": True}
    assert error.result["cpuFamilyType"] == 0


@pytest.mark.parametrize("method, params, code, message", [
    ("Nope", {}, -32601, "unknown message"),
    ("choosecpuservice", {"type": 24}, -32601, "unknown message"),
    ("ChooseCpuService", {"type": 1.5}, -32700, "unexpected '.' after value"),
    ("ChooseCpuService", {"type": 2**70}, -32700, "integer value out of range"),
])
def test_jsonrpc_errors_raise_with_code_and_message(method, params, code, message):
    with pytest.raises(cpudetect.RpcError) as caught:
        cpudetect.call(method, **params)
    assert (caught.value.method, caught.value.code) == (method, code)
    assert message in caught.value.message
    assert str(code) in str(caught.value)


def test_non_fatal_messages_stay_in_the_result():
    assert cpudetect.choose_cpu_service(0) == {
        "cpuInfo": {"cpuType": 0, "cpuServiceName": "", "cpuAcronym": ""},
        "error": {"msg": "Unknown CPU type", "fatal": False},
    }
    assert cpudetect.call("ChooseCpuService", type="24") == {"error": {"msg": "Required parameter missing", "fatal": False}}


# Each lookup function, the request it stands for, and one member of its answer.
LOOKUPS = [
    (cpudetect.choose_cpu_service, (16,), "ChooseCpuService", {"type": 16},
     lambda r: r["cpuInfo"], {"cpuType": 16, "cpuServiceName": "PPCService", "cpuAcronym": "ppc"}),
    (cpudetect.cpu_name_lookup, (16, 100), "CpuNameLookup", {"cpuMajorType": 16, "cpuMinorType": 100, "cpuCoprocType": 0},
     lambda r: (r["cpuName"], r["coprocName"], r["cpuNameIsFamilyName"]), ("PowerPC 8641", None, False)),
    (cpudetect.cpu_name_lookup, (3, 6, 1), "CpuNameLookup", {"cpuMajorType": 3, "cpuMinorType": 6, "cpuCoprocType": 1},
     lambda r: (r["cpuName"], r["coprocName"]), ("68040", "MC68881")),
    (cpudetect.cpu_name_lookup, (30, 11), "CpuNameLookup", {"cpuMajorType": 30, "cpuMinorType": 11, "cpuCoprocType": 0},
     lambda r: (r["cpuName"], r["cpuNameIsFamilyName"]), (None, True)),
    (cpudetect.cpu_short_name_lookup, (24, 48), "CpuShortNameLookup", {"cpuMajorType": 24, "cpuMinorType": 48},
     lambda r: r["cpuShortName"], "cortexa9"),
    (cpudetect.cpu_minor_from_cpu_list, (24, 9999, ["foo", "CortexA9"]), "CpuMinorFromCpuList",
     {"cpuMajorType": 24, "cpuMinorType": 9999, "coreList": "foo,CortexA9"}, lambda r: r["cpuMinorType"], 48),
    (cpudetect.cpu_minor_from_cpu_list, (24, 9999, "foo, cortexa9"), "CpuMinorFromCpuList",
     {"cpuMajorType": 24, "cpuMinorType": 9999, "coreList": "foo, cortexa9"}, lambda r: r["cpuMinorType"], -1),
    (cpudetect.next_compatible_core, (16, 100), "NextCompatibleCore", {"cpuMajorType": 16, "cpuMinorType": 100},
     lambda r: r["cpuMinorResponse"], 179),
]


@pytest.mark.parametrize("function, args, method, params, member, expected", LOOKUPS,
                         ids=[f"{l[0].__name__}{l[1]}" for l in LOOKUPS])
def test_lookups_ask_their_method(function, args, method, params, member, expected):
    result = function(*args)
    assert member(result) == expected
    assert result["error"] == NO_ERROR
    assert result == host_answer(method, params)


@pytest.mark.parametrize("args, error", [
    ((2**31, 0), ValueError), ((0, -(2**31) - 1), ValueError), ((True, 0), TypeError), (("24", 0), TypeError),
])
def test_lookups_refuse_numbers_the_library_would_cut_to_32_bits(args, error):
    with pytest.raises(error):
        cpudetect.cpu_short_name_lookup(*args)


def test_the_library_is_started_once_and_stays():
    assert cpudetect.load() == cpudetect.library_path() == os.environ["CPUDETECT_LIBRARY"]
    with pytest.raises(cpudetect.CpuDetectError, match="already started"):
        cpudetect.load(library="/elsewhere/libcpudetect.so.1")
    with pytest.raises(cpudetect.CpuDetectError, match="already started"):
        cpudetect.load(program="/elsewhere/host")


def test_the_version_is_the_project_version():
    header = (REPOSITORY / "include" / "cpudetect" / "cpudetect.h").read_text()
    assert cpudetect.__version__ == re.search(r'#define CPUDETECT_VERSION_STRING "([^"]+)"', header).group(1)


def run_python(code, env_changes, tmp_path, package_copy=False):
    """Runs code in a fresh interpreter with the environment changed (None removes a
    variable), importing the package these tests import, or with package_copy a copy of it
    in tmp_path/packages."""
    env = dict(os.environ)
    env.pop("CPUDETECT_LIBRARY", None)
    for name, value in env_changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    packages = tmp_path / "packages" if package_copy else pathlib.Path(cpudetect.__file__).parents[1]
    env["PYTHONPATH"] = str(packages)
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, check=False)
    return done.returncode, done.stdout.strip(), done.stderr


def copy_package(tmp_path):
    copy = tmp_path / "packages" / "cpudetect"
    shutil.copytree(pathlib.Path(cpudetect.__file__).parent, copy, ignore=shutil.ignore_patterns("__pycache__"))
    return copy


FIND = """
import cpudetect
try:
    print(cpudetect.choose_cpu_service(24)["cpuInfo"]["cpuAcronym"], cpudetect.library_path())
except cpudetect.LibraryError as error:
    print("LibraryError:", error)
"""


@pytest.mark.skipif(os.name == "nt", reason="the POSIX loader's search path")
def test_the_library_is_found_by_variable_then_beside_the_package_then_by_the_loader(tmp_path):
    package = copy_package(tmp_path)
    beside = package / "libcpudetect.so.1"
    loader_dir = str(LIBRARY.parent)

    # Beside the package, though the loader could find one too.
    shutil.copy(LIBRARY, beside)
    assert run_python(FIND, {"LD_LIBRARY_PATH": loader_dir}, tmp_path, True)[1] == f"arm {beside}"
    # The variable before the file beside the package.
    assert run_python(FIND, {"CPUDETECT_LIBRARY": str(LIBRARY)}, tmp_path, True)[1] == f"arm {LIBRARY}"
    # A file named or found is the one used, even when it does not load.
    status, out, _ = run_python(FIND, {"CPUDETECT_LIBRARY": str(tmp_path / "none.so")}, tmp_path, True)
    assert out.startswith(f"LibraryError: cannot load {tmp_path / 'none.so'} (named by CPUDETECT_LIBRARY)")
    beside.write_bytes(b"not a library")
    status, out, _ = run_python(FIND, {"LD_LIBRARY_PATH": loader_dir}, tmp_path, True)
    assert out.startswith(f"LibraryError: cannot load {beside} (beside the cpudetect package)")
    # With neither, the system's loader, by the soname.
    beside.unlink()
    assert run_python(FIND, {"LD_LIBRARY_PATH": loader_dir}, tmp_path, True)[1] == "arm libcpudetect.so.1"
    status, out, _ = run_python(FIND, {"LD_LIBRARY_PATH": None}, tmp_path, True)
    assert out.startswith("LibraryError: cannot find libcpudetect.so.1: CPUDETECT_LIBRARY is not set,")
    assert str(beside) in out


def test_load_names_the_library_and_the_program(tmp_path):
    code = f"""
    import cpudetect
    print(cpudetect.load({str(LIBRARY)!r}, program={str(tmp_path / 'host')!r}))
    print(cpudetect.cpu_short_name_lookup(24, 48)["cpuShortName"])
    """
    status, out, err = run_python(code, {}, tmp_path)
    assert (status, out.splitlines()) == (0, [str(LIBRARY), "cortexa9"]), err


def test_calls_from_many_threads_each_get_their_own_answer(tmp_path):
    # A fresh process, so that the threads, let go together, also race to load and start the
    # library (the start made slower here, to widen the race): it must happen once. The
    # calls then run at once; each thread's answers must be its own.
    code = f"""
    import threading, time, cpudetect
    starts = []
    real_start = cpudetect._start
    def counted_start(*args):
        starts.append(1)
        time.sleep(0.05)
        return real_start(*args)
    cpudetect._start = counted_start
    codes = [10, 3, 21, 39, 24, 36, 41, 46, 33, 4, 43, 38]
    files = [{str(FIXTURES / 'arm-hf.elf')!r}, {str(FIXTURES / 'pe-amd64.exe')!r}]
    together = threading.Barrier(len(codes))
    wrong = []
    def work(i):
        together.wait()
        for n in range(300):
            try:
                got = cpudetect.choose_cpu_service(codes[i])["cpuInfo"]["cpuType"]
                family = cpudetect.analyze(files[(i + n) % 2])["cpuFamilyType"]
            except Exception as error:
                wrong.append(repr(error))
                continue
            if got != codes[i] or family != (24, 4)[(i + n) % 2]:
                wrong.append((i, n, got, family))
    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(codes))]
    for t in threads: t.start()
    for t in threads: t.join()
    print(len(starts), len(wrong), wrong[:3])
    """
    status, out, err = run_python(code, {"CPUDETECT_LIBRARY": str(LIBRARY)}, tmp_path)
    assert (status, out) == (0, "1 0 []"), err
