"""Properties of the package over generated inputs.

Every answer of the package is compared with the C library called directly (raw.py) for
the same UTF-8 bytes: the same text, the same None, the same refusal message. Beside that,
the documents are checked against small models of the rules in vlauth.h (the claims a
payload states, the policy those claims give, the login request, the login URL, where a
token is found in cookie or URL text), and the arguments the library cannot be given
(U+0000, lone surrogates, bytes that are not UTF-8, other types, times outside 64 bits,
NaN and infinite floats, naive datetimes) are refused by the package before any call.
A token given as its UTF-8 bytes answers as the str does, and a float time as its seconds
rounded down.
"""

from __future__ import annotations

import base64
import datetime as dt
import fractions
import json
import math
import re
import urllib.parse
from contextlib import contextmanager
from typing import Any, Callable, Dict, Iterator, List, NamedTuple, Optional, Tuple, Union
from unittest import mock

import pytest
from hypothesis import example, given, note
from hypothesis import strategies as st

import raw
import vlauth
import vlauth._native

INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1
EPOCH = dt.datetime(1970, 1, 1, tzinfo=dt.timezone.utc)
TOKEN_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
GUID = re.compile(r"[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")
TOKEN_SHAPE = re.compile(r"[A-Za-z0-9_=-]+\.[A-Za-z0-9_=-]+\.[A-Za-z0-9_=-]+")

# ---------------------------------------------------------------------------------------
# Inputs
# ---------------------------------------------------------------------------------------

# Any text the library can be given: every code point but U+0000 and the surrogates, with
# the awkward ones drawn often.
clean_chars = st.characters(exclude_categories=["Cs"], exclude_characters="\0")
awkward = st.sampled_from(
    ["é", "ß", "\u00a0", "\u0085", "\u2028", "\u3000", "日本", "𝄞", "🎵", "\ufeff", "\x7f",
     "\x01", "\t", "\n", " ", "\\", '"', "%", "/", "@", "=", ";", "&", "?", "#", "."]
)  # fmt: skip
texts = st.one_of(
    st.text(clean_chars, max_size=24),
    st.lists(st.one_of(awkward, st.text(clean_chars, max_size=4)), max_size=8).map("".join),
)

# A string argument the library cannot be given: U+0000 or a lone surrogate inside text.
@st.composite
def unencodable(draw: st.DrawFn) -> str:
    text = draw(texts)
    bad = draw(st.one_of(st.just("\0"), st.characters(min_codepoint=0xD800, max_codepoint=0xDFFF)))
    at = draw(st.integers(0, len(text)))
    return text[:at] + bad + text[at:]


@st.composite
def undecodable(draw: st.DrawFn) -> bytes:
    """Token bytes that no str could have given: a NUL, or bytes that are not UTF-8, put
    between two characters of UTF-8 text (so that the text cannot mend them)."""
    text = draw(texts)
    bad = draw(
        st.one_of(
            st.just(b"\0"),
            st.sampled_from([b"\x80", b"\xc3", b"\xe2\x82", b"\xed\xa0\x80", b"\xc0\xae", b"\xff"]),
            st.binary(min_size=1, max_size=4).filter(lambda b: not utf8(b)),
        )
    )
    at = draw(st.integers(0, len(text)))
    return text[:at].encode("utf-8") + bad + text[at:].encode("utf-8")


def utf8(data: bytes) -> bool:
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return True


guids = st.one_of(
    st.uuids().map(str),
    st.uuids().map(lambda u: str(u).upper()),
    st.just("00000000-0000-0000-0000-000000000000"),
)
# Near misses: braces, one byte too many or too few, a non-hex or non-ASCII digit.
near_guids = st.one_of(
    guids.map(lambda g: "{" + g + "}"),
    guids.map(lambda g: g[:-1]),
    guids.map(lambda g: g + "0"),
    st.builds(
        lambda g, at, c: g[:at] + c + g[at + 1 :],
        guids,
        st.integers(0, 35),
        st.sampled_from(["g", "-", " ", "٣", "Ａ", "\x85", "é"]),
    ),
)

