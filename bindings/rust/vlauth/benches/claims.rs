// parse_claims beside jsonwebtoken's decode without signature verification, on the Node
// benchmark's tokens (bindings/node/bench/tokens.mjs, made the same way here, byte for
// byte), in one criterion run; and the parts of parse_claims, to show where its time goes.
//
//     cargo bench -p vlauth --bench claims -- --warm-up-time 1 --measurement-time 3
//
// One group per token, `claims-<token>`, each with these functions:
//   vlauth_parse_claims         vlauth::parse_claims, the typed result
//   jsonwebtoken_decode         jsonwebtoken::decode into a struct of the same claims, then
//                               the library's three decisions in Rust: the same document
//   c_parse_jwt_claims_json     the C call and vlauth_free, nothing else (the library alone)
//   vlauth_parse_claims_json    vlauth::parse_claims_json, the text without typed reading
//   argument_copy               the token made a C string as lib.rs does it
//   typed_from_bytes            the library's claims text read into the typed result by
//                               serde_json's reader of bytes
//   typed_from_str              the same with its reader of str, which does not check each
//                               string's UTF-8 again: what lib.rs falls back to for a text
//                               its direct reader declines (parse_claims less the C call is
//                               that direct reader's cost)
// Criterion keeps each mean in
// $CARGO_TARGET_DIR/criterion/claims-<token>/<function>/new/estimates.json.

use std::ffi::CString;
use std::hint::black_box;

use criterion::{criterion_group, criterion_main, Criterion};
use jsonwebtoken::{Algorithm, DecodingKey, Validation};
use serde::Deserialize;
use vlauth_sys as sys;

// A time at which every benchmark token is valid (the C benchmark's).
const NOW: i64 = 1_700_000_000;

// ---- The tokens, as bindings/node/bench/tokens.mjs makes them ----------------------------

const GUID: &str = "11111111-2222-3333-4444-555555555555";
// {"alg":"HS256","typ":"JWT"}
const HEADER_SEGMENT: &str = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";
const AREAS: [&str; 8] = [
    "library", "playlist", "catalog", "feed", "wishlist", "world", "search", "device",
];
const VERBS: [&str; 4] = ["read", "write", "share", "sync"];

// Length and FNV-1a (64 bits) of each token's text as the Node module makes it, printed by
//
//   cd bindings/node/bench && node -e 'import("./tokens.mjs").then(({ tokens }) => {
//     for (const t of tokens) { let h = 0xcbf29ce484222325n;
//       for (const b of Buffer.from(t.text)) h = ((h ^ BigInt(b)) * 0x100000001b3n) % 2n ** 64n;
//       console.log(t.name, t.text.length, "0x" + h.toString(16)); } })'
//
// and checked before anything is timed, so a change on either side cannot go unnoticed.
const NODE_TOKENS: [(&str, usize, u64); 4] = [
    ("small", 305, 0x3c1e_dd90_0c2d_cadd),
    ("medium", 1617, 0xfd8c_981e_5852_e64e),
    ("medium-long", 2813, 0x4962_0163_1657_fb26),
    ("large", 22776, 0x2cd8_5432_55f0_bde3),
];

struct Token {
    name: &'static str,
    text: String,
    payload_bytes: usize,
}

fn base64url(bytes: &[u8]) -> String {
    const ALPHABET: &[u8; 64] = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    let mut out = String::with_capacity((bytes.len() + 2) / 3 * 4);
    for chunk in bytes.chunks(3) {
        let n = chunk
            .iter()
            .enumerate()
            .fold(0u32, |n, (i, &b)| n | u32::from(b) << (16 - 8 * i));
        // Without padding: n bytes give n + 1 characters.
        for i in 0..=chunk.len() {
            out.push(char::from(ALPHABET[(n >> (18 - 6 * i) & 63) as usize]));
        }
    }
    out
}

// A placeholder signature of HMAC-SHA-256 size, from a fixed linear congruential sequence.
fn signature_segment() -> String {
    let mut x: u32 = 12345;
    let raw: Vec<u8> = (0..32)
        .map(|_| {
            x = x.wrapping_mul(1_103_515_245).wrapping_add(12345);
            (x >> 24) as u8
        })
        .collect();
    base64url(&raw)
}

// The i-th permission after "admin": short ("feed:read:00003") or long
// ("velunar.feed.read:tenant-eu-west:00003").
fn short_permission(i: usize) -> String {
    format!("{}:{}:{:05}", AREAS[i % 8], VERBS[i / 8 % 4], i)
}

