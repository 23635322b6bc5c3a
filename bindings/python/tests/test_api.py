"""The package's own rules: refusals as VlauthError with the library's messages, what each
argument accepts (TypeError for another type, ValueError for text C cannot carry; tokens as
str or UTF-8 bytes), times as ints, floats or aware datetimes, the dicts' members and their
meanings in help()."""

from __future__ import annotations

import base64
import json
import pydoc
import re
from datetime import datetime, timedelta, timezone
from typing import Any, Callable
from unittest import mock

import pytest

import vlauth

GUID = "11111111-2222-3333-4444-555555555555"


def token(payload: Any) -> str:
    text = payload if isinstance(payload, str) else json.dumps(payload)
    encoded = base64.urlsafe_b64encode(text.encode()).rstrip(b"=").decode()
    return f"eyJhbGciOiJIUzI1NiJ9.{encoded}.c2ln"


SESSION = token({"sub": GUID, "email": "a@example.com", "exp": 2000, "permissions": ["admin"]})


# Every message of the library, each from the call that gives it, again when the error text
# already holds it (the package empties it before the call).
@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda: vlauth.parse_claims("a.b"), "malformed jwt"),
        (lambda: vlauth.parse_claims_json("a.=.c"), "invalid jwt base64url payload"),
        (lambda: vlauth.parse_claims(token("[1]")), "jwt payload is not json object"),
        (lambda: vlauth.cookie_value("not a token"), "invalid jwt"),
        (lambda: vlauth.login_request("ftp://example.com", "a@b.c", "pw"), "invalid auth_base_url"),
        (lambda: vlauth.login_request_json("https://example.com", "ab", "pw"), "invalid email"),
        (lambda: vlauth.login_request("https://example.com", "a@b.c", ""), "empty password"),
        (lambda: vlauth.web_login_url("https://"), "invalid auth_base_url"),
    ],
)
def test_refusals_carry_the_library_message(call: Callable[[], object], message: str) -> None:
    for _ in range(2):
        with pytest.raises(vlauth.VlauthError) as refusal:
            call()
        assert refusal.value.message == message
    assert str(refusal.value) == message
    assert isinstance(refusal.value, ValueError)


def test_dicts_hold_the_documents_members() -> None:
    claims = vlauth.parse_claims(SESSION, 1000)
    assert claims == {
        "sub": GUID, "email": "a@example.com", "iss": "", "exp": 2000, "iat": 0,
        "isExpired": False, "isAdmin": True, "hasValidGuid": True, "permissions": ["admin"],
    }
    assert vlauth.parse_claims(SESSION, 2000)["isExpired"] is True
    policy = vlauth.session_policy(SESSION, now=1000, dist_base_url="https://d.example/")
    assert policy["mode"] == "signed_in" and policy["userId"] == GUID
    assert policy["userFeedBaseURL"] == f"https://d.example/music/{GUID}"
    guest = vlauth.session_policy(now=1000)
    assert guest["mode"] == "guest" and guest["userId"] is None
    assert vlauth.session_policy(SESSION, now=2000)["mode"] == "guest"
    request = vlauth.login_request("https://auth.example.com/", "a@b.c", "pä")
    assert request["url"] == "https://auth.example.com/api/login"
    assert json.loads(request["body"]) == {"email": "a@b.c", "password": "pä"}


def test_the_other_calls() -> None:
    assert vlauth.web_login_url("https://a.example//", "/x y") == (
        "https://a.example/login?redirect=%2Fx%20y"
    )
    assert vlauth.web_login_url("https://a.example", None) == "https://a.example/login"
    assert vlauth.extract_token(f"a=1; ov_token={SESSION}; b=2") == SESSION
    assert vlauth.extract_token("nothing here") is None
    assert vlauth.cookie_value(SESSION) == f"ov_token={SESSION}"
    assert vlauth.is_valid_guid(GUID) is True
    assert vlauth.is_valid_guid("{" + GUID + "}") is False
    assert vlauth.selftest() == 0
    assert vlauth.version == "1.0.0" and vlauth.abi_version == 1


