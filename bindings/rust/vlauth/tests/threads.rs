//! Many threads at once: every thread gets the answers one thread alone gets, and each
//! refusal the message of its own thread's call, while the others refuse with other
//! messages in between.

use std::sync::Barrier;

use vlauth::Error;

// {"sub":"11111111-2222-3333-4444-555555555555","exp":2000000000,"permissions":["admin"]}
const TOKEN: &str = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJleHAiOjIwMDAwMDAwMDAsInBlcm1pc3Npb25zIjpbImFkbWluIl19.c2ln";
const BASE: &str = "https://auth.example.com";

/// One round of calls; thread `n` refuses with a message of its own kind.
fn round(
    n: usize,
    i: usize,
) -> (
    Result<vlauth::Claims, Error>,
    vlauth::SessionPolicy,
    Result<String, Error>,
    Error,
) {
    let now = 1_999_999_990 + (i % 20) as i64;
    let claims = vlauth::parse_claims(TOKEN, now);
    let policy = vlauth::session_policy(Some(TOKEN), now, None, None);
    let url = vlauth::web_login_url(BASE, Some(&format!("app://thread/{n}")));
    let refusal = match n % 4 {
        0 => vlauth::parse_claims("a.b", now).unwrap_err(),
        1 => vlauth::login_request(BASE, "ab", "pw").unwrap_err(),
        2 => vlauth::cookie_value("x").unwrap_err(),
        _ => vlauth::login_request(BASE, "a@b", "").unwrap_err(),
    };
    (claims, policy, url, refusal)
}

#[test]
fn many_threads_at_once_answer_as_one_alone() {
    const THREADS: usize = 8;
    const ROUNDS: usize = 2_000;
    let expected: Vec<Vec<_>> = (0..THREADS)
        .map(|n| (0..20).map(|i| round(n, i)).collect())
        .collect();
    let start = Barrier::new(THREADS);
    std::thread::scope(|scope| {
        for (n, expected) in expected.iter().enumerate() {
            let start = &start;
            scope.spawn(move || {
                start.wait();
                for i in 0..ROUNDS {
                    assert_eq!(round(n, i), expected[i % 20], "thread {n}, round {i}");
                }
            });
        }
    });
    let refusals: Vec<Error> = expected.iter().map(|rounds| rounds[0].3).collect();
    assert_eq!(
        &refusals[..4],
        [
            Error::MalformedJwt,
            Error::InvalidEmail,
            Error::InvalidJwt,
            Error::EmptyPassword
        ]
    );
    // The expiry falls inside the rounds, so both answers were compared.
    assert!(
        expected[0].iter().any(|r| r.1.is_signed_in)
            && expected[0].iter().any(|r| !r.1.is_signed_in)
    );
}
