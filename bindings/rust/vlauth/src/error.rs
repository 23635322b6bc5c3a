use std::fmt;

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
        Some(match self {
            Error::MalformedJwt => "malformed jwt",
            Error::InvalidJwtBase64urlPayload => "invalid jwt base64url payload",
            Error::JwtPayloadNotJsonObject => "jwt payload is not json object",
            Error::InvalidJwt => "invalid jwt",
            Error::InvalidAuthBaseUrl => "invalid auth_base_url",
            Error::InvalidEmail => "invalid email",
            Error::EmptyPassword => "empty password",
            Error::InvalidPassword => "invalid password",
            Error::InteriorNul { .. } | Error::OutOfMemory => return None,
        })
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

#[cfg(feature = "serde")]
impl Error {
    /// The serialized `"kind"`.
    fn kind(&self) -> &'static str {
        match self {
            Error::MalformedJwt => "malformed_jwt",
            Error::InvalidJwtBase64urlPayload => "invalid_jwt_base64url_payload",
            Error::JwtPayloadNotJsonObject => "jwt_payload_not_json_object",
            Error::InvalidJwt => "invalid_jwt",
            Error::InvalidAuthBaseUrl => "invalid_auth_base_url",
            Error::InvalidEmail => "invalid_email",
            Error::EmptyPassword => "empty_password",
            Error::InvalidPassword => "invalid_password",
            Error::InteriorNul { .. } => "interior_nul",
            Error::OutOfMemory => "out_of_memory",
        }
    }
}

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
        object.serialize_field("kind", self.kind())?;
        object.serialize_field("message", &format_args!("{self}"))?;
        match argument {
            Some(argument) => object.serialize_field("argument", argument)?,
            None => object.skip_field("argument")?,
        }
        object.end()
    }
}

/// The messages each function may leave when it refuses; a null result with any other error
/// text (an empty one, or an earlier call's message that some functions keep when memory
/// runs out) means memory ran out.
pub(crate) const CLAIMS_REFUSALS: &[Error] = &[
    Error::MalformedJwt,
    Error::InvalidJwtBase64urlPayload,
    Error::JwtPayloadNotJsonObject,
];
pub(crate) const LOGIN_REFUSALS: &[Error] = &[
    Error::InvalidAuthBaseUrl,
    Error::InvalidEmail,
    Error::EmptyPassword,
    Error::InvalidPassword,
];
pub(crate) const WEB_LOGIN_REFUSALS: &[Error] = &[Error::InvalidAuthBaseUrl];
pub(crate) const COOKIE_REFUSALS: &[Error] = &[Error::InvalidJwt];

/// The refusal a null result stands for, given the thread's error text right after the call.
pub(crate) fn refusal(error_text: &[u8], refusals: &[Error]) -> Error {
    refusals
        .iter()
        .find(|e| e.library_message().map(str::as_bytes) == Some(error_text))
        .copied()
        .unwrap_or(Error::OutOfMemory)
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn a_null_is_the_message_of_the_function_or_else_memory_exhaustion() {
        assert_eq!(
            refusal(b"malformed jwt", CLAIMS_REFUSALS),
            Error::MalformedJwt
        );
        assert_eq!(
            refusal(b"empty password", LOGIN_REFUSALS),
            Error::EmptyPassword
        );
        assert_eq!(
            refusal(b"invalid auth_base_url", WEB_LOGIN_REFUSALS),
            Error::InvalidAuthBaseUrl
        );
        assert_eq!(refusal(b"invalid jwt", COOKIE_REFUSALS), Error::InvalidJwt);
        // Out of memory: an empty text, or an earlier call's message the function left.
        assert_eq!(refusal(b"", CLAIMS_REFUSALS), Error::OutOfMemory);
        assert_eq!(
            refusal(b"malformed jwt", COOKIE_REFUSALS),
            Error::OutOfMemory
        );
        assert_eq!(
            refusal(b"invalid email", WEB_LOGIN_REFUSALS),
            Error::OutOfMemory
        );
    }
}
