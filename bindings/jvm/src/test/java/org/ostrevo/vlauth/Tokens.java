package org.ostrevo.vlauth;

import java.nio.charset.StandardCharsets;
import java.util.Base64;

/** Tokens for the tests: a header and signature that are never read, around a payload. */
final class Tokens {
  private Tokens() {}

  static final String GUID = "11111111-2222-3333-4444-555555555555";

  static String of(String payloadJson) {
    return of(payloadJson.getBytes(StandardCharsets.UTF_8));
  }

  static String of(byte[] payload) {
    return "eyJhbGciOiJub25lIn0."
        + Base64.getUrlEncoder().withoutPadding().encodeToString(payload)
        + ".c2ln";
  }

  /** A signed-in user's token, an administrator's, expiring at 4102444800 (2100-01-01). */
  static final String SIGNED_IN =
      of("{\"sub\":\"" + GUID + "\",\"email\":\"listener@example.com\","
          + "\"iss\":\"https://auth.example.com\",\"exp\":4102444800,\"iat\":1700000000,"
          + "\"permissions\":[\"admin\"]}");
}
