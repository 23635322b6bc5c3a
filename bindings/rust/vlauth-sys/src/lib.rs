//! The twelve C functions of the `ostrevo-velunar-auth-session` library (`vlauth.h`), as
//! they are: raw pointers, NUL-terminated strings, a per-thread error text. The crate
//! `vlauth` wraps them in a safe API with typed results; use that unless you need the C
//! calls themselves.
//!
//! By default the build script compiles the library's sources and yyjson 0.12.0 (both
//! bundled with this crate) into a static library. The feature `system`, or
//! `VLAUTH_SYS_USE_PKG_CONFIG=1` in the environment, links the installed shared library
//! found through `pkg-config` (`ostrevo-velunar-auth-session`, 1.x) instead.
//!
//! The rules of `vlauth.h` hold for every call: every string argument is a NUL-terminated
//! byte string (UTF-8 where it carries text) or null where the function gives null a
//! meaning; every returned `*mut c_char` belongs to the caller, who releases it exactly once
//! with [`vlauth_free`]; [`vlauth_last_error`] is the calling thread's text. No signature is
//! ever verified.
//!
//! ```
//! use std::ffi::CStr;
//!
//! // SAFETY: no arguments; the result is a static string.
//! let version = unsafe { CStr::from_ptr(vlauth_sys::vlauth_version()) };
//! assert_eq!(version.to_str(), Ok(vlauth_sys::VLAUTH_VERSION_STRING));
//!
//! // SAFETY: the argument is a NUL-terminated string; the result is released once.
//! unsafe {
//!     let cookie = vlauth_sys::vlauth_build_cookie_value(b"a.b.c\0".as_ptr().cast());
//!     assert!(!cookie.is_null());
//!     assert_eq!(CStr::from_ptr(cookie).to_bytes(), b"ov_token=a.b.c");
//!     vlauth_sys::vlauth_free(cookie.cast());
//! }
//! ```
#![no_std]
#![deny(missing_docs)]

use core::ffi::{c_char, c_void};

/// The major version of the library's API (`VLAUTH_VERSION_MAJOR`).
pub const VLAUTH_VERSION_MAJOR: i32 = 1;
/// The minor version of the library's API (`VLAUTH_VERSION_MINOR`).
pub const VLAUTH_VERSION_MINOR: i32 = 0;
/// The patch version of the library's API (`VLAUTH_VERSION_PATCH`).
pub const VLAUTH_VERSION_PATCH: i32 = 0;
/// The library's API version as text, what [`vlauth_version`] returns
/// (`VLAUTH_VERSION_STRING`).
pub const VLAUTH_VERSION_STRING: &str = "1.0.0";
/// The ABI version these declarations were written for, what [`vlauth_abi_version`]
/// returns (`VLAUTH_ABI_VERSION`).
pub const VLAUTH_ABI_VERSION: i32 = 1;

extern "C" {
    /// Returns `"1.0.0"`, a static string: never null, never written to or released.
    /// Leaves the error text as it was.
    pub fn vlauth_version() -> *const c_char;

    /// Returns the ABI version, 1. Leaves the error text as it was.
    pub fn vlauth_abi_version() -> i32;

    /// Returns the calling thread's error text: the message of the last refusal on this
    /// thread, or `""`. Never null, never released; the text changes with later calls on the
    /// same thread, so copy it before the next call.
    pub fn vlauth_last_error() -> *const c_char;

    /// Releases a string returned by this library; null does nothing. Leaves the error text
    /// as it was.
    pub fn vlauth_free(ptr: *mut c_void);

    /// Returns 0 when `guid` is 36 bytes of hex digits grouped 8-4-4-4-12 by `-`, and -1
    /// otherwise (null included). Leaves the error text as it was.
    pub fn vlauth_is_valid_guid(guid: *const c_char) -> i32;

    /// Decodes the payload of the session token `token` and returns the claims document at
    /// `now` (seconds since the Unix epoch); null with `"malformed jwt"`,
    /// `"invalid jwt base64url payload"` or `"jwt payload is not json object"`, or, with an
    /// empty error text, when memory runs out. The signature is never verified.
    pub fn vlauth_parse_jwt_claims_json(token: *const c_char, now: i64) -> *mut c_char;

    /// Returns the session token found in cookie, query-string or URL text
    /// (`ov_token=...`, then `token=...`), or null when there is none. Never changes the
    /// error text.
    pub fn vlauth_extract_token(text: *const c_char) -> *mut c_char;

    /// Returns `"ov_token="` followed by `token`; null with `"invalid jwt"` when `token` is
    /// not token-shaped, or with the error text left as it was when memory runs out.
    pub fn vlauth_build_cookie_value(token: *const c_char) -> *mut c_char;

    /// Returns the e-mail and password login request document; null with
    /// `"invalid auth_base_url"`, `"invalid email"`, `"empty password"` or
    /// `"invalid password"` (tested in that order), or when memory runs out.
    pub fn vlauth_build_login_request_json(
        auth_base_url: *const c_char,
        email: *const c_char,
        password: *const c_char,
    ) -> *mut c_char;

    /// Returns the browser login page address, `<base>/login` with `?redirect=` and the
    /// percent-encoded `redirect` when that is neither null nor empty; null with
    /// `"invalid auth_base_url"`, or when memory runs out.
    pub fn vlauth_build_web_login_url(
        auth_base_url: *const c_char,
        redirect: *const c_char,
    ) -> *mut c_char;

    /// Returns the session policy document for `token` (null for a guest) at `now`; a null
    /// or empty base URL selects the built-in default. Null only when memory runs out or a
    /// base URL is not UTF-8. Empties the error text.
    pub fn vlauth_session_policy_json(
        token: *const c_char,
        now: i64,
        dist_base_url: *const c_char,
        music_base_url: *const c_char,
    ) -> *mut c_char;

    /// Runs the built-in checks; returns 0 when all pass, else the number (1 to 5) of the
    /// first failing step.
    pub fn vlauth_selftest() -> i32;
}
