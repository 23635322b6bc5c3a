package org.ostrevo.vlauth;

/**
 * A refusal by the library: the token, base URL, e-mail address or password given was not
 * accepted. {@link #getLibraryMessage()} (and {@link #getMessage()}) is the library's exact
 * text, one of:
 *
 * <ul>
 *   <li>{@code "malformed jwt"}, {@code "invalid jwt base64url payload"}, {@code "jwt payload is
 *       not json object"} ({@link Vlauth#parseClaims(String, long)});
 *   <li>{@code "invalid jwt"} ({@link Vlauth#cookieValue(String)});
 *   <li>{@code "invalid auth_base_url"}, {@code "invalid email"}, {@code "empty password"},
 *       {@code "invalid password"} ({@link Vlauth#loginRequest(String, String, String)},
 *       {@link Vlauth#webLoginUrl(String, String)}).
 * </ul>
 */
public final class VlauthException extends IllegalArgumentException {
  private static final long serialVersionUID = 1L;

  /** Made by the native code, with the message read in the call that failed. */
  VlauthException(String libraryMessage) {
    super(libraryMessage);
  }

  /**
   * The library's message, exactly as the C function left it, such as {@code "malformed jwt"}.
   *
   * @return the message, never empty
   */
  public String getLibraryMessage() {
    String message = getMessage();
    return message == null ? "" : message;
  }
}