# Every str argument of every function, and a call that puts a value in it. Tokens are the
# arguments that take bytes as well.
TOKENS: list[Callable[[Any], object]] = [
    lambda v: vlauth.parse_claims(v, 0),
    lambda v: vlauth.parse_claims_json(v, 0),
    lambda v: vlauth.session_policy(v, now=0),
    lambda v: vlauth.session_policy_json(v, now=0),
    lambda v: vlauth.cookie_value(v),
]
ARGUMENTS: list[tuple[str, Callable[[Any], object]]] = [
    *(("token", call) for call in TOKENS),
    ("dist_base_url", lambda v: vlauth.session_policy_json(now=0, dist_base_url=v)),
    ("music_base_url", lambda v: vlauth.session_policy(now=0, music_base_url=v)),
    ("auth_base_url", lambda v: vlauth.login_request(v, "a@b.c", "pw")),
    ("email", lambda v: vlauth.login_request_json("https://a.example", v, "pw")),
    ("password", lambda v: vlauth.login_request("https://a.example", "a@b.c", v)),
    ("auth_base_url", lambda v: vlauth.web_login_url(v)),
    ("redirect", lambda v: vlauth.web_login_url("https://a.example", v)),
    ("text", lambda v: vlauth.extract_token(v)),
    ("text", lambda v: vlauth.is_valid_guid(v)),
]
# What C cannot carry, as str; and as bytes, which only a token takes: a NUL, bytes that are
# not UTF-8 (a stray continuation, a cut sequence, an encoded surrogate, an overlong form).
UNCARRIED_STR = ["ab\0cd", "\0", "x\ud800y", "\udfff"]
UNCARRIED_BYTES = [
    b"ab\0cd", b"\0", b"e30.\x80.c", b"e30.e30.c\xc3", b"x\xed\xa0\x80y", b"\xc0\xae"
]


@pytest.mark.parametrize(
    ("name", "call", "value"),
    [(name, call, value) for name, call in ARGUMENTS for value in UNCARRIED_STR]
    + [("token", call, value) for call in TOKENS for value in UNCARRIED_BYTES],
)
def test_text_c_cannot_carry_is_refused_naming_the_argument(
    name: str, call: Callable[[Any], object], value: object
) -> None:
    with pytest.raises(ValueError, match=f"^{name} must not contain") as refusal:
        call(value)
    assert not isinstance(refusal.value, vlauth.VlauthError)


@pytest.mark.parametrize(
    ("name", "call", "value", "expected"),
    [
        (name, call, value, "a str or bytes" if call in TOKENS else "a str")
        for name, call in ARGUMENTS
        for value in [1, ["a"], bytearray(b"e30.e30.c"), memoryview(b"e30.e30.c")]
        + ([] if call in TOKENS else [b"e30.e30.c"])
    ],
)
def test_other_types_are_a_type_error(
    name: str, call: Callable[[Any], object], value: object, expected: str
) -> None:
    with pytest.raises(TypeError, match=f"^{name} must be {expected}, not {type(value).__name__}$"):
        call(value)


def outcome(call: Callable[[Any], object], value: object) -> object:
    try:
        return call(value)
    except vlauth.VlauthError as refusal:
        return ("refused", refusal.message)


@pytest.mark.parametrize("call", TOKENS)
@pytest.mark.parametrize(
    "text", [SESSION, "a.b", "a.=.c", token("[1]"), "é.e30.c", "", "e30.e30.c"]
)
def test_a_token_as_utf8_bytes_answers_as_the_str(call: Callable[[Any], object], text: str) -> None:
    assert outcome(call, text.encode("utf-8")) == outcome(call, text)


@pytest.mark.parametrize(
    "call",
    [
        lambda: vlauth.parse_claims(None),  # type: ignore[arg-type]
        lambda: vlauth.login_request("https://a.example", None, "pw"),  # type: ignore[arg-type]
        lambda: vlauth.web_login_url(None),  # type: ignore[arg-type]
        lambda: vlauth.is_valid_guid(None),  # type: ignore[arg-type]
    ],
)
def test_none_only_where_the_library_takes_a_null(call: Callable[[], object]) -> None:
    with pytest.raises(TypeError):
        call()


EXPIRES = token({"sub": GUID, "exp": 1_700_000_000})


