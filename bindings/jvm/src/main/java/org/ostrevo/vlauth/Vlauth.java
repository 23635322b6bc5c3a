package org.ostrevo.vlauth;

import java.time.Instant;
import java.util.Objects;
import org.codehaus.mojo.animal_sniffer.IgnoreJRERequirement;
import org.jspecify.annotations.Nullable;

/**
 * The library's functions. Each is a call into the native library, which holds no state but
 * one error text per OS thread; every method may be called from any thread, platform or
 * virtual, at once.
 *
 * <p>Times ({@code now}) are seconds since the epoch, passed in: the library never reads a
 * clock. Text crosses as real UTF-8 both ways. An argument that holds U+0000 or a lone
 * surrogate is refused with {@link IllegalArgumentException} naming it; null where a method
 * takes none, with {@link NullPointerException} naming it. A refusal of the library is a
 * {@link VlauthException} with the library's exact message; memory running out inside the
 * library is {@link OutOfMemoryError}.
 *
 * <p><b>No signature is verified</b>: the results are for a user interface, never for an
 * authorization decision.
 */
public final class Vlauth {
  private Vlauth() {}

  /**
   * Decodes the token's payload into its claims, deciding at {@code now} whether it has
   * expired, whether it grants administration and whether its subject is a GUID.
   *
   * @param token the session token (three base64url segments joined by dots)
   * @param now the time at which expiry is judged, in seconds since the epoch
   * @return the claims
   * @throws VlauthException {@code "malformed jwt"}, {@code "invalid jwt base64url payload"} or
   *     {@code "jwt payload is not json object"}
   */
  public static Claims parseClaims(String token, long now) {
    byte[] bytes = Text.tokenBytes(Objects.requireNonNull(token, "token"));
    try {
      byte[] room = Room.get();
      return Documents.claims(Room.keep(room, Native.parseClaimsPacked(bytes, now, room)));
    } catch (VlauthException refused) {
      throw tokenRefused(token, refused);
    }
  }

  /**
   * {@link #parseClaims(String, long)} at an {@link Instant} (its whole seconds, rounded down).
   * Needs Android API 26, or desugaring of {@code java.time}.
   *
   * @param token the session token
   * @param now the time at which expiry is judged
   * @return the claims
   * @throws VlauthException as {@link #parseClaims(String, long)}
   */
  @IgnoreJRERequirement
  public static Claims parseClaims(String token, Instant now) {
    return parseClaims(token, seconds(now));
  }

  /**
   * The claims document as the library writes it: a compact JSON object of nine members,
   * {@code sub}, {@code email}, {@code iss}, {@code exp}, {@code iat}, {@code isExpired},
   * {@code isAdmin}, {@code hasValidGuid}, {@code permissions}.
   *
   * @param token the session token
   * @param now the time at which expiry is judged, in seconds since the epoch
   * @return the JSON text
   * @throws VlauthException as {@link #parseClaims(String, long)}
   */
  public static String parseClaimsJson(String token, long now) {
    byte[] bytes = Text.tokenBytes(Objects.requireNonNull(token, "token"));
    try {
      return Text.string(Native.parseClaimsJson(bytes, now));
    } catch (VlauthException refused) {
      throw tokenRefused(token, refused);
    }
  }

  /**
   * {@link #parseClaimsJson(String, long)} at an {@link Instant}. Needs Android API 26, or
   * desugaring of {@code java.time}.
   *
   * @param token the session token
   * @param now the time at which expiry is judged
   * @return the JSON text
   * @throws VlauthException as {@link #parseClaims(String, long)}
   */
  @IgnoreJRERequirement
  public static String parseClaimsJson(String token, Instant now) {
    return parseClaimsJson(token, seconds(now));
  }

