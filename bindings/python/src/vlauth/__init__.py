"""The sign-in session of the streaming client, without the network.

The C library ``ostrevo-velunar-auth-session`` in Python: a session token (a JSON Web Token,
as str or UTF-8 bytes), the current time and the service's base URLs in; the claims document,
the session policy, the login request, the browser login URL, a token found in cookie or URL
text and the cookie that carries a token out. The library decides everything; this package
converts arguments and results.

No signature is ever verified: the claims are taken as the token states them, so every
answer here serves a user interface, never an authorization decision.
"""

from __future__ import annotations

import datetime as _datetime
import json as _json
import math as _math
import operator as _operator
import time as _time
from typing import Any, Optional, Union

from . import _documents, _native
from ._documents import Claims, LoginRequest, Message, SessionPolicy

__all__ = [
    "Claims",
    "LoginRequest",
    "Message",
    "SessionPolicy",
    "Time",
    "VlauthError",
    "abi_version",
    "cookie_value",
    "extract_token",
    "is_valid_guid",
    "login_request",
    "login_request_json",
    "parse_claims",
    "parse_claims_json",
    "selftest",
    "session_policy",
    "session_policy_json",
    "version",
    "web_login_url",
]

version: str = _native.version().decode("ascii")
"""The C library's version, "1.0.0"."""

abi_version: int = _native.abi_version()
"""The C library's ABI version, 1."""

Time = Union[int, float, _datetime.datetime, None]
"""Seconds since the Unix epoch (an int, or a finite float such as ``time.time()`` gives,
rounded down), an aware datetime (its whole seconds), or None for now."""


class VlauthError(ValueError):
    """A refusal by the library; ``message`` is its own text (one of :data:`Message`)."""

    message: str

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


_INT64_MIN = -(2**63)
_INT64_MAX = 2**63 - 1
_EPOCH = _datetime.datetime(1970, 1, 1, tzinfo=_datetime.timezone.utc)
_SECOND = _datetime.timedelta(seconds=1)

_loads = _json.loads
_string_at = _native.string_at
_free = _native.free
_last_error = _native.last_error


def _utf8(value: object, name: str, kind: str = "a str") -> bytes:
    """A str argument as the NUL-terminated UTF-8 the library reads."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be {kind}, not {type(value).__name__}")
    # C reads a string up to its first NUL, so the rest would be silently dropped.
    if "\0" in value:
        raise ValueError(f"{name} must not contain U+0000 (the library would read only up to it)")
    try:
        return value.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(
            f"{name} must not contain a lone surrogate (it has no UTF-8 form)"
        ) from None


def _optional_utf8(value: object, name: str) -> Optional[bytes]:
    return None if value is None else _utf8(value, name)


def _token(value: object, name: str) -> bytes:
    """A token argument, str or bytes, as NUL-terminated UTF-8; bytes pass only when they
    are text a str could have carried (UTF-8 without NUL), so both forms answer alike."""
    if not isinstance(value, bytes):
        return _utf8(value, name, "a str or bytes")
    if b"\0" in value:
        raise ValueError(
            f"{name} must not contain a NUL byte (the library would read only up to it)"
        )
    try:
        value.decode("utf-8")
    except UnicodeDecodeError as error:
        raise ValueError(
            f"{name} must not contain bytes that are not UTF-8 "
            f"({error.reason} at byte {error.start})"
        ) from None
    return value


def _optional_token(value: object, name: str) -> Optional[bytes]:
    return None if value is None else _token(value, name)


def _not_a_time(now: object, name: str) -> TypeError:
    return TypeError(
        f"{name} must be an int or float of seconds or an aware datetime, "
        f"not {type(now).__name__}"
    )


def _seconds(now: object, name: str = "now") -> int:
    """A time argument as the library's signed 64-bit seconds since the epoch."""
    if now is None:
        return int(_time.time())
    if isinstance(now, _datetime.datetime):
        if now.utcoffset() is None:
            raise ValueError(
                f"{name} is a naive datetime; give it a time zone (e.g. tzinfo=timezone.utc)"
            )
        seconds: int = (now - _EPOCH) // _SECOND
        return seconds
    if isinstance(now, float):
        if not _math.isfinite(now):
            raise ValueError(f"{name} must be a finite number of seconds, not {now!r}")
        # Rounded down, as for a datetime: 1.9 is second 1 and -0.5 second -1.
        seconds = _math.floor(now)
    elif isinstance(now, bool):  # an int to Python, but never a time
        raise _not_a_time(now, name)
    else:
        try:
            seconds = _operator.index(now)  # type: ignore[arg-type]
        except TypeError:
            raise _not_a_time(now, name) from None
    if not _INT64_MIN <= seconds <= _INT64_MAX:
        shown = repr(now) if isinstance(now, float) else seconds
        raise OverflowError(f"{name} is outside the signed 64-bit range of seconds: {shown}")
    return seconds


def _text(address: Optional[int]) -> Optional[str]:
    """A returned string as str, released at once; None for the C null."""
    if address is None:
        return None
    try:
        return _string_at(address).decode("utf-8")
    finally:
        _free(address)


