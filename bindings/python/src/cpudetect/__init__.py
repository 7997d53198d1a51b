"""cpudetect for Python build scripts: which processor an object file was built for, and the
names and cores of processors, answered by the cpudetect library loaded with ctypes.

    >>> import cpudetect
    >>> info = cpudetect.analyze("app.elf")
    >>> info["cpuFamilyType"], info["cpuMinorType"], info["binClass"]
    (24, 3, 32)
    >>> cpudetect.cpu_name_lookup(info["cpuFamilyType"], info["cpuMinorType"])["cpuName"]
    'ARM 8'

The library is found on first use (see :func:`load`) and started once per process. Every
function sends one JSON-RPC request to the library and returns the request's result as a
dict, with the member names the library gives (doc/methods.md, installed as
share/doc/cpudetect/methods.md, describes every method's params and result). A JSON-RPC
error raises :class:`RpcError`; a result whose "error" member says fatal raises
:class:`FatalError`. A non-fatal message stays in the result's "error" member: a file that
cannot be opened, for one, answers zeros and ``{"msg": "Couldn't open ...", "fatal": False}``.

The library's texts are bytes without an encoding. Strings sent to it are encoded as file
names are (the file-system encoding on POSIX, the ANSI code page on Windows, whose file calls
the library uses), bytes go as they are, and strings in results are decoded the same way, so
a path comes back as it was given. Any thread may call, and calls from several threads run
at once, as the library allows (each thread's response text is its own); only the start is
taken under a lock, so that it happens once.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import itertools
import json
import os
import sys
import threading
from typing import Any, Dict, Iterable, Optional, Union

__version__ = "1.0.0"

__all__ = [
    "CpuDetectError",
    "LibraryError",
    "RpcError",
    "FatalError",
    "load",
    "library_path",
    "call",
    "analyze",
    "choose_cpu_service",
    "cpu_name_lookup",
    "cpu_short_name_lookup",
    "cpu_minor_from_cpu_list",
    "next_compatible_core",
]

#: The environment variable that names the library file to load.
LIBRARY_VARIABLE = "CPUDETECT_LIBRARY"

if sys.platform == "win32":
    LIBRARY_FILE_NAME = "cpudetect.dll"
else:
    LIBRARY_FILE_NAME = "libcpudetect.so.1"

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Result = Dict[str, Any]


class CpuDetectError(Exception):
    """Base of the errors this module raises."""


class LibraryError(CpuDetectError):
    """The library could not be found or loaded; the message names the places tried."""


class RpcError(CpuDetectError):
    """The library answered a request with a JSON-RPC error.

    Attributes: ``method``, the method asked for; ``code``, the JSON-RPC error code (for
    example -32601 for an unknown method, -32700 for a request the library could not read);
    ``message``, the library's message.
    """

    def __init__(self, method: str, code: int, message: str) -> None:
        super().__init__(f"{method}: JSON-RPC error {code}: {message}")
        self.method = method
        self.code = code
        self.message = message


class FatalError(CpuDetectError):
    """The library answered with a result whose "error" member is fatal.

    Attributes: ``method``; ``message``, the result's "error" "msg"; ``result``, the whole
    result as the method answered it (the members set before the failure keep their values).
    """

    def __init__(self, method: str, message: str, result: Result) -> None:
        super().__init__(f"{method}: {message}")
        self.method = method
        self.message = message
        self.result = result


if os.name == "nt":

    def _encode_text(text: str) -> bytes:
        # Strict: a character the ANSI code page lacks would reach the library as another.
        return text.encode("mbcs")

    def _decode_text(data: bytes) -> str:
        return data.decode("mbcs", "replace")

else:
    _encode_text = os.fsencode
    _decode_text = os.fsdecode


class _Library:
    """The loaded library: its ctypes handle, where it came from, and the program path."""

    def __init__(self, handle: ctypes.CDLL, path: str, program: bytes) -> None:
        self.handle = handle
        self.path = path
        self.program = program
        self.ids = itertools.count(1)  # next() on it is atomic: the request ids stay distinct


_lock = threading.Lock()
_library: Optional[_Library] = None


def _open(path: str, why: str) -> ctypes.CDLL:
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        raise LibraryError(f"cannot load {path} ({why}): {error}") from error


def _find_library(named: Optional[str]) -> tuple[ctypes.CDLL, str]:
    """The library file named (by the caller or by CPUDETECT_LIBRARY), else the one beside
    this package, else the one the system's loader finds. A file named or found is the one
    used: one that does not load is reported rather than passed over for another."""
    if named:
        return _open(named, "named by load()"), named
    named = os.environ.get(LIBRARY_VARIABLE)
    if named:
        return _open(named, f"named by {LIBRARY_VARIABLE}"), named
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_FILE_NAME)
    if os.path.isfile(beside):
        return _open(beside, "beside the cpudetect package"), beside
    name = LIBRARY_FILE_NAME
    if os.name == "nt":
        # Python does not search PATH for DLLs loaded by name; find_library does.
        name = ctypes.util.find_library("cpudetect") or name
    try:
        return ctypes.CDLL(name), name
    except OSError as error:
        raise LibraryError(
            f"cannot find {LIBRARY_FILE_NAME}: {LIBRARY_VARIABLE} is not set, {beside} does not "
            f"exist, and the system's library search failed ({error})"
        ) from error


def _start(library: Optional[str], program: Optional[PathLike]) -> _Library:
    """Loads and starts the library; the caller holds the lock."""
    global _library
    handle, path = _find_library(library)
    handle.InitCpuDetect.argtypes = [ctypes.c_int, ctypes.POINTER(ctypes.c_char_p)]
    handle.InitCpuDetect.restype = None
    handle.CpuDetectDispatch.argtypes = [ctypes.c_char_p]
    handle.CpuDetectDispatch.restype = ctypes.c_char_p
    program_bytes = _to_bytes(os.fspath(program) if program is not None else sys.executable or path, "program")
    argv = (ctypes.c_char_p * 2)(program_bytes, None)
    handle.InitCpuDetect(1, argv)
    _library = _Library(handle, path, program_bytes)
    return _library


def load(library: Optional[PathLike] = None, program: Optional[PathLike] = None) -> str:
    """Loads and starts the library, if no call has done so yet, and gives its path.

    Without ``library`` the file is the one the environment variable ``CPUDETECT_LIBRARY``
    names, else ``libcpudetect.so.1`` (``cpudetect.dll`` on Windows) in this package's
    directory, else the one the system's loader finds by that name. ``program`` is the
    program path handed to ``InitCpuDetect``: the library looks for its installation's data
    (``target/`` and ``defaults/``) from that program's directory. It defaults to the Python
    interpreter, ``sys.executable``.

    The library is started once per process, by the first call of any function here: a
    later ``load`` with other arguments than those it started with raises
    :class:`CpuDetectError`. Raises :class:`LibraryError` when the library cannot be found
    or loaded.
    """
    named = os.fsdecode(os.fspath(library)) if library is not None else None
    with _lock:
        if _library is None:
            return _start(named, program).path
        if (named is not None and named != _library.path) or (
            program is not None and _to_bytes(os.fspath(program), "program") != _library.program
        ):
            raise CpuDetectError(f"the library is already started, from {_library.path}")
        return _library.path


def library_path() -> Optional[str]:
    """The library loaded, as it was named or found (a bare file name when the system's
    loader found it), or None before the first call."""
    with _lock:
        return _library.path if _library else None


def _to_bytes(value: Union[str, bytes], what: str) -> bytes:
    data = value if isinstance(value, bytes) else _encode_text(value)
    if b"\0" in data:
        raise ValueError(f"{what} holds a NUL byte, which the library's texts cannot carry: {value!r}")
    return data


def _to_wire(value: Any, what: str) -> Any:
    """The value with every text turned into the bytes the library is to read, each byte
    one character (so that json writes bytes above 0x7F as \\u00XX, which the library reads
    as that one byte)."""
    if isinstance(value, (str, bytes, os.PathLike)):
        text = os.fspath(value)
        return _to_bytes(text, what).decode("latin-1")
    if isinstance(value, dict):
        return {_to_wire(k, what): _to_wire(v, f"{what}[{k!r}]") for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_to_wire(v, f"{what}[{i}]") for i, v in enumerate(value)]
    return value


def _from_wire(value: Any) -> Any:
    """The value with every text, one character per byte as json read it, decoded."""
    if isinstance(value, str):
        return _decode_text(value.encode("latin-1"))
    if isinstance(value, dict):
        return {_from_wire(k): _from_wire(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_from_wire(v) for v in value]
    return value


def _started() -> _Library:
    library = _library
    if library is None:
        with _lock:
            library = _library or _start(None, None)
    return library


def _call(method: str, params: Dict[str, Any]) -> Result:
    wire_params = {_to_wire(k, "a parameter name"): _to_wire(v, f"parameter {k!r}") for k, v in params.items()}
    library = _started()
    request_id = next(library.ids)
    request = {"jsonrpc": "2.0", "method": _to_wire(method, "the method name"), "params": wire_params, "id": request_id}
    text = json.dumps(request, ensure_ascii=True, separators=(",", ":")).encode("ascii")
    # The response text is the library's until this thread's next call: ctypes copies it here.
    response_text = library.handle.CpuDetectDispatch(text)
    response = json.loads(response_text.decode("latin-1"))
    if "error" in response:
        error = _from_wire(response["error"])
        raise RpcError(method, error["code"], error["message"])
    if response.get("id") != request_id:
        raise CpuDetectError(f"{method}: the library answered request {request_id} with id {response.get('id')!r}")
    result = _from_wire(response["result"])
    error = result.get("error")
    if isinstance(error, dict) and error.get("fatal"):
        raise FatalError(method, error.get("msg", ""), result)
    return result


def call(method: str, /, **params: Any) -> Result:
    """Sends one request to the library and gives its result.

    ``params`` become the request's "params" object. Strings and path-like values are sent
    as file names are encoded (bytes as they are), and a NUL byte in one raises ValueError;
    integers are read by the library's methods as 32-bit numbers (their low 32 bits).

        >>> cpudetect.call("ChooseCpuService", type=24)["cpuInfo"]["cpuAcronym"]
        'arm'

    Raises :class:`RpcError` when the library answers with a JSON-RPC error (an unknown
    method, a value it cannot read) and :class:`FatalError` when the result's "error" is
    fatal.
    """
    return _call(method, params)


def _int32(name: str, value: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if not -(2**31) <= value < 2**31:
        raise ValueError(f"{name} must fit in 32 bits: {value}")
    return value


def analyze(path: PathLike) -> Result:
    """Which processor the ELF, PE/COFF or TI COFF file at ``path`` was built for
    ("AnalyzeExecFile").

    The result's members, in order: "cpuFamilyType" (the processor family code, 24 for ARM),
    "cpuMinorType" (the variant within the family), "cpuMinorSeriesType", "cpuCoprocType"
    (coprocessor bits), "fCodeCrossEndian" (instructions in the other byte order than
    data), "flags" (the file header's flags word), "binClass" (32 or 64; 0 unknown),
    "binFormat" (3 ELF, 6 PE, 2 TI COFF) and "error".

    A file that cannot be opened answers zeros with a non-fatal message in "error". Raises
    :class:`FatalError` for a file the library refuses: not an object file, a damaged
    header, an unknown machine.
    """
    return _call("AnalyzeExecFile", {"filename": os.fspath(path)})


def choose_cpu_service(family: int) -> Result:
    """The service that serves a processor family, and the family's acronym
    ("ChooseCpuService"): ``{"cpuInfo": {"cpuType", "cpuServiceName", "cpuAcronym"},
    "error"}``. A code of no family answers code 0, empty names and the non-fatal message
    "Unknown CPU type"."""
    return _call("ChooseCpuService", {"type": _int32("family", family)})


def cpu_name_lookup(family: int, variant: int, coprocessor: int = 0) -> Result:
    """The display names of a processor and of its coprocessor ("CpuNameLookup"):
    ``{"cpuName", "coprocName", "cpuNameIsFamilyName", "error"}``. A name the library does
    not have is None; "cpuNameIsFamilyName" true says to show the family's name instead."""
    return _call(
        "CpuNameLookup",
        {
            "cpuMajorType": _int32("family", family),
            "cpuMinorType": _int32("variant", variant),
            "cpuCoprocType": _int32("coprocessor", coprocessor),
        },
    )


def cpu_short_name_lookup(family: int, variant: int) -> Result:
    """The short name of a processor in the processor database ("CpuShortNameLookup"):
    ``{"cpuShortName", "error"}``, the name None when the database has none."""
    return _call(
        "CpuShortNameLookup",
        {"cpuMajorType": _int32("family", family), "cpuMinorType": _int32("variant", variant)},
    )


def cpu_minor_from_cpu_list(family: int, variant: int, cores: Union[str, Iterable[str]]) -> Result:
    """Which core of a list a processor can run on ("CpuMinorFromCpuList"):
    ``{"cpuMinorType", "error"}``. ``cores`` is a list of short names, or one string of them
    separated by commas (compared without regard to letter case; blanks count). The answer is
    the variant itself when the database knows it, else the processor ID of the first known
    core of the list, else -1."""
    core_list = cores if isinstance(cores, str) else ",".join(cores)
    return _call(
        "CpuMinorFromCpuList",
        {"cpuMajorType": _int32("family", family), "cpuMinorType": _int32("variant", variant), "coreList": core_list},
    )


def next_compatible_core(family: int, variant: int) -> Result:
    """The core a processor is built on, or the older core a core falls back to
    ("NextCompatibleCore"): ``{"cpuMinorResponse", "error"}``, -1 when there is none."""
    return _call(
        "NextCompatibleCore",
        {"cpuMajorType": _int32("family", family), "cpuMinorType": _int32("variant", variant)},
    )

