//! The sign-in session of a streaming client, without the network: the
//! `ostrevo-velunar-auth-session` C library with a safe API and typed results.
//!
//! A session token (a JSON Web Token), the current time and the service's base URLs in; the
//! claims document, the session policy, the login request, the browser login URL, a token
//! found in cookie or URL text and the cookie that carries a token out. The library decides
//! everything; this crate converts arguments and results. Each function comes as a typed
//! result and, where the library answers with a JSON document, as that text (`..._json`),
//! byte for byte the library's.
//!
//! **No signature is ever verified**: the claims are taken as the token states them, so
//! every answer serves a user interface, never an authorization decision.
//!
//! ```
//! // {"sub":"11111111-2222-3333-4444-555555555555","exp":2000000000,"permissions":["admin"]}
//! let token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJleHAiOjIwMDAwMDAwMDAsInBlcm1pc3Npb25zIjpbImFkbWluIl19.c2ln";
//! let now = 1_700_000_000;
//! let policy = vlauth::session_policy(Some(token), now, None, Some("https://music.example.org"));
//! assert!(policy.is_signed_in && policy.is_admin);
//! assert_eq!(policy.world_api_url.as_deref(), Some("https://music.example.org/world/api"));
//!
//! let cookie = vlauth::cookie_value(token)?;
//! assert_eq!(vlauth::extract_token(&cookie).as_deref(), Some(token));
//! # Ok::<(), vlauth::Error>(())
//! ```
//!
//! Strings go to the library as C strings, so one holding a NUL byte is refused, never cut
//! ([`Error::InteriorNul`]). A claim string or permission whose JSON holds an escaped U+0000
//! is cut there by the library, where it is copied and where it is compared:
//! `"admin\u0000x"` is `"admin"` and counts as `"admin"`, and a GUID followed by
//! `"\u0000..."` is a valid GUID.
//!
//! Refusal or memory running out: a refusal is [`Error`]'s variant for the message the
//! library left in the thread's error text, when that is one of the function's own messages;
//! any other null is [`Error::OutOfMemory`] (for the session policy, which refuses nothing,
//! a panic). As three functions leave that text as it was when memory runs out, the crate
//! empties a message of the function's own before calling it, so that an older refusal never
//! passes for theirs. Every function may be called from many threads at once: the
//! library keeps no state but each thread's error text, which a call reads on its own thread
//! right after the library set it.
//!
//! Features (none on by default): `serde` adds `Serialize` and `Deserialize` to [`Claims`],
//! [`SessionPolicy`], [`Mode`] and [`LoginRequest`], under the documents' member names, and
//! `Serialize` to [`Error`] (a `kind` and a `message`); `system` links the installed library
//! instead of compiling the bundled sources (see `vlauth-sys`). `serde` and `serde_json` are
//! dependencies either way: they read the library's documents.
#![deny(missing_docs)]

mod documents;
mod error;
mod schema;

use std::ffi::{c_char, CStr};
use std::ptr::NonNull;

use vlauth_sys as sys;

pub use documents::{Claims, LoginRequest, Mode, SessionPolicy};
pub use error::Error;

use error::refusing_call;
use schema::{refusals, wire};

/// Arguments up to this length are copied to the stack for the call, longer ones to the
/// heap.
const STACK_ARGUMENT: usize = 1024;

/// Calls `f` with `text` as a NUL-terminated C string; refuses a text holding a NUL.
fn with_c_str<R>(
    text: &str,
    argument: &'static str,
    f: impl FnOnce(*const c_char) -> R,
) -> Result<R, Error> {
    let bytes = text.as_bytes();
    if bytes.contains(&0) {
        return Err(Error::InteriorNul { argument });
    }
    if bytes.len() < STACK_ARGUMENT {
        let mut buffer = [0u8; STACK_ARGUMENT];
        buffer[..bytes.len()].copy_from_slice(bytes);
        Ok(f(buffer.as_ptr().cast()))
    } else {
        let mut owned = Vec::with_capacity(bytes.len() + 1);
        owned.extend_from_slice(bytes);
        owned.push(0);
        Ok(f(owned.as_ptr().cast()))
    }
}

