package org.ostrevo.vlauth;

import com.google.gson.JsonArray;
import com.google.gson.JsonObject;
import com.google.gson.JsonPrimitive;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Objects;
import java.util.function.Supplier;
import net.jqwik.api.Arbitraries;
import net.jqwik.api.Arbitrary;
import net.jqwik.api.Combinators;
import net.jqwik.api.ForAll;
import net.jqwik.api.Property;
import net.jqwik.api.Provide;
import net.jqwik.api.Tuple;
import org.jspecify.annotations.Nullable;

/**
 * Generated inputs (the number of tries: jqwik.tries.default, 10,000 in the build): the typed
 * result equals its text member by member, each method gives the library's answer on the
 * text's UTF-8 bytes, and text UTF-8 cannot carry is refused naming the argument.
 */
class PropertiesTest {
  private static final String BASE = "https://auth.example.com";

  /** Text from the pieces that matter: ASCII, the BMP, pairs, U+0000, lone surrogates, syntax. */
  @Provide
  Arbitrary<String> texts() {
    Arbitrary<String> ascii = Arbitraries.chars().range('\u0001', '\u007f').map(String::valueOf);
    Arbitrary<String> bmp = Arbitraries.chars().range('\u0080', '\ud7ff').map(String::valueOf);
    Arbitrary<String> pairs = Arbitraries.integers().between(0x10000, 0x10FFFF)
        .map(cp -> new String(Character.toChars(cp)));
    Arbitrary<String> special = Arbitraries.of("\0", "\ud800", "\udfff", "\ufffd", ".", "=", "@",
        " ", ";", "&", "ov_token=", "token=", "http://", "https://", Tokens.SIGNED_IN);
    Arbitrary<String> piece = Arbitraries.frequencyOf(Tuple.of(12, ascii), Tuple.of(2, bmp),
        Tuple.of(2, pairs), Tuple.of(2, special));
    return piece.list().ofMaxSize(24).map(pieces -> String.join("", pieces));
  }

  @Provide
  Arbitrary<Long> times() {
    return Arbitraries.oneOf(Arbitraries.longs(), Arbitraries.longs().between(-10, 10),
        Arbitraries.of(Long.MIN_VALUE, Long.MIN_VALUE + 1, Long.MAX_VALUE - 1, Long.MAX_VALUE,
            1_700_000_000L, 4_102_444_800L));
  }

  /** What a token's "exp" or "iat" may be: integers, edges of long and past them, doubles. */
  private static Arbitrary<JsonPrimitive> numbers() {
    return Arbitraries.oneOf(
        Arbitraries.longs().map(JsonPrimitive::new),
        Arbitraries.of(Long.MIN_VALUE, Long.MAX_VALUE, 0L, 4_102_444_800L).map(JsonPrimitive::new),
        Arbitraries.of("9223372036854775808", "-9223372036854775809", "18446744073709551616")
            .map(n -> new JsonPrimitive(new BigInteger(n))),
        Arbitraries.doubles().between(-1e20, 1e20).map(JsonPrimitive::new),
        Arbitraries.strings().ofMaxLength(3).map(JsonPrimitive::new));
  }

  @Provide
  Arbitrary<String> tokens() {
    Arbitrary<String> text = texts();
    Arbitrary<JsonArray> permissions = Arbitraries.oneOf(text.map(JsonPrimitive::new),
        Arbitraries.of("admin").map(JsonPrimitive::new), numbers())
        .list().ofMaxSize(6).map(items -> {
          JsonArray array = new JsonArray();
          items.forEach(array::add);
          return array;
        });
    Arbitrary<String> guids = Arbitraries.oneOf(text, Arbitraries.of(Tokens.GUID));
    return Combinators.combine(guids, text, text, numbers(), numbers(), permissions)
        .as((sub, email, iss, exp, iat, list) -> {
          JsonObject payload = new JsonObject();
          payload.addProperty("sub", sub);
          payload.addProperty("email", email);
          payload.addProperty("iss", iss);
          payload.add("exp", exp);
          payload.add("iat", iat);
          payload.add("permissions", list);
          return Tokens.of(payload.toString());
        });
  }

  private static byte @Nullable [] utf8(@Nullable String s) {
    return s == null ? null : s.getBytes(StandardCharsets.UTF_8);
  }

  /** Whether UTF-8 can carry the text into C: no U+0000, no lone surrogate. */
  private static boolean carriable(String s) {
    for (int i = 0; i < s.length(); ++i) {
      char c = s.charAt(i);
      if (c == 0) return false;
      if (Character.isHighSurrogate(c) && i + 1 < s.length()
          && Character.isLowSurrogate(s.charAt(i + 1))) {
        ++i;
      } else if (Character.isSurrogate(c)) {
        return false;
      }
    }
    return true;
  }

