//! The shared answers of every build (tests/vectors/answers.json; its format in
//! tests/vectors/README.md) through the safe API, in the file's order on a new thread.
//!
//! Each case the API can express goes through it: every text (the `..._json` functions and
//! the other string results), refusal, `None`, integer and boolean must be the file's, and
//! each typed result must be the value of the document's text. After every call the
//! thread's error text, read from the library directly, must be the file's too, so the API
//! calls exactly what the file says and nothing else, but for one step of its own: when the
//! text holds one of the called function's messages, the API empties it first, so a function
//! that answers without touching the text leaves it empty. A case the API cannot express (bytes
//! that are not UTF-8, a null where the API takes a `&str`) goes to the library directly,
//! which keeps the error text in step; such cases are counted.

mod common;

use std::path::PathBuf;

use common::*;
use serde_json::Value;
use vlauth::Error;

fn answers_file() -> PathBuf {
    std::env::var_os("VLAUTH_VECTORS").map_or_else(
        || PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../../../tests/vectors/answers.json"),
        PathBuf::from,
    )
}

/// A string of the file as C bytes: a JSON string, {"hex": ...} or null.
fn bytes(value: &Value) -> Option<Vec<u8>> {
    match value {
        Value::Null => None,
        Value::String(s) => Some(s.as_bytes().to_vec()),
        Value::Object(o) => {
            let hex = o["hex"].as_str().expect("a hex string");
            Some(
                (0..hex.len())
                    .step_by(2)
                    .map(|i| u8::from_str_radix(&hex[i..i + 2], 16).expect("hex digits"))
                    .collect(),
            )
        }
        other => panic!("not a string of the file: {other}"),
    }
}

/// The case's `now`, a decimal string of the file.
fn time(args: &Value) -> i64 {
    args["now"]
        .as_str()
        .expect("a decimal time")
        .parse()
        .expect("an int64")
}

/// What one case's call gave, in the file's terms.
#[derive(Debug, PartialEq)]
enum Got {
    Integer(i64),
    Text(Option<Vec<u8>>),
}

/// Calls the case through the API when it can express it; None when it cannot. A refusal
/// goes into `refused`.
fn through_api(
    call: &str,
    args: &Value,
    refused: &mut Option<Error>,
    mismatches: &mut Vec<String>,
) -> Option<Got> {
    // Every string argument as UTF-8 text, or None for null; a non-UTF-8 one stops here.
    let mut text = std::collections::HashMap::new();
    for (name, value) in args.as_object().expect("args") {
        if name == "now" {
            continue;
        }
        let value = match bytes(value) {
            None => None,
            Some(b) => Some(String::from_utf8(b).ok()?),
        };
        text.insert(name.as_str(), value);
    }
    let now = || time(args);
    let required = |name: &str| text[name].as_deref();
    let mut json = |api: Result<String, Error>| {
        *refused = api.as_ref().err().copied();
        Got::Text(api.ok().map(String::into_bytes))
    };
    Some(match call {
        "vlauth_version" => Got::Text(Some(vlauth::version().into())),
        "vlauth_abi_version" => Got::Integer(vlauth::abi_version().into()),
        "vlauth_selftest" => Got::Integer(vlauth::selftest().into()),
        "vlauth_is_valid_guid" => Got::Integer(if vlauth::is_valid_guid(required("guid")?) {
            0
        } else {
            -1
        }),
        "vlauth_parse_jwt_claims_json" => {
            let token = required("token")?;
            let api = vlauth::parse_claims_json(token, now());
            let typed = vlauth::parse_claims(token, now());
            match (&api, &typed) {
                (Ok(text), Ok(claims)) if claims_value(claims) == parsed(text) => {}
                (Err(a), Err(b)) if a == b => {}
                _ => mismatches.push(format!("parse_claims {typed:?} is not the text {api:?}")),
            }
            json(api)
        }
        "vlauth_extract_token" => {
            Got::Text(vlauth::extract_token(required("text")?).map(String::into_bytes))
        }
        "vlauth_build_cookie_value" => json(vlauth::cookie_value(required("token")?)),
        "vlauth_build_login_request_json" => {
            let (base, email, password) = (
                required("auth_base_url")?,
                required("email")?,
                required("password")?,
            );
            let api = vlauth::login_request_json(base, email, password);
            let typed = vlauth::login_request(base, email, password);
            match (&api, &typed) {
                (Ok(text), Ok(request)) if login_value(request) == parsed(text) => {}
                (Err(a), Err(b)) if a == b => {}
                _ => mismatches.push(format!("login_request {typed:?} is not the text {api:?}")),
            }
            json(api)
        }
        "vlauth_build_web_login_url" => json(vlauth::web_login_url(
            required("auth_base_url")?,
            required("redirect"),
        )),
        "vlauth_session_policy_json" => {
            let (token, dist, music) = (
                required("token"),
                required("dist_base_url"),
                required("music_base_url"),
            );
            let text = vlauth::session_policy_json(token, now(), dist, music);
            let policy = vlauth::session_policy(token, now(), dist, music);
            if policy_value(&policy) != parsed(&text) {
                mismatches.push(format!("session_policy {policy:?} is not the text {text}"));
            }
            Got::Text(Some(text.into_bytes()))
        }
        other => panic!("a call the API does not have: {other}"),
    })
}

