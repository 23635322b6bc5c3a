"""A small host of the package, as a support script would use it; `mypy --strict` checks it
against the package's types (scripts/python.sh)."""

from __future__ import annotations

import sys
from datetime import datetime, timezone
from typing import List, Optional

import vlauth


def explain(token: str, now: datetime) -> List[str]:
    """What a session token means at `now`, one line a fact."""
    try:
        claims: vlauth.Claims = vlauth.parse_claims(token, now)
    except vlauth.VlauthError as refusal:
        return [f"not a token this client can read: {refusal.message}"]
    lines = [
        f"subject {claims['sub']!r} ({'a' if claims['hasValidGuid'] else 'not a'} valid GUID)",
        f"expires at {claims['exp']} ({'expired' if claims['isExpired'] else 'still valid'})",
        f"{len(claims['permissions'])} permissions, admin: {claims['isAdmin']}",
    ]
    policy: vlauth.SessionPolicy = vlauth.session_policy(token, now=now)
    feed: Optional[str] = policy["userFeedBaseURL"]
    lines.append(f"session: {policy['mode']}, feed at {feed or 'none (guest)'}")
    return lines


def main(argv: List[str]) -> int:
    found = vlauth.extract_token(" ".join(argv))
    if found is None:
        print("no token in the arguments", file=sys.stderr)
        return 1
    for line in explain(found, datetime.now(timezone.utc)):
        print(line)
    request: vlauth.LoginRequest = vlauth.login_request(
        "https://auth.example.com", "listener@example.com", "secret"
    )
    print(f"to sign in again: {request['method']} {request['url']}")
    print(f"or in a browser: {vlauth.web_login_url('https://auth.example.com', '/library')}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
