package org.ostrevo.vlauth;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.jspecify.annotations.Nullable;

/**
 * The claims document: a token's payload decoded, with the three decisions taken at the time
 * the caller named. An immutable value, read from the library's own document (see {@link
 * Vlauth#parseClaimsJson(String, long)} for the text).
 *
 * <p>A claim string or permission that holds an escaped U+0000 (<code>"&#92;u0000"</code> in
 * the payload) is cut there, as a C string is: where it is read into this value, where the text
 * copies it and where the library compares it. So <code>"admin&#92;u0000x"</code> is the
 * permission {@code "admin"} and counts for {@link #isAdmin()}, and a GUID followed by
 * <code>"&#92;u0000..."</code> is the subject, a valid GUID for {@link #hasValidGuid()} (and the
 * session policy's user id).
 */
public final class Claims {
  private final String sub;
  private final String email;
  private final String iss;
  private final long exp;
  private final long iat;
  private final boolean expired;
  private final boolean admin;
  private final boolean validGuid;
  private final List<String> permissions;

  Claims(
      String sub,
      String email,
      String iss,
      long exp,
      long iat,
      boolean expired,
      boolean admin,
      boolean validGuid,
      String[] permissions) {
    this.sub = sub;
    this.email = email;
    this.iss = iss;
    this.exp = exp;
    this.iat = iat;
    this.expired = expired;
    this.admin = admin;
    this.validGuid = validGuid;
    this.permissions = Collections.unmodifiableList(Arrays.asList(permissions));
  }

  /**
   * The payload's {@code "sub"}.
   *
   * @return the subject, {@code ""} when absent or not a string
   */
  public String getSub() {
    return sub;
  }

  /**
   * The payload's {@code "email"}.
   *
   * @return the e-mail address, {@code ""} when absent or not a string
   */
  public String getEmail() {
    return email;
  }

  /**
   * The payload's {@code "iss"}.
   *
   * @return the issuer, {@code ""} when absent or not a string
   */
  public String getIss() {
    return iss;
  }

  /**
   * The payload's {@code "exp"}, in seconds since the epoch: a number truncated toward zero,
   * saturated to the {@code long} range.
   *
   * @return the expiry, 0 when absent or not a number
   */
  public long getExp() {
    return exp;
  }

  /**
   * The payload's {@code "iat"}, in seconds since the epoch, read as {@link #getExp()} is.
   *
   * @return the time of issue, 0 when absent or not a number
   */
  public long getIat() {
    return iat;
  }

  /**
   * Whether the token had expired at the time given: {@code now > 0}, {@code exp > 0} and
   * {@code now >= exp}.
   *
   * @return true when expired
   */
  public boolean isExpired() {
    return expired;
  }

  /**
   * Whether {@code "permissions"} holds the string {@code "admin"} as a direct element.
   *
   * @return true for an administrator's token
   */
  public boolean isAdmin() {
    return admin;
  }

  /**
   * Whether {@link #getSub()} is a well-formed GUID ({@link Vlauth#isValidGuid(String)}).
   *
   * @return true for a GUID subject
   */
  public boolean hasValidGuid() {
    return validGuid;
  }

  /**
   * The string elements of the payload's {@code "permissions"} array, in order.
   *
   * @return an unmodifiable list, empty when there are none
   */
  public List<String> getPermissions() {
    return permissions;
  }

  @Override
  public boolean equals(@Nullable Object other) {
    if (this == other) return true;
    if (!(other instanceof Claims)) return false;
    Claims o = (Claims) other;
    return exp == o.exp
        && iat == o.iat
        && expired == o.expired
        && admin == o.admin
        && validGuid == o.validGuid
        && sub.equals(o.sub)
        && email.equals(o.email)
        && iss.equals(o.iss)
        && permissions.equals(o.permissions);
  }

  @Override
  public int hashCode() {
    return Arrays.hashCode(
        new Object[] {sub, email, iss, exp, iat, expired, admin, validGuid, permissions});
  }

  @Override
  public String toString() {
    return "Claims{sub="
        + sub
        + ", email="
        + email
        + ", iss="
        + iss
        + ", exp="
        + exp
        + ", iat="
        + iat
        + ", isExpired="
        + expired
        + ", isAdmin="
        + admin
        + ", hasValidGuid="
        + validGuid
        + ", permissions="
        + permissions
        + "}";
  }
}
