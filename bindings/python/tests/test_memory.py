"""Memory running out inside the library, told from a refusal by the one rule the package
follows: a null is a refusal only when the error text then holds one of the function's own
messages. Three functions leave the text as it was when memory runs out, so the package
empties a message of theirs before calling them; an older refusal must never come back as
theirs.

The library runs out of memory for real: a child interpreter is started with fault_heap.c
preloaded, a heap that fails every allocation made by the package's C library while armed
(glibc only; the heap is compiled here with the machine's C compiler)."""

from __future__ import annotations

import ctypes
import json
import os
import platform
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Tuple

import vlauth
import vlauth._native as native

# Base URLs too long for the library's stack buffers, so that it allocates for them.
LONG_BASE = "https://a.example/" + "p" * 4000
SESSION = (
    "eyJhbGciOiJIUzI1NiJ9."
    "eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJleHAiOjIwMDAwMDAwMDB9.c2ln"
)

# name: (the earlier refusal, the export called directly while the heap fails and its
# arguments, the same through the package, what the package must raise)
Case = Tuple[Callable[[], object], str, Tuple[object, ...], Callable[[], object], str]
CASES: Dict[str, Case] = {
    "cookie after its own message": (
        lambda: vlauth.cookie_value("x"),
        "build_cookie_value", (SESSION.encode(),),
        lambda: vlauth.cookie_value(SESSION),
        "MemoryError",
    ),
    "login URL after its own message": (
        lambda: vlauth.web_login_url("ftp://a.example"),
        "build_web_login_url", (b"https://a.example", None),
        lambda: vlauth.web_login_url("https://a.example", "/x"),
        "MemoryError",
    ),
    "login request after its own message": (
        lambda: vlauth.login_request("https://a.example", "ab", "pw"),
        "build_login_request_json", (LONG_BASE.encode(), b"a@b.example", b"pw"),
        lambda: vlauth.login_request(LONG_BASE, "a@b.example", "pw"),
        "MemoryError",
    ),
    "session policy after a message": (
        lambda: vlauth.parse_claims("x", 0),
        "session_policy_json", (SESSION.encode(), 0, LONG_BASE.encode(), None),
        lambda: vlauth.session_policy(SESSION, now=0, dist_base_url=LONG_BASE),
        "MemoryError",
    ),
    # A refusal comes before any allocation: still the refusal, with the heap failing.
    "cookie refused again": (
        lambda: vlauth.cookie_value("x"),
        "build_cookie_value", (b"x",),
        lambda: vlauth.cookie_value("x"),
        "VlauthError: invalid jwt",
    ),
}

# What the export leaves in the error text, called directly while the heap fails right after
# the earlier refusal: the three that keep the text would pass for a refusal without the rule.
RAW_ERROR_TEXT = {
    "cookie after its own message": "invalid jwt",
    "login URL after its own message": "invalid auth_base_url",
    "login request after its own message": "invalid email",
    "session policy after a message": "",
    "cookie refused again": "invalid jwt",
}


def outcome(call: Callable[[], object]) -> str:
    try:
        call()
    except vlauth.VlauthError as refusal:
        return f"VlauthError: {refusal.message}"
    except MemoryError:
        return "MemoryError"
    return "returned"


def child(heap_path: str) -> None:
    """In the interpreter with the heap preloaded: each case, printed as JSON."""
    heap = ctypes.CDLL(heap_path)
    heap.fault_heap_arm.argtypes = [ctypes.c_void_p]
    heap.fault_heap_disarm.restype = ctypes.c_size_t
    library_symbol = ctypes.cast(native.library.vlauth_version, ctypes.c_void_p)
    results: Dict[str, Any] = {}
    for name, (earlier, export, arguments, call, _) in CASES.items():
        function = getattr(native, export)
        before = outcome(earlier)
        assert heap.fault_heap_arm(library_symbol) == 0, "the library is not a shared object"
        address = function(*arguments)
        raw_text = native.last_error().decode()
        native.free(address)
        heap.fault_heap_disarm()
        before_again = outcome(earlier)
        assert heap.fault_heap_arm(library_symbol) == 0
        through_package = outcome(call)
        failed = heap.fault_heap_disarm()
        results[name] = {
            "earlier": before != "returned" and before == before_again,
            "raw": [address is None, raw_text],
            "package": through_package,
            "failed": failed,
            "afterwards": outcome(call),
        }
    print(json.dumps(results))


def heap_library(directory: Path) -> Tuple[Optional[str], str]:
    """fault_heap.c built for this interpreter, or None and why it cannot be."""
    if sys.platform != "linux" or platform.libc_ver()[0] != "glibc":
        return None, "the preloaded heap needs Linux with glibc"
    compiler = shutil.which(os.environ.get("CC", "cc"))
    if compiler is None:
        return None, "no C compiler (cc, or $CC) to build the preloaded heap"
    target = subprocess.run(
        [compiler, "-dumpmachine"], capture_output=True, text=True, check=False
    ).stdout.strip()
    if not target.startswith(platform.machine()):
        return None, f"the C compiler builds for {target}, this interpreter runs on {platform.machine()}"
    built = directory / "fault_heap.so"
    source = Path(__file__).with_name("fault_heap.c")
    subprocess.run(
        [compiler, "-shared", "-fPIC", "-O1", "-o", str(built), str(source), "-ldl"], check=True
    )
    return str(built), ""


def test_memory_running_out_is_never_an_older_refusal(tmp_path: Path) -> None:
    import pytest

    heap, why_not = heap_library(tmp_path)
    if heap is None:
        pytest.skip(why_not)
    environment = dict(os.environ, LD_PRELOAD=heap)
    ran = subprocess.run(
        [sys.executable, __file__, heap],
        capture_output=True, text=True, env=environment, check=False, timeout=120,
    )
    assert ran.returncode == 0, ran.stderr
    results = json.loads(ran.stdout)
    mismatches: List[str] = []
    for name, (_, _, _, call, expected) in CASES.items():
        got = results[name]
        seen = (got["earlier"], got["raw"], got["package"], got["afterwards"])
        wanted = (True, [True, RAW_ERROR_TEXT[name]], expected, outcome(call))
        if seen != wanted:
            mismatches.append(f"{name}: {seen} (wanted {wanted})")
        if expected == "MemoryError" and got["failed"] == 0:
            mismatches.append(f"{name}: no allocation failed")
    assert mismatches == []


if __name__ == "__main__":
    child(sys.argv[1])
