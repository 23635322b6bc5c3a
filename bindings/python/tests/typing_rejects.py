"""Misuses that the package's types must reject: scripts/python.sh runs mypy --strict on this
file and requires an error on exactly the lines marked "rejected" (so the types are real,
not Any). Never run."""

from __future__ import annotations

import vlauth

claims = vlauth.parse_claims("t", 0)
claims["subject"]  # rejected
count: int = claims["sub"]  # rejected
flag: str = claims["isExpired"]  # rejected
vlauth.session_policy("t", 0)  # rejected
vlauth.web_login_url(b"https://a.example")  # rejected
vlauth.parse_claims("t", "1700000000")  # rejected
vlauth.extract_token(b"ov_token=a.b.c")  # rejected
vlauth.cookie_value(bytearray(b"t"))  # rejected
url: str = vlauth.session_policy()["userId"]  # rejected
found: str = vlauth.extract_token("x")  # rejected
method: int = vlauth.login_request("a", "b", "c")["method"]  # rejected
fine: str = vlauth.cookie_value("t")
also_fine: str = vlauth.cookie_value(b"t")
vlauth.parse_claims(b"t", 1700000000.9)
vlauth.session_policy(b"t", now=-0.5)