# Each export's messages as the error text holds them.
_MESSAGES = {
    export: frozenset(m.encode("utf-8") for m in messages)
    for export, messages in _documents.MESSAGES_OF.items()
}


def _call(export: str, function: Any, *arguments: object) -> str:
    """The string `function` (the export named `export`) returns for `arguments`, or for the
    C null: VlauthError when the error text then holds one of the export's own messages,
    MemoryError otherwise.

    Some exports leave the error text as it was when memory runs out, so a message an earlier
    call left could pass for their refusal: when the text holds one of this export's
    messages, it is emptied first (the session policy empties it on every return)."""
    messages = _MESSAGES[export]
    if messages and _last_error() in messages:
        _free(_native.session_policy_json(None, 0, None, None))
    text = _text(function(*arguments))
    if text is None:
        message = _last_error()
        if message in messages:
            raise VlauthError(message.decode("utf-8"))
        raise MemoryError("out of memory in the library")
    return text


def parse_claims_json(token: Union[str, bytes], now: Time = None) -> str:
    """The claims document of ``token`` (str, or UTF-8 bytes) at ``now``, as the library's
    JSON text.

    Raises :class:`VlauthError` with "malformed jwt", "invalid jwt base64url payload" or
    "jwt payload is not json object" when the token cannot be read.
    """
    return _call(
        "vlauth_parse_jwt_claims_json",
        _native.parse_jwt_claims_json,
        _token(token, "token"),
        _seconds(now),
    )


def parse_claims(token: Union[str, bytes], now: Time = None) -> Claims:
    """The claims document of ``token`` at ``now``: sub, email, iss, exp, iat, isExpired,
    isAdmin, hasValidGuid, permissions. Refusals as :func:`parse_claims_json`."""
    claims: Claims = _loads(parse_claims_json(token, now))
    return claims


def session_policy_json(
    token: Union[str, bytes, None] = None,
    *,
    now: Time = None,
    dist_base_url: Optional[str] = None,
    music_base_url: Optional[str] = None,
) -> str:
    """The session policy for ``token`` (str, UTF-8 bytes, or None for a guest) at ``now``,
    as JSON text.

    Signed in when the token's subject is a valid GUID and it has not expired; otherwise
    the guest policy (a token is never refused). A base URL that is None or "" selects the
    built-in default.
    """
    return _call(
        "vlauth_session_policy_json",
        _native.session_policy_json,
        _optional_token(token, "token"),
        _seconds(now),
        _optional_utf8(dist_base_url, "dist_base_url"),
        _optional_utf8(music_base_url, "music_base_url"),
    )


def session_policy(
    token: Union[str, bytes, None] = None,
    *,
    now: Time = None,
    dist_base_url: Optional[str] = None,
    music_base_url: Optional[str] = None,
) -> SessionPolicy:
    """The session policy as a dict; see :func:`session_policy_json`."""
    policy: SessionPolicy = _loads(
        session_policy_json(
            token, now=now, dist_base_url=dist_base_url, music_base_url=music_base_url
        )
    )
    return policy


def login_request_json(auth_base_url: str, email: str, password: str) -> str:
    """The e-mail and password login request, as the library's JSON text.

    Raises :class:`VlauthError` with "invalid auth_base_url", "invalid email" or
    "empty password" (tested in that order).
    """
    return _call(
        "vlauth_build_login_request_json",
        _native.build_login_request_json,
        _utf8(auth_base_url, "auth_base_url"),
        _utf8(email, "email"),
        _utf8(password, "password"),
    )


def login_request(auth_base_url: str, email: str, password: str) -> LoginRequest:
    """The login request as a dict: method, url, contentType, body."""
    request: LoginRequest = _loads(login_request_json(auth_base_url, email, password))
    return request


def web_login_url(auth_base_url: str, redirect: Optional[str] = None) -> str:
    """The browser login page: the base without trailing slashes, "/login", and with a
    non-empty ``redirect`` "?redirect=" and the redirect percent-encoded.

    Raises :class:`VlauthError` with "invalid auth_base_url".
    """
    return _call(
        "vlauth_build_web_login_url",
        _native.build_web_login_url,
        _utf8(auth_base_url, "auth_base_url"),
        _optional_utf8(redirect, "redirect"),
    )


def extract_token(text: str) -> Optional[str]:
    """The session token in cookie, query-string or URL text ("ov_token=..." first, then
    "token=..."), or None when there is none."""
    return _text(_native.extract_token(_utf8(text, "text")))


def cookie_value(token: Union[str, bytes]) -> str:
    """The cookie assignment "ov_token=<token>" (no attributes); ``token`` is str or UTF-8
    bytes.

    Raises :class:`VlauthError` with "invalid jwt" when ``token`` is not token-shaped.
    """
    return _call("vlauth_build_cookie_value", _native.build_cookie_value, _token(token, "token"))


def is_valid_guid(text: str) -> bool:
    """Whether ``text`` is exactly a GUID of 36 characters: hex digits grouped 8-4-4-4-12."""
    result: int = _native.is_valid_guid(_utf8(text, "text"))
    return result == 0


def selftest() -> int:
    """The library's self-test: 0 when it passes, else the number of the failing step."""
    result: int = _native.selftest()
    return result
