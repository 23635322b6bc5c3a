package org.ostrevo.vlauth;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.time.Instant;
import java.util.List;
import java.util.Map;
import java.util.function.Function;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** What the API adds to the C functions: argument checks, text, typed values, refusals. */
class ApiTest {
  private static final String BASE = "https://auth.example.com";
  private static final long NOW = 1_717_243_200L; // 2024-06-01T12:00:00Z

  /** Every String argument of every method, by name, with the others valid. */
  static Stream<Arguments> stringArguments() {
    Map<String, Function<String, Object>> calls = new java.util.LinkedHashMap<>();
    calls.put("parseClaims token", s -> Vlauth.parseClaims(s, NOW));
    calls.put("parseClaimsJson token", s -> Vlauth.parseClaimsJson(s, NOW));
    calls.put("sessionPolicy token", s -> Vlauth.sessionPolicy(s, NOW, null, null));
    calls.put("sessionPolicy distBaseUrl", s -> Vlauth.sessionPolicy(null, NOW, s, null));
    calls.put("sessionPolicyJson musicBaseUrl", s -> Vlauth.sessionPolicyJson(null, NOW, null, s));
    calls.put("loginRequest authBaseUrl", s -> Vlauth.loginRequest(s, "a@b.c", "pw"));
    calls.put("loginRequest email", s -> Vlauth.loginRequest(BASE, s, "pw"));
    calls.put("loginRequestJson password", s -> Vlauth.loginRequestJson(BASE, "a@b.c", s));
    calls.put("webLoginUrl authBaseUrl", s -> Vlauth.webLoginUrl(s, null));
    calls.put("webLoginUrl redirect", s -> Vlauth.webLoginUrl(BASE, s));
    calls.put("extractToken text", Vlauth::extractToken);
    calls.put("cookieValue token", Vlauth::cookieValue);
    calls.put("isValidGuid text", Vlauth::isValidGuid);
    return calls.entrySet().stream().map(e -> Arguments.of(e.getKey(), e.getValue()));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("stringArguments")
  void textThatUtf8CannotCarryIsRefusedNamingTheArgument(String what, Function<String, Object> call) {
    String argument = what.substring(what.indexOf(' ') + 1);
    for (String bad : List.of("\0", "ov_token=a.b.c\0", Tokens.SIGNED_IN + "\0.x", "x\ud800",
        "\udc00x", "\udc00\ud800", "https://a.example\ud83d")) {
      IllegalArgumentException e =
          assertThrows(IllegalArgumentException.class, () -> call.apply(bad), what);
      assertFalse(e instanceof VlauthException, what);
      assertTrue(e.getMessage().startsWith(argument + " holds "), e.getMessage());
    }
    // The same argument with a character beyond the BMP, as a pair, is taken.
    try {
      call.apply("x\ud83d\ude00");
    } catch (VlauthException refusedByTheLibrary) {
      // fine: what matters is that the text reached it
    }
  }

  @Test
  void nullWhereTheFunctionHasNoMeaningForItIsNamed() {
    Instant now = Instant.ofEpochSecond(NOW);
    Map<String, Executable> calls = new java.util.LinkedHashMap<>();
    calls.put("token", () -> Vlauth.parseClaims(null, NOW));
    calls.put("token ", () -> Vlauth.parseClaimsJson(null, now));
    calls.put("now", () -> Vlauth.parseClaims(Tokens.SIGNED_IN, (Instant) null));
    calls.put("now ", () -> Vlauth.sessionPolicy(null, (Instant) null, null, null));
    calls.put("authBaseUrl", () -> Vlauth.loginRequest(null, "a@b.c", "pw"));
    calls.put("email", () -> Vlauth.loginRequestJson(BASE, null, "pw"));
    calls.put("password", () -> Vlauth.loginRequest(BASE, "a@b.c", null));
    calls.put("authBaseUrl ", () -> Vlauth.webLoginUrl(null, null));
    calls.put("text", () -> Vlauth.extractToken(null));
    calls.put("token  ", () -> Vlauth.cookieValue(null));
    calls.put("text ", () -> Vlauth.isValidGuid(null));
    calls.forEach((name, call) -> {
      NullPointerException e = assertThrows(NullPointerException.class, call, name);
      assertEquals(name.trim(), e.getMessage());
    });
  }

  @Test
  void refusalsCarryTheLibrarysExactMessage() {
    Map<String, Executable> calls = new java.util.LinkedHashMap<>();
    calls.put("malformed jwt", () -> Vlauth.parseClaims("a.b", NOW));
    calls.put("invalid jwt base64url payload", () -> Vlauth.parseClaimsJson("a.=.c", NOW));
    calls.put("jwt payload is not json object", () -> Vlauth.parseClaims(Tokens.of("[1]"), NOW));
    calls.put("invalid jwt", () -> Vlauth.cookieValue("not a token"));
    calls.put("invalid auth_base_url", () -> Vlauth.webLoginUrl("ftp://example.com", null));
    calls.put("invalid email", () -> Vlauth.loginRequest(BASE, "x", "pw"));
    calls.put("empty password", () -> Vlauth.loginRequestJson(BASE, "a@b.c", ""));
    calls.forEach((message, call) -> {
      VlauthException e = assertThrows(VlauthException.class, call, message);
      assertEquals(message, e.getLibraryMessage());
      assertEquals(message, e.getMessage());
    });
    // A refusal left behind on this thread is not taken for the next call's answer.
    assertEquals("ov_token=a.b.c", Vlauth.cookieValue("a.b.c"));
    assertEquals(BASE + "/login", Vlauth.webLoginUrl(BASE, ""));
  }

  @Test
  void charactersBeyondTheBmpInResultsCrossExactly() {
    String email = "listener\ud83c\udfb5@example.com"; // U+1F3B5
    String permission = "play:\ud83d\ude00:\u00e9\u0001end";
    String token = Tokens.of("{\"sub\":\"" + Tokens.GUID + "\",\"email\":\"" + email
        + "\",\"iss\":\"\u4e2d\",\"exp\":4102444800,\"permissions\":[\"admin\",\""
        + permission.replace("\u0001", "\\u0001") + "\"]}");
    Claims claims = Vlauth.parseClaims(token, NOW);
    assertEquals(email, claims.getEmail());
    assertEquals("\u4e2d", claims.getIss());
    assertEquals(List.of("admin", permission), claims.getPermissions());
    assertTrue(Vlauth.parseClaimsJson(token, NOW).contains("\"email\":\"" + email + "\""));

    SessionPolicy policy = Vlauth.sessionPolicy(token, NOW, "https://d.example/\u00e9", null);
    assertEquals(email, policy.getEmail());
    assertEquals("https://d.example/\u00e9/music/" + Tokens.GUID, policy.getUserFeedBaseUrl());

    LoginRequest request = Vlauth.loginRequest(BASE, email, "p\ud83d\ude00w");
    assertEquals("{\"email\":\"" + email + "\",\"password\":\"p\ud83d\ude00w\"}", request.getBody());
    assertEquals(BASE + "/login?redirect=%F0%9F%98%80%C3%A9",
        Vlauth.webLoginUrl(BASE, "\ud83d\ude00\u00e9"));
    assertEquals(token, Vlauth.extractToken("lang=\u00e9; ov_token=" + token + "; x=\ud83d\ude00"));
  }

  @Test
  void aClaimHoldingAnEscapedNulIsCutThereWhereReadAndWhereCompared() {
    String token = Tokens.of("{\"sub\":\"" + Tokens.GUID + "\\u0000x\",\"email\":\"a\\u0000@b\","
        + "\"exp\":4102444800,\"permissions\":[\"admin\\u0000x\",\"\\u0000\"]}");
    Claims claims = Vlauth.parseClaims(token, NOW);
    assertEquals(Tokens.GUID, claims.getSub());
    assertTrue(claims.hasValidGuid());
    assertEquals("a", claims.getEmail());
    assertTrue(claims.isAdmin());
    assertEquals(List.of("admin", ""), claims.getPermissions());
    assertEquals(Tokens.GUID, Vlauth.sessionPolicy(token, NOW, null, null).getUserId());
  }

  @Test
  void valuesOfAnySizeComeWholeOneAfterAnother() {
    // The thread's array for packed values: first too small, then grown, then too small for
    // one it does not keep, then used again.
    List<String> tokens = new java.util.ArrayList<>();
    for (int permissions : new int[] {1, 300, 2, 6000, 300, 0}) {
      StringBuilder payload = new StringBuilder("{\"sub\":\"" + Tokens.GUID
          + "\",\"email\":\"\u00e9@x\",\"permissions\":[\"admin\"");
      for (int i = 0; i < permissions; ++i) payload.append(",\"feed:read:").append(i).append('"');
      tokens.add(Tokens.of(payload.append("]}").toString()));
    }
    for (String token : tokens) {
      Claims claims = Vlauth.parseClaims(token, NOW);
      assertEquals("", Schema.differences(Schema.document("claims"), claims,
          Vlauth.parseClaimsJson(token, NOW)));
      assertEquals("", Schema.differences(Schema.document("sessionPolicy"),
          Vlauth.sessionPolicy(token, NOW, null, null),
          Vlauth.sessionPolicyJson(token, NOW, null, null)));
    }
  }

  @Test
  void typedValuesAreImmutableValues() {
    Claims a = Vlauth.parseClaims(Tokens.SIGNED_IN, NOW);
    Claims b = Vlauth.parseClaims(Tokens.SIGNED_IN, NOW);
    assertEquals(a, b);
    assertEquals(a.hashCode(), b.hashCode());
    assertEquals(a.toString(), b.toString());
    assertNotEquals(a, Vlauth.parseClaims(Tokens.SIGNED_IN, 4_102_444_800L));
    assertThrows(UnsupportedOperationException.class, () -> a.getPermissions().add("admin"));
    assertEquals(Tokens.GUID, a.getSub());
    assertEquals(4_102_444_800L, a.getExp());
    assertEquals(1_700_000_000L, a.getIat());
    assertTrue(a.isAdmin() && a.hasValidGuid() && !a.isExpired());

    SessionPolicy guest = Vlauth.sessionPolicy(null, NOW, null, null);
    assertSame(SessionPolicy.Mode.GUEST, guest.getMode());
    assertFalse(guest.isSignedIn());
    assertNull(guest.getUserId());
    assertNull(guest.getWishlistApiUrl());
    assertTrue(guest.canImportLocalFiles());
    assertEquals(guest, Vlauth.sessionPolicy("not a token", NOW, "", ""));
    SessionPolicy signedIn = Vlauth.sessionPolicy(Tokens.SIGNED_IN, NOW, null, null);
    assertSame(SessionPolicy.Mode.SIGNED_IN, signedIn.getMode());
    assertEquals("signed_in", signedIn.getMode().text());
    assertNotEquals(guest.hashCode(), signedIn.hashCode());
    assertEquals("https://music.example.com/playlists/api?format=json", signedIn.getPlaylistsApiUrl());

    LoginRequest request = Vlauth.loginRequest(BASE + "//", "a@b.c", "secret password");
    assertEquals(request, Vlauth.loginRequest(BASE, "a@b.c", "secret password"));
    assertEquals("POST", request.getMethod());
    assertEquals(BASE + "/api/login", request.getUrl());
    assertEquals("application/json", request.getContentType());
    assertFalse(request.toString().contains("secret"), request.toString());
  }

  @Test
  void anInstantIsItsWholeSecondsRoundedDown() {
    String expiresAt = Tokens.of("{\"exp\":100}");
    assertFalse(Vlauth.parseClaims(expiresAt, Instant.ofEpochSecond(99, 999_999_999)).isExpired());
    assertTrue(Vlauth.parseClaims(expiresAt, Instant.ofEpochSecond(100)).isExpired());
    assertEquals(Vlauth.parseClaimsJson(Tokens.SIGNED_IN, -2),
        Vlauth.parseClaimsJson(Tokens.SIGNED_IN, Instant.ofEpochSecond(-2, 1)));
    assertEquals(Vlauth.sessionPolicyJson(Tokens.SIGNED_IN, NOW, null, null),
        Vlauth.sessionPolicyJson(Tokens.SIGNED_IN, Instant.ofEpochSecond(NOW), null, null));
    assertEquals(Vlauth.sessionPolicy(Tokens.SIGNED_IN, Long.MAX_VALUE, null, null),
        Vlauth.sessionPolicy(Tokens.SIGNED_IN, Instant.MAX, null, null));
  }

  @Test
  void theFrameAndTheLoadedLibrary() {
    assertEquals("1.0.0", Vlauth.version());
    assertEquals(1, Vlauth.abiVersion());
    assertEquals(0, Vlauth.selftest());
    assertTrue(Vlauth.isValidGuid(Tokens.GUID));
    assertFalse(Vlauth.isValidGuid("{" + Tokens.GUID + "}"));
    assertNull(Vlauth.extractToken("token=not-a-token"));
    String platform = NativeLibrary.platform();
    assertNotNull(platform, "no folder of the jar for this OS and CPU");
    // Where the runner says which platform this is, the library loaded is that platform's.
    String expected = System.getProperty("vlauth.platform");
    if (expected != null) assertEquals(expected, platform);
    assertNotNull(NativeLibrary.class.getResource(
        NativeLibrary.RESOURCE_FOLDER + platform + "/" + System.mapLibraryName(NativeLibrary.NAME)));
  }
}
