//! A host's view of a session token: the claims and the session policy at the current
//! time, or the guest's policy without a token.
//!
//!     cargo run --example session -- [token]
use std::time::{SystemTime, UNIX_EPOCH};

fn main() {
    let token = std::env::args().nth(1);
    let now = SystemTime::now()
        .duration_since(UNIX_EPOCH)
        .map_or(0, |d| i64::try_from(d.as_secs()).unwrap_or(i64::MAX));
    println!(
        "vlauth {} (ABI {})",
        vlauth::version(),
        vlauth::abi_version()
    );
    if let Some(token) = &token {
        match vlauth::parse_claims(token, now) {
            Ok(claims) => println!(
                "subject {:?}, e-mail {:?}, expires {} ({}), permissions {:?}",
                claims.sub,
                claims.email,
                claims.exp,
                if claims.is_expired {
                    "expired"
                } else {
                    "valid"
                },
                claims.permissions
            ),
            Err(error) => println!("no claims: {error}"),
        }
    }
    let policy = vlauth::session_policy(token.as_deref(), now, None, None);
    println!("{} {:?}", policy.mode.as_str(), policy);
}