/// Calls the case's export directly.
fn through_library(call: &str, args: &Value) -> Got {
    let arg = |name: &str| bytes(&args[name]);
    let now = || time(args);
    let text = |answer: Answer| Got::Text(answer.result);
    match call {
        "vlauth_is_valid_guid" => Got::Integer(raw_is_valid_guid(arg("guid").as_deref()).into()),
        "vlauth_parse_jwt_claims_json" => text(raw_claims(arg("token").as_deref(), now())),
        "vlauth_extract_token" => text(raw_extract_token(arg("text").as_deref())),
        "vlauth_build_cookie_value" => text(raw_cookie_value(arg("token").as_deref())),
        "vlauth_build_login_request_json" => text(raw_login(
            arg("auth_base_url").as_deref(),
            arg("email").as_deref(),
            arg("password").as_deref(),
        )),
        "vlauth_build_web_login_url" => text(raw_web_login_url(
            arg("auth_base_url").as_deref(),
            arg("redirect").as_deref(),
        )),
        "vlauth_session_policy_json" => text(raw_policy(
            arg("token").as_deref(),
            now(),
            arg("dist_base_url").as_deref(),
            arg("music_base_url").as_deref(),
        )),
        other => panic!("a case the API should express: {other}"),
    }
}

fn run_every_case(cases: &[Value]) -> (Vec<String>, usize) {
    let mut mismatches = Vec::new();
    let mut by_library = 0;
    let mut file_before = Some(Vec::new()); // the error text the file has before each case
    for (index, case) in cases.iter().enumerate() {
        let call = case["call"].as_str().expect("call");
        let args = &case["args"];
        let mut want_error = bytes(&case["error"]);
        let before = last_error();
        // An answer that leaves the text as it was leaves this thread's, which differs from
        // the file's once the API emptied a message the file still has.
        let refusal = case["result"].is_null()
            && want_error
                .as_deref()
                .is_some_and(|text| is_message_of(call, text));
        let leaves = want_error == file_before && !refusal;
        if leaves {
            want_error = Some(before.clone());
        }
        file_before = bytes(&case["error"]);
        let by_library_before = by_library;
        let expected = match &case["result"] {
            Value::Number(n) => Got::Integer(n.as_i64().expect("an integer result")),
            other => Got::Text(bytes(other)),
        };
        let mut refused = None;
        let got = through_api(call, args, &mut refused, &mut mismatches).unwrap_or_else(|| {
            by_library += 1;
            through_library(call, args)
        });
        if got != expected {
            mismatches.push(format!(
                "case {index} ({call}): {got:?}, expected {expected:?}"
            ));
        }
        if leaves && by_library == by_library_before && is_message_of(call, &before) {
            want_error = Some(Vec::new()); // emptied before the call
        }
        let error = last_error();
        // A refusal is the library's message, the one the thread's error text holds.
        if let Some(refusal) =
            refused.filter(|r| r.library_message().map(str::as_bytes) != Some(&error[..]))
        {
            mismatches.push(format!("case {index} ({call}): refused with {refusal:?}"));
        }
        if Some(error.clone()) != want_error {
            mismatches.push(format!(
                "case {index} ({call}): error text {:?}",
                String::from_utf8_lossy(&error)
            ));
        }
    }
    (mismatches, by_library)
}

#[test]
fn every_case_in_order_on_a_new_thread() {
    let path = answers_file();
    let text = std::fs::read_to_string(&path).unwrap_or_else(|e| panic!("{}: {e}", path.display()));
    let document: Value = serde_json::from_str(&text).expect("the answers file is JSON");
    assert_eq!(document["format"], 1);
    let cases = document["cases"].as_array().expect("cases").clone();
    assert!(!cases.is_empty());
    // A new thread, whose error text starts empty as the file's first case expects.
    let (mismatches, by_library) = std::thread::spawn(move || run_every_case(&cases))
        .join()
        .unwrap();
    assert_eq!(mismatches, Vec::<String>::new());
    // Most of the file goes through the API; what cannot is counted, not lost.
    let total = document["cases"].as_array().unwrap().len();
    assert!(
        by_library * 5 < total,
        "{by_library} of {total} cases the API could not express"
    );
    println!(
        "{} cases through the API, {by_library} through the library directly",
        total - by_library
    );
}
