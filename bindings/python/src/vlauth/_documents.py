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
    """The claims document: a token's payload as the library reads it (signature unverified).

    Keys, in the document's order:
        sub: the payload's "sub" string, the user's id; "" when absent or not a string.
        email: the payload's "email" string; "" when absent or not a string.
        iss: the payload's "iss" string, the issuer; "" when absent or not a string.
        exp: the payload's "exp", the expiry in seconds since the Unix epoch: a JSON number
            truncated toward zero and saturated to the signed 64-bit range; 0 when absent
            or not a number.
        iat: the payload's "iat", the time of issue in seconds since the Unix epoch, taken
            as "exp" is.
        isExpired: True when now > 0, exp > 0 and now >= exp, now being the time given.
        isAdmin: True when the payload's "permissions" has a direct string element "admin".
        hasValidGuid: True when "sub" is a GUID (see :func:`vlauth.is_valid_guid`).
        permissions: the string elements of the payload's "permissions" array.
    """

    sub: str
    email: str
    iss: str
    exp: int
    iat: int
    isExpired: bool
    isAdmin: bool
    hasValidGuid: bool
    permissions: List[str]


class SessionPolicy(TypedDict):
    """The session policy document: signed in when the token's "sub" is a valid GUID and
    it has not expired at the time given, else a guest's (no token, a refused or an
    expired one).

    Keys, in the document's order:
        mode: "signed_in" or "guest".
        isSignedIn: True when signed in.
        isAdmin: the claims' isAdmin when signed in; False for a guest.
        canUseCloudLibrary: whether the cloud library may be used: True when signed in,
            False for a guest.
        canUseWishlist: whether the wishlist may be used: True when signed in, False for a
            guest.
        canImportLocalFiles: whether local files may be imported: True for both.
        canAddCustomFeeds: whether custom feeds may be added: True for both.
        userId: the claims' sub (the user's GUID); None for a guest.
        email: the claims' email ("" when the token states none); None for a guest.
        userFeedBaseURL: the dist base URL without its trailing slashes, then
            "/music/<userId>"; None for a guest.
        playlistsApiURL: the music base URL without its trailing slashes, then
            "/playlists/api?format=json"; None for a guest.
        worldApiURL: the music base URL, then "/world/api"; None for a guest.
        searchApiURL: the music base URL, then "/search/api"; None for a guest.
        wishlistApiURL: the music base URL, then "/wishlist/api/mine"; None for a guest.

    A base URL that is None or "" is the built-in default; any other is used as given.
    """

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
    """The e-mail and password login request, for the host's HTTP client to send.

    Keys, in the document's order:
        method: "POST".
        url: the auth base URL without its trailing slashes, then "/api/login".
        contentType: "application/json", the type of the body.
        body: the compact JSON text {"email":...,"password":...}; it carries the password,
            so show it only where the password itself may be shown.
    """

    method: Literal["POST"]
    url: str
    contentType: Literal["application/json"]
    body: str
