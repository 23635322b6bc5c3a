//! Memory running out inside the library, told from a refusal by the crate's one rule: a null
//! is a refusal only when the error text then holds one of the function's own messages. The
//! cookie, the login URL and the login request leave the text as it was when memory runs
//! out, so an older refusal must never come back as theirs.
//!
//! The library runs out of memory for real: this test program replaces malloc, calloc and
//! realloc (passing each to glibc's own), and while a thread is armed every allocation on it
//! fails. Nothing of Rust allocates between arming and the library's answer: the arguments
//! are short enough for the crate's stack buffers, and a refusal carries no heap data. glibc
//! only; elsewhere this file holds no test.
#![cfg(all(target_os = "linux", target_env = "gnu"))]

use std::cell::Cell;
use std::ffi::{c_void, CStr, CString};

use vlauth::Error;
use vlauth_sys as sys;

extern "C" {
    fn __libc_malloc(size: usize) -> *mut c_void;
    fn __libc_calloc(count: usize, size: usize) -> *mut c_void;
    fn __libc_realloc(ptr: *mut c_void, size: usize) -> *mut c_void;
}

thread_local! {
    static ARMED: Cell<bool> = const { Cell::new(false) };
    static FAILED: Cell<usize> = const { Cell::new(0) };
}

fn fails() -> bool {
    let armed = ARMED.with(Cell::get);
    if armed {
        FAILED.with(|f| f.set(f.get() + 1));
    }
    armed
}

/// # Safety
/// As the C library's malloc.
#[no_mangle]
pub unsafe extern "C" fn malloc(size: usize) -> *mut c_void {
    if fails() {
        return std::ptr::null_mut();
    }
    __libc_malloc(size)
}

/// # Safety
/// As the C library's calloc.
#[no_mangle]
pub unsafe extern "C" fn calloc(count: usize, size: usize) -> *mut c_void {
    if fails() {
        return std::ptr::null_mut();
    }
    __libc_calloc(count, size)
}

/// # Safety
/// As the C library's realloc.
#[no_mangle]
pub unsafe extern "C" fn realloc(ptr: *mut c_void, size: usize) -> *mut c_void {
    if fails() {
        return std::ptr::null_mut();
    }
    __libc_realloc(ptr, size)
}

/// `call` with every allocation of this thread failing; the number that failed.
fn starved<R>(call: impl FnOnce() -> R) -> (R, usize) {
    FAILED.with(|f| f.set(0));
    ARMED.with(|a| a.set(true));
    let result = call();
    ARMED.with(|a| a.set(false));
    (result, FAILED.with(Cell::get))
}

fn error_text() -> String {
    // SAFETY: never null; copied at once, on this thread.
    unsafe { CStr::from_ptr(sys::vlauth_last_error()) }
        .to_string_lossy()
        .into_owned()
}

// {"sub":"11111111-2222-3333-4444-555555555555","exp":2000000000}
const SESSION: &str = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJleHAiOjIwMDAwMDAwMDB9.c2ln";

type Call = Box<dyn Fn() -> Result<String, Error>>;

#[test]
fn memory_running_out_is_never_an_older_refusal() {
    // Longer than the library's stack buffer for the login URL, shorter than the crate's for
    // an argument.
    let long_base = format!("https://a.example/{}", "p".repeat(400));
    let long_login: Call =
        Box::new(move || vlauth::login_request_json(&long_base, "a@b.example", "pw"));
    // (what, the earlier refusal, the call while memory runs out, what it must give)
    let cases: Vec<(&str, Call, Call, Result<(), Error>)> = vec![
        (
            "cookie after its own message",
            Box::new(|| vlauth::cookie_value("x")),
            Box::new(|| vlauth::cookie_value(SESSION)),
            Err(Error::OutOfMemory),
        ),
        (
            "login URL after its own message",
            Box::new(|| vlauth::web_login_url("ftp://a.example", None)),
            Box::new(|| vlauth::web_login_url("https://a.example", Some("/x"))),
            Err(Error::OutOfMemory),
        ),
        (
            "login request after its own message",
            Box::new(|| vlauth::login_request_json("https://a.example", "ab", "pw")),
            long_login,
            Err(Error::OutOfMemory),
        ),
        (
            "a refusal comes before any allocation",
            Box::new(|| vlauth::cookie_value("x")),
            Box::new(|| vlauth::cookie_value("x")),
            Err(Error::InvalidJwt),
        ),
    ];
    let mut mismatches = Vec::new();
    for (what, earlier, call, expected) in &cases {
        let refused = earlier().expect_err("the earlier call refuses");
        // Its message is in the error text as the call is made.
        let stale = error_text();
        assert_eq!(Some(stale.as_str()), refused.library_message(), "{what}");
        let got = starved(call).0.map(drop);
        if got != *expected {
            mismatches.push(format!("{what}: {got:?}, not {expected:?}"));
        }
        // Once memory is back, the answer it always gives.
        let again = call().map(drop);
        let usual = if *expected == Err(Error::OutOfMemory) {
            Ok(())
        } else {
            *expected
        };
        if again != usual {
            mismatches.push(format!("{what}: {again:?} once memory is back"));
        }
    }
    assert_eq!(mismatches, Vec::<String>::new());
}

#[test]
fn the_library_leaves_an_older_message_when_memory_runs_out() {
    // The fault the rule guards against, seen through the C functions themselves.
    assert_eq!(vlauth::cookie_value("x"), Err(Error::InvalidJwt));
    let token = CString::new(SESSION).unwrap();
    // SAFETY: a NUL-terminated argument; the result is null here (checked) or released.
    let (result, failed) = starved(|| unsafe { sys::vlauth_build_cookie_value(token.as_ptr()) });
    unsafe { sys::vlauth_free(result.cast()) };
    assert!(result.is_null() && failed > 0);
    assert_eq!(error_text(), "invalid jwt");
}
