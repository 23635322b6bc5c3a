//! The library this crate built or linked answers: a call of each kind, the ownership rule
//! (every returned string released with vlauth_free) and the thread's error text.

use std::ffi::{c_char, CStr};

use vlauth_sys::*;

/// A NUL-terminated copy of `text` for a call.
fn c(text: &str) -> Vec<u8> {
    let mut bytes = text.as_bytes().to_vec();
    bytes.push(0);
    bytes
}

/// The text of a returned string, which is released; None for null.
fn take(ptr: *mut c_char) -> Option<String> {
    if ptr.is_null() {
        return None;
    }
    // SAFETY: a non-null result is a NUL-terminated string the caller owns.
    let text = unsafe { CStr::from_ptr(ptr) }.to_str().unwrap().to_string();
    unsafe { vlauth_free(ptr.cast()) };
    Some(text)
}

fn last_error() -> String {
    // SAFETY: never null; read at once, on this thread.
    unsafe { CStr::from_ptr(vlauth_last_error()) }
        .to_str()
        .unwrap()
        .to_string()
}

// {"sub":"11111111-2222-3333-4444-555555555555","exp":2000000000,"permissions":["admin"]}
const TOKEN: &str = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJleHAiOjIwMDAwMDAwMDAsInBlcm1pc3Npb25zIjpbImFkbWluIl19.c2ln";

#[test]
fn versions_and_selftest() {
    unsafe {
        assert_eq!(
            CStr::from_ptr(vlauth_version()).to_str(),
            Ok(VLAUTH_VERSION_STRING)
        );
        assert_eq!(vlauth_abi_version(), VLAUTH_ABI_VERSION);
        assert_eq!(vlauth_selftest(), 0);
    }
}

#[test]
fn each_kind_of_call() {
    unsafe {
        let claims = take(vlauth_parse_jwt_claims_json(
            c(TOKEN).as_ptr().cast(),
            1_700_000_000,
        ))
        .unwrap();
        assert_eq!(
            claims,
            r#"{"sub":"11111111-2222-3333-4444-555555555555","email":"","iss":"","exp":2000000000,"iat":0,"isExpired":false,"isAdmin":true,"hasValidGuid":true,"permissions":["admin"]}"#
        );
        assert_eq!(last_error(), "");

        assert_eq!(
            take(vlauth_parse_jwt_claims_json(c("a.b").as_ptr().cast(), 0)),
            None
        );
        assert_eq!(last_error(), "malformed jwt");
        // Functions that leave the error text as it was.
        assert_eq!(
            vlauth_is_valid_guid(c("11111111-2222-3333-4444-555555555555").as_ptr().cast()),
            0
        );
        assert_eq!(vlauth_is_valid_guid(std::ptr::null()), -1);
        assert_eq!(last_error(), "malformed jwt");
        assert_eq!(
            take(vlauth_extract_token(
                c(&format!("a=1; ov_token={TOKEN}; b=2")).as_ptr().cast()
            ))
            .as_deref(),
            Some(TOKEN)
        );
        assert_eq!(
            take(vlauth_build_web_login_url(
                c("https://auth.example.com/").as_ptr().cast(),
                c("app://x y").as_ptr().cast()
            ))
            .as_deref(),
            Some("https://auth.example.com/login?redirect=app%3A%2F%2Fx%20y")
        );
        assert_eq!(last_error(), "malformed jwt");

        let login = take(vlauth_build_login_request_json(
            c("https://auth.example.com").as_ptr().cast(),
            c("a@b.example").as_ptr().cast(),
            std::ptr::null(),
        ));
        assert_eq!((login, last_error()), (None, "empty password".to_string()));
        let policy = take(vlauth_session_policy_json(
            std::ptr::null(),
            0,
            std::ptr::null(),
            std::ptr::null(),
        ))
        .unwrap();
        assert!(policy.starts_with(r#"{"mode":"guest","#), "{policy}");
        assert_eq!(last_error(), "");
        vlauth_free(std::ptr::null_mut());
    }
}

#[test]
fn each_thread_reads_its_own_error_text() {
    unsafe { vlauth_build_cookie_value(std::ptr::null()) };
    assert_eq!(last_error(), "invalid jwt");
    std::thread::spawn(|| assert_eq!(last_error(), ""))
        .join()
        .unwrap();
    assert_eq!(last_error(), "invalid jwt");
}