@pytest.mark.parametrize(
    ("now", "expired"),
    [
        (1_699_999_999, False),
        (1_700_000_000, True),
        (datetime(2023, 11, 14, 22, 13, 19, 999999, tzinfo=timezone.utc), False),
        (datetime(2023, 11, 14, 22, 13, 20, tzinfo=timezone.utc), True),
        # The same instant in another zone.
        (datetime(2023, 11, 15, 0, 13, 20, tzinfo=timezone(timedelta(hours=2))), True),
        (datetime(2023, 11, 14, 23, 13, 19, tzinfo=timezone(timedelta(hours=1))), False),
        # A float as time.time() gives it: its whole seconds, rounded down.
        (1_699_999_999.999999, False),
        (1_700_000_000.0, True),
        (1_700_000_000.9, True),
    ],
)
def test_now_as_seconds_or_an_aware_datetime(now: Any, expired: bool) -> None:
    assert vlauth.parse_claims(EXPIRES, now)["isExpired"] is expired


def test_now_none_is_the_current_time() -> None:
    assert vlauth.parse_claims(token({"exp": 4_000_000_000}))["isExpired"] is False
    assert vlauth.parse_claims(token({"exp": 1_000_000_000}))["isExpired"] is True
    assert vlauth.session_policy(SESSION)["mode"] == "guest"  # expired in 1970


@pytest.mark.parametrize(
    ("now", "error"),
    [
        (True, TypeError),
        ("1700000000", TypeError),
        (datetime(2023, 1, 1), ValueError),  # naive
        (float("nan"), ValueError),
        (float("inf"), ValueError),
        (float("-inf"), ValueError),
        (2**63, OverflowError),
        (-(2**63) - 1, OverflowError),
        (2.0**63, OverflowError),  # the first float past the end
        (1e300, OverflowError),
        (-1e300, OverflowError),
    ],
)
def test_now_refusals(now: Any, error: type) -> None:
    with pytest.raises(error, match="^now "):
        vlauth.parse_claims(SESSION, now)
    with pytest.raises(error, match="^now "):
        vlauth.session_policy_json(SESSION, now=now)


def test_the_64_bit_edges_pass() -> None:
    assert vlauth.parse_claims(SESSION, 2**63 - 1)["isExpired"] is True
    assert vlauth.parse_claims(SESSION, -(2**63))["isExpired"] is False
    assert vlauth.parse_claims(SESSION, -(2.0**63))["isExpired"] is False
    assert vlauth.parse_claims(SESSION, 9.2233720368547748e18)["isExpired"] is True


# help() of each document lists its keys, in the document's order, each with its meaning.
@pytest.mark.parametrize("document", [vlauth.Claims, vlauth.SessionPolicy, vlauth.LoginRequest])
def test_help_gives_each_key_its_meaning(document: type) -> None:
    shown = pydoc.plain(pydoc.render_doc(document))
    described = re.findall(r"^ \|      (\w+): \S", shown, re.MULTILINE)
    assert described == list(document.__annotations__)


# When memory runs out a function returns null; some leave the error text as an earlier call
# left it. The package must say MemoryError then, never repeat an older refusal.
MALFORMED = lambda: vlauth.parse_claims("x", 0)  # noqa: E731 - leaves "malformed jwt"
NOT_A_TOKEN = lambda: vlauth.cookie_value("x")  # noqa: E731 - leaves "invalid jwt"


@pytest.mark.parametrize(
    ("earlier", "native", "call"),
    [
        (NOT_A_TOKEN, "parse_jwt_claims_json", lambda: vlauth.parse_claims(SESSION, 0)),
        (MALFORMED, "session_policy_json", lambda: vlauth.session_policy(SESSION, now=0)),
        (MALFORMED, "build_login_request_json",
         lambda: vlauth.login_request("https://a.b", "a@b.c", "p")),
        (MALFORMED, "build_web_login_url", lambda: vlauth.web_login_url("https://a.example")),
        (MALFORMED, "build_cookie_value", lambda: vlauth.cookie_value(SESSION)),
    ],
)
def test_a_null_without_a_message_of_its_own_is_memory_exhaustion(
    earlier: Callable[[], object], native: str, call: Callable[[], object]
) -> None:
    import vlauth._native

    with pytest.raises(vlauth.VlauthError):
        earlier()  # another function's message in this thread's error text
    with mock.patch.object(vlauth._native, native, return_value=None):
        with pytest.raises(MemoryError):
            call()