json_scalars = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(),
    st.floats(allow_nan=False, allow_infinity=False),
    texts,
)
json_values = st.recursive(
    json_scalars,
    lambda children: st.one_of(
        st.lists(children, max_size=3), st.dictionaries(texts, children, max_size=3)
    ),
    max_leaves=5,
)
# exp and iat: integers and doubles at and beyond the ends of int64, and what is no number.
claim_times = st.one_of(
    st.integers(-(10**30), 10**30),
    st.integers(1_500_000_000, 2_000_000_000),
    st.floats(allow_nan=False, allow_infinity=False),
    st.sampled_from(
        [0, 1, -1, INT64_MIN, INT64_MAX, INT64_MIN - 1, 2**63, 2**64, 2**53 + 1, 0.5, -0.5, 1.99,
         -1.99, 1e300, -1e300, 9.223372036854776e18, -9.223372036854776e18, 9.2233720368547748e18,
         -0.0, 5e-324]
    ),
    json_values,
)  # fmt: skip
permissions = st.one_of(
    st.lists(
        st.one_of(
            st.sampled_from(["admin", "Admin", "admin ", "admin\0x", "adm", "user", "ädmin"]),
            json_values,
            st.just(["admin"]),
        ),
        max_size=5,
    ),
    json_values,
)
payloads = st.builds(
    lambda extra, meaningful: {**extra, **meaningful},
    st.dictionaries(texts, json_values, max_size=3),
    st.fixed_dictionaries(
        {},
        optional={
            "sub": st.one_of(
                guids, near_guids, texts, json_values, guids.map(lambda g: g + "\0x")
            ),
            "email": st.one_of(texts, json_values),
            "iss": st.one_of(texts, json_values),
            "exp": claim_times,
            "iat": claim_times,
            "permissions": permissions,
        },
    ),
)


def b64url(data: bytes, padded: bool) -> str:
    text = base64.urlsafe_b64encode(data).decode("ascii")
    return text if padded else text.rstrip("=")


segments = st.text(TOKEN_ALPHABET, min_size=1, max_size=24)
headers = st.one_of(st.just(b64url(b'{"alg":"HS256","typ":"JWT"}', False)), segments)
signatures = st.text(TOKEN_ALPHABET + "=", min_size=1, max_size=32)


class Token(NamedTuple):
    text: str
    payload: Optional[Dict[str, Any]]  # the JSON object it carries, when it is one


@st.composite
def tokens(draw: st.DrawFn) -> Token:
    """A token built from a JSON payload (mostly an object), from other bytes, or junk."""
    kind = draw(st.sampled_from(["object"] * 6 + ["json", "bytes", "shape", "junk"]))
    padded = draw(st.booleans())
    if kind == "object":
        payload = draw(payloads)
        text = json.dumps(
            payload,
            ensure_ascii=draw(st.booleans()),
            separators=draw(st.sampled_from([(",", ":"), (", ", ": ")])),
            allow_nan=False,
        )
        middle = b64url(text.encode("utf-8"), padded)
        return Token(f"{draw(headers)}.{middle}.{draw(signatures)}", payload)
    if kind == "json":  # other JSON texts, and objects that are no JSON
        text = draw(
            st.one_of(
                json_values.map(json.dumps),
                st.sampled_from(
                    ['{"sub":"\\ud800"}', '{"a":1}{}', '{"a":NaN}', '{"exp":1e400}', "{,}",
                     '{"a":1,}', " {} ", "{}\x00", '{"a":"\x01"}', "\ufeff{}", "[]", "{"]
                ),
            )
        )  # fmt: skip
        middle = b64url(text.encode("utf-8", "surrogatepass"), padded)
        return Token(f"{draw(headers)}.{middle}.{draw(signatures)}", None)
    if kind == "bytes":
        middle = b64url(draw(st.binary(max_size=48)), padded) or "="
        return Token(f"{draw(headers)}.{middle}.{draw(signatures)}", None)
    if kind == "shape":  # the token alphabet, dots and a few bytes outside it
        return Token(draw(st.text(TOKEN_ALPHABET + ".=+/ ~é", max_size=40)), None)
    return Token(draw(texts), None)


