//! The library's three documents as Rust types, and how they are read from its JSON text.
//!
//! The public types carry serde's traits only with the feature `serde`; the text is read
//! through private twins that always derive `Deserialize`. With the feature both name the
//! same members (the crate's tests read every document both ways). The claims document,
//! read most often, has a direct reader first, for the text as the library writes it.

/// The claims document of a token: its payload's claims, with the library's three
/// decisions taken at the time given. Strings absent from the payload (or not strings) are
/// `""`, numbers absent (or not numbers) are 0. Nothing here is verified: the token's
/// signature is never checked.
///
/// ```
/// // {"sub":"11111111-2222-3333-4444-555555555555","exp":2000000000,"permissions":["admin"]}
/// let token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJleHAiOjIwMDAwMDAwMDAsInBlcm1pc3Npb25zIjpbImFkbWluIl19.c2ln";
/// let claims = vlauth::parse_claims(token, 1_700_000_000)?;
/// assert_eq!(claims.sub, "11111111-2222-3333-4444-555555555555");
/// assert_eq!(claims.exp, 2_000_000_000);
/// assert!(claims.is_admin && claims.has_valid_guid && !claims.is_expired);
/// assert_eq!(claims.permissions, ["admin"]);
/// # Ok::<(), vlauth::Error>(())
/// ```
#[derive(Debug, Clone, PartialEq, Eq, Hash)]
#[cfg_attr(
    feature = "serde",
    derive(serde::Serialize, serde::Deserialize),
    serde(rename_all = "camelCase")
)]
pub struct Claims {
    /// `"sub"`: the subject, the user's id.
    pub sub: String,
    /// `"email"`.
    pub email: String,
    /// `"iss"`: the issuer.
    pub iss: String,
    /// `"exp"`: the expiry, seconds since the Unix epoch (a JSON number truncated toward
    /// zero and saturated to 64 bits).
    pub exp: i64,
    /// `"iat"`: the time of issue, as `exp`.
    pub iat: i64,
    /// `"isExpired"`: the time given and `exp` are both above 0 and the time is at or after
    /// `exp`.
    pub is_expired: bool,
    /// `"isAdmin"`: `"permissions"` holds the string `"admin"`.
    pub is_admin: bool,
    /// `"hasValidGuid"`: `sub` is a GUID (see [`crate::is_valid_guid`]).
    pub has_valid_guid: bool,
    /// `"permissions"`: the string elements of the payload's `"permissions"` array.
    pub permissions: Vec<String>,
}

/// Signed in, or a guest: the `"mode"` of a [`SessionPolicy`].
///
/// ```
/// let guest = vlauth::session_policy(None, 0, None, None);
/// assert_eq!(guest.mode, vlauth::Mode::Guest);
/// assert_eq!(guest.mode.as_str(), "guest");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
#[cfg_attr(
    feature = "serde",
    derive(serde::Serialize, serde::Deserialize),
    serde(rename_all = "snake_case")
)]
pub enum Mode {
    /// `"signed_in"`: the token's subject is a GUID and the token has not expired.
    SignedIn,
    /// `"guest"`: no token, or one that is refused or expired.
    Guest,
}

impl Mode {
    /// The document's text: `"signed_in"` or `"guest"`.
    ///
    /// ```
    /// assert_eq!(vlauth::Mode::SignedIn.as_str(), "signed_in");
    /// ```
    pub fn as_str(self) -> &'static str {
        match self {
            Mode::SignedIn => "signed_in",
            Mode::Guest => "guest",
        }
    }
}

