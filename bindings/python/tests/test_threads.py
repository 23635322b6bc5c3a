"""Many threads calling the package at once.

Each thread has inputs of its own (its own user, e-mail, base URL, redirect) and a refusal
of its own (one message of the library's seven that Python can provoke). All threads start
together and interleave successful calls, which write or empty the error text, with
refusals, which set it; each must get exactly its own documents and its own messages. A
shared error text, or answers read from another thread's call, would show as a wrong
message, a MemoryError (an emptied text) or another thread's document.
"""

from __future__ import annotations

import base64
import json
import sys
import threading
from concurrent.futures import ThreadPoolExecutor
from typing import Callable, Dict, List, NamedTuple, Optional

import raw
import vlauth

THREADS = 14
ROUNDS = 600
NOW = 1_700_000_000


def token_for(payload: Dict[str, object]) -> str:
    middle = base64.urlsafe_b64encode(json.dumps(payload).encode()).decode().rstrip("=")
    return f"eyJhbGciOiJIUzI1NiJ9.{middle}.c2lnbmF0dXJl"


class Work(NamedTuple):
    """One thread's calls and what each must answer."""

    token: str
    claims: vlauth.Claims
    policy: str
    cookie: str
    login_url: str
    request: vlauth.LoginRequest
    refuse: Callable[[], object]
    message: str


def refusal(i: int) -> Callable[[], object]:
    """A call that thread `i` makes to be refused; its message depends on i % 7."""
    not_json = base64.urlsafe_b64encode(json.dumps([i]).encode()).decode().rstrip("=")
    calls: List[Callable[[], object]] = [
        lambda: vlauth.parse_claims(f"thread{i}", NOW),  # malformed jwt
        lambda: vlauth.parse_claims_json(f"h{i}.=.s", NOW),  # invalid jwt base64url payload
        lambda: vlauth.parse_claims(f"h{i}.{not_json}.s", NOW),  # jwt payload is not json object
        lambda: vlauth.cookie_value(f"thread.{i}"),  # invalid jwt
        lambda: vlauth.web_login_url(f"ftp://thread{i}.example"),  # invalid auth_base_url
        lambda: vlauth.login_request("https://auth.example", f"thread{i}", "pw"),  # invalid email
        lambda: vlauth.login_request_json("https://auth.example", f"t{i}@example.com", ""),
    ]
    return calls[i % len(calls)]


MESSAGES = ["malformed jwt", "invalid jwt base64url payload", "jwt payload is not json object",
            "invalid jwt", "invalid auth_base_url", "invalid email", "empty password"]  # fmt: skip


def work_for(i: int) -> Work:
    """Thread i's inputs and their answers, computed on one thread before the race."""
    guid = f"{i:08x}-0000-4000-8000-{i:012x}"
    token = token_for(
        {"sub": guid, "email": f"ü{i}@example.com", "exp": NOW + 60 + i, "permissions": ["p"] * i}
    )
    return Work(
        token=token,
        claims=vlauth.parse_claims(token, NOW),
        policy=vlauth.session_policy_json(token, now=NOW, dist_base_url=f"https://d{i}.example/"),
        cookie=vlauth.cookie_value(token),
        login_url=vlauth.web_login_url(f"https://auth{i}.example", f"/thread {i}"),
        request=vlauth.login_request(f"https://auth{i}.example", f"t{i}@example.com", f"pw {i}"),
        refuse=refusal(i),
        message=MESSAGES[i % len(MESSAGES)],
    )


def error_text() -> bytes:
    """This thread's error text, through a call that leaves it as it was."""
    return raw.call("vlauth_extract_token", "").error


def run(i: int, work: Work, start: threading.Barrier) -> Optional[str]:
    """Thread i's rounds; the first difference found, or None."""
    initial = error_text()
    start.wait()
    if initial != b"":
        return f"a new thread starts with the error text {initial!r}"
    for n in range(ROUNDS):
        try:
            work.refuse()
            return f"round {n}: not refused"
        except Exception as refused:  # a MemoryError when the text was emptied meanwhile
            if not isinstance(refused, vlauth.VlauthError) or refused.message != work.message:
                return f"round {n}: refused with {refused!r}"
        # Between the refusal and this read other threads set and empty their own texts.
        if vlauth.is_valid_guid(work.claims["sub"]) is not True:
            return f"round {n}: GUID refused"
        text = error_text()
        if text != work.message.encode():
            return f"round {n}: error text {text!r} after the refusal"
        if vlauth.parse_claims(work.token, NOW) != work.claims:
            return f"round {n}: claims"
        if vlauth.web_login_url(f"https://auth{i}.example", f"/thread {i}") != work.login_url:
            return f"round {n}: login URL"
        if vlauth.extract_token(f"a=b; {work.cookie}; c=d") != work.token:
            return f"round {n}: extracted token"
        if vlauth.cookie_value(work.token) != work.cookie:
            return f"round {n}: cookie"
        policy = vlauth.session_policy_json(
            work.token, now=NOW, dist_base_url=f"https://d{i}.example/"
        )
        if policy != work.policy:
            return f"round {n}: policy"
        if vlauth.login_request(f"https://auth{i}.example", f"t{i}@example.com", f"pw {i}") != (
            work.request
        ):
            return f"round {n}: login request"
        text = error_text()
        if text != b"":
            return f"round {n}: error text {text!r} after successes"
    return None


def test_each_thread_sees_its_own_results_and_messages() -> None:
    works = [work_for(i) for i in range(THREADS)]
    assert len({w.policy for w in works}) == THREADS  # the answers tell the threads apart
    start = threading.Barrier(THREADS, timeout=30)
    # Threads switch between almost any two bytecodes too, not only around library calls.
    switch_interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        with ThreadPoolExecutor(max_workers=THREADS) as pool:
            futures = [pool.submit(run, i, works[i], start) for i in range(THREADS)]
            outcomes = {i: f.result(timeout=60) for i, f in enumerate(futures)}
    finally:
        sys.setswitchinterval(switch_interval)
    assert outcomes == {i: None for i in range(THREADS)}
