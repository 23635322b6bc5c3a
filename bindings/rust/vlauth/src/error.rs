use std::ffi::{c_char, CStr};
use std::fmt;
use std::ptr::{self, NonNull};

use vlauth_sys as sys;

/// Why a call was refused: one of the library's own messages, an argument holding a NUL
/// byte, or memory running out inside the library.
///
/// `Display` gives the library's exact text for its messages (`"malformed jwt"`, ...).
///
/// With the feature `serde` it implements `Serialize` (not `Deserialize`), so that a command
/// handler can return `Result<T, vlauth::Error>` to a host that sends errors on as JSON. An
/// error is an object of a machine-readable `"kind"`, the variant's name in snake case, and
/// the `Display` text as `"message"`; [`Error::InteriorNul`] adds its `"argument"`:
///
/// ```json
/// {"kind":"malformed_jwt","message":"malformed jwt"}
/// {"kind":"invalid_auth_base_url","message":"invalid auth_base_url"}
/// {"kind":"interior_nul","message":"token contains a NUL byte","argument":"token"}
/// {"kind":"out_of_memory","message":"out of memory in the vlauth library"}
/// ```
///
/// The kinds are `malformed_jwt`, `invalid_jwt_base64url_payload`,
/// `jwt_payload_not_json_object`, `invalid_jwt`, `invalid_auth_base_url`, `invalid_email`,
/// `empty_password`, `invalid_password`, `interior_nul` and `out_of_memory`; a kind, once
/// given, keeps its name.
///
/// ```
/// let error = vlauth::parse_claims("not a token", 0).unwrap_err();
/// assert_eq!(error, vlauth::Error::MalformedJwt);
/// assert_eq!(error.to_string(), "malformed jwt");
/// ```
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash)]
#[non_exhaustive]
pub enum Error {
    /// `"malformed jwt"`: the token is not three non-empty segments of `[A-Za-z0-9_=-]`
    /// joined by two dots.
    MalformedJwt,
    /// `"invalid jwt base64url payload"`: the payload segment is not base64url.
    InvalidJwtBase64urlPayload,
    /// `"jwt payload is not json object"`: the decoded payload is not one JSON object.
    JwtPayloadNotJsonObject,
    /// `"invalid jwt"`: the text given as a token for a cookie does not have a token's
    /// shape.
    InvalidJwt,
    /// `"invalid auth_base_url"`: the base URL is not `http://` or `https://` followed by
    /// at least one byte, or holds a control byte, a space or DEL.
    InvalidAuthBaseUrl,
    /// `"invalid email"`: no `@`, or shorter than 3 bytes.
    InvalidEmail,
    /// `"empty password"`.
    EmptyPassword,
    /// `"invalid password"`: the password is not UTF-8 (which a `&str` always is; the
    /// variant completes the library's set of messages).
    InvalidPassword,
    /// An argument holds a NUL byte, where the C library would read only up to it; the
    /// call was not made. `argument` is the parameter's name.
    InteriorNul {
        /// The parameter's name, such as `"token"`.
        argument: &'static str,
    },
    /// Memory ran out inside the library.
    OutOfMemory,
}

impl Error {
    /// The library's message text for this error, or `None` for the two refusals that come
    /// from this crate ([`Error::InteriorNul`], [`Error::OutOfMemory`]).
    ///
    /// ```
    /// assert_eq!(vlauth::Error::EmptyPassword.library_message(), Some("empty password"));
    /// assert_eq!(vlauth::Error::OutOfMemory.library_message(), None);
    /// ```
    pub fn library_message(&self) -> Option<&'static str> {
        self.message_text()
    }
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Error::InteriorNul { argument } => write!(f, "{argument} contains a NUL byte"),
            Error::OutOfMemory => f.write_str("out of memory in the vlauth library"),
            other => f.write_str(other.library_message().unwrap_or_default()),
        }
    }
}

impl std::error::Error for Error {}

