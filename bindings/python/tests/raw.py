"""The C library called directly through ctypes, with declarations of the tests' own: what
the package's answers are compared with. Strings go in and come out as bytes (None for the
C null); the error text is read after each call, on the calling thread."""

from __future__ import annotations

import ctypes
from typing import Any, NamedTuple, Optional

import vlauth._native

library = ctypes.CDLL(vlauth._native.PATH)


def _function(name: str, result: Any, *arguments: Any) -> Any:
    function = getattr(library, name)
    function.restype = result
    function.argtypes = list(arguments)
    return function


_p = ctypes.c_char_p
_owned = ctypes.c_void_p
_last_error = _function("vlauth_last_error", _p)
_free = _function("vlauth_free", None, ctypes.c_void_p)
_FUNCTIONS = {
    "vlauth_version": _function("vlauth_version", _p),
    "vlauth_abi_version": _function("vlauth_abi_version", ctypes.c_int32),
    "vlauth_selftest": _function("vlauth_selftest", ctypes.c_int32),
    "vlauth_is_valid_guid": _function("vlauth_is_valid_guid", ctypes.c_int32, _p),
    "vlauth_parse_jwt_claims_json": _function(
        "vlauth_parse_jwt_claims_json", _owned, _p, ctypes.c_int64
    ),
    "vlauth_extract_token": _function("vlauth_extract_token", _owned, _p),
    "vlauth_build_cookie_value": _function("vlauth_build_cookie_value", _owned, _p),
    "vlauth_build_login_request_json": _function(
        "vlauth_build_login_request_json", _owned, _p, _p, _p
    ),
    "vlauth_build_web_login_url": _function("vlauth_build_web_login_url", _owned, _p, _p),
    "vlauth_session_policy_json": _function(
        "vlauth_session_policy_json", _owned, _p, ctypes.c_int64, _p, _p
    ),
}
_OWNED = {name for name, f in _FUNCTIONS.items() if f.restype is _owned}


class Answer(NamedTuple):
    result: object  # bytes, None or int
    error: bytes  # the thread's error text after the call


def call(name: str, *arguments: object) -> Answer:
    """Calls the export `name`; bytes arguments as they are, str ones as UTF-8."""
    converted = [a.encode("utf-8") if isinstance(a, str) else a for a in arguments]
    result = _FUNCTIONS[name](*converted)
    if name in _OWNED and result is not None:
        address = result
        try:
            result = ctypes.string_at(address)
        finally:
            _free(address)
    return Answer(result, _last_error())


def text(name: str, *arguments: object) -> Optional[str]:
    """The export's string result as str (None for null)."""
    result = call(name, *arguments).result
    assert result is None or isinstance(result, bytes)
    return None if result is None else result.decode("utf-8")