/// As [`with_c_str`], with `None` as the null pointer.
fn with_optional_c_str<R>(
    text: Option<&str>,
    argument: &'static str,
    f: impl FnOnce(*const c_char) -> R,
) -> Result<R, Error> {
    match text {
        Some(text) => with_c_str(text, argument, f),
        None => Ok(f(std::ptr::null())),
    }
}

/// A string the library returned, released when dropped.
struct Returned(NonNull<c_char>);

impl Returned {
    fn new(ptr: *mut c_char) -> Option<Returned> {
        NonNull::new(ptr).map(Returned)
    }

    /// The string of an export that refuses with `refusals`, or why there is none: see
    /// [`refusing_call`], where the crate tells a refusal from memory running out.
    fn call(refusals: &[Error], call: impl FnOnce() -> *mut c_char) -> Result<Returned, Error> {
        refusing_call(refusals, call).map(Returned)
    }

    fn bytes(&self) -> &[u8] {
        // SAFETY: the library returns a NUL-terminated string, alive until released.
        unsafe { CStr::from_ptr(self.0.as_ptr()) }.to_bytes()
    }

    /// The text. The library's results are UTF-8 whenever its arguments are, which a `&str`
    /// always is, so nothing is ever replaced here.
    fn text(&self) -> String {
        String::from_utf8_lossy(self.bytes()).into_owned()
    }

    /// The document, read through its private twin. The text is checked as UTF-8 once,
    /// whole, which costs less than serde_json's check of each string from bytes.
    fn document<W: serde::de::DeserializeOwned>(&self) -> W {
        std::str::from_utf8(self.bytes())
            .map_err(|e| e.to_string())
            .and_then(|text| serde_json::from_str(text).map_err(|e| e.to_string()))
            .unwrap_or_else(|e| panic!("the library's document does not read as expected: {e}"))
    }
}

impl Drop for Returned {
    fn drop(&mut self) {
        // SAFETY: returned by the library, released exactly once.
        unsafe { sys::vlauth_free(self.0.as_ptr().cast()) }
    }
}

fn claims_call(token: &str, now: i64) -> Result<Returned, Error> {
    with_c_str(token, "token", |token| {
        // SAFETY: a NUL-terminated argument; the result is owned and released by Returned.
        Returned::call(refusals::PARSE_JWT_CLAIMS_JSON, || unsafe {
            sys::vlauth_parse_jwt_claims_json(token, now)
        })
    })?
}

/// The claims document of `token` at `now` (seconds since the Unix epoch), typed.
///
/// Only the payload is decoded; the header is ignored and the signature never verified.
///
/// # Errors
///
/// [`Error::MalformedJwt`], [`Error::InvalidJwtBase64urlPayload`] or
/// [`Error::JwtPayloadNotJsonObject`] (tested in that order) when the token cannot be read;
/// [`Error::InteriorNul`]; [`Error::OutOfMemory`].
///
/// ```
/// let claims = vlauth::parse_claims("e30.e30.e30", 0)?; // header, payload and signature {}
/// assert_eq!((claims.sub.as_str(), claims.exp, claims.is_expired), ("", 0, false));
/// assert_eq!(vlauth::parse_claims("e30.!!.e30", 0), Err(vlauth::Error::MalformedJwt));
/// # Ok::<(), vlauth::Error>(())
/// ```
pub fn parse_claims(token: &str, now: i64) -> Result<Claims, Error> {
    let returned = claims_call(token, now)?;
    // The direct reader takes the library's usual text; serde_json reads the rest (strings
    // with escapes, say).
    let direct = std::str::from_utf8(returned.bytes())
        .ok()
        .and_then(wire::claims_text);
    Ok(direct.unwrap_or_else(|| returned.document::<wire::Claims>().into()))
}

