//! The safe API's own promises: each refusal's variant and text, a NUL byte refused and
//! never cut, the traits the types carry, and the documents through serde.

mod common;

use vlauth::Error;

// {"sub":"11111111-2222-3333-4444-555555555555","exp":2000000000,"permissions":["admin"]}
const TOKEN: &str = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJleHAiOjIwMDAwMDAwMDAsInBlcm1pc3Npb25zIjpbImFkbWluIl19.c2ln";
const BASE: &str = "https://auth.example.com";

#[test]
fn every_refusal_is_its_variant_with_the_library_text() {
    type Call = fn() -> Result<String, Error>;
    let cases: [(Call, Error, &str); 8] = [
        (
            || vlauth::parse_claims_json("a.b", 0),
            Error::MalformedJwt,
            "malformed jwt",
        ),
        (
            || vlauth::parse_claims_json("a.=.c", 0),
            Error::InvalidJwtBase64urlPayload,
            "invalid jwt base64url payload",
        ),
        // "WzFd" is [1]
        (
            || vlauth::parse_claims_json("a.WzFd.c", 0),
            Error::JwtPayloadNotJsonObject,
            "jwt payload is not json object",
        ),
        (
            || vlauth::cookie_value(""),
            Error::InvalidJwt,
            "invalid jwt",
        ),
        (
            || vlauth::login_request_json("http://", "a@b", "pw"),
            Error::InvalidAuthBaseUrl,
            "invalid auth_base_url",
        ),
        (
            || vlauth::login_request_json(BASE, "ab", "pw"),
            Error::InvalidEmail,
            "invalid email",
        ),
        (
            || vlauth::login_request_json(BASE, "a@b", ""),
            Error::EmptyPassword,
            "empty password",
        ),
        (
            || vlauth::web_login_url("https://a b", None),
            Error::InvalidAuthBaseUrl,
            "invalid auth_base_url",
        ),
    ];
    for (call, variant, text) in cases {
        assert_eq!(call(), Err(variant));
        assert_eq!(variant.to_string(), text);
        assert_eq!(variant.library_message(), Some(text));
        // The message is the library's own, left in the thread's error text.
        assert_eq!(common::last_error(), text.as_bytes());
    }
    // The typed functions refuse alike.
    assert_eq!(vlauth::parse_claims("a.b", 0), Err(Error::MalformedJwt));
    assert_eq!(
        vlauth::login_request(BASE, "a@b", ""),
        Err(Error::EmptyPassword)
    );
    // The library's one message a &str cannot provoke (a password that is not UTF-8).
    assert_eq!(Error::InvalidPassword.to_string(), "invalid password");
    assert_eq!(Error::OutOfMemory.library_message(), None);
    assert_eq!(
        Error::OutOfMemory.to_string(),
        "out of memory in the vlauth library"
    );
}

#[test]
fn a_nul_byte_is_refused_never_cut() {
    // Cut at the NUL each of these would be a valid argument.
    let token = format!("{TOKEN}\0.x");
    fn nul<T>(argument: &'static str) -> Result<T, Error> {
        Err(Error::InteriorNul { argument })
    }
    assert_eq!(vlauth::parse_claims_json(&token, 0), nul("token"));
    assert_eq!(vlauth::parse_claims(&token, 0), nul("token"));
    assert_eq!(vlauth::cookie_value(&token), nul("token"));
    assert_eq!(
        vlauth::login_request_json("https://a.example\0 b", "a@b", "pw"),
        nul("auth_base_url")
    );
    assert_eq!(vlauth::login_request(BASE, "a@b\0", "pw"), nul("email"));
    assert_eq!(
        vlauth::login_request_json(BASE, "a@b", "pw\0more"),
        nul("password")
    );
    assert_eq!(
        vlauth::web_login_url("https://a.example\0", None),
        nul("auth_base_url")
    );
    assert_eq!(
        vlauth::web_login_url(BASE, Some("app://x\0y")),
        nul("redirect")
    );
    assert_eq!(
        Error::InteriorNul {
            argument: "redirect"
        }
        .to_string(),
        "redirect contains a NUL byte"
    );
    assert_eq!(vlauth::extract_token(&format!("ov_token={token}")), None);
    assert!(!vlauth::is_valid_guid(
        "11111111-2222-3333-4444-555555555555\0"
    ));
    // A token holding a NUL is no token: the guest's policy.
    let policy = vlauth::session_policy(Some(&token), 0, None, None);
    assert_eq!(policy, vlauth::session_policy(None, 0, None, None));
    assert!(vlauth::session_policy(Some(TOKEN), 0, None, None).is_signed_in);
}

