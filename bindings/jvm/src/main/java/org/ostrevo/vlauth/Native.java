package org.ostrevo.vlauth;

import org.jspecify.annotations.Nullable;

/**
 * The native methods (bindings/jvm/native/vlauth_jni.c, which registers them when the library
 * loads). Arguments are checked for null by {@link Vlauth} before they get here; text crosses
 * as real UTF-8 both ways, and a refusal is thrown from inside the call that failed, with the
 * message of the library's verdict.
 */
final class Native {
  static {
    NativeLibrary.load();
  }

  private Native() {}

  // The typed results as their values, packed (Packed, Documents) into `out` when it is large
  // enough (the array returned is then `out`), else into a new array; the documents as the
  // library writes them, in UTF-8 (Text).

  static native byte[] parseClaimsPacked(byte[] token, long now, byte[] out);

  static native byte[] parseClaimsJson(byte[] token, long now);

  static native byte[] sessionPolicyPacked(
      byte @Nullable [] token, long now, byte @Nullable [] distBaseUrl,
      byte @Nullable [] musicBaseUrl, byte[] out);

  static native byte[] sessionPolicyJson(
      byte @Nullable [] token, long now, byte @Nullable [] distBaseUrl,
      byte @Nullable [] musicBaseUrl);

  static native byte[] loginRequestPacked(
      byte[] authBaseUrl, byte[] email, byte[] password, byte[] out);

  static native byte[] loginRequestJson(byte[] authBaseUrl, byte[] email, byte[] password);

  static native byte[] webLoginUrl(byte[] authBaseUrl, byte @Nullable [] redirect);

  static native byte @Nullable [] extractToken(byte[] text);

  static native byte[] cookieValue(byte[] token);

  static native boolean isValidGuid(byte[] text);

  static native int selftest();

  static native String version();

  static native int abiVersion();
}
