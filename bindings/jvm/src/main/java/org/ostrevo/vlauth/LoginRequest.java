package org.ostrevo.vlauth;

import java.util.Arrays;
import org.jspecify.annotations.Nullable;

/**
 * The e-mail and password login request, as the host sends it: method, URL, content type and
 * body. An immutable value, read from the library's own document (see {@link
 * Vlauth#loginRequestJson(String, String, String)}).
 *
 * <p>The body carries the password: {@link #toString()} leaves it out.
 */
public final class LoginRequest {
  private final String method;
  private final String url;
  private final String contentType;
  private final String body;

  LoginRequest(String method, String url, String contentType, String body) {
    this.method = method;
    this.url = url;
    this.contentType = contentType;
    this.body = body;
  }

  /**
   * The HTTP method.
   *
   * @return {@code "POST"}
   */
  public String getMethod() {
    return method;
  }

  /**
   * Where the request goes.
   *
   * @return the auth base URL without its trailing slashes, then {@code "/api/login"}
   */
  public String getUrl() {
    return url;
  }

  /**
   * The body's content type.
   *
   * @return {@code "application/json"}
   */
  public String getContentType() {
    return contentType;
  }

  /**
   * The body: the compact JSON text {@code {"email":...,"password":...}}. It holds the
   * password; show it only where the password itself may be shown.
   *
   * @return the credentials as JSON text
   */
  public String getBody() {
    return body;
  }

  @Override
  public boolean equals(@Nullable Object other) {
    if (this == other) return true;
    if (!(other instanceof LoginRequest)) return false;
    LoginRequest o = (LoginRequest) other;
    return method.equals(o.method)
        && url.equals(o.url)
        && contentType.equals(o.contentType)
        && body.equals(o.body);
  }

  @Override
  public int hashCode() {
    return Arrays.hashCode(new Object[] {method, url, contentType, body});
  }

  /** The method, URL and content type; the body, which holds the password, only by length. */
  @Override
  public String toString() {
    return "LoginRequest{method="
        + method
        + ", url="
        + url
        + ", contentType="
        + contentType
        + ", body=("
        + body.length()
        + " characters, not shown)}";
  }
}
