"""The C library, loaded with ctypes from this package's folder, and its twelve functions.

Every string result is read into Python bytes and released with ``vlauth_free`` at once;
nothing here keeps a pointer. ctypes releases the GIL around each call, and the library keeps
no state but each thread's error text, so calls from many threads run side by side.
"""

from __future__ import annotations

import ctypes
import os
from typing import Any

from ._library_name import FILE_NAME

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), FILE_NAME)
"""Where the C library of this package is."""

library = ctypes.CDLL(PATH)

_char_p = ctypes.c_char_p
_int64 = ctypes.c_int64
# A returned string is taken as an address (an int, or None for the C null), so that it can
# be read and then released; c_char_p would copy it and lose the address.
_owned = ctypes.c_void_p


def _declare(name: str, result: Any, *arguments: Any) -> Any:
    function = getattr(library, name)
    function.restype = result
    function.argtypes = list(arguments)
    return function


version = _declare("vlauth_version", _char_p)
abi_version = _declare("vlauth_abi_version", ctypes.c_int32)
last_error = _declare("vlauth_last_error", _char_p)
free = _declare("vlauth_free", None, ctypes.c_void_p)
is_valid_guid = _declare("vlauth_is_valid_guid", ctypes.c_int32, _char_p)
parse_jwt_claims_json = _declare("vlauth_parse_jwt_claims_json", _owned, _char_p, _int64)
extract_token = _declare("vlauth_extract_token", _owned, _char_p)
build_cookie_value = _declare("vlauth_build_cookie_value", _owned, _char_p)
build_login_request_json = _declare(
    "vlauth_build_login_request_json", _owned, _char_p, _char_p, _char_p
)
build_web_login_url = _declare("vlauth_build_web_login_url", _owned, _char_p, _char_p)
session_policy_json = _declare(
    "vlauth_session_policy_json", _owned, _char_p, _int64, _char_p, _char_p
)
selftest = _declare("vlauth_selftest", ctypes.c_int32)

string_at = ctypes.string_at