def seconds_at(moment: dt.datetime) -> int:
    """The whole seconds since the epoch at `moment`, floored, in integer arithmetic."""
    offset = moment.utcoffset()
    assert offset is not None
    days = moment.toordinal() - EPOCH.toordinal()
    local = days * 86400 + moment.hour * 3600 + moment.minute * 60 + moment.second
    micro = local * 10**6 + moment.microsecond - offset // dt.timedelta(microseconds=1)
    return micro // 10**6


zones = st.one_of(
    st.just(dt.timezone.utc),
    st.builds(
        dt.timezone,
        st.timedeltas(
            min_value=dt.timedelta(hours=-23, minutes=-59, seconds=-59, microseconds=-999999),
            max_value=dt.timedelta(hours=23, minutes=59, seconds=59, microseconds=999999),
        ),
    ),
)
aware_datetimes = st.datetimes(timezones=zones)
int64_times = st.one_of(
    st.sampled_from([INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX - 1, INT64_MAX]),
    st.integers(INT64_MIN, INT64_MAX),
    st.integers(1_500_000_000, 2_000_000_000),
)


@st.composite
def token_and_time(draw: st.DrawFn) -> Tuple[Token, Union[int, dt.datetime]]:
    """A token and a time: often a second or two around its "exp", as int or datetime."""
    token = draw(tokens())
    exp = token.payload.get("exp") if token.payload else None
    if isinstance(exp, int) and not isinstance(exp, bool) and draw(st.booleans()):
        now = max(INT64_MIN, min(INT64_MAX, exp + draw(st.integers(-2, 2))))
        if 0 < now < 250_000_000_000 and draw(st.booleans()):  # also as a datetime
            moment = EPOCH + dt.timedelta(seconds=now, microseconds=draw(st.integers(0, 999999)))
            return token, moment.astimezone(draw(zones))
        return token, now
    return token, draw(st.one_of(int64_times, aware_datetimes))


# Base URLs: either scheme or another, then a host and path that may hold spaces, control
# bytes, non-ASCII text or trailing slashes; or any text.
base_urls = st.one_of(
    st.builds(
        "{}{}".format,
        st.sampled_from(["http://", "https://", "HTTPS://", "ftp://", "https:/", "", " https://"]),
        st.one_of(
            st.sampled_from(["example.com", "a", "host:8080/path", "x.example/", "x.example///",
                             "/", "h ost", "h\tost", "h\x7fost", "hést.example", "例え.jp/",
                             "x\u0085y"]),
            texts,
        ),
    ),
    texts,
)  # fmt: skip


# ---------------------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------------------


def prime_error_text(unlike: str) -> None:
    """Leaves a message other than `unlike` in this thread's error text, so that an answer
    read from stale error text shows."""
    if unlike == "invalid jwt":
        raw.call("vlauth_build_web_login_url", "nope", None)
    else:
        raw.call("vlauth_build_cookie_value", "")


def agree(run: Callable[[], object], name: str, *arguments: object) -> Optional[str]:
    """Asserts that the package's `run` answers as the export `name` does for `arguments`:
    the same text, or a VlauthError with the library's message. Returns that text (None for
    a refusal)."""
    answer = raw.call(name, *arguments)
    if answer.result is None:
        message = answer.error.decode("utf-8")
        assert message, f"{name} refused without a message"
        prime_error_text(message)
        with pytest.raises(vlauth.VlauthError) as refused:
            run()
        assert refused.value.message == message
        assert str(refused.value) == message
        return None
    assert isinstance(answer.result, bytes)
    expected = answer.result.decode("utf-8")
    prime_error_text(expected)
    assert run() == expected
    return expected


