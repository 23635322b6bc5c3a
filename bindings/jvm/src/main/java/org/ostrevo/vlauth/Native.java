package org.ostrevo.vlauth;

import org.jspecify.annotations.Nullable;

/**
 * The native methods (bindings/jvm/native/vlauth_jni.c, which registers them when the library
 * loads). Arguments are checked for null by {@link Vlauth} before they get here; text crosses
 * as real UTF-8 both ways, and a refusal is thrown from inside the call that failed.
 */
final class Native {
  static {
    NativeLibrary.load();
  }

  private Native() {}

  // Text crosses as UTF-8 (Text.java); the typed results as their values, packed (Fields).

  static native byte[] parseClaimsFields(byte[] token, long now);

  static native byte[] parseClaimsJson(byte[] token, long now);

  static native byte[] sessionPolicyFields(
      byte @Nullable [] token, long now, byte @Nullable [] distBaseUrl,
      byte @Nullable [] musicBaseUrl);

  static native byte[] sessionPolicyJson(
      byte @Nullable [] token, long now, byte @Nullable [] distBaseUrl,
      byte @Nullable [] musicBaseUrl);

  static native byte[] loginRequestFields(byte[] authBaseUrl, byte[] email, byte[] password);

  static native byte[] loginRequestJson(byte[] authBaseUrl, byte[] email, byte[] password);

  static native byte[] webLoginUrl(byte[] authBaseUrl, byte @Nullable [] redirect);

  static native byte @Nullable [] extractToken(byte[] text);

  static native byte[] cookieValue(byte[] token);

  static native boolean isValidGuid(byte[] text);

  static native int selftest();

  static native String version();

  static native int abiVersion();

  // The C functions as they are, on bytes: for the tests, which give them what a String
  // cannot hold (bytes that are not UTF-8, null where the API takes none).

  static final int VERSION = 0;
  static final int ABI_VERSION = 1;
  static final int SELFTEST = 2;
  static final int IS_VALID_GUID = 3;
  static final int PARSE_CLAIMS = 4;
  static final int EXTRACT_TOKEN = 5;
  static final int COOKIE_VALUE = 6;
  static final int LOGIN_REQUEST = 7;
  static final int WEB_LOGIN_URL = 8;
  static final int SESSION_POLICY = 9;

  /**
   * Calls one function with the arguments in the header's order ({@code now} apart) as
   * NUL-terminated copies of the bytes given. Returns the result's bytes (an integer result
   * in decimal), or null for a null result.
   */
  static native byte @Nullable [] call(
      int function, byte @Nullable [] a, byte @Nullable [] b, byte @Nullable [] c, long now);

  /** The calling OS thread's error text, as bytes. */
  static native byte[] lastError();
}
