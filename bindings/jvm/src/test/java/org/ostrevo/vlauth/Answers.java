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
 * tests/vectors/answers.json (its path: the system property vlauth.vectors), and the C
 * functions called on bytes as its cases name them.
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

  static final Map<String, Integer> FUNCTIONS =
      Map.of(
          "vlauth_version", Native.VERSION,
          "vlauth_abi_version", Native.ABI_VERSION,
          "vlauth_selftest", Native.SELFTEST,
          "vlauth_is_valid_guid", Native.IS_VALID_GUID,
          "vlauth_parse_jwt_claims_json", Native.PARSE_CLAIMS,
          "vlauth_extract_token", Native.EXTRACT_TOKEN,
          "vlauth_build_cookie_value", Native.COOKIE_VALUE,
          "vlauth_build_login_request_json", Native.LOGIN_REQUEST,
          "vlauth_build_web_login_url", Native.WEB_LOGIN_URL,
          "vlauth_session_policy_json", Native.SESSION_POLICY);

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

  /** Calls the case's function on bytes, as the C caller would. */
  static byte @Nullable [] call(JsonObject c) {
    String name = c.get("call").getAsString();
    JsonObject args = c.getAsJsonObject("args");
    byte[][] in = new byte[3][];
    List<String> parameters = PARAMETERS.get(name);
    for (int i = 0; i < parameters.size(); ++i) in[i] = bytes(args.get(parameters.get(i)));
    return Native.call(FUNCTIONS.get(name), in[0], in[1], in[2], now(args));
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

  // The documents read with gson, as the values the native code builds from them.

  static Claims claims(String document) {
    JsonObject o = JsonParser.parseString(document).getAsJsonObject();
    JsonArray list = o.getAsJsonArray("permissions");
    String[] permissions = new String[list.size()];
    for (int i = 0; i < permissions.length; ++i) permissions[i] = list.get(i).getAsString();
    return new Claims(o.get("sub").getAsString(), o.get("email").getAsString(),
        o.get("iss").getAsString(), o.get("exp").getAsLong(), o.get("iat").getAsLong(),
        o.get("isExpired").getAsBoolean(), o.get("isAdmin").getAsBoolean(),
        o.get("hasValidGuid").getAsBoolean(), permissions);
  }

  static SessionPolicy policy(String document) {
    JsonObject o = JsonParser.parseString(document).getAsJsonObject();
    return new SessionPolicy(o.get("mode").getAsString(), o.get("isSignedIn").getAsBoolean(),
        o.get("isAdmin").getAsBoolean(), o.get("canUseCloudLibrary").getAsBoolean(),
        o.get("canUseWishlist").getAsBoolean(), o.get("canImportLocalFiles").getAsBoolean(),
        o.get("canAddCustomFeeds").getAsBoolean(), nullable(o, "userId"),
        nullable(o, "email"), nullable(o, "userFeedBaseURL"), nullable(o, "playlistsApiURL"),
        nullable(o, "worldApiURL"), nullable(o, "searchApiURL"), nullable(o, "wishlistApiURL"));
  }

  static LoginRequest loginRequest(String document) {
    JsonObject o = JsonParser.parseString(document).getAsJsonObject();
    return new LoginRequest(o.get("method").getAsString(), o.get("url").getAsString(),
        o.get("contentType").getAsString(), o.get("body").getAsString());
  }

  private static @Nullable String nullable(JsonObject o, String key) {
    JsonElement v = o.get(key);
    return v.isJsonNull() ? null : v.getAsString();
  }
}
