//! Every function of the safe API on one input, cut into arguments: whatever the bytes,
//! nothing crashes, leaks or panics (but the documented panic of a session policy's base
//! URL holding a NUL, which the input never gives), and the answers agree with each other:
//! each typed result is its `..._json` text read back, a refusal is the same from both, and
//! the cookie of a token gives the token back.
#![no_main]

use libfuzzer_sys::fuzz_target;

fuzz_target!(|data: &[u8]| {
    let text = String::from_utf8_lossy(data);
    // The first byte picks a time at an edge or near now; the rest is split at 0x1F into
    // token, base URL, second base URL, e-mail, password and redirect.
    let now = match data.first().map_or(0, |b| b % 5) {
        0 => i64::MIN,
        1 => i64::MAX,
        2 => 0,
        3 => 1_700_000_000,
        _ => data.len() as i64 * 100_000_000,
    };
    let mut parts = text.get(1..).unwrap_or("").split('\u{1f}');
    let mut next = || parts.next().unwrap_or("");
    let (token, base, other_base, email, password, redirect) =
        (next(), next(), next(), next(), next(), next());

    let claims_text = vlauth::parse_claims_json(token, now);
    let claims = vlauth::parse_claims(token, now);
    match (&claims_text, &claims) {
        (Ok(text), Ok(claims)) => assert_eq!(
            &serde_json::from_str::<vlauth::Claims>(text).unwrap(),
            claims
        ),
        (Err(a), Err(b)) => assert_eq!(a, b),
        _ => panic!("{claims_text:?} and {claims:?}"),
    }

    // The policy panics on a base URL holding a NUL (documented); keep those out.
    fn base_url(b: &str) -> Option<&str> {
        (!b.contains('\0')).then_some(b)
    }
    let (dist, music) = (base_url(base), base_url(other_base));
    let policy_text = vlauth::session_policy_json(Some(token), now, dist, music);
    let policy = vlauth::session_policy(Some(token), now, dist, music);
    assert_eq!(
        serde_json::from_str::<vlauth::SessionPolicy>(&policy_text).unwrap(),
        policy
    );
    assert_eq!(
        policy.is_signed_in,
        claims
            .as_ref()
            .is_ok_and(|c| c.has_valid_guid && !c.is_expired)
    );

    let request_text = vlauth::login_request_json(base, email, password);
    let request = vlauth::login_request(base, email, password);
    match (&request_text, &request) {
        (Ok(text), Ok(request)) => assert_eq!(
            &serde_json::from_str::<vlauth::LoginRequest>(text).unwrap(),
            request
        ),
        (Err(a), Err(b)) => assert_eq!(a, b),
        _ => panic!("{request_text:?} and {request:?}"),
    }
    let _ = vlauth::web_login_url(base, Some(redirect).filter(|r| !r.is_empty()));

    if let Ok(cookie) = vlauth::cookie_value(token) {
        assert_eq!(vlauth::extract_token(&cookie).as_deref(), Some(token));
    }
    let _ = vlauth::extract_token(&text);
    let _ = vlauth::is_valid_guid(token);
});