def truncated(value: Any) -> int:
    """A claim's number as the library takes it: a double, truncated, saturated."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return 0
    d = float(value)
    if d >= 2.0**63:
        return INT64_MAX
    if d < -(2.0**63):
        return INT64_MIN
    return math.trunc(d)


def cut(value: Any) -> Optional[str]:
    """A string claim as the library reads it: up to its first U+0000 (None: no string)."""
    return value.split("\0", 1)[0] if isinstance(value, str) else None


def expected_claims(payload: Dict[str, Any], now: int) -> Dict[str, Any]:
    sub, email, iss = (cut(payload.get(k)) or "" for k in ("sub", "email", "iss"))
    exp, iat = truncated(payload.get("exp")), truncated(payload.get("iat"))
    listed = payload.get("permissions")
    granted = [cut(p) for p in listed if isinstance(p, str)] if isinstance(listed, list) else []
    return {
        "sub": sub,
        "email": email,
        "iss": iss,
        "exp": exp,
        "iat": iat,
        "isExpired": now > 0 and exp > 0 and now >= exp,
        "isAdmin": "admin" in granted,
        "hasValidGuid": GUID.fullmatch(sub) is not None,
        "permissions": granted,
    }


def valid_base(url: str) -> bool:
    data = url.encode("utf-8")
    return (
        data.startswith((b"http://", b"https://"))
        and len(data) > 8
        and not any(b <= 0x20 or b == 0x7F for b in data)
    )


def trimmed(url: str) -> str:
    return url.rstrip("/")


# ---------------------------------------------------------------------------------------
# Properties: the package answers as the library does, and as its rules say
# ---------------------------------------------------------------------------------------


@given(token_and_time())
@example((Token("a.=.c", None), 0))
@example((Token("e30.e30.c", {}), INT64_MIN))
@example((Token("e30.e30.c", {}), INT64_MAX))
def test_claims(case: Tuple[Token, Union[int, dt.datetime]]) -> None:
    token, now = case
    seconds = now if isinstance(now, int) else seconds_at(now)
    note(f"seconds={seconds}")
    text = agree(
        lambda: vlauth.parse_claims_json(token.text, now),
        "vlauth_parse_jwt_claims_json",
        token.text,
        seconds,
    )
    as_bytes = agree(
        lambda: vlauth.parse_claims_json(token.text.encode("utf-8"), now),
        "vlauth_parse_jwt_claims_json",
        token.text,
        seconds,
    )
    assert as_bytes == text
    if token.payload is not None:
        assert text is not None, "a JSON object payload was refused"
    if text is None:
        return
    claims = vlauth.parse_claims(token.text, now)
    assert claims == json.loads(text)
    if token.payload is not None:
        assert claims == expected_claims(token.payload, seconds)
        assert list(claims) == list(expected_claims(token.payload, seconds))


# The built-in base URLs, as a signed-in policy with none given shows them.
_DEFAULT_POLICY = vlauth.session_policy(
    "e30." + b64url(b'{"sub":"00000000-0000-0000-0000-000000000000"}', False) + ".c", now=0
)
DEFAULT_DIST = str(_DEFAULT_POLICY["userFeedBaseURL"]).rsplit("/music/", 1)[0]
DEFAULT_MUSIC = str(_DEFAULT_POLICY["worldApiURL"]).rsplit("/world/api", 1)[0]
GUEST_NULLS = ("userId", "email", "userFeedBaseURL", "playlistsApiURL", "worldApiURL",
               "searchApiURL", "wishlistApiURL")  # fmt: skip
policy_bases = st.one_of(st.none(), st.just(""), base_urls, st.just("/"))


@given(
    case=token_and_time(),
    no_token=st.booleans(),
    dist=policy_bases,
    music=policy_bases,
)
def test_session_policy(
    case: Tuple[Token, Union[int, dt.datetime]],
    no_token: bool,
    dist: Optional[str],
    music: Optional[str],
) -> None:
    token = None if no_token else case[0].text
    now = case[1]
    seconds = now if isinstance(now, int) else seconds_at(now)

    def policy_json() -> str:
        return vlauth.session_policy_json(token, now=now, dist_base_url=dist, music_base_url=music)

    text = agree(policy_json, "vlauth_session_policy_json", token, seconds, dist, music)
    assert text is not None, "a policy is never refused"
    if token is not None:
        assert text == vlauth.session_policy_json(
            token.encode("utf-8"), now=now, dist_base_url=dist, music_base_url=music
        )
    policy = vlauth.session_policy(token, now=now, dist_base_url=dist, music_base_url=music)
    assert policy == json.loads(text)

    claims = raw.text("vlauth_parse_jwt_claims_json", token, seconds)
    signed_in = claims is not None and (
        json.loads(claims)["hasValidGuid"] and not json.loads(claims)["isExpired"]
    )
    assert policy["mode"] == ("signed_in" if signed_in else "guest")
    assert policy["isSignedIn"] is signed_in
    if not signed_in:
        assert policy["isAdmin"] is False
        members: Dict[str, object] = dict(policy)
        assert all(members[k] is None for k in GUEST_NULLS)
        return
    assert claims is not None
    decoded = json.loads(claims)
    dist_base = trimmed(dist or DEFAULT_DIST)
    music_base = trimmed(music or DEFAULT_MUSIC)
    assert policy["isAdmin"] is decoded["isAdmin"]
    assert policy["userId"] == decoded["sub"]
    assert policy["email"] == decoded["email"]
    assert policy["userFeedBaseURL"] == f"{dist_base}/music/{decoded['sub']}"
    assert policy["playlistsApiURL"] == f"{music_base}/playlists/api?format=json"
    assert policy["worldApiURL"] == f"{music_base}/world/api"
    assert policy["searchApiURL"] == f"{music_base}/search/api"
    assert policy["wishlistApiURL"] == f"{music_base}/wishlist/api/mine"


emails = st.one_of(
    texts,
    st.builds(lambda a, b: f"{a}@{b}", texts, texts),
    st.sampled_from(["a@b", "@", "a@", "@@", "ü@x", "x@例え.jp"]),
)
passwords = st.one_of(st.just(""), texts)


@given(base=base_urls, email=emails, password=passwords)
def test_login_request(base: str, email: str, password: str) -> None:
    text = agree(
        lambda: vlauth.login_request_json(base, email, password),
        "vlauth_build_login_request_json",
        base,
        email,
        password,
    )
    if not valid_base(base):
        expected: Optional[str] = "invalid auth_base_url"
    elif "@" not in email or len(email.encode("utf-8")) < 3:
        expected = "invalid email"
    elif password == "":
        expected = "empty password"
    else:
        expected = None
    if expected is not None:
        assert text is None
        with pytest.raises(vlauth.VlauthError, match=f"^{expected}$"):
            vlauth.login_request(base, email, password)
        return
    assert text is not None
    request = vlauth.login_request(base, email, password)
    assert request == json.loads(text)
    assert request == {
        "method": "POST",
        "url": trimmed(base) + "/api/login",
        "contentType": "application/json",
        "body": request["body"],
    }
    assert list(request) == ["method", "url", "contentType", "body"]
    credentials = json.loads(request["body"])
    assert credentials == {"email": email, "password": password}
    assert list(credentials) == ["email", "password"]


@given(base=base_urls, redirect=st.one_of(st.none(), st.just(""), texts))
def test_web_login_url(base: str, redirect: Optional[str]) -> None:
    text = agree(
        lambda: vlauth.web_login_url(base, redirect),
        "vlauth_build_web_login_url",
        base,
        redirect,
    )
    if not valid_base(base):
        assert text is None
        return
    # Every byte but A-Z a-z 0-9 - . _ ~ as %XX, upper-case.
    query = f"?redirect={urllib.parse.quote(redirect, safe='')}" if redirect else ""
    assert text == trimmed(base) + "/login" + query


def expected_token(text: str) -> Optional[str]:
    """Where vlauth.h says the token in cookie or URL text is."""

    def value(after: str) -> Optional[str]:
        found = re.match(r"[^;&# \t\n\v\f\r]*", after)
        assert found is not None
        return found.group() if TOKEN_SHAPE.fullmatch(found.group()) else None

    at = text.find("ov_token=")
    if at >= 0 and value(text[at + 9 :]) is not None:
        return value(text[at + 9 :])
    at = text.find("token=")
    if at < 0 or (at > 0 and text[at - 1] not in " &;?"):
        return None
    return value(text[at + 6 :])


token_texts = st.lists(
    st.one_of(
        st.sampled_from(["ov_token=", "token=", "OV_TOKEN=", "xov_token=", "_token=", "ov_token"]),
        st.sampled_from([" ", "&", ";", "?", "#", "\t", "\n", "\v", "\x1c", "=", "_", ",", "é",
                         "\u3000", "%3D", "\""]),
        st.builds("{}.{}.{}".format, segments, segments, signatures),
        st.text(TOKEN_ALPHABET + ".", max_size=12),
        texts,
    ),
    max_size=8,
).map("".join)  # fmt: skip


@given(token_texts)
@example("ov_token=a.b")
@example("a;token=x.y.z&ov_token=bad")
def test_extract_token(text: str) -> None:
    answer = raw.text("vlauth_extract_token", text)
    prime_error_text("")  # a message of an earlier call must not hide a token found
    found = vlauth.extract_token(text)
    assert found == answer
    assert found == expected_token(text)
    if found is not None:
        assert found in text
        assert vlauth.cookie_value(found) == "ov_token=" + found
        assert vlauth.extract_token(vlauth.cookie_value(found)) == found


@given(st.one_of(guids, near_guids, tokens().map(lambda t: t.text), texts))
def test_guid_and_cookie(text: str) -> None:
    guid = raw.call("vlauth_is_valid_guid", text)
    assert vlauth.is_valid_guid(text) is (guid.result == 0)
    assert vlauth.is_valid_guid(text) is (GUID.fullmatch(text) is not None)

    cookie = agree(lambda: vlauth.cookie_value(text), "vlauth_build_cookie_value", text)
    as_bytes = agree(
        lambda: vlauth.cookie_value(text.encode("utf-8")), "vlauth_build_cookie_value", text
    )
    assert as_bytes == cookie
    shaped = TOKEN_SHAPE.fullmatch(text) is not None
    assert cookie == ("ov_token=" + text if shaped else None)


def token_expiring_at(exp: int) -> str:
    payload = {"sub": "00000000-0000-0000-0000-000000000000", "exp": exp}
    return "e30." + b64url(json.dumps(payload).encode(), False) + ".c"


@contextmanager
def spied_times() -> Iterator[Tuple[mock.MagicMock, mock.MagicMock]]:
    """The native claims and policy calls, recorded: each call's second argument is the
    time the library was given."""
    with mock.patch.object(
        vlauth._native, "parse_jwt_claims_json", wraps=vlauth._native.parse_jwt_claims_json
    ) as claims, mock.patch.object(
        vlauth._native, "session_policy_json", wraps=vlauth._native.session_policy_json
    ) as policy:
        yield claims, policy


@given(moment=aware_datetimes, shift=st.integers(-1, 1))
@example(moment=dt.datetime(1970, 1, 1, 0, 0, 1, 999999, dt.timezone.utc), shift=1)
@example(moment=dt.datetime(1969, 12, 31, 23, 59, 59, 500000, dt.timezone.utc), shift=0)
@example(moment=dt.datetime.min.replace(tzinfo=dt.timezone(dt.timedelta(hours=23))), shift=0)
@example(moment=dt.datetime.max.replace(tzinfo=dt.timezone(-dt.timedelta(hours=23))), shift=0)
def test_datetimes_are_their_floored_seconds(moment: dt.datetime, shift: int) -> None:
    seconds = seconds_at(moment)
    token = token_expiring_at(seconds + shift)
    with spied_times() as (claims, policy):
        by_moment = vlauth.parse_claims_json(token, moment)
        by_seconds = vlauth.parse_claims_json(token, seconds)
        assert vlauth.session_policy_json(token, now=moment) == vlauth.session_policy_json(
            token, now=seconds
        )
    assert [c.args[1] for c in claims.call_args_list] == [seconds, seconds]
    assert [c.args[1] for c in policy.call_args_list] == [seconds, seconds]
    assert by_moment == by_seconds == raw.text("vlauth_parse_jwt_claims_json", token, seconds)
    expired = seconds > 0 and seconds + shift > 0 and shift <= 0
    assert json.loads(by_moment)["isExpired"] is expired


float_times = st.one_of(
    st.floats(min_value=-(2.0**63), max_value=2.0**63, exclude_max=True),
    st.floats(min_value=-1e6, max_value=1e6),
    st.integers(1_500_000_000, 2_000_000_000).flatmap(lambda s: st.floats(s - 1, s + 1)),
)


@given(now=float_times, shift=st.integers(-1, 1))
@example(now=1_700_000_000.9, shift=0)
@example(now=1_699_999_999.999999, shift=1)
@example(now=-0.5, shift=0)
@example(now=-0.0, shift=0)
@example(now=5e-324, shift=1)
@example(now=-5e-324, shift=0)
@example(now=-(2.0**63), shift=0)
@example(now=9.2233720368547748e18, shift=0)  # the last float below 2**63
def test_floats_are_their_floored_seconds(now: float, shift: int) -> None:
    seconds = math.floor(fractions.Fraction(now))  # exact, and down also below zero
    note(f"seconds={seconds}")
    token = token_expiring_at(seconds + shift)
    with spied_times() as (claims, policy):
        by_float = vlauth.parse_claims_json(token, now)
        assert vlauth.session_policy_json(token, now=now) == vlauth.session_policy_json(
            token, now=seconds
        )
    assert [c.args[1] for c in claims.call_args_list] == [seconds]
    assert [c.args[1] for c in policy.call_args_list] == [seconds, seconds]
    assert by_float == raw.text("vlauth_parse_jwt_claims_json", token, seconds)
    exp = truncated(seconds + shift)
    assert json.loads(by_float)["isExpired"] is (seconds > 0 and exp > 0 and seconds >= exp)


# ---------------------------------------------------------------------------------------
# Arguments the library cannot be given never reach it
# ---------------------------------------------------------------------------------------


class Parameter(NamedTuple):
    function: Callable[..., object]
    name: str
    optional: bool  # None is accepted


_STRING_PARAMETERS: Dict[Callable[..., object], Tuple[str, ...]] = {
    vlauth.parse_claims_json: ("token",),
    vlauth.parse_claims: ("token",),
    vlauth.session_policy_json: ("token?", "dist_base_url?", "music_base_url?"),
    vlauth.session_policy: ("token?", "dist_base_url?", "music_base_url?"),
    vlauth.login_request_json: ("auth_base_url", "email", "password"),
    vlauth.login_request: ("auth_base_url", "email", "password"),
    vlauth.web_login_url: ("auth_base_url", "redirect?"),
    vlauth.extract_token: ("text",),
    vlauth.cookie_value: ("token",),
    vlauth.is_valid_guid: ("text",),
}
PARAMETERS = [
    Parameter(function, name.rstrip("?"), name.endswith("?"))
    for function, names in _STRING_PARAMETERS.items()
    for name in names
]
ALL_NAMES = {p.name for p in PARAMETERS}
NATIVE_CALLS = ["is_valid_guid", "parse_jwt_claims_json", "extract_token",
                "build_cookie_value", "build_login_request_json", "build_web_login_url",
                "session_policy_json"]  # fmt: skip


@contextmanager
def library_forbidden() -> Iterator[None]:
    """Any call into the library inside fails the test."""

    def forbidden(*arguments: object) -> None:
        raise AssertionError(f"the library was called with {arguments!r}")

    saved = {name: getattr(vlauth._native, name) for name in NATIVE_CALLS}
    for name in NATIVE_CALLS:
        setattr(vlauth._native, name, forbidden)
    try:
        yield
    finally:
        for name, function in saved.items():
            setattr(vlauth._native, name, function)


non_strings = st.one_of(
    st.integers(),
    st.floats(),
    st.booleans(),
    st.lists(texts, max_size=2),
    st.builds(bytearray, st.binary(max_size=4)),
    st.builds(lambda t: memoryview(t.encode()), texts),
)


def unusable(parameter: Parameter) -> st.SearchStrategy[Tuple[type, object]]:
    """Values of `parameter` that the package refuses, with the exception it raises."""
    wrong_types = non_strings if parameter.optional else st.one_of(non_strings, st.none())
    if parameter.name == "token":  # bytes too, refused only where a str could not carry them
        bad_text = st.one_of(unencodable(), undecodable())
    else:
        bad_text = unencodable()
        wrong_types = st.one_of(wrong_types, st.binary(max_size=8))
    return st.one_of(
        bad_text.map(lambda s: (ValueError, s)), wrong_types.map(lambda v: (TypeError, v))
    )


@given(
    case=st.sampled_from(PARAMETERS).flatmap(lambda p: st.tuples(st.just(p), unusable(p))),
    others=st.lists(texts, min_size=3, max_size=3),
)
def test_unusable_strings_never_reach_the_library(
    case: Tuple[Parameter, Tuple[type, object]], others: List[str]
) -> None:
    parameter, (expected, value) = case
    names = _STRING_PARAMETERS[parameter.function]
    arguments: Dict[str, object] = {n.rstrip("?"): t for n, t in zip(names, others)}
    arguments[parameter.name] = value
    if parameter.function in (vlauth.parse_claims_json, vlauth.parse_claims):
        arguments["now"] = 0
    with library_forbidden(), pytest.raises(expected) as refused:
        parameter.function(**arguments)
    assert type(refused.value) is expected  # not a VlauthError, the library's refusal
    named = set(re.findall(r"\w+", str(refused.value))) & ALL_NAMES
    assert named == {parameter.name}, str(refused.value)


TIME_FUNCTIONS = [
    lambda now: vlauth.parse_claims_json("a.b.c", now),
    lambda now: vlauth.parse_claims("a.b.c", now),
    lambda now: vlauth.session_policy_json("a.b.c", now=now),
    lambda now: vlauth.session_policy(now=now),
]


@given(
    function=st.sampled_from(TIME_FUNCTIONS),
    now=st.one_of(
        st.integers(max_value=INT64_MIN - 1),
        st.integers(min_value=INT64_MAX + 1),
        st.floats(min_value=2.0**63, allow_infinity=False),
        st.floats(max_value=-(2.0**63), exclude_max=True, allow_infinity=False),
    ),
)
@example(function=TIME_FUNCTIONS[0], now=INT64_MIN - 1)
@example(function=TIME_FUNCTIONS[0], now=INT64_MAX + 1)
@example(function=TIME_FUNCTIONS[0], now=2.0**63)
@example(function=TIME_FUNCTIONS[0], now=-9.223372036854777856e18)  # the float below -2**63
def test_times_outside_int64_overflow(
    function: Callable[[object], object], now: Union[int, float]
) -> None:
    with library_forbidden(), pytest.raises(OverflowError, match=r"\bnow\b"):
        function(now)


class Seconds:
    """An integer by __index__, as numpy's are."""

    def __index__(self) -> int:
        return 7


