"""parse_claims beside PyJWT's decode without signature verification, on the Node
benchmark's tokens (bindings/node/bench/tokens.mjs, made the same way here, byte for byte),
measured in one run, rounds of each interleaved; session_policy reported beside them.

    python bench.py [--seconds S] [--require RATIO]

--require fails (exit status 1) when parse_claims is not at least RATIO times as fast as
PyJWT on the small and the medium token.
"""

from __future__ import annotations

import argparse
import base64
import json
import sys
import time
from typing import Callable, Dict, List, NamedTuple

import jwt

import vlauth

GUID = "11111111-2222-3333-4444-555555555555"
HEADER_SEGMENT = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9"  # {"alg":"HS256","typ":"JWT"}
AREAS = ["library", "playlist", "catalog", "feed", "wishlist", "world", "search", "device"]
VERBS = ["read", "write", "share", "sync"]


def base64url(data: bytes) -> str:
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def signature_segment() -> str:
    """A placeholder HMAC-SHA-256-sized signature from a fixed linear congruential sequence."""
    raw, x = [], 12345
    for _ in range(32):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        raw.append(x >> 24)
    return base64url(bytes(raw))


def short_permission(i: int) -> str:
    return f"{AREAS[i % 8]}:{VERBS[(i // 8) % 4]}:{i:05d}"


def long_permission(i: int) -> str:
    return f"velunar.{AREAS[i % 8]}.{VERBS[(i // 8) % 4]}:tenant-eu-west:{i:05d}"


def payload_json(permissions: int, extra: bool, permission: Callable[[int], str]) -> str:
    p = f'{{"sub":"{GUID}","email":"listener@example.com",'
    if extra:
        p += '"name":"Example Listener","aud":"velunar-client",'
    p += '"iss":"https://auth.example.com","exp":4102444800,"iat":1700000000,'
    if extra:
        p += '"nbf":1700000000,"jti":"6f1c2a9e-0d3b-4c57-9a8e-2b7f4d1e0c93",'
        p += '"scope":"openid profile email offline_access","locale":"en-GB",'
    p += '"permissions":["admin"'
    for i in range(1, permissions):
        p += f',"{permission(i)}"'
    return p + "]}"


class Token(NamedTuple):
    name: str
    text: str
    payload_bytes: int


def make_token(
    name: str, permissions: int, extra: bool, permission: Callable[[int], str] = short_permission
) -> Token:
    payload = payload_json(permissions, extra, permission)
    text = f"{HEADER_SEGMENT}.{base64url(payload.encode())}.{signature_segment()}"
    return Token(name, text, len(payload))


TOKENS = [
    make_token("small", 1, False),
    make_token("medium", 40, True),
    make_token("medium-long", 40, True, long_permission),
    make_token("large", 800, True),
]
REQUIRED = ("small", "medium")


def per_call(function: Callable[[], object], seconds: float) -> float:
    """Seconds per call: the best of batches run for about `seconds` in all."""
    batch = 1
    while True:
        start = time.perf_counter()
        for _ in range(batch):
            function()
        if time.perf_counter() - start > 0.01:
            break
        batch *= 2
    best = float("inf")
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        start = time.perf_counter()
        for _ in range(batch):
            function()
        best = min(best, (time.perf_counter() - start) / batch)
    return best


def main(argv: List[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=0.5, help="per measurement and round")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--require", type=float, default=0.0, metavar="RATIO")
    parser.add_argument("--c-times", metavar="JSON",
                        help="the C export's ns per call on the same tokens "
                             "(scripts/bench-c-claims.sh), printed beside parse_claims")
    options = parser.parse_args(argv)
    c_times: Dict[str, float] = {}
    if options.c_times:
        with open(options.c_times, encoding="utf-8") as f:
            c_times = json.load(f)

    print(f"vlauth {vlauth.version} (C library, ctypes) beside PyJWT {jwt.__version__}, "
          f"Python {sys.version.split()[0]}; best of {options.rounds} interleaved rounds")
    print(f"{'token':<12} {'payload':>8} {'parse_claims':>13} {'PyJWT decode':>13} "
          f"{'ratio':>6} {'session_policy':>15} {'C export':>11} {'÷ C':>6}")
    failed = []
    for token in TOKENS:
        # Both answer the same payload; PyJWT's dict holds every claim, vlauth's the claims
        # document (and its decisions).
        claims = vlauth.parse_claims(token.text)
        decoded = jwt.decode(token.text, options={"verify_signature": False})
        assert claims["permissions"] == decoded["permissions"]
        ours = theirs = policy = float("inf")
        for _ in range(options.rounds):
            ours = min(ours, per_call(lambda: vlauth.parse_claims(token.text), options.seconds))
            theirs = min(theirs, per_call(
                lambda: jwt.decode(token.text, options={"verify_signature": False}),
                options.seconds))
            policy = min(policy, per_call(lambda: vlauth.session_policy(token.text),
                                          options.seconds))
        ratio = theirs / ours
        c = c_times.get(token.name)
        c_cells = f"{c / 1e3:>8.2f} us {ours * 1e9 / c:>5.1f}x" if c else f"{'-':>11} {'-':>6}"
        print(f"{token.name:<12} {token.payload_bytes:>7}B {ours * 1e6:>10.2f} us "
              f"{theirs * 1e6:>10.2f} us {ratio:>5.1f}x {policy * 1e6:>12.2f} us {c_cells}")
        if token.name in REQUIRED and ratio < options.require:
            failed.append(f"{token.name}: {ratio:.1f}x")
    if failed:
        print(f"parse_claims is below {options.require}x PyJWT: {', '.join(failed)}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