  /**
   * The session policy for a token at {@code now}: signed in when the token decodes to a GUID
   * subject that has not expired, otherwise a guest's. A token is never refused.
   *
   * @param token the session token, or null for none
   * @param now the time at which expiry is judged, in seconds since the epoch
   * @param distBaseUrl the distribution base URL; null or empty for the built-in default
   * @param musicBaseUrl the music service's base URL; null or empty for the built-in default
   * @return the policy
   */
  public static SessionPolicy sessionPolicy(
      @Nullable String token, long now, @Nullable String distBaseUrl, @Nullable String musicBaseUrl) {
    byte[] room = Room.get();
    return Documents.sessionPolicy(
        Room.keep(
            room,
            Native.sessionPolicyPacked(
                Text.nullableUtf8(token, "token"),
                now,
                Text.nullableUtf8(distBaseUrl, "distBaseUrl"),
                Text.nullableUtf8(musicBaseUrl, "musicBaseUrl"),
                room)));
  }

  /**
   * {@link #sessionPolicy(String, long, String, String)} at an {@link Instant}. Needs Android
   * API 26, or desugaring of {@code java.time}.
   *
   * @param token the session token, or null for none
   * @param now the time at which expiry is judged
   * @param distBaseUrl the distribution base URL; null or empty for the built-in default
   * @param musicBaseUrl the music service's base URL; null or empty for the built-in default
   * @return the policy
   */
  @IgnoreJRERequirement
  public static SessionPolicy sessionPolicy(
      @Nullable String token,
      Instant now,
      @Nullable String distBaseUrl,
      @Nullable String musicBaseUrl) {
    return sessionPolicy(token, seconds(now), distBaseUrl, musicBaseUrl);
  }

  /**
   * The session policy document as the library writes it: a compact JSON object of fourteen
   * members, {@code mode} first.
   *
   * @param token the session token, or null for none
   * @param now the time at which expiry is judged, in seconds since the epoch
   * @param distBaseUrl the distribution base URL; null or empty for the built-in default
   * @param musicBaseUrl the music service's base URL; null or empty for the built-in default
   * @return the JSON text
   */
  public static String sessionPolicyJson(
      @Nullable String token, long now, @Nullable String distBaseUrl, @Nullable String musicBaseUrl) {
    return Text.string(
        Native.sessionPolicyJson(
            Text.nullableUtf8(token, "token"),
            now,
            Text.nullableUtf8(distBaseUrl, "distBaseUrl"),
            Text.nullableUtf8(musicBaseUrl, "musicBaseUrl")));
  }

  /**
   * {@link #sessionPolicyJson(String, long, String, String)} at an {@link Instant}. Needs
   * Android API 26, or desugaring of {@code java.time}.
   *
   * @param token the session token, or null for none
   * @param now the time at which expiry is judged
   * @param distBaseUrl the distribution base URL; null or empty for the built-in default
   * @param musicBaseUrl the music service's base URL; null or empty for the built-in default
   * @return the JSON text
   */
  @IgnoreJRERequirement
  public static String sessionPolicyJson(
      @Nullable String token,
      Instant now,
      @Nullable String distBaseUrl,
      @Nullable String musicBaseUrl) {
    return sessionPolicyJson(token, seconds(now), distBaseUrl, musicBaseUrl);
  }

  /**
   * The e-mail and password login request. The arguments are tested in this order, the first
   * failure deciding the message.
   *
   * @param authBaseUrl the auth service's base URL: {@code http://} or {@code https://}, longer
   *     than 8 characters, without control characters or spaces
   * @param email the e-mail address: with an {@code @}, at least 3 bytes
   * @param password the password, not empty
   * @return the request
   * @throws VlauthException {@code "invalid auth_base_url"}, {@code "invalid email"} or {@code
   *     "empty password"}
   */
  public static LoginRequest loginRequest(String authBaseUrl, String email, String password) {
    // Not in the thread's array, where the password would stay after the call.
    return Documents.loginRequest(
        Native.loginRequestPacked(
            utf8(authBaseUrl, "authBaseUrl"),
            utf8(email, "email"),
            utf8(password, "password"),
            Room.NONE));
  }

