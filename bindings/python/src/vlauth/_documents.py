"""The documents the library writes, as the dicts this package returns."""

from __future__ import annotations

from typing import List, Literal, Optional, TypedDict

Message = Literal[
    "malformed jwt",
    "invalid jwt base64url payload",
    "jwt payload is not json object",
    "invalid jwt",
    "invalid auth_base_url",
    "invalid email",
    "empty password",
    "invalid password",
]
"""Every message of the library: the ``message`` of a :class:`VlauthError`."""


class Claims(TypedDict):
    """The claims document: a token's payload as the library reads it (signature unverified)."""

    sub: str
    """The payload's string, or "" when absent or not a string (so are email and iss)."""
    email: str
    iss: str
    exp: int
    """Truncated toward zero and saturated to the signed 64-bit range; 0 when absent."""
    iat: int
    isExpired: bool
    """now > 0, exp > 0 and now >= exp."""
    isAdmin: bool
    """"permissions" holds the string "admin"."""
    hasValidGuid: bool
    """"sub" is an 8-4-4-4-12 hex GUID."""
    permissions: List[str]
    """The string elements of the payload's "permissions" array."""


class SessionPolicy(TypedDict):
    """The session policy document; the last seven members are None for a guest."""

    mode: Literal["signed_in", "guest"]
    isSignedIn: bool
    isAdmin: bool
    canUseCloudLibrary: bool
    canUseWishlist: bool
    canImportLocalFiles: bool
    canAddCustomFeeds: bool
    userId: Optional[str]
    email: Optional[str]
    userFeedBaseURL: Optional[str]
    playlistsApiURL: Optional[str]
    worldApiURL: Optional[str]
    searchApiURL: Optional[str]
    wishlistApiURL: Optional[str]


class LoginRequest(TypedDict):
    """The e-mail and password login request, for the host's HTTP client to send."""

    method: Literal["POST"]
    url: str
    """The auth base URL without its trailing slashes, then "/api/login"."""
    contentType: Literal["application/json"]
    body: str
    """The compact JSON text {"email":...,"password":...}."""
