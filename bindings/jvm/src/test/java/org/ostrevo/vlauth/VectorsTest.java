package org.ostrevo.vlauth;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.atomic.AtomicReference;
import org.jspecify.annotations.Nullable;
import org.junit.jupiter.api.Test;

/**
 * The shared answers: every case on bytes through the native methods the API calls (the
 * result, or the refusal with the case's error text), and every case the API can express
 * through the API (its text, its typed value, its refusal).
 */
class VectorsTest {
  /** Runs the body on a new thread, whose error text starts empty, and rethrows its failure. */
  private static void onNewThread(ThrowingRunnable body) throws Throwable {
    AtomicReference<Throwable> failure = new AtomicReference<>();
    Thread thread = new Thread(() -> {
      try {
        body.run();
      } catch (Throwable t) {
        failure.set(t);
      }
    });
    thread.start();
    thread.join();
    if (failure.get() != null) throw failure.get();
  }

  interface ThrowingRunnable {
    void run() throws Exception;
  }

  private static String show(byte @Nullable [] bytes) {
    return bytes == null ? "null" : "\"" + new String(bytes, StandardCharsets.UTF_8) + "\"";
  }

  @Test
  void everyCaseOnBytesGivesItsResultOrItsRefusal() throws Throwable {
    List<JsonObject> cases = Answers.cases();
    List<String> wrong = new ArrayList<>();
    onNewThread(() -> {
      for (int i = 0; i < cases.size(); ++i) {
        JsonObject c = cases.get(i);
        Answers.Outcome got = Answers.call(c);
        byte[] expected = Answers.expected(c);
        String error = new String(Objects.requireNonNull(Answers.bytes(c.get("error"))),
            StandardCharsets.UTF_8);
        // A null result with an error text is a refusal with that message; a null without
        // one (extractToken finding no token) is no refusal.
        String refusal = expected == null && !error.isEmpty() ? error : null;
        if (!Arrays.equals(got.result(), expected) || !Objects.equals(got.refusal(), refusal))
          wrong.add(Answers.describe(c, i) + ": " + show(got.result()) + " refused with "
              + got.refusal() + ", expected " + show(expected) + " refused with " + refusal);
      }
    });
    assertTrue(cases.size() > 200, "answers.json has " + cases.size() + " cases");
    assertEquals(List.of(), wrong);
  }

  @Test
  void everyCaseTheApiCanExpressGivesTheSameAnswer() throws Throwable {
    List<JsonObject> cases = Answers.cases();
    List<String> wrong = new ArrayList<>();
    List<String> skipped = new ArrayList<>();
    onNewThread(() -> {
      for (int i = 0; i < cases.size(); ++i) {
        JsonObject c = cases.get(i);
        String problem;
        try {
          problem = throughApi(c);
        } catch (RuntimeException e) {
          problem = "threw " + e;
        }
        if (problem == null) skipped.add(Answers.describe(c, i));
        else if (!problem.isEmpty()) wrong.add(Answers.describe(c, i) + ": " + problem);
      }
    });
    System.out.printf("answers through the API: %d cases, %d left to the byte-level calls%n",
        cases.size() - skipped.size(), skipped.size());
    assertEquals(List.of(), wrong);
    assertTrue(skipped.size() < cases.size() / 4, "too many cases skipped: " + skipped);
  }

  /**
   * The case through the API: "" when it gives the answer, what differs otherwise, null when
   * the API cannot express it (text that is not UTF-8, null where the API takes none).
   */
  private static @Nullable String throughApi(JsonObject c) {
    String name = c.get("call").getAsString();
    JsonObject args = c.getAsJsonObject("args");
    JsonElement result = c.get("result");
    String error = Answers.text(c.get("error"));
    List<String> parameters = Answers.PARAMETERS.get(name);
    String[] in = new String[parameters.size()];
    for (int k = 0; k < in.length; ++k) {
      JsonElement arg = args.get(parameters.get(k));
      if (arg.isJsonObject()) return null; // not UTF-8
      in[k] = Answers.text(arg);
    }
    long now = Answers.now(args);
    String text = result.isJsonNull() || result.isJsonObject() ? null : result.getAsString();
    switch (name) {
      case "vlauth_version":
        return same(text, Vlauth.version());
      case "vlauth_abi_version":
        return same(text, Integer.toString(Vlauth.abiVersion()));
      case "vlauth_selftest":
        return same(text, Integer.toString(Vlauth.selftest()));
      case "vlauth_is_valid_guid":
        if (in[0] == null) return null;
        return same(text, Vlauth.isValidGuid(in[0]) ? "0" : "-1");
      case "vlauth_extract_token":
        if (in[0] == null) return null;
        return same(text, Vlauth.extractToken(in[0]));
      case "vlauth_parse_jwt_claims_json":
        if (in[0] == null) return null;
        String token = in[0];
        return typedAndText(text, error, () -> Vlauth.parseClaimsJson(token, now),
            () -> Vlauth.parseClaims(token, now), "claims");
      case "vlauth_build_cookie_value":
        if (in[0] == null) return null;
        String cookieToken = in[0];
        return typedAndText(text, error, () -> Vlauth.cookieValue(cookieToken),
            () -> Vlauth.cookieValue(cookieToken), null);
      case "vlauth_build_login_request_json":
        if (in[0] == null || in[1] == null || in[2] == null) return null;
        String base = in[0], email = in[1], password = in[2];
        return typedAndText(text, error, () -> Vlauth.loginRequestJson(base, email, password),
            () -> Vlauth.loginRequest(base, email, password), "loginRequest");
      case "vlauth_build_web_login_url":
        if (in[0] == null) return null;
        String authBase = in[0], redirect = in[1];
        return typedAndText(text, error, () -> Vlauth.webLoginUrl(authBase, redirect),
            () -> Vlauth.webLoginUrl(authBase, redirect), null);
      case "vlauth_session_policy_json":
        String policyToken = in[0], dist = in[1], music = in[2];
        return typedAndText(text, error,
            () -> Vlauth.sessionPolicyJson(policyToken, now, dist, music),
            () -> Vlauth.sessionPolicy(policyToken, now, dist, music), "sessionPolicy");
      default:
        return "no such function in the API";
    }
  }

  private static String same(@Nullable String expected, @Nullable String actual) {
    return Objects.equals(expected, actual) ? "" : actual + ", expected " + expected;
  }

  /**
   * The text form must give the expected text (or the refusal with the expected message), and
   * the typed form (of the document named, or the text itself without one) the same values
   * member by member (or the same refusal).
   */
  private static String typedAndText(@Nullable String expected, @Nullable String error,
      java.util.function.Supplier<String> asText, java.util.function.Supplier<?> typed,
      @Nullable String document) {
    if (expected == null) {
      for (java.util.function.Supplier<?> form : List.of(asText, typed)) {
        try {
          Object got = form.get();
          return "gave " + got + ", expected the refusal " + error;
        } catch (VlauthException e) {
          if (!e.getLibraryMessage().equals(error))
            return "refused with " + e.getLibraryMessage() + ", expected " + error;
        }
      }
      return "";
    }
    String text = asText.get();
    if (!text.equals(expected)) return text + ", expected " + expected;
    Object value = typed.get();
    if (document == null) return value.equals(expected) ? "" : value + ", expected " + expected;
    return Schema.differences(Schema.document(document), value, expected);
  }
}