/// The claims document of `token` at `now`, as the library's JSON text: a compact object of
/// `"sub"`, `"email"`, `"iss"`, `"exp"`, `"iat"`, `"isExpired"`, `"isAdmin"`,
/// `"hasValidGuid"` and `"permissions"`, in that order.
///
/// # Errors
///
/// As [`parse_claims`].
///
/// ```
/// assert_eq!(
///     vlauth::parse_claims_json("e30.e30.e30", 0)?,
///     r#"{"sub":"","email":"","iss":"","exp":0,"iat":0,"isExpired":false,"isAdmin":false,"hasValidGuid":false,"permissions":[]}"#
/// );
/// # Ok::<(), vlauth::Error>(())
/// ```
pub fn parse_claims_json(token: &str, now: i64) -> Result<String, Error> {
    Ok(claims_call(token, now)?.text())
}

fn policy_call(
    token: Option<&str>,
    now: i64,
    dist_base_url: Option<&str>,
    music_base_url: Option<&str>,
) -> Returned {
    // A token holding a NUL is no token: the guest's policy, as for every refused token.
    let token = token.filter(|t| !t.as_bytes().contains(&0));
    let called = with_optional_c_str(token, "token", |token| {
        with_optional_c_str(dist_base_url, "dist_base_url", |dist| {
            with_optional_c_str(music_base_url, "music_base_url", |music| {
                // SAFETY: NUL-terminated arguments or null; the result is owned by Returned.
                Returned::call(refusals::SESSION_POLICY_JSON, || unsafe {
                    sys::vlauth_session_policy_json(token, now, dist, music)
                })
            })
        })
    });
    match called {
        Ok(Ok(Ok(Ok(policy)))) => policy,
        Ok(Ok(Ok(Err(e)))) | Ok(Ok(Err(e))) | Ok(Err(e)) | Err(e) => panic!("{e}"),
    }
}

/// The session policy for `token` (`None` for a guest) at `now`, typed.
///
/// Signed in when the token's subject is a GUID and the token has not expired; otherwise
/// (no token, a refused or expired one, one holding a NUL byte) the guest's policy: a token
/// is never refused. `None` or `""` as a base URL selects the library's default
/// (`https://dist.example.com`, `https://music.example.com`); any other base is used as it
/// is, without its trailing slashes.
///
/// # Panics
///
/// When a base URL holds a NUL byte (the library would read only up to it), and when memory
/// runs out inside the library, as Rust's own allocations do.
///
/// ```
/// let guest = vlauth::session_policy(Some("not a token"), 0, None, None);
/// assert_eq!(guest.mode, vlauth::Mode::Guest);
/// assert_eq!(guest.email, None);
/// ```
pub fn session_policy(
    token: Option<&str>,
    now: i64,
    dist_base_url: Option<&str>,
    music_base_url: Option<&str>,
) -> SessionPolicy {
    policy_call(token, now, dist_base_url, music_base_url)
        .document::<wire::SessionPolicy>()
        .into()
}

/// The session policy as the library's JSON text: a compact object of `"mode"`,
/// `"isSignedIn"`, `"isAdmin"`, `"canUseCloudLibrary"`, `"canUseWishlist"`,
/// `"canImportLocalFiles"`, `"canAddCustomFeeds"`, `"userId"`, `"email"`,
/// `"userFeedBaseURL"`, `"playlistsApiURL"`, `"worldApiURL"`, `"searchApiURL"` and
/// `"wishlistApiURL"`.
///
/// # Panics
///
/// As [`session_policy`].
///
/// ```
/// let text = vlauth::session_policy_json(None, 0, None, None);
/// assert!(text.starts_with(r#"{"mode":"guest","isSignedIn":false,"#));
/// ```
pub fn session_policy_json(
    token: Option<&str>,
    now: i64,
    dist_base_url: Option<&str>,
    music_base_url: Option<&str>,
) -> String {
    policy_call(token, now, dist_base_url, music_base_url).text()
}

