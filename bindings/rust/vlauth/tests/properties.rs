//! Properties over generated inputs: non-ASCII text, tokens around random JSON payloads
//! (numbers at the edges of double and int64, "admin" among other permissions, GUIDs and
//! near-GUIDs), cookie and URL text, base URLs and redirects, and times at the 64-bit
//! edges. For every input, every `..._json` function gives exactly what the raw call gives
//! (the same text, or a refusal with the library's message), every typed result is the
//! value of that text, and a NUL byte is refused before any call.

mod common;

use base64::engine::general_purpose::URL_SAFE_NO_PAD;
use base64::Engine;
use common::*;
use proptest::prelude::*;
use proptest::test_runner::TestRunner;
use vlauth::Error;

/// Text of every kind: any Unicode (NUL included, now and then), printable ASCII, the
/// bytes that matter to the library's rules.
fn text() -> impl Strategy<Value = String> {
    prop_oneof![
        any::<String>(),
        "[ -~]{0,40}",
        "[a-zA-Z0-9_=.;&?#/: \t-]{0,40}",
        "\\PC{0,20}",
    ]
}

/// A JSON number as text: integers beyond 64 bits, fractions, exponents toward overflow and
/// underflow, negative zero.
fn number() -> impl Strategy<Value = String> {
    prop_oneof![
        any::<i64>().prop_map(|n| n.to_string()),
        any::<u64>().prop_map(|n| n.to_string()),
        (-1e300f64..1e300).prop_map(|f| format!("{f:e}")),
        "-?[0-9]{1,25}(\\.[0-9]{1,5})?([eE][+-]?[0-9]{1,3})?",
        Just("-0".to_string()),
        Just("9223372036854775807".to_string()),
        Just("-9223372036854775808".to_string()),
        Just("9223372036854775808".to_string()),
    ]
}

fn guid() -> impl Strategy<Value = String> {
    "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"
}

/// A JSON value as text, nested.
fn json_value() -> impl Strategy<Value = String> {
    let leaf = prop_oneof![
        Just("null".to_string()),
        any::<bool>().prop_map(|b| b.to_string()),
        number(),
        text().prop_map(|s| serde_json::to_string(&s).unwrap()),
        Just("\"admin\"".to_string()),
    ];
    leaf.prop_recursive(3, 24, 6, |inner| {
        prop_oneof![
            prop::collection::vec(inner.clone(), 0..6).prop_map(|v| format!("[{}]", v.join(","))),
            prop::collection::vec(("[a-z]{1,6}", inner), 0..4).prop_map(|members| {
                let members: Vec<String> = members
                    .into_iter()
                    .map(|(k, v)| format!("\"{k}\":{v}"))
                    .collect();
                format!("{{{}}}", members.join(","))
            }),
        ]
    })
}

/// A payload: an object with the claims the library reads, each of the right or a wrong
/// type, among others; or some other JSON value; or bytes that are no JSON text.
fn payload() -> impl Strategy<Value = Vec<u8>> {
    let string_claim = prop_oneof![
        guid().prop_map(|g| serde_json::to_string(&g).unwrap()),
        text().prop_map(|s| serde_json::to_string(&s).unwrap()),
        json_value(),
    ];
    let permissions = prop_oneof![
        prop::collection::vec(
            prop_oneof![Just("\"admin\"".to_string()), json_value()],
            0..6
        )
        .prop_map(|v| format!("[{}]", v.join(","))),
        json_value(),
    ];
    let claims = (
        prop::option::of(string_claim.clone()),
        prop::option::of(string_claim.clone()),
        prop::option::of(string_claim),
        prop::option::of(prop_oneof![number(), json_value()]),
        prop::option::of(prop_oneof![number(), json_value()]),
        prop::option::of(permissions),
        prop::collection::vec(("[a-z]{1,6}", json_value()), 0..3),
    )
        .prop_map(|(sub, email, iss, exp, iat, permissions, others)| {
            let mut members: Vec<String> = others
                .into_iter()
                .map(|(k, v)| format!("\"{k}\":{v}"))
                .collect();
            for (name, value) in [
                ("sub", sub),
                ("email", email),
                ("iss", iss),
                ("exp", exp),
                ("iat", iat),
                ("permissions", permissions),
            ] {
                if let Some(value) = value {
                    members.push(format!("\"{name}\":{value}"));
                }
            }
            format!("{{{}}}", members.join(",")).into_bytes()
        });
    prop_oneof![
        6 => claims,
        1 => json_value().prop_map(String::into_bytes),
        1 => prop::collection::vec(any::<u8>(), 0..40),
    ]
}