  /**
   * The login request document as the library writes it: {@code
   * {"method":"POST","url":...,"contentType":"application/json","body":...}}. It carries the
   * password.
   *
   * @param authBaseUrl the auth service's base URL
   * @param email the e-mail address
   * @param password the password
   * @return the JSON text
   * @throws VlauthException as {@link #loginRequest(String, String, String)}
   */
  public static String loginRequestJson(String authBaseUrl, String email, String password) {
    return Text.string(
        Native.loginRequestJson(
            utf8(authBaseUrl, "authBaseUrl"), utf8(email, "email"), utf8(password, "password")));
  }

  /**
   * The browser login page's address: the base without its trailing slashes, {@code "/login"},
   * and with a non-empty {@code redirect}, {@code "?redirect="} and the redirect
   * percent-encoded byte by byte.
   *
   * @param authBaseUrl the auth service's base URL, as for {@link #loginRequest(String, String,
   *     String)}
   * @param redirect where the browser returns after signing in; null or empty for none
   * @return the URL
   * @throws VlauthException {@code "invalid auth_base_url"}
   */
  public static String webLoginUrl(String authBaseUrl, @Nullable String redirect) {
    return Text.string(
        Native.webLoginUrl(
            utf8(authBaseUrl, "authBaseUrl"), Text.nullableUtf8(redirect, "redirect")));
  }

  /**
   * Finds a session token in cookie, query-string or URL text: the value after the first
   * {@code "ov_token="}, then after the first {@code "token="} at the start or after a space,
   * {@code &}, {@code ;} or {@code ?}; taken verbatim, and only when it has a token's shape.
   *
   * @param text a cookie header, query string or URL
   * @return the token, or null when none is acceptable
   */
  public static @Nullable String extractToken(String text) {
    return Text.nullableString(Native.extractToken(utf8(text, "text")));
  }

  /**
   * The cookie that carries a token: {@code "ov_token=<token>"}, with no attributes.
   *
   * @param token the session token
   * @return the cookie assignment
   * @throws VlauthException {@code "invalid jwt"} when the token does not have a token's shape
   */
  public static String cookieValue(String token) {
    byte[] bytes = Text.tokenBytes(Objects.requireNonNull(token, "token"));
    try {
      return Text.string(Native.cookieValue(bytes));
    } catch (VlauthException refused) {
      throw tokenRefused(token, refused);
    }
  }

  /**
   * Whether the text is a GUID of the form 8-4-4-4-12 hexadecimal digits, without braces.
   *
   * @param text the text to check
   * @return true for a well-formed GUID
   */
  public static boolean isValidGuid(String text) {
    return Native.isValidGuid(utf8(text, "text"));
  }

  /**
   * Checks the GUID rule, the claims decoder and the session policy against built-in inputs.
   *
   * @return 0 when all pass, else the number (1 to 5) of the first failing step
   */
  public static int selftest() {
    return Native.selftest();
  }

  /**
   * The native library's version.
   *
   * @return the version, such as {@code "1.0.0"}
   */
  public static String version() {
    return Native.version();
  }

  /**
   * The native library's ABI version.
   *
   * @return the ABI version, 1
   */
  public static int abiVersion() {
    return Native.abiVersion();
  }

  /**
   * A refused token: IllegalArgumentException when it holds U+0000 or a lone surrogate (which
   * reach the library as bytes no token holds, Text#tokenBytes), else the library's refusal.
   */
  private static VlauthException tokenRefused(String token, VlauthException refused) {
    Text.utf8(token, "token");
    return refused;
  }

  /** An argument that may not be null, as UTF-8. */
  private static byte[] utf8(String text, String name) {
    return Text.utf8(Objects.requireNonNull(text, name), name);
  }

  @IgnoreJRERequirement
  private static long seconds(Instant now) {
    return Objects.requireNonNull(now, "now").getEpochSecond();
  }
}