#[test]
#[should_panic(expected = "dist_base_url contains a NUL byte")]
fn a_base_url_holding_a_nul_panics_in_the_session_policy() {
    vlauth::session_policy(Some(TOKEN), 0, Some("https://dist.example\0.org"), None);
}

#[test]
#[should_panic(expected = "music_base_url contains a NUL byte")]
fn a_music_base_url_holding_a_nul_panics_in_the_policy_text() {
    vlauth::session_policy_json(None, 0, None, Some("\0"));
}

#[test]
fn the_types_carry_the_common_traits_and_cross_threads() {
    fn traits<
        T: std::fmt::Debug + Clone + PartialEq + Eq + std::hash::Hash + Send + Sync + 'static,
    >() {
    }
    traits::<Error>();
    traits::<vlauth::Claims>();
    traits::<vlauth::SessionPolicy>();
    traits::<vlauth::LoginRequest>();
    traits::<vlauth::Mode>();
    fn error<E: std::error::Error + Send + Sync + 'static>() {}
    error::<Error>();
    let boxed: Box<dyn std::error::Error + Send + Sync> = Box::new(Error::MalformedJwt);
    assert_eq!(boxed.to_string(), "malformed jwt");
}

#[test]
fn the_signed_in_policy_and_its_urls() {
    let policy = vlauth::session_policy(
        Some(TOKEN),
        1_700_000_000,
        Some("https://dist.example.org/"),
        Some(""),
    );
    assert_eq!(policy.mode, vlauth::Mode::SignedIn);
    assert_eq!(
        policy.user_id.as_deref(),
        Some("11111111-2222-3333-4444-555555555555")
    );
    assert_eq!(policy.email.as_deref(), Some(""));
    assert_eq!(
        policy.user_feed_base_url.as_deref(),
        Some("https://dist.example.org/music/11111111-2222-3333-4444-555555555555")
    );
    // "" selects the default base.
    assert_eq!(
        policy.search_api_url.as_deref(),
        Some("https://music.example.com/search/api")
    );
    // Expired at exp.
    assert_eq!(
        vlauth::session_policy(Some(TOKEN), 2_000_000_000, None, None).mode,
        vlauth::Mode::Guest
    );
}

#[test]
fn a_claim_holding_an_escaped_nul_is_cut_there() {
    // {"sub":"11111111-2222-3333-4444-555555555555\u0000x","permissions":["admin\u0000x"]}
    let token = "e30.eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTVcdTAwMDB4IiwicGVybWlzc2lvbnMiOlsiYWRtaW5cdTAwMDB4Il19.c2ln";
    let claims = vlauth::parse_claims(token, 0).unwrap();
    assert_eq!(claims.sub, "11111111-2222-3333-4444-555555555555");
    assert_eq!(claims.permissions, ["admin"]);
    assert!(claims.is_admin && claims.has_valid_guid);
    let policy = vlauth::session_policy(Some(token), 0, None, None);
    assert_eq!(policy.user_id.as_deref(), Some(claims.sub.as_str()));
}

