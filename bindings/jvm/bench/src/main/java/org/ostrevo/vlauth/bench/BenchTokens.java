package org.ostrevo.vlauth.bench;

import java.nio.charset.StandardCharsets;
import java.util.Base64;
import java.util.LinkedHashMap;
import java.util.Locale;
import java.util.Map;
import java.util.function.IntFunction;

/**
 * The Node benchmark's tokens (bindings/node/bench/tokens.mjs), made the same way, byte for
 * byte: small (one permission), medium (40 permissions and the other claims a real service
 * sends), medium-long (the medium claims with permissions of about 40 characters) and large
 * (800 permissions). {@link #check()} compares each with the length and FNV-1a hash of the
 * Node module's own text.
 */
final class BenchTokens {
  private BenchTokens() {}

  /** A time at which every token is valid (the C benchmark's). */
  static final long NOW = 1_700_000_000L;

  private static final String GUID = "11111111-2222-3333-4444-555555555555";
  // {"alg":"HS256","typ":"JWT"}
  private static final String HEADER_SEGMENT = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";
  private static final String[] AREAS = {
    "library", "playlist", "catalog", "feed", "wishlist", "world", "search", "device"
  };
  private static final String[] VERBS = {"read", "write", "share", "sync"};

  /**
   * Length and FNV-1a (64 bits) of each token's text as the Node module makes it, printed by
   *
   * <pre>
   * cd bindings/node/bench &amp;&amp; node -e 'import("./tokens.mjs").then(({ tokens }) =&gt; {
   *   for (const t of tokens) { let h = 0xcbf29ce484222325n;
   *     for (const b of Buffer.from(t.text)) h = ((h ^ BigInt(b)) * 0x100000001b3n) % 2n ** 64n;
   *     console.log(t.name, t.text.length, "0x" + h.toString(16)); } })'
   * </pre>
   *
   * (the Rust benchmark's figures, bindings/rust/vlauth/benches/claims.rs).
   */
  private static final Object[][] NODE_TOKENS = {
    {"small", 305, 0x3c1e_dd90_0c2d_caddL},
    {"medium", 1617, 0xfd8c_981e_5852_e64eL},
    {"medium-long", 2813, 0x4962_0163_1657_fb26L},
    {"large", 22776, 0x2cd8_5432_55f0_bde3L},
  };

  private static final Map<String, String> TOKENS = make();

  /** The token called {@code name}: small, medium, medium-long or large. */
  static String get(String name) {
    String text = TOKENS.get(name);
    if (text == null) throw new IllegalArgumentException("no benchmark token " + name);
    return text;
  }

  /** Throws when any token differs from the Node module's. */
  static void check() {
    for (Object[] expected : NODE_TOKENS) {
      String name = (String) expected[0];
      byte[] bytes = get(name).getBytes(StandardCharsets.UTF_8);
      int length = (Integer) expected[1];
      long hash = (Long) expected[2];
      if (bytes.length != length || fnv1a(bytes) != hash) {
        throw new IllegalStateException(
            String.format(
                Locale.ROOT,
                "the %s token differs from tokens.mjs's: %d bytes, FNV-1a 0x%016x; expected %d, 0x%016x",
                name,
                bytes.length,
                fnv1a(bytes),
                length,
                hash));
      }
    }
  }

  static long fnv1a(byte[] bytes) {
    long h = 0xcbf2_9ce4_8422_2325L;
    for (byte b : bytes) h = (h ^ (b & 0xff)) * 0x0100_0000_01b3L;
    return h;
  }

  private static Map<String, String> make() {
    Map<String, String> tokens = new LinkedHashMap<>();
    tokens.put("small", token(1, false, BenchTokens::shortPermission));
    tokens.put("medium", token(40, true, BenchTokens::shortPermission));
    tokens.put("medium-long", token(40, true, BenchTokens::longPermission));
    tokens.put("large", token(800, true, BenchTokens::shortPermission));
    return tokens;
  }

  private static String base64url(byte[] bytes) {
    return Base64.getUrlEncoder().withoutPadding().encodeToString(bytes);
  }

  // A placeholder signature of HMAC-SHA-256 size, from a fixed linear congruential sequence.
  private static String signatureSegment() {
    byte[] raw = new byte[32];
    int x = 12345;
    for (int i = 0; i < raw.length; i++) {
      x = x * 1103515245 + 12345;
      raw[i] = (byte) (x >>> 24);
    }
    return base64url(raw);
  }

  // The i-th permission after "admin": short ("feed:read:00003") or long
  // ("velunar.feed.read:tenant-eu-west:00003").
  private static String shortPermission(int i) {
    return AREAS[i % 8] + ":" + VERBS[i / 8 % 4] + ":" + String.format(Locale.ROOT, "%05d", i);
  }

  private static String longPermission(int i) {
    return "velunar."
        + AREAS[i % 8]
        + "."
        + VERBS[i / 8 % 4]
        + ":tenant-eu-west:"
        + String.format(Locale.ROOT, "%05d", i);
  }

  private static String payloadJson(int permissions, boolean extra, IntFunction<String> permission) {
    StringBuilder p = new StringBuilder();
    p.append("{\"sub\":\"").append(GUID).append("\",\"email\":\"listener@example.com\",");
    if (extra) p.append("\"name\":\"Example Listener\",\"aud\":\"velunar-client\",");
    p.append("\"iss\":\"https://auth.example.com\",\"exp\":4102444800,\"iat\":1700000000,");
    if (extra) {
      p.append("\"nbf\":1700000000,\"jti\":\"6f1c2a9e-0d3b-4c57-9a8e-2b7f4d1e0c93\",");
      p.append("\"scope\":\"openid profile email offline_access\",\"locale\":\"en-GB\",");
    }
    p.append("\"permissions\":[\"admin\"");
    for (int i = 1; i < permissions; i++) p.append(",\"").append(permission.apply(i)).append('"');
    return p.append("]}").toString();
  }

  private static String token(int permissions, boolean extra, IntFunction<String> permission) {
    byte[] payload = payloadJson(permissions, extra, permission).getBytes(StandardCharsets.UTF_8);
    return HEADER_SEGMENT + "." + base64url(payload) + "." + signatureSegment();
  }
}