fn login_call(auth_base_url: &str, email: &str, password: &str) -> Result<Returned, Error> {
    with_c_str(auth_base_url, "auth_base_url", |base| {
        with_c_str(email, "email", |email| {
            with_c_str(password, "password", |password| {
                // SAFETY: NUL-terminated arguments; the result is owned by Returned.
                Returned::call(refusals::BUILD_LOGIN_REQUEST_JSON, || unsafe {
                    sys::vlauth_build_login_request_json(base, email, password)
                })
            })
        })
    })???
}

/// The e-mail and password login request, typed: `POST` to `<auth_base_url>/api/login`
/// (the base without its trailing slashes), the credentials as the JSON body.
///
/// # Errors
///
/// [`Error::InvalidAuthBaseUrl`], [`Error::InvalidEmail`] or [`Error::EmptyPassword`]
/// (tested in that order); [`Error::InteriorNul`]; [`Error::OutOfMemory`].
///
/// ```
/// let request = vlauth::login_request("https://auth.example.com", "a@b.example", "pw")?;
/// assert_eq!(request.url, "https://auth.example.com/api/login");
/// assert_eq!(
///     vlauth::login_request("ftp://auth.example.com", "a@b.example", "pw"),
///     Err(vlauth::Error::InvalidAuthBaseUrl)
/// );
/// # Ok::<(), vlauth::Error>(())
/// ```
pub fn login_request(
    auth_base_url: &str,
    email: &str,
    password: &str,
) -> Result<LoginRequest, Error> {
    Ok(login_call(auth_base_url, email, password)?
        .document::<wire::LoginRequest>()
        .into())
}

/// The login request as the library's JSON text: a compact object of `"method"`, `"url"`,
/// `"contentType"` and `"body"`.
///
/// # Errors
///
/// As [`login_request`].
///
/// ```
/// assert_eq!(
///     vlauth::login_request_json("https://auth.example.com", "a@b.example", "pw")?,
///     r#"{"method":"POST","url":"https://auth.example.com/api/login","contentType":"application/json","body":"{\"email\":\"a@b.example\",\"password\":\"pw\"}"}"#
/// );
/// assert_eq!(
///     vlauth::login_request_json("https://auth.example.com", "a@b.example", ""),
///     Err(vlauth::Error::EmptyPassword)
/// );
/// # Ok::<(), vlauth::Error>(())
/// ```
pub fn login_request_json(
    auth_base_url: &str,
    email: &str,
    password: &str,
) -> Result<String, Error> {
    Ok(login_call(auth_base_url, email, password)?.text())
}

/// The browser login page: `auth_base_url` without its trailing slashes, then `/login`, and
/// with a non-empty `redirect`, `?redirect=` and the redirect percent-encoded byte by byte
/// (`A-Z a-z 0-9 - . _ ~` kept, every other byte `%XX`).
///
/// # Errors
///
/// [`Error::InvalidAuthBaseUrl`]; [`Error::InteriorNul`]; [`Error::OutOfMemory`].
///
/// ```
/// assert_eq!(
///     vlauth::web_login_url("https://auth.example.com/", Some("app://done"))?,
///     "https://auth.example.com/login?redirect=app%3A%2F%2Fdone"
/// );
/// assert_eq!(vlauth::web_login_url("auth.example.com", None), Err(vlauth::Error::InvalidAuthBaseUrl));
/// # Ok::<(), vlauth::Error>(())
/// ```
pub fn web_login_url(auth_base_url: &str, redirect: Option<&str>) -> Result<String, Error> {
    let url = with_c_str(auth_base_url, "auth_base_url", |base| {
        with_optional_c_str(redirect, "redirect", |redirect| {
            // SAFETY: NUL-terminated arguments or null; the result is owned by Returned.
            Returned::call(refusals::BUILD_WEB_LOGIN_URL, || unsafe {
                sys::vlauth_build_web_login_url(base, redirect)
            })
        })
    })???;
    Ok(url.text())
}