/// The session policy: what the client offers, for a signed-in user or a guest, and the
/// endpoint URLs of the session. A guest's last seven members are `None`.
///
/// ```
/// let policy = vlauth::session_policy(None, 0, Some("https://dist.example.org"), None);
/// assert!(!policy.is_signed_in && !policy.can_use_cloud_library);
/// assert_eq!(policy.user_id, None);
/// assert_eq!(policy.user_feed_base_url, None);
/// ```
#[derive(Debug, Clone, PartialEq, Eq, Hash)]
#[cfg_attr(
    feature = "serde",
    derive(serde::Serialize, serde::Deserialize),
    serde(rename_all = "camelCase")
)]
pub struct SessionPolicy {
    /// `"mode"`.
    pub mode: Mode,
    /// `"isSignedIn"`.
    pub is_signed_in: bool,
    /// `"isAdmin"`: signed in with the `"admin"` permission.
    pub is_admin: bool,
    /// `"canUseCloudLibrary"`.
    pub can_use_cloud_library: bool,
    /// `"canUseWishlist"`.
    pub can_use_wishlist: bool,
    /// `"canImportLocalFiles"`.
    pub can_import_local_files: bool,
    /// `"canAddCustomFeeds"`.
    pub can_add_custom_feeds: bool,
    /// `"userId"`: the token's subject.
    pub user_id: Option<String>,
    /// `"email"`.
    pub email: Option<String>,
    /// `"userFeedBaseURL"`: `<dist base>/music/<user id>`.
    #[cfg_attr(feature = "serde", serde(rename = "userFeedBaseURL"))]
    pub user_feed_base_url: Option<String>,
    /// `"playlistsApiURL"`: `<music base>/playlists/api?format=json`.
    #[cfg_attr(feature = "serde", serde(rename = "playlistsApiURL"))]
    pub playlists_api_url: Option<String>,
    /// `"worldApiURL"`: `<music base>/world/api`.
    #[cfg_attr(feature = "serde", serde(rename = "worldApiURL"))]
    pub world_api_url: Option<String>,
    /// `"searchApiURL"`: `<music base>/search/api`.
    #[cfg_attr(feature = "serde", serde(rename = "searchApiURL"))]
    pub search_api_url: Option<String>,
    /// `"wishlistApiURL"`: `<music base>/wishlist/api/mine`.
    #[cfg_attr(feature = "serde", serde(rename = "wishlistApiURL"))]
    pub wishlist_api_url: Option<String>,
}

/// The e-mail and password login request, for the host to send.
///
/// ```
/// let request = vlauth::login_request("https://auth.example.com/", "a@b.example", "pw")?;
/// assert_eq!(request.method, "POST");
/// assert_eq!(request.url, "https://auth.example.com/api/login");
/// assert_eq!(request.content_type, "application/json");
/// assert_eq!(request.body, r#"{"email":"a@b.example","password":"pw"}"#);
/// # Ok::<(), vlauth::Error>(())
/// ```
#[derive(Debug, Clone, PartialEq, Eq, Hash)]
#[cfg_attr(
    feature = "serde",
    derive(serde::Serialize, serde::Deserialize),
    serde(rename_all = "camelCase")
)]
pub struct LoginRequest {
    /// `"method"`: `"POST"`.
    pub method: String,
    /// `"url"`: `<auth base>/api/login`.
    pub url: String,
    /// `"contentType"`: `"application/json"`.
    pub content_type: String,
    /// `"body"`: the credentials as compact JSON text, `{"email":...,"password":...}`.
    pub body: String,
}

/// The private twins that read the library's text.
pub(crate) mod wire {
    use serde::Deserialize;

    #[derive(Deserialize)]
    #[serde(rename_all = "camelCase")]
    pub(crate) struct Claims {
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

