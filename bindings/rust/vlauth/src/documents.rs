//! The library's three documents as Rust types.
//!
//! The public types carry serde's traits only with the feature `serde`; the text is read
//! through private twins generated from the library's data model (`schema::wire`), which
//! always derive `Deserialize` and build these types member by member, so that a member
//! missing here, or of another type, does not compile. The tests below hold the public types'
//! serde form against the same model. The claims document, read most often, has a direct
//! reader first, for the text as the library writes it.

/// The claims document of a token: its payload's claims, with the library's three
/// decisions taken at the time given. Strings absent from the payload (or not strings) are
/// `""`, numbers absent (or not numbers) are 0. Nothing here is verified: the token's
/// signature is never checked.
///
/// A claim string or permission holding an escaped U+0000 (`"\u0000"`) is cut there, where
/// the library copies it and where it compares it: `"admin\u0000x"` is `"admin"` and makes
/// `is_admin` true, and a GUID followed by `"\u0000..."` makes `has_valid_guid` true.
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

/// What the generated direct reader (`schema::wire`) reads the library's compact text with.
pub(crate) struct Reader<'a>(&'a str);

impl<'a> Reader<'a> {
    pub(crate) fn new(text: &'a str) -> Self {
        Reader(text)
    }

    pub(crate) fn is_empty(&self) -> bool {
        self.0.is_empty()
    }

    pub(crate) fn literal(&mut self, literal: &str) -> Option<()> {
        self.0 = self.0.strip_prefix(literal)?;
        Some(())
    }

    /// A string without escapes.
    pub(crate) fn string(&mut self) -> Option<String> {
        let rest = self.0.strip_prefix('"')?;
        let end = rest.bytes().position(|b| b == b'"' || b == b'\\')?;
        let (value, rest) = rest.split_at(end);
        self.0 = rest.strip_prefix('"')?;
        Some(value.to_owned())
    }

    /// The library writes its integers as an optional minus and digits.
    pub(crate) fn integer(&mut self) -> Option<i64> {
        let digits = self.0.strip_prefix('-').unwrap_or(self.0);
        let end = digits
            .bytes()
            .position(|b| !b.is_ascii_digit())
            .unwrap_or(digits.len());
        let (number, rest) = self.0.split_at(self.0.len() - digits.len() + end);
        self.0 = rest;
        number.parse().ok()
    }

    pub(crate) fn boolean(&mut self) -> Option<bool> {
        if self.literal("true").is_some() {
            Some(true)
        } else {
            self.literal("false").map(|()| false)
        }
    }

    /// An array of strings without escapes.
    pub(crate) fn strings(&mut self) -> Option<Vec<String>> {
        self.literal("[")?;
        let mut strings = Vec::new();
        if self.literal("]").is_some() {
            return Some(strings);
        }
        loop {
            strings.push(self.string()?);
            if self.literal("]").is_some() {
                return Some(strings);
            }
            self.literal(",")?;
        }
    }
}

#[cfg(test)]
mod tests {
    use crate::schema::wire;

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

/// The public types' serde form held against the library's data model: each member under
/// its key, in the document's order, of its JSON kind.
#[cfg(all(test, feature = "serde"))]
mod serde_form {
    use std::fmt;

    use serde::de::{Deserialize, Deserializer, MapAccess, Visitor};
    use serde_json::Value;

    use crate::schema::{Kind, DOCUMENTS};
    use crate::{Claims, LoginRequest, Mode, SessionPolicy};

    /// An object's members in the order written.
    struct Ordered(Vec<(String, Value)>);