/// A token: a payload between a header and a signature, sometimes padded or damaged; or
/// any text.
fn token() -> impl Strategy<Value = String> {
    let made = (payload(), 0..8u8).prop_map(|(payload, damage)| {
        let payload = URL_SAFE_NO_PAD.encode(payload);
        match damage {
            0 => format!("eyJhbGciOiJIUzI1NiJ9.{payload}=.c2ln"),
            1 => format!("eyJhbGciOiJIUzI1NiJ9.{payload}+.c2ln"),
            2 => format!("eyJhbGciOiJIUzI1NiJ9.{payload}"),
            _ => format!("eyJhbGciOiJIUzI1NiJ9.{payload}.c2ln"),
        }
    });
    prop_oneof![4 => made, 1 => text(), 1 => "[A-Za-z0-9_=.-]{0,30}"]
}

fn time() -> impl Strategy<Value = i64> {
    prop_oneof![
        Just(i64::MIN),
        Just(i64::MAX),
        Just(0),
        Just(-1),
        Just(1),
        any::<i64>(),
        1_600_000_000i64..2_200_000_000,
    ]
}

/// Text a token hides in: a cookie header, a query string, a URL.
fn carrier(token: String) -> impl Strategy<Value = String> {
    let part = prop_oneof![
        text(),
        Just("ov_token=".to_string()),
        Just("token=".to_string()),
        Just("; ".to_string()),
        Just("&".to_string()),
        Just("?".to_string()),
        Just(" ".to_string()),
        Just("#".to_string()),
        Just(token),
    ];
    prop::collection::vec(part, 0..7).prop_map(|parts| parts.concat())
}

fn base_url() -> impl Strategy<Value = String> {
    (
        prop_oneof![
            Just("http://"),
            Just("https://"),
            Just(""),
            Just("HTTPS://"),
            Just("ftp://")
        ],
        text(),
        "/{0,3}",
    )
        .prop_map(|(scheme, rest, slashes)| format!("{scheme}{rest}{slashes}"))
}

fn optional_base_url() -> impl Strategy<Value = Option<String>> {
    prop_oneof![
        Just(None),
        Just(Some(String::new())),
        base_url().prop_map(Some)
    ]
}

#[derive(Debug, Clone)]
struct Inputs {
    token: String,
    now: i64,
    carrier: String,
    dist: Option<String>,
    music: Option<String>,
    auth: String,
    email: String,
    password: String,
    redirect: Option<String>,
    guid: String,
}

fn inputs() -> impl Strategy<Value = Inputs> {
    let session = (token(), time(), optional_base_url(), optional_base_url());
    let login = (
        base_url(),
        prop_oneof![text(), "[a-z]{0,5}@[a-z.]{0,8}"],
        text(),
        prop::option::of(text()),
    );
    let guid_text = prop_oneof![guid(), text(), "[0-9a-f-]{36}"];
    (session, login, guid_text).prop_flat_map(
        |((token, now, dist, music), (auth, email, password, redirect), guid)| {
            carrier(token.clone()).prop_map(move |carrier| Inputs {
                token: token.clone(),
                now,
                carrier,
                dist: dist.clone(),
                music: music.clone(),
                auth: auth.clone(),
                email: email.clone(),
                password: password.clone(),
                redirect: redirect.clone(),
                guid: guid.clone(),
            })
        },
    )
}

fn has_nul(text: &str) -> bool {
    text.contains('\0')
}