#[cfg(feature = "serde")]
#[test]
fn with_serde_the_documents_read_and_write_under_their_member_names() {
    let now = 1_700_000_000;
    let claims_text = vlauth::parse_claims_json(TOKEN, now).unwrap();
    let claims: vlauth::Claims = serde_json::from_str(&claims_text).unwrap();
    assert_eq!(claims, vlauth::parse_claims(TOKEN, now).unwrap());
    assert_eq!(serde_json::to_string(&claims).unwrap(), claims_text);

    for token in [Some(TOKEN), None] {
        let text = vlauth::session_policy_json(token, now, None, None);
        let policy: vlauth::SessionPolicy = serde_json::from_str(&text).unwrap();
        assert_eq!(policy, vlauth::session_policy(token, now, None, None));
        assert_eq!(serde_json::to_string(&policy).unwrap(), text);
    }

    // Strings that need escapes, and text beyond ASCII, written alike.
    // {"sub":"q\"b\\s/\u0001\t\u007f é 😀","permissions":["\u2028"]}
    let token = "e30.eyJzdWIiOiJxXCJiXFxzL1x1MDAwMVx0XHUwMDdmIMOpIPCfmIAiLCJwZXJtaXNzaW9ucyI6WyJcdTIwMjgiXX0.c2ln";
    let text = vlauth::parse_claims_json(token, now).unwrap();
    let claims = vlauth::parse_claims(token, now).unwrap();
    assert_eq!(claims.sub, "q\"b\\s/\u{1}\t\u{7f} é 😀");
    assert_eq!(serde_json::to_string(&claims).unwrap(), text);

    let text = vlauth::login_request_json(BASE, "a@b", "p\"w").unwrap();
    let request: vlauth::LoginRequest = serde_json::from_str(&text).unwrap();
    assert_eq!(request, vlauth::login_request(BASE, "a@b", "p\"w").unwrap());
    assert_eq!(serde_json::to_string(&request).unwrap(), text);
}

#[cfg(feature = "serde")]
#[test]
fn with_serde_an_error_is_its_kind_and_message() {
    use serde_json::{json, Value};
    let cases = [
        (
            Error::MalformedJwt,
            json!({"kind": "malformed_jwt", "message": "malformed jwt"}),
        ),
        (
            Error::InvalidJwtBase64urlPayload,
            json!({"kind": "invalid_jwt_base64url_payload", "message": "invalid jwt base64url payload"}),
        ),
        (
            Error::JwtPayloadNotJsonObject,
            json!({"kind": "jwt_payload_not_json_object", "message": "jwt payload is not json object"}),
        ),
        (
            Error::InvalidJwt,
            json!({"kind": "invalid_jwt", "message": "invalid jwt"}),
        ),
        (
            Error::InvalidAuthBaseUrl,
            json!({"kind": "invalid_auth_base_url", "message": "invalid auth_base_url"}),
        ),
        (
            Error::InvalidEmail,
            json!({"kind": "invalid_email", "message": "invalid email"}),
        ),
        (
            Error::EmptyPassword,
            json!({"kind": "empty_password", "message": "empty password"}),
        ),
        (
            Error::InvalidPassword,
            json!({"kind": "invalid_password", "message": "invalid password"}),
        ),
        (
            Error::InteriorNul { argument: "email" },
            json!({"kind": "interior_nul", "message": "email contains a NUL byte", "argument": "email"}),
        ),
        (
            Error::OutOfMemory,
            json!({"kind": "out_of_memory", "message": "out of memory in the vlauth library"}),
        ),
    ];
    let mut kinds = std::collections::HashSet::new();
    for (error, expected) in cases {
        let text = serde_json::to_string(&error).unwrap();
        assert_eq!(
            serde_json::from_str::<Value>(&text).unwrap(),
            expected,
            "{text}"
        );
        // The members in a fixed order, the message the Display text.
        assert!(text.starts_with(r#"{"kind":"#), "{text}");
        assert_eq!(expected["message"], error.to_string());
        // No two errors share a kind.
        assert!(kinds.insert(expected["kind"].as_str().unwrap().to_owned()));
    }

    // A command's result as a host serializes it, straight from a call.
    let result = vlauth::login_request(BASE, "a@b", "\0").map(|r| r.url);
    assert_eq!(
        serde_json::to_value(&result).unwrap(),
        json!({"Err": {"kind": "interior_nul", "message": "password contains a NUL byte", "argument": "password"}})
    );
}