    impl<'de> Deserialize<'de> for Ordered {
        fn deserialize<D: Deserializer<'de>>(deserializer: D) -> Result<Self, D::Error> {
            struct Members;
            impl<'de> Visitor<'de> for Members {
                type Value = Ordered;
                fn expecting(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                    f.write_str("an object")
                }
                fn visit_map<A: MapAccess<'de>>(self, mut map: A) -> Result<Ordered, A::Error> {
                    let mut members = Vec::new();
                    while let Some(member) = map.next_entry()? {
                        members.push(member);
                    }
                    Ok(Ordered(members))
                }
            }
            deserializer.deserialize_map(Members)
        }
    }

    fn fits(value: &Value, kind: Kind) -> bool {
        match kind {
            Kind::String => value.is_string(),
            Kind::StringOrNull => value.is_string() || value.is_null(),
            Kind::Boolean => value.is_boolean(),
            Kind::Int64 => value.is_i64(),
            Kind::StringList => value
                .as_array()
                .is_some_and(|items| items.iter().all(Value::is_string)),
            Kind::Enumeration(values) => value.as_str().is_some_and(|v| values.contains(&v)),
        }
    }

    /// Where the serde form of `value`, a `type_name`, differs from the model.
    fn differences(type_name: &str, value: &impl serde::Serialize) -> Vec<String> {
        let model = DOCUMENTS
            .iter()
            .find(|(name, _)| *name == type_name)
            .unwrap_or_else(|| panic!("Rust: the model has no document {type_name}"))
            .1;
        let Ordered(members) =
            serde_json::from_str(&serde_json::to_string(value).unwrap()).unwrap();
        let mut found = Vec::new();
        for (i, (key, kind)) in model.iter().enumerate() {
            match members.iter().position(|(k, _)| k == key) {
                None => found.push(format!("Rust: {type_name} has no member \"{key}\"")),
                Some(at) if at != i => found.push(format!(
                    "Rust: {type_name}.{key} is member {at}, the model's {i}"
                )),
                Some(at) if !fits(&members[at].1, *kind) => found.push(format!(
                    "Rust: {type_name}.{key} is {}, not of the model's kind {kind:?}",
                    members[at].1
                )),
                Some(_) => {}
            }
        }
        for (key, _) in &members {
            if !model.iter().any(|(k, _)| k == key) {
                found.push(format!("Rust: {type_name}.{key} is no member of the model"));
            }
        }
        found
    }

    #[test]
    fn every_public_type_serializes_as_the_model_says() {
        // {"sub":"11111111-2222-3333-4444-555555555555","email":"a@b.example","iss":"i",
        //  "exp":2000000000,"iat":1,"permissions":["admin","p"]}
        let token = "e30.eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJlbWFpbCI6ImFAYi5leGFtcGxlIiwiaXNzIjoiaSIsImV4cCI6MjAwMDAwMDAwMCwiaWF0IjoxLCJwZXJtaXNzaW9ucyI6WyJhZG1pbiIsInAiXX0.c2ln";
        let claims: Claims = crate::parse_claims(token, 0).unwrap();
        let signed_in: SessionPolicy = crate::session_policy(Some(token), 0, None, None);
        let guest: SessionPolicy = crate::session_policy(None, 0, None, None);
        let request: LoginRequest =
            crate::login_request("https://a.example", "a@b.c", "p").unwrap();
        assert!(signed_in.is_signed_in && claims.is_admin);
        let mut found = differences("Claims", &claims);
        found.extend(differences("SessionPolicy", &signed_in));
        found.extend(differences("SessionPolicy", &guest));
        found.extend(differences("LoginRequest", &request));
        assert_eq!(found, Vec::<String>::new());
    }

    #[test]
    fn mode_has_the_model_values() {
        let (_, members) = DOCUMENTS
            .iter()
            .find(|(n, _)| *n == "SessionPolicy")
            .unwrap();
        let Some((_, Kind::Enumeration(values))) = members.iter().find(|(k, _)| *k == "mode")
        else {
            panic!("Rust: the model's SessionPolicy has no enumeration \"mode\"");
        };
        let written: Vec<String> = [Mode::SignedIn, Mode::Guest]
            .iter()
            .map(|mode| {
                let text = serde_json::to_value(mode).unwrap();
                assert_eq!(text, mode.as_str(), "Rust: Mode::{mode:?}");
                mode.as_str().to_owned()
            })
            .collect();
        assert_eq!(written, *values, "Rust: SessionPolicy.mode");
    }
}