    impl From<Claims> for super::Claims {
        fn from(c: Claims) -> Self {
            super::Claims {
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

    /// The claims text read directly: the library writes it compact, its members in one
    /// order, so most of it is literal text between the values. `None` for anything else,
    /// a string with an escape included, which serde_json then reads.
    pub(crate) fn claims_text(text: &str) -> Option<super::Claims> {
        let mut r = Reader(text);
        r.literal(r#"{"sub":"#)?;
        let sub = r.string()?;
        r.literal(r#","email":"#)?;
        let email = r.string()?;
        r.literal(r#","iss":"#)?;
        let iss = r.string()?;
        r.literal(r#","exp":"#)?;
        let exp = r.integer()?;
        r.literal(r#","iat":"#)?;
        let iat = r.integer()?;
        r.literal(r#","isExpired":"#)?;
        let is_expired = r.boolean()?;
        r.literal(r#","isAdmin":"#)?;
        let is_admin = r.boolean()?;
        r.literal(r#","hasValidGuid":"#)?;
        let has_valid_guid = r.boolean()?;
        r.literal(r#","permissions":["#)?;
        let mut permissions = Vec::new();
        if r.literal("]").is_none() {
            loop {
                permissions.push(r.string()?);
                if r.literal("]").is_some() {
                    break;
                }
                r.literal(",")?;
            }
        }
        r.literal("}")?;
        r.0.is_empty().then_some(super::Claims {
            sub,
            email,
            iss,
            exp,
            iat,
            is_expired,
            is_admin,
            has_valid_guid,
            permissions,
        })
    }

    struct Reader<'a>(&'a str);

    impl Reader<'_> {
        fn literal(&mut self, literal: &str) -> Option<()> {
            self.0 = self.0.strip_prefix(literal)?;
            Some(())
        }

        /// A string without escapes.
        fn string(&mut self) -> Option<String> {
            let rest = self.0.strip_prefix('"')?;
            let end = rest.bytes().position(|b| b == b'"' || b == b'\\')?;
            let (value, rest) = rest.split_at(end);
            self.0 = rest.strip_prefix('"')?;
            Some(value.to_owned())
        }

        /// The library writes its integers as an optional minus and digits.
        fn integer(&mut self) -> Option<i64> {
            let digits = self.0.strip_prefix('-').unwrap_or(self.0);
            let end = digits
                .bytes()
                .position(|b| !b.is_ascii_digit())
                .unwrap_or(digits.len());
            let (number, rest) = self.0.split_at(self.0.len() - digits.len() + end);
            self.0 = rest;
            number.parse().ok()
        }

        fn boolean(&mut self) -> Option<bool> {
            if self.literal("true").is_some() {
                Some(true)
            } else {
                self.literal("false").map(|()| false)
            }
        }
    }

    #[derive(Deserialize)]
    #[serde(rename_all = "snake_case")]
    pub(crate) enum Mode {
        SignedIn,
        Guest,
    }

    #[derive(Deserialize)]
    #[serde(rename_all = "camelCase")]
    pub(crate) struct SessionPolicy {
        mode: Mode,
        is_signed_in: bool,
        is_admin: bool,
        can_use_cloud_library: bool,
        can_use_wishlist: bool,
        can_import_local_files: bool,
        can_add_custom_feeds: bool,
        user_id: Option<String>,
        email: Option<String>,
        #[serde(rename = "userFeedBaseURL")]
        user_feed_base_url: Option<String>,
        #[serde(rename = "playlistsApiURL")]
        playlists_api_url: Option<String>,
        #[serde(rename = "worldApiURL")]
        world_api_url: Option<String>,
        #[serde(rename = "searchApiURL")]
        search_api_url: Option<String>,
        #[serde(rename = "wishlistApiURL")]
        wishlist_api_url: Option<String>,
    }

    impl From<SessionPolicy> for super::SessionPolicy {
        fn from(p: SessionPolicy) -> Self {
            super::SessionPolicy {
                mode: match p.mode {
                    Mode::SignedIn => super::Mode::SignedIn,
                    Mode::Guest => super::Mode::Guest,
                },
                is_signed_in: p.is_signed_in,
                is_admin: p.is_admin,
                can_use_cloud_library: p.can_use_cloud_library,
                can_use_wishlist: p.can_use_wishlist,
                can_import_local_files: p.can_import_local_files,
                can_add_custom_feeds: p.can_add_custom_feeds,
                user_id: p.user_id,
                email: p.email,
                user_feed_base_url: p.user_feed_base_url,
                playlists_api_url: p.playlists_api_url,
                world_api_url: p.world_api_url,
                search_api_url: p.search_api_url,
                wishlist_api_url: p.wishlist_api_url,
            }
        }
    }

    #[derive(Deserialize)]
    #[serde(rename_all = "camelCase")]
    pub(crate) struct LoginRequest {
        method: String,
        url: String,
        content_type: String,
        body: String,
    }

    impl From<LoginRequest> for super::LoginRequest {
        fn from(r: LoginRequest) -> Self {
            super::LoginRequest {
                method: r.method,
                url: r.url,
                content_type: r.content_type,
                body: r.body,
            }
        }
    }
}

#[cfg(test)]
mod tests {
    use super::wire;

    fn through_serde(text: &str) -> super::Claims {
        serde_json::from_str::<wire::Claims>(text).unwrap().into()
    }

    #[test]
    fn the_direct_reader_reads_what_serde_reads_or_declines() {
        let usual = r#"{"sub":"s","email":"e@x","iss":"i","exp":-9223372036854775808,"iat":9223372036854775807,"isExpired":true,"isAdmin":false,"hasValidGuid":false,"permissions":["admin","é"]}"#;
        assert_eq!(wire::claims_text(usual), Some(through_serde(usual)));
        let empty = r#"{"sub":"","email":"","iss":"","exp":0,"iat":0,"isExpired":false,"isAdmin":false,"hasValidGuid":false,"permissions":[]}"#;
        assert_eq!(wire::claims_text(empty), Some(through_serde(empty)));
        // An escape, another layout, a number it does not write, text after the end: serde's.
        for other in [
            usual.replace(r#""sub":"s""#, r#""sub":"s\"q""#),
            usual.replace(r#""email":"e@x","iss":"i""#, r#""iss":"i","email":"e@x""#),
            usual.replace(r#","iat":"#, r#", "iat":"#),
            usual.replace("9223372036854775807", "1.5"),
            usual.replace("-9223372036854775808", "-"),
            format!("{usual} "),
        ] {
            assert_eq!(wire::claims_text(&other), None, "{other}");
        }
    }
}