/// The session token in cookie, query-string or URL text: the value after the first
/// `ov_token=`, else after the first `token=` at the start or after a space, `&`, `;` or
/// `?`; taken verbatim up to `;`, `&`, `#`, whitespace or the end, and only when it has a
/// token's shape. `None` when there is none (and for a text holding a NUL byte).
///
/// ```
/// let text = "lang=en; ov_token=e30.e30.c2ln; theme=dark";
/// assert_eq!(vlauth::extract_token(text).as_deref(), Some("e30.e30.c2ln"));
/// assert_eq!(vlauth::extract_token("https://x.example/?token=e30.e30.c2ln#top").as_deref(), Some("e30.e30.c2ln"));
/// assert_eq!(vlauth::extract_token("no token here"), None);
/// ```
pub fn extract_token(text: &str) -> Option<String> {
    with_c_str(text, "text", |text| {
        // SAFETY: a NUL-terminated argument; the result is owned by Returned.
        Returned::new(unsafe { sys::vlauth_extract_token(text) }).map(|token| token.text())
    })
    .ok()
    .flatten()
}

/// The cookie assignment that carries `token`: `ov_token=<token>`, without attributes.
///
/// # Errors
///
/// [`Error::InvalidJwt`] when `token` does not have a token's shape (three non-empty
/// segments of `[A-Za-z0-9_=-]` joined by two dots); [`Error::InteriorNul`];
/// [`Error::OutOfMemory`].
///
/// ```
/// assert_eq!(vlauth::cookie_value("e30.e30.c2ln")?, "ov_token=e30.e30.c2ln");
/// assert_eq!(vlauth::cookie_value("e30.e30"), Err(vlauth::Error::InvalidJwt));
/// # Ok::<(), vlauth::Error>(())
/// ```
pub fn cookie_value(token: &str) -> Result<String, Error> {
    Ok(with_c_str(token, "token", |token| {
        // SAFETY: a NUL-terminated argument; the result is owned by Returned.
        Returned::call(refusals::BUILD_COOKIE_VALUE, || unsafe {
            sys::vlauth_build_cookie_value(token)
        })
    })??
    .text())
}

/// Whether `text` is a GUID: 36 bytes of hex digits (either case) grouped 8-4-4-4-12 by `-`.
/// No version or variant digit is examined.
///
/// ```
/// assert!(vlauth::is_valid_guid("11111111-2222-3333-4444-555555555555"));
/// assert!(!vlauth::is_valid_guid("{11111111-2222-3333-4444-555555555555}"));
/// ```
pub fn is_valid_guid(text: &str) -> bool {
    // SAFETY: a NUL-terminated argument, only read.
    with_c_str(
        text,
        "text",
        |text| unsafe { sys::vlauth_is_valid_guid(text) } == 0,
    )
    .unwrap_or(false)
}

/// Runs the library's built-in checks: 0 when all pass, else the number (1 to 5) of the
/// first failing step.
///
/// ```
/// assert_eq!(vlauth::selftest(), 0);
/// ```
pub fn selftest() -> i32 {
    // SAFETY: no arguments.
    unsafe { sys::vlauth_selftest() }
}

/// The library's version, `"1.0.0"`.
///
/// ```
/// assert_eq!(vlauth::version(), "1.0.0");
/// ```
pub fn version() -> &'static str {
    // SAFETY: a static, NUL-terminated, never-released string.
    unsafe { CStr::from_ptr(sys::vlauth_version()) }
        .to_str()
        .unwrap_or_default()
}

/// The library's ABI version, 1: the one this crate was written for, which
/// `vlauth_sys::VLAUTH_ABI_VERSION` names.
///
/// ```
/// assert_eq!(vlauth::abi_version(), 1);
/// ```
pub fn abi_version() -> i32 {
    // SAFETY: no arguments.
    unsafe { sys::vlauth_abi_version() }
}