class NoOffset(dt.tzinfo):
    """A time zone that knows no offset: its datetimes are naive."""

    def utcoffset(self, moment: Optional[dt.datetime]) -> None:
        return None

    def dst(self, moment: Optional[dt.datetime]) -> None:
        return None

    def tzname(self, moment: Optional[dt.datetime]) -> None:
        return None


@pytest.mark.parametrize("function", TIME_FUNCTIONS)
@pytest.mark.parametrize(
    ("now", "error"),
    [
        (True, TypeError),
        (False, TypeError),
        (float("nan"), ValueError),
        (float("inf"), ValueError),
        (float("-inf"), ValueError),
        (1j, TypeError),
        ("0", TypeError),
        (b"0", TypeError),
        (dt.date(2020, 1, 1), TypeError),
        (dt.timedelta(seconds=1), TypeError),
        (dt.datetime(2020, 1, 1), ValueError),
        (dt.datetime(2020, 1, 1, tzinfo=NoOffset()), ValueError),
    ],
    ids=lambda v: type(v).__name__,
)  # fmt: skip
def test_times_that_are_refused(
    function: Callable[[object], object], now: object, error: type
) -> None:
    with library_forbidden(), pytest.raises(error, match=r"\bnow\b") as refused:
        function(now)
    assert type(refused.value) is error


@pytest.mark.parametrize(
    ("now", "seconds"), [(INT64_MIN, INT64_MIN), (INT64_MAX, INT64_MAX), (Seconds(), 7)], ids=str
)
def test_times_at_the_ends_of_int64_are_taken(now: Any, seconds: int) -> None:
    token = "e30." + b64url(json.dumps({"exp": 1}).encode(), False) + ".c"
    assert vlauth.parse_claims_json(token, now) == raw.text(
        "vlauth_parse_jwt_claims_json", token, seconds
    )