fn long_permission(i: usize) -> String {
    format!(
        "velunar.{}.{}:tenant-eu-west:{:05}",
        AREAS[i % 8],
        VERBS[i / 8 % 4],
        i
    )
}

fn payload_json(permissions: usize, extra: bool, permission: fn(usize) -> String) -> String {
    let mut p = format!(r#"{{"sub":"{GUID}","email":"listener@example.com","#);
    if extra {
        p += r#""name":"Example Listener","aud":"velunar-client","#;
    }
    p += r#""iss":"https://auth.example.com","exp":4102444800,"iat":1700000000,"#;
    if extra {
        p += r#""nbf":1700000000,"jti":"6f1c2a9e-0d3b-4c57-9a8e-2b7f4d1e0c93","#;
        p += r#""scope":"openid profile email offline_access","locale":"en-GB","#;
    }
    p += r#""permissions":["admin""#;
    for i in 1..permissions {
        p += &format!(r#","{}""#, permission(i));
    }
    p + "]}"
}

fn make_token(
    name: &'static str,
    permissions: usize,
    extra: bool,
    permission: fn(usize) -> String,
) -> Token {
    let payload = payload_json(permissions, extra, permission);
    let text = format!(
        "{HEADER_SEGMENT}.{}.{}",
        base64url(payload.as_bytes()),
        signature_segment()
    );
    Token {
        name,
        text,
        payload_bytes: payload.len(),
    }
}

fn tokens() -> Vec<Token> {
    vec![
        make_token("small", 1, false, short_permission),
        make_token("medium", 40, true, short_permission),
        make_token("medium-long", 40, true, long_permission),
        make_token("large", 800, true, short_permission),
    ]
}

fn fnv1a(bytes: &[u8]) -> u64 {
    bytes.iter().fold(0xcbf2_9ce4_8422_2325, |h, &b| {
        (h ^ u64::from(b)).wrapping_mul(0x0100_0000_01b3)
    })
}

fn check_node_tokens(tokens: &[Token]) {
    let made: Vec<_> = tokens
        .iter()
        .map(|t| (t.name, t.text.len(), fnv1a(t.text.as_bytes())))
        .collect();
    assert_eq!(made, NODE_TOKENS, "the tokens differ from tokens.mjs's");
}

// ---- jsonwebtoken's side -----------------------------------------------------------------

// The claims the library's document holds, read by serde with the library's defaults for
// absent members.
#[derive(Deserialize)]
struct PayloadClaims {
    #[serde(default)]
    sub: String,
    #[serde(default)]
    email: String,
    #[serde(default)]
    iss: String,
    #[serde(default)]
    exp: i64,
    #[serde(default)]
    iat: i64,
    #[serde(default)]
    permissions: Vec<String>,
}

// Decoding only: no signature, no required claim, no time or audience check. The algorithm
// is the tokens' own, which decode still compares with the header's.
fn decode_only() -> Validation {
    let mut validation = Validation::new(Algorithm::HS256);
    validation.insecure_disable_signature_validation();
    validation.required_spec_claims.clear();
    validation.validate_exp = false;
    validation.validate_nbf = false;
    validation.validate_aud = false;
    validation
}

// The library's GUID rule: 36 hex digits (either case) grouped 8-4-4-4-12 by '-'.
fn is_guid(text: &str) -> bool {
    let bytes = text.as_bytes();
    bytes.len() == 36
        && bytes.iter().enumerate().all(|(i, &b)| match i {
            8 | 13 | 18 | 23 => b == b'-',
            _ => b.is_ascii_hexdigit(),
        })
}

// jsonwebtoken's decode and the library's three decisions: the document parse_claims
// answers, reached the other way.
fn jsonwebtoken_claims(
    token: &str,
    now: i64,
    key: &DecodingKey,
    validation: &Validation,
) -> vlauth::Claims {
    let c = jsonwebtoken::decode::<PayloadClaims>(token, key, validation)
        .expect("jsonwebtoken decodes the token")
        .claims;
    vlauth::Claims {
        is_expired: now > 0 && c.exp > 0 && now >= c.exp,
        is_admin: c.permissions.iter().any(|p| p == "admin"),
        has_valid_guid: is_guid(&c.sub),
        sub: c.sub,
        email: c.email,
        iss: c.iss,
        exp: c.exp,
        iat: c.iat,
        permissions: c.permissions,
    }
}

// ---- The parts of parse_claims -------------------------------------------------------------

// The library's text read as lib.rs reads it: the same members and types as its private
// twin of Claims (documents.rs), whose conversion to Claims only moves the fields.
#[derive(Deserialize)]
#[serde(rename_all = "camelCase")]
struct ClaimsText {
    sub: String,
    email: String,
    iss: String,
    exp: i64,
    iat: i64,
    is_expired: bool,
    is_admin: bool,
    has_valid_guid: bool,
    permissions: Vec<String>,
}

impl From<ClaimsText> for vlauth::Claims {
    fn from(c: ClaimsText) -> Self {
        vlauth::Claims {
            sub: c.sub,
            email: c.email,
            iss: c.iss,
            exp: c.exp,
            iat: c.iat,
            is_expired: c.is_expired,
            is_admin: c.is_admin,
            has_valid_guid: c.has_valid_guid,
            permissions: c.permissions,
        }
    }
}

// The argument copy of lib.rs's with_c_str: the NUL search, then the bytes and a NUL on
// the stack below 1024 bytes, on the heap from there.
fn argument_copy(text: &str) -> usize {
    let bytes = text.as_bytes();
    assert!(!bytes.contains(&0));
    if bytes.len() < 1024 {
        let mut buffer = [0u8; 1024];
        buffer[..bytes.len()].copy_from_slice(bytes);
        black_box(&buffer);
        buffer.len()
    } else {
        let mut owned = Vec::with_capacity(bytes.len() + 1);
        owned.extend_from_slice(bytes);
        owned.push(0);
        black_box(&owned);
        owned.len()
    }
}

// The C call alone, on a C string made beforehand.
fn c_claims(token: &CString, now: i64) {
    // SAFETY: a NUL-terminated argument; the result is released once, right away.
    unsafe {
        let text = sys::vlauth_parse_jwt_claims_json(token.as_ptr(), now);
        assert!(!text.is_null());
        sys::vlauth_free(text.cast());
    }
}

// ---- The benchmark -------------------------------------------------------------------------

fn claims(c: &mut Criterion) {
    let tokens = tokens();
    check_node_tokens(&tokens);
    let key = DecodingKey::from_secret(&[]);
    let validation = decode_only();

    for token in &tokens {
        let text = token.text.as_str();
        // Both ways give the same document before either is timed.
        let ours = vlauth::parse_claims(text, NOW).expect("the library reads the token");
        let theirs = jsonwebtoken_claims(text, NOW, &key, &validation);
        assert_eq!(ours, theirs, "{}: the two documents differ", token.name);
        assert!(ours.has_valid_guid && ours.is_admin && !ours.is_expired);
        let claims_text = vlauth::parse_claims_json(text, NOW).expect("the library's text");
        let read: vlauth::Claims = serde_json::from_str::<ClaimsText>(&claims_text)
            .expect("the library's text reads")
            .into();
        assert_eq!(
            read, ours,
            "{}: the text reads to another document",
            token.name
        );
        let c_token = CString::new(text).expect("a token has no NUL");

        let mut group = c.benchmark_group(format!("claims-{}", token.name));
        group.bench_function("vlauth_parse_claims", |b| {
            b.iter(|| vlauth::parse_claims(black_box(text), black_box(NOW)))
        });
        group.bench_function("jsonwebtoken_decode", |b| {
            b.iter(|| jsonwebtoken_claims(black_box(text), black_box(NOW), &key, &validation))
        });
        group.bench_function("c_parse_jwt_claims_json", |b| {
            b.iter(|| c_claims(black_box(&c_token), black_box(NOW)))
        });
        group.bench_function("vlauth_parse_claims_json", |b| {
            b.iter(|| vlauth::parse_claims_json(black_box(text), black_box(NOW)))
        });
        group.bench_function("argument_copy", |b| {
            b.iter(|| argument_copy(black_box(text)))
        });
        group.bench_function("typed_from_bytes", |b| {
            b.iter(|| {
                vlauth::Claims::from(
                    serde_json::from_slice::<ClaimsText>(black_box(claims_text.as_bytes()))
                        .expect("the library's text reads"),
                )
            })
        });
        group.bench_function("typed_from_str", |b| {
            b.iter(|| {
                vlauth::Claims::from(
                    serde_json::from_str::<ClaimsText>(black_box(&claims_text))
                        .expect("the library's text reads"),
                )
            })
        });
        group.finish();
        eprintln!(
            "{}: {} bytes, payload {} bytes, claims text {} bytes",
            token.name,
            text.len(),
            token.payload_bytes,
            claims_text.len()
        );
    }
}

criterion_group!(benches, claims);
criterion_main!(benches);
