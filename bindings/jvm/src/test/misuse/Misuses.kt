// What a Kotlin host cannot write against org.ostrevo.vlauth. Every line that ends in
// "// error: NAME" must be refused by the compiler with that diagnostic, and every other line
// must compile: MisuseTest checks both. The right way to write each misuse sits next to it.
// Not part of the test sources; it lives in a package of its own, as a host's code would.
package player

import java.time.Instant
import org.ostrevo.vlauth.Claims
import org.ostrevo.vlauth.SessionPolicy
import org.ostrevo.vlauth.Vlauth
import org.ostrevo.vlauth.VlauthException

fun misuses(savedToken: String?, cookieHeader: String, distBaseUrl: String?, redirect: String?, now: Long) {
  // A token that may be absent cannot be decoded or put in a cookie.
  Vlauth.parseClaims(savedToken, now) // error: ARGUMENT_TYPE_MISMATCH
  Vlauth.parseClaimsJson(savedToken, now) // error: ARGUMENT_TYPE_MISMATCH
  Vlauth.cookieValue(savedToken) // error: ARGUMENT_TYPE_MISMATCH
  savedToken?.let { Vlauth.parseClaims(it, now) }
  savedToken?.let(Vlauth::cookieValue)
  // ... but a policy takes it as it is, and the base URLs too.
  Vlauth.sessionPolicy(savedToken, now, distBaseUrl, null)
  Vlauth.sessionPolicyJson(savedToken, Instant.EPOCH, null, distBaseUrl)

  // extractToken may find nothing.
  val found: String = Vlauth.extractToken(cookieHeader) // error: INITIALIZER_TYPE_MISMATCH
  Vlauth.extractToken(cookieHeader).length // error: UNSAFE_CALL
  Vlauth.parseClaims(Vlauth.extractToken(cookieHeader), now) // error: ARGUMENT_TYPE_MISMATCH
  val maybe: String? = Vlauth.extractToken(cookieHeader)
  Vlauth.extractToken(cookieHeader)?.let { Vlauth.parseClaims(it, now) }

  // Null where a function takes none.
  Vlauth.cookieValue(null) // error: NULL_FOR_NONNULL_TYPE
  Vlauth.isValidGuid(null) // error: NULL_FOR_NONNULL_TYPE
  Vlauth.extractToken(null) // error: NULL_FOR_NONNULL_TYPE
  Vlauth.parseClaims(null, now) // error: NONE_APPLICABLE
  Vlauth.loginRequest(null, "ana@example.com", "pw") // error: NULL_FOR_NONNULL_TYPE
  Vlauth.loginRequest("https://auth.example.com", null, "pw") // error: NULL_FOR_NONNULL_TYPE
  Vlauth.loginRequest("https://auth.example.com", "ana@example.com", null) // error: NULL_FOR_NONNULL_TYPE
  Vlauth.loginRequestJson("https://auth.example.com", "ana@example.com", null) // error: NULL_FOR_NONNULL_TYPE
  Vlauth.webLoginUrl(null, redirect) // error: NULL_FOR_NONNULL_TYPE
  Vlauth.webLoginUrl("https://auth.example.com", redirect)
  Vlauth.webLoginUrl("https://auth.example.com", null)
  Vlauth.loginRequest("https://auth.example.com", maybe ?: "ana@example.com", "pw")
  Vlauth.loginRequest("https://auth.example.com", maybe, "pw") // error: ARGUMENT_TYPE_MISMATCH

  // A guest has no user id, e-mail or URLs.
  val policy: SessionPolicy = Vlauth.sessionPolicy(savedToken, now, null, null)
  policy.userId.length // error: UNSAFE_CALL
  val email: String = policy.email // error: INITIALIZER_TYPE_MISMATCH
  val feed: String = policy.userFeedBaseUrl // error: INITIALIZER_TYPE_MISMATCH
  Vlauth.cookieValue(policy.userId) // error: ARGUMENT_TYPE_MISMATCH
  val user: String = policy.userId ?: "guest"
  val length: Int? = policy.userId?.length
  val wishlist: String = policy.wishlistApiUrl!!

  // The mode is an enum, not the document's text.
  val guest = policy.mode == "guest" // error: EQUALITY_NOT_APPLICABLE
  val isGuest = policy.mode == SessionPolicy.Mode.GUEST || policy.mode.text() == "guest"

  // The claims' strings and list are never null; they are read, not written.
  val claims: Claims = Vlauth.parseClaims("a.b.c", now)
  val sub: String = claims.sub
  val permissions: List<String> = claims.permissions
  val first: String? = claims.permissions.firstOrNull()
  claims.sub = "someone else" // error: VAL_REASSIGNMENT
  val expired: Boolean = claims.isExpired
  claims.isExpired = false // error: VAL_REASSIGNMENT

  // A time that may be absent is no time.
  val at: Instant? = null
  Vlauth.parseClaims("a.b.c", at) // error: ARGUMENT_TYPE_MISMATCH
  Vlauth.parseClaims("a.b.c", at ?: Instant.EPOCH)

  // A refusal's own message may be null on a Throwable; the library's never is.
  try {
    Vlauth.cookieValue("a.b.c")
  } catch (e: VlauthException) {
    val text: String = e.message // error: INITIALIZER_TYPE_MISMATCH
    val library: String = e.libraryMessage
  }

  // The values come from the library alone.
  VlauthException("forged") // error: INVISIBLE_REFERENCE
}
