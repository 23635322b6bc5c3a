"""The shared answers of every build (tests/vectors/answers.json; format in
tests/vectors/README.md) through the package's API, in the file's order on a new thread.

Each case the API can express is called through it: the text (the ..._json functions and
the other string results), the refusal's message, None, the integers and booleans must be
the file's. After every call the thread's error text, read from the C library directly, must
be the file's too, so the API calls exactly what the file says and nothing else, but for
one step of its own: when the text holds one of the called function's messages, the API
empties it first, so a function that answers without touching the text leaves it empty. A case the
API cannot express (bytes that are not UTF-8; a null where the API wants a str) goes to the
library directly, which keeps the error text in step; for a null the API must raise
TypeError.
"""

from __future__ import annotations

import concurrent.futures
import json
from typing import Any, Callable, Dict, List, Optional, Tuple

import pytest
import raw
from conftest import vectors_file

import vlauth
from vlauth._documents import MESSAGES_OF

FILE = vectors_file()
DOCUMENT = json.loads(FILE.read_text(encoding="utf-8"))
CASES: List[Dict[str, Any]] = DOCUMENT["cases"]

Run = Callable[[Dict[str, Any], Optional[int]], object]

# Each export: its string parameters, those the API takes as None, and the API call.
CALLS: Dict[str, Tuple[Tuple[str, ...], Tuple[str, ...], Run]] = {
    "vlauth_version": ((), (), lambda a, now: vlauth.version),
    "vlauth_abi_version": ((), (), lambda a, now: vlauth.abi_version),
    "vlauth_selftest": ((), (), lambda a, now: vlauth.selftest()),
    "vlauth_is_valid_guid": (
        ("guid",),
        (),
        lambda a, now: 0 if vlauth.is_valid_guid(a["guid"]) else -1,
    ),
    "vlauth_parse_jwt_claims_json": (
        ("token",),
        (),
        lambda a, now: vlauth.parse_claims_json(a["token"], now),
    ),
    "vlauth_extract_token": (("text",), (), lambda a, now: vlauth.extract_token(a["text"])),
    "vlauth_build_cookie_value": (("token",), (), lambda a, now: vlauth.cookie_value(a["token"])),
    "vlauth_build_login_request_json": (
        ("auth_base_url", "email", "password"),
        (),
        lambda a, now: vlauth.login_request_json(a["auth_base_url"], a["email"], a["password"]),
    ),
    "vlauth_build_web_login_url": (
        ("auth_base_url", "redirect"),
        ("redirect",),
        lambda a, now: vlauth.web_login_url(a["auth_base_url"], a["redirect"]),
    ),
    "vlauth_session_policy_json": (
        ("token", "dist_base_url", "music_base_url"),
        ("token", "dist_base_url", "music_base_url"),
        lambda a, now: vlauth.session_policy_json(
            a["token"], now=now, dist_base_url=a["dist_base_url"], music_base_url=a["music_base_url"]
        ),
    ),
}
# The C parameters in vlauth.h's order, for a direct call.
ORDER = {
    "vlauth_parse_jwt_claims_json": ("token", "now"),
    "vlauth_session_policy_json": ("token", "now", "dist_base_url", "music_base_url"),
}


def c_string(value: Any) -> Optional[bytes]:
    """A string of the file as the C library's bytes."""
    if value is None:
        return None
    if isinstance(value, dict):
        return bytes.fromhex(value["hex"])
    assert isinstance(value, str)
    return value.encode("utf-8")


def api_string(value: Any) -> Optional[str]:
    """A string of the file as a Python str; raises UnicodeDecodeError for other bytes."""
    data = c_string(value)
    return None if data is None else data.decode("utf-8")


def expected(case: Dict[str, Any]) -> Tuple[str, object]:
    """("result", value) or ("refused", message) as the API must give it."""
    result = case["result"]
    if isinstance(result, int) or result is not None:
        return ("result", result if isinstance(result, int) else api_string(result))
    if case["call"] == "vlauth_extract_token":
        return ("result", None)
    return ("refused", api_string(case["error"]))


def direct(case: Dict[str, Any]) -> raw.Answer:
    args = case["args"]
    names = ORDER.get(case["call"], tuple(args))
    converted = [int(args[n]) if n == "now" else c_string(args[n]) for n in names]
    return raw.call(case["call"], *converted)


def test_the_file_is_format_1_and_calls_only_exports_the_api_has() -> None:
    assert DOCUMENT["format"] == 1
    assert CASES
    assert sorted({c["call"] for c in CASES} - set(CALLS)) == []


def test_every_case_in_order_on_one_thread() -> None:
    # A new thread, whose error text starts empty as the file's first case expects.
    with concurrent.futures.ThreadPoolExecutor(max_workers=1) as thread:
        thread.submit(run_every_case).result()


def run_every_case() -> None:
    mismatches: List[str] = []
    through_api = by_library = null_refused = 0
    file_before: Optional[bytes] = b""  # the error text the file has before each case
    for index, case in enumerate(CASES):
        strings, nullable, run = CALLS[case["call"]]
        args = case["args"]
        want_error = c_string(case["error"])
        before = raw.call("vlauth_version").error
        # An answer that leaves the text as it was leaves this thread's, which differs from
        # the file's once the API emptied a message the file still has.
        refused = case["result"] is None and case["error"] in MESSAGES_OF.get(case["call"], ())
        leaves = want_error == file_before and not refused
        if leaves:
            want_error = before
        file_before = c_string(case["error"])
        try:
            converted = {name: api_string(args[name]) for name in strings}
        except UnicodeDecodeError:
            converted = None
        if converted is None:
            by_library += 1
            answer = direct(case)
            assert answer.result == (
                case["result"] if isinstance(case["result"], int) else c_string(case["result"])
            ), f"case {index}"
        elif any(converted[n] is None and n not in nullable for n in strings):
            # The API refuses a None where it wants a str before any call; the library
            # then answers the case itself.
            with pytest.raises(TypeError):
                run(converted, None if "now" not in args else int(args["now"]))
            null_refused += 1
            direct(case)
        else:
            through_api += 1
            now = int(args["now"]) if "now" in args else None
            try:
                got: Tuple[str, object] = ("result", run(converted, now))
            except vlauth.VlauthError as refusal:
                got = ("refused", refusal.message)
            if leaves and before.decode() in MESSAGES_OF.get(case["call"], ()):
                want_error = b""  # emptied before the call
            if got != expected(case):
                mismatches.append(f"case {index} ({case['call']}): {got!r} != {expected(case)!r}")
            if case["call"] == "vlauth_parse_jwt_claims_json" and got[0] == "result":
                claims = vlauth.parse_claims(converted["token"], now)
                if claims != json.loads(str(got[1])):
                    mismatches.append(f"case {index}: parse_claims gave {claims!r}")
        error = raw.call("vlauth_version").error
        if error != want_error:
            mismatches.append(f"case {index} ({case['call']}): error text {error!r}")
    assert mismatches == []
    # Most of the file goes through the API; what cannot is counted, not lost.
    assert through_api + by_library + null_refused == len(CASES)
    assert through_api > 0.8 * len(CASES), (through_api, by_library, null_refused)