  /**
   * The API's answer against the library's on the text's bytes, given as they are: the same
   * text, or the same refusal, or (for text UTF-8 cannot carry) IllegalArgumentException
   * naming the argument.
   */
  private static void sameAsOnBytes(String argument, String text, Supplier<@Nullable Object> api,
      String function, byte @Nullable [] a, byte @Nullable [] b, byte @Nullable [] c, long now) {
    Object got;
    try {
      got = api.get();
    } catch (VlauthException e) {
      Answers.Outcome onBytes = onBytes(function, a, b, c, now);
      if (!e.getLibraryMessage().equals(onBytes.refusal()))
        throw new AssertionError(argument + " " + text + ": refused with "
            + e.getLibraryMessage() + ", on bytes " + onBytes);
      return;
    } catch (IllegalArgumentException e) {
      if (carriable(text) || !e.getMessage().startsWith(argument + " holds "))
        throw new AssertionError(argument + " " + text + ": " + e);
      return;
    }
    if (!carriable(text)) throw new AssertionError(argument + " " + text + ": taken");
    Answers.Outcome onBytes = onBytes(function, a, b, c, now);
    String expected = onBytes.result() == null ? null
        : new String(onBytes.result(), StandardCharsets.UTF_8);
    if (got instanceof Boolean) got = (Boolean) got ? "0" : "-1";
    if (!Objects.equals(expected, got) || onBytes.refusal() != null)
      throw new AssertionError(argument + " " + text + ": " + got + ", on bytes " + onBytes);
  }

  private static Answers.Outcome onBytes(String function, byte @Nullable [] a,
      byte @Nullable [] b, byte @Nullable [] c, long now) {
    try {
      return new Answers.Outcome(Answers.onBytes(function, a, b, c, now), null);
    } catch (VlauthException e) {
      return new Answers.Outcome(null, e.getLibraryMessage());
    }
  }

  @Property
  void everyFunctionGivesTheAnswerOnBytesForAnyText(@ForAll("texts") String s,
      @ForAll("times") long now) {
    byte[] b = utf8(s);
    byte[] pw = utf8("pw");
    sameAsOnBytes("token", s, () -> Vlauth.parseClaimsJson(s, now), "vlauth_parse_jwt_claims_json", b, null,
        null, now);
    sameAsOnBytes("token", s, () -> Vlauth.sessionPolicyJson(s, now, null, null),
        "vlauth_session_policy_json", b, null, null, now);
    sameAsOnBytes("musicBaseUrl", s, () -> Vlauth.sessionPolicyJson(Tokens.SIGNED_IN, now, null, s),
        "vlauth_session_policy_json", utf8(Tokens.SIGNED_IN), null, b, now);
    sameAsOnBytes("text", s, () -> Vlauth.extractToken(s), "vlauth_extract_token", b, null, null, 0);
    sameAsOnBytes("token", s, () -> Vlauth.cookieValue(s), "vlauth_build_cookie_value", b, null, null, 0);
    sameAsOnBytes("text", s, () -> Vlauth.isValidGuid(s), "vlauth_is_valid_guid", b, null, null, 0);
    sameAsOnBytes("redirect", s, () -> Vlauth.webLoginUrl(BASE, s), "vlauth_build_web_login_url",
        utf8(BASE), b, null, 0);
    sameAsOnBytes("authBaseUrl", s, () -> Vlauth.webLoginUrl(s, "r"), "vlauth_build_web_login_url", b,
        utf8("r"), null, 0);
    sameAsOnBytes("email", s, () -> Vlauth.loginRequestJson(BASE, s, "pw"), "vlauth_build_login_request_json",
        utf8(BASE), b, pw, 0);
    sameAsOnBytes("password", s, () -> Vlauth.loginRequestJson(BASE, "a@b.c", s),
        "vlauth_build_login_request_json", utf8(BASE), utf8("a@b.c"), b, 0);
  }

  @Property
  void typedResultsEqualTheirTextMemberByMember(@ForAll("tokens") String token,
      @ForAll("times") long now) {
    String text;
    try {
      text = Vlauth.parseClaimsJson(token, now);
    } catch (VlauthException refused) {
      try {
        throw new AssertionError(token + ": typed " + Vlauth.parseClaims(token, now)
            + ", text refused with " + refused.getLibraryMessage());
      } catch (VlauthException e) {
        if (!e.getLibraryMessage().equals(refused.getLibraryMessage()))
          throw new AssertionError(token + ": " + e + ", text refused with " + refused);
      }
      text = null;
    }
    if (text != null) same("claims", text, Vlauth.parseClaims(token, now));
    same("sessionPolicy", Vlauth.sessionPolicyJson(token, now, "https://d.example", null),
        Vlauth.sessionPolicy(token, now, "https://d.example", null));
  }

  private static void same(String document, String text, Object typed) {
    String differences = Schema.differences(Schema.document(document), typed, text);
    if (!differences.isEmpty()) throw new AssertionError(differences + "text " + text);
  }
}
