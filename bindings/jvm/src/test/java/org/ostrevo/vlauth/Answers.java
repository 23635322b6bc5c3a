package org.ostrevo.vlauth;

import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;
import java.io.IOException;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.Map;
import org.jspecify.annotations.Nullable;

/**
 * tests/vectors/answers.json (its path: the system property vlauth.vectors), and its cases'
 * functions called on bytes.
 */
final class Answers {
  private Answers() {}

  /** Each export's parameters in the header's order, {@code now} apart. */
  static final Map<String, List<String>> PARAMETERS =
      Map.of(
          "vlauth_version", List.of(),
          "vlauth_abi_version", List.of(),
          "vlauth_selftest", List.of(),
          "vlauth_is_valid_guid", List.of("guid"),
          "vlauth_parse_jwt_claims_json", List.of("token"),
          "vlauth_extract_token", List.of("text"),
          "vlauth_build_cookie_value", List.of("token"),
          "vlauth_build_login_request_json", List.of("auth_base_url", "email", "password"),
          "vlauth_build_web_login_url", List.of("auth_base_url", "redirect"),
          "vlauth_session_policy_json", List.of("token", "dist_base_url", "music_base_url"));

  static List<JsonObject> cases() throws IOException {
    String path = System.getProperty("vlauth.vectors", "../../tests/vectors/answers.json");
    try (Reader reader = Files.newBufferedReader(Path.of(path), StandardCharsets.UTF_8)) {
      JsonObject file = JsonParser.parseReader(reader).getAsJsonObject();
      if (file.get("format").getAsInt() != 1) throw new IOException(path + ": not format 1");
      JsonArray cases = file.getAsJsonArray("cases");
      List<JsonObject> out = new ArrayList<>();
      for (JsonElement c : cases) out.add(c.getAsJsonObject());
      return out;
    }
  }

  /** A string of the file as bytes: a JSON string as UTF-8, {"hex": ...} as its bytes. */
  static byte @Nullable [] bytes(JsonElement value) {
    if (value.isJsonNull()) return null;
    if (value.isJsonObject())
      return HexFormat.of().parseHex(value.getAsJsonObject().get("hex").getAsString());
    return value.getAsString().getBytes(StandardCharsets.UTF_8);
  }

  /** A string of the file as Java text, or null when it is null or not UTF-8. */
  static @Nullable String text(JsonElement value) {
    return value.isJsonPrimitive() ? value.getAsString() : null;
  }

  static long now(JsonObject args) {
    return args.has("now") ? Long.parseLong(args.get("now").getAsString()) : 0;
  }

  /**
   * What a call gave: its result as bytes (an integer in decimal), or null; or the library's
   * refusal, with its message.
   */
  record Outcome(byte @Nullable [] result, @Nullable String refusal) {}

  /**
   * Calls the case's function on its bytes through the native methods the API calls, which
   * take any bytes and null for any argument, as the C caller gives them.
   */
  static Outcome call(JsonObject c) {
    String name = c.get("call").getAsString();
    JsonObject args = c.getAsJsonObject("args");
    byte[][] in = new byte[3][];
    List<String> parameters = PARAMETERS.get(name);
    for (int i = 0; i < parameters.size(); ++i) in[i] = bytes(args.get(parameters.get(i)));
    long now = now(args);
    try {
      return new Outcome(onBytes(name, in[0], in[1], in[2], now), null);
    } catch (VlauthException e) {
      return new Outcome(null, e.getLibraryMessage());
    }
  }

  static byte @Nullable [] onBytes(String function, byte @Nullable [] a, byte @Nullable [] b,
      byte @Nullable [] c, long now) {
    switch (function) {
      case "vlauth_version":
        return ascii(Native.version());
      case "vlauth_abi_version":
        return ascii(Integer.toString(Native.abiVersion()));
      case "vlauth_selftest":
        return ascii(Integer.toString(Native.selftest()));
      case "vlauth_is_valid_guid":
        return ascii(Native.isValidGuid(a) ? "0" : "-1");
      case "vlauth_parse_jwt_claims_json":
        return Native.parseClaimsJson(a, now);
      case "vlauth_extract_token":
        return Native.extractToken(a);
      case "vlauth_build_cookie_value":
        return Native.cookieValue(a);
      case "vlauth_build_login_request_json":
        return Native.loginRequestJson(a, b, c);
      case "vlauth_build_web_login_url":
        return Native.webLoginUrl(a, b);
      case "vlauth_session_policy_json":
        return Native.sessionPolicyJson(a, now, b, c);
      default:
        throw new IllegalArgumentException("no such function " + function);
    }
  }

  private static byte[] ascii(String s) {
    return s.getBytes(StandardCharsets.US_ASCII);
  }

  /** The answer's result as the bytes the byte-level call gives (an integer in decimal). */
  static byte @Nullable [] expected(JsonObject c) {
    JsonElement result = c.get("result");
    if (result.isJsonPrimitive() && result.getAsJsonPrimitive().isNumber())
      return Integer.toString(result.getAsInt()).getBytes(StandardCharsets.US_ASCII);
    return bytes(result);
  }

  static String describe(JsonObject c, int index) {
    return "case " + index + " (" + c.get("call").getAsString()
        + (c.has("note") ? ", " + c.get("note").getAsString() : "") + ")";
  }
}
