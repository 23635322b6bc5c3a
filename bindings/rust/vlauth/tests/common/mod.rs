//! What the tests share: the C functions called directly through vlauth-sys, and each typed
//! result as the JSON value it must equal.
#![allow(dead_code)] // each test file uses its own part

use std::ffi::{c_char, CStr, CString};

use serde_json::{json, Value};
use vlauth::{Claims, Error, LoginRequest, SessionPolicy};
use vlauth_sys as sys;

mod refusals;
pub use refusals::REFUSALS;

/// Whether `text` is one of the messages the export `call` refuses with.
pub fn is_message_of(call: &str, text: &[u8]) -> bool {
    REFUSALS
        .iter()
        .any(|(name, messages)| *name == call && messages.iter().any(|m| m.as_bytes() == text))
}

/// What a direct call answered: the result's bytes (None for null) and the thread's error
/// text right after it.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Answer {
    pub result: Option<Vec<u8>>,
    pub error: Vec<u8>,
}

/// A C string argument from bytes (None for null); the bytes must not hold NUL.
pub fn c(bytes: Option<&[u8]>) -> Option<CString> {
    bytes.map(|b| CString::new(b).expect("an argument without NUL"))
}

pub fn ptr(arg: &Option<CString>) -> *const c_char {
    arg.as_ref().map_or(std::ptr::null(), |s| s.as_ptr())
}

pub fn last_error() -> Vec<u8> {
    // SAFETY: never null; copied at once, on this thread.
    unsafe { CStr::from_ptr(sys::vlauth_last_error()) }
        .to_bytes()
        .to_vec()
}

/// A returned string's bytes, released; None for null. Then the error text.
pub fn answer(result: *mut c_char) -> Answer {
    let bytes = (!result.is_null()).then(|| {
        // SAFETY: a non-null result is the caller's NUL-terminated string.
        let bytes = unsafe { CStr::from_ptr(result) }.to_bytes().to_vec();
        unsafe { sys::vlauth_free(result.cast()) };
        bytes
    });
    Answer {
        result: bytes,
        error: last_error(),
    }
}

pub fn raw_claims(token: Option<&[u8]>, now: i64) -> Answer {
    let token = c(token);
    answer(unsafe { sys::vlauth_parse_jwt_claims_json(ptr(&token), now) })
}

pub fn raw_policy(
    token: Option<&[u8]>,
    now: i64,
    dist: Option<&[u8]>,
    music: Option<&[u8]>,
) -> Answer {
    let (token, dist, music) = (c(token), c(dist), c(music));
    answer(unsafe { sys::vlauth_session_policy_json(ptr(&token), now, ptr(&dist), ptr(&music)) })
}

pub fn raw_login(base: Option<&[u8]>, email: Option<&[u8]>, password: Option<&[u8]>) -> Answer {
    let (base, email, password) = (c(base), c(email), c(password));
    answer(unsafe { sys::vlauth_build_login_request_json(ptr(&base), ptr(&email), ptr(&password)) })
}

pub fn raw_web_login_url(base: Option<&[u8]>, redirect: Option<&[u8]>) -> Answer {
    let (base, redirect) = (c(base), c(redirect));
    answer(unsafe { sys::vlauth_build_web_login_url(ptr(&base), ptr(&redirect)) })
}

pub fn raw_extract_token(text: Option<&[u8]>) -> Answer {
    let text = c(text);
    answer(unsafe { sys::vlauth_extract_token(ptr(&text)) })
}

pub fn raw_cookie_value(token: Option<&[u8]>) -> Answer {
    let token = c(token);
    answer(unsafe { sys::vlauth_build_cookie_value(ptr(&token)) })
}

pub fn raw_is_valid_guid(guid: Option<&[u8]>) -> i32 {
    let guid = c(guid);
    unsafe { sys::vlauth_is_valid_guid(ptr(&guid)) }
}

/// The API's answer in the raw call's terms: the text, or null with the refusal's message
/// as the error text. (Memory exhaustion has no message of its own, so it never matches.)
pub fn as_answer(api: &Result<String, Error>) -> (Option<Vec<u8>>, Option<String>) {
    match api {
        Ok(text) => (Some(text.clone().into_bytes()), None),
        Err(error) => (None, error.library_message().map(str::to_string)),
    }
}

/// Whether the API's answer is the raw call's: the same text, or the refusal the error
/// text names.
pub fn agrees(api: &Result<String, Error>, raw: &Answer) -> bool {
    match (api, &raw.result) {
        (Ok(text), Some(bytes)) => text.as_bytes() == bytes.as_slice(),
        (Err(error), None) => {
            error.library_message().map(str::as_bytes) == Some(raw.error.as_slice())
        }
        _ => false,
    }
}

pub fn claims_value(c: &Claims) -> Value {
    json!({
        "sub": c.sub, "email": c.email, "iss": c.iss, "exp": c.exp, "iat": c.iat,
        "isExpired": c.is_expired, "isAdmin": c.is_admin, "hasValidGuid": c.has_valid_guid,
        "permissions": c.permissions,
    })
}

pub fn policy_value(p: &SessionPolicy) -> Value {
    json!({
        "mode": p.mode.as_str(), "isSignedIn": p.is_signed_in, "isAdmin": p.is_admin,
        "canUseCloudLibrary": p.can_use_cloud_library, "canUseWishlist": p.can_use_wishlist,
        "canImportLocalFiles": p.can_import_local_files,
        "canAddCustomFeeds": p.can_add_custom_feeds, "userId": p.user_id, "email": p.email,
        "userFeedBaseURL": p.user_feed_base_url, "playlistsApiURL": p.playlists_api_url,
        "worldApiURL": p.world_api_url, "searchApiURL": p.search_api_url,
        "wishlistApiURL": p.wishlist_api_url,
    })
}

pub fn login_value(r: &LoginRequest) -> Value {
    json!({"method": r.method, "url": r.url, "contentType": r.content_type, "body": r.body})
}

/// The JSON text as a value, its members in any order.
pub fn parsed(text: &str) -> Value {
    serde_json::from_str(text).expect("the library's document is JSON")
}