/// The first argument holding a NUL, in the parameters' order.
fn first_nul(arguments: &[(&'static str, Option<&str>)]) -> Option<Error> {
    arguments
        .iter()
        .find(|(_, value)| value.is_some_and(has_nul))
        .map(|(argument, _)| Error::InteriorNul { argument })
}

fn check_claims(token: &str, now: i64) -> Result<(), TestCaseError> {
    let text = vlauth::parse_claims_json(token, now);
    let typed = vlauth::parse_claims(token, now);
    if let Some(nul) = first_nul(&[("token", Some(token))]) {
        prop_assert_eq!(text, Err(nul));
        prop_assert_eq!(typed, Err(nul));
        return Ok(());
    }
    let raw = raw_claims(Some(token.as_bytes()), now);
    prop_assert!(agrees(&text, &raw), "{:?} is not the raw {:?}", text, raw);
    match (&text, &typed) {
        (Ok(text), Ok(claims)) => prop_assert_eq!(claims_value(claims), parsed(text)),
        (Err(a), Err(b)) => prop_assert_eq!(a, b),
        _ => prop_assert!(false, "{:?} and {:?}", text, typed),
    }
    Ok(())
}

fn check_policy(i: &Inputs) -> Result<(), TestCaseError> {
    let (dist, music) = (i.dist.as_deref(), i.music.as_deref());
    if dist.is_some_and(has_nul) || music.is_some_and(has_nul) {
        return Ok(()); // a panic, shown by the API tests
    }
    let text = vlauth::session_policy_json(Some(&i.token), i.now, dist, music);
    let policy = vlauth::session_policy(Some(&i.token), i.now, dist, music);
    // A token holding a NUL is no token: the guest's policy.
    let token = (!has_nul(&i.token)).then_some(i.token.as_bytes());
    let raw = raw_policy(
        token,
        i.now,
        dist.map(str::as_bytes),
        music.map(str::as_bytes),
    );
    prop_assert_eq!(Some(text.as_bytes()), raw.result.as_deref());
    prop_assert_eq!(policy_value(&policy), parsed(&text));
    Ok(())
}

fn check_login(i: &Inputs) -> Result<(), TestCaseError> {
    let text = vlauth::login_request_json(&i.auth, &i.email, &i.password);
    let typed = vlauth::login_request(&i.auth, &i.email, &i.password);
    if let Some(nul) = first_nul(&[
        ("auth_base_url", Some(&i.auth)),
        ("email", Some(&i.email)),
        ("password", Some(&i.password)),
    ]) {
        prop_assert_eq!(text, Err(nul));
        prop_assert_eq!(typed, Err(nul));
        return Ok(());
    }
    let raw = raw_login(
        Some(i.auth.as_bytes()),
        Some(i.email.as_bytes()),
        Some(i.password.as_bytes()),
    );
    prop_assert!(agrees(&text, &raw), "{:?} is not the raw {:?}", text, raw);
    match (&text, &typed) {
        (Ok(text), Ok(request)) => prop_assert_eq!(login_value(request), parsed(text)),
        (Err(a), Err(b)) => prop_assert_eq!(a, b),
        _ => prop_assert!(false, "{:?} and {:?}", text, typed),
    }
    Ok(())
}

fn check_web_login_url(i: &Inputs) -> Result<(), TestCaseError> {
    let url = vlauth::web_login_url(&i.auth, i.redirect.as_deref());
    if let Some(nul) = first_nul(&[
        ("auth_base_url", Some(&i.auth)),
        ("redirect", i.redirect.as_deref()),
    ]) {
        prop_assert_eq!(url, Err(nul));
        return Ok(());
    }
    // The library leaves the error text as it was on success: start from a known one.
    let _ = vlauth::cookie_value("");
    let raw = raw_web_login_url(
        Some(i.auth.as_bytes()),
        i.redirect.as_deref().map(str::as_bytes),
    );
    prop_assert!(agrees(&url, &raw), "{:?} is not the raw {:?}", url, raw);
    Ok(())
}

fn check_transport(i: &Inputs) -> Result<(), TestCaseError> {
    let found = vlauth::extract_token(&i.carrier);
    let cookie = vlauth::cookie_value(&i.token);
    let is_guid = vlauth::is_valid_guid(&i.guid);
    if has_nul(&i.carrier) {
        prop_assert_eq!(found, None);
    } else {
        let raw = raw_extract_token(Some(i.carrier.as_bytes()));
        prop_assert_eq!(found.map(String::into_bytes), raw.result);
    }
    if has_nul(&i.token) {
        prop_assert_eq!(cookie, Err(Error::InteriorNul { argument: "token" }));
    } else {
        let raw = raw_cookie_value(Some(i.token.as_bytes()));
        prop_assert!(
            agrees(&cookie, &raw),
            "{:?} is not the raw {:?}",
            cookie,
            raw
        );
    }
    let raw = !has_nul(&i.guid) && raw_is_valid_guid(Some(i.guid.as_bytes())) == 0;
    prop_assert_eq!(is_guid, raw);
    Ok(())
}

#[test]
fn every_answer_is_the_librarys() {
    // The nested strategies take more stack than a test thread has in a debug build.
    let run = || {
        let mut runner = TestRunner::new(ProptestConfig {
            cases: 10_000,
            ..ProptestConfig::default()
        });
        let result = runner.run(&inputs(), |i| {
            check_claims(&i.token, i.now)?;
            check_policy(&i)?;
            check_login(&i)?;
            check_web_login_url(&i)?;
            check_transport(&i)
        });
        if let Err(failure) = result {
            panic!("{failure}");
        }
    };
    std::thread::Builder::new()
        .stack_size(64 << 20)
        .spawn(run)
        .unwrap()
        .join()
        .unwrap();
}