/// `{"kind": ..., "message": ...}`, with `"argument"` for [`Error::InteriorNul`].
#[cfg(feature = "serde")]
impl serde::Serialize for Error {
    fn serialize<S: serde::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        use serde::ser::SerializeStruct;
        let argument = match self {
            Error::InteriorNul { argument } => Some(*argument),
            _ => None,
        };
        let mut object =
            serializer.serialize_struct("Error", 2 + usize::from(argument.is_some()))?;
        object.serialize_field("kind", self.kind_name())?;
        object.serialize_field("message", &format_args!("{self}"))?;
        match argument {
            Some(argument) => object.serialize_field("argument", argument)?,
            None => object.skip_field("argument")?,
        }
        object.end()
    }
}

/// Calls `call`, an export that refuses with `refusals` (the generated `schema::refusals`),
/// and tells its null apart by the one rule for a host of the C functions: a refusal when the
/// thread's error text then holds one of the export's own messages, memory running out
/// otherwise (so always for the session policy, which refuses nothing).
///
/// The cookie, the login URL and the login request leave the error text as it was when memory
/// runs out, so an earlier call's message could pass for their refusal: when the text holds
/// one of `refusals` before the call, it is emptied first, by the session policy, which
/// empties it on every return, even when memory runs out.
pub(crate) fn refusing_call(
    refusals: &[Error],
    call: impl FnOnce() -> *mut c_char,
) -> Result<NonNull<c_char>, Error> {
    if !refusals.is_empty() && refusal(error_text(), refusals).is_some() {
        // SAFETY: null arguments are the guest's policy; its result is released at once.
        unsafe {
            let policy = sys::vlauth_session_policy_json(ptr::null(), 0, ptr::null(), ptr::null());
            sys::vlauth_free(policy.cast());
        }
    }
    NonNull::new(call())
        .ok_or_else(|| refusal(error_text(), refusals).unwrap_or(Error::OutOfMemory))
}

/// The calling thread's error text.
fn error_text() -> &'static [u8] {
    // SAFETY: never null; the library keeps it for the thread's life, and it is read on this
    // thread before any later call changes it.
    unsafe { CStr::from_ptr(sys::vlauth_last_error()) }.to_bytes()
}

/// The one of `refusals` whose message `text` is.
fn refusal(text: &[u8], refusals: &[Error]) -> Option<Error> {
    refusals
        .iter()
        .find(|e| e.library_message().map(str::as_bytes) == Some(text))
        .copied()
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::schema::refusals;

    #[test]
    fn a_null_is_the_message_of_the_function_or_else_memory_exhaustion() {
        let cases: &[(&[u8], &[Error], Option<Error>)] = &[
            (
                b"malformed jwt",
                refusals::PARSE_JWT_CLAIMS_JSON,
                Some(Error::MalformedJwt),
            ),
            (
                b"empty password",
                refusals::BUILD_LOGIN_REQUEST_JSON,
                Some(Error::EmptyPassword),
            ),
            (
                b"invalid auth_base_url",
                refusals::BUILD_WEB_LOGIN_URL,
                Some(Error::InvalidAuthBaseUrl),
            ),
            (
                b"invalid jwt",
                refusals::BUILD_COOKIE_VALUE,
                Some(Error::InvalidJwt),
            ),
            // Memory: an empty text, or an earlier call's message the function left.
            (b"", refusals::PARSE_JWT_CLAIMS_JSON, None),
            (b"malformed jwt", refusals::BUILD_COOKIE_VALUE, None),
            (b"invalid email", refusals::BUILD_WEB_LOGIN_URL, None),
            (b"malformed jwt", refusals::SESSION_POLICY_JSON, None),
        ];
        for (text, refusals, expected) in cases {
            assert_eq!(
                refusal(text, refusals),
                *expected,
                "{:?}",
                String::from_utf8_lossy(text)
            );
        }
    }
}
