package org.ostrevo.vlauth;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.function.Supplier;

/**
 * Run in a JVM of its own whose java.library.path holds the JNI library with a heap that
 * fails on request (AllocationFailureTest). For each call, fails its first allocation, then
 * its second, and so on until the call makes no more, once with that allocation alone failing
 * and once with every one from it on: every time the answer must be the normal one or
 * OutOfMemoryError — never a refusal for want of memory, never an earlier call's message,
 * never a crash. Before each call the thread's error text holds one of the call's own
 * messages.
 */
final class AllocationFailureProbe {
  private AllocationFailureProbe() {}

  static native void failAllocation(int n, boolean keepFailing);

  static native boolean failurePending();

  private static final String BASE = "https://auth.example.com";

  private static void refuse(Runnable call) {
    try {
      call.run();
      throw new AssertionError("not refused");
    } catch (VlauthException expected) {
      // the thread's error text now holds its message
    }
  }

  private static final class Scenario {
    final String name;
    final Runnable prime;
    final Supplier<Object> call;
    final Set<String> underPressure;

    Scenario(String name, Runnable prime, Supplier<Object> call, Set<String> underPressure) {
      this.name = name;
      this.prime = prime;
      this.call = call;
      this.underPressure = underPressure;
    }
  }

  private static Object outcome(Supplier<Object> call) {
    try {
      Object result = call.get();
      return result == null ? "null" : result;
    } catch (VlauthException e) {
      return "refused: " + e.getLibraryMessage();
    } catch (OutOfMemoryError e) {
      return e;
    }
  }

  public static void main(String[] args) {
    StringBuilder email = new StringBuilder("l\u00e9");
    for (int i = 0; i < 300; ++i) email.append("\u00e9\ud83c\udfb5");
    email.append("@example.com");
    StringBuilder payload = new StringBuilder("{\"sub\":\"" + Tokens.GUID + "\",\"email\":\"" + email
        + "\",\"exp\":4102444800,\"permissions\":[\"admin\"");
    for (int i = 0; i < 300; ++i) payload.append(",\"feed:read:\u00e9").append(i).append('"');
    String large = Tokens.of(payload.append("]}").toString());
    String small = Tokens.SIGNED_IN;
    long now = 1_700_000_000L;
    Set<String> none = Set.of();
    Runnable claimsRefused = () -> refuse(() -> Vlauth.parseClaims("a.b", 0));
    Runnable emailRefused = () -> refuse(() -> Vlauth.loginRequest(BASE, "x", "pw"));
    Runnable baseRefused = () -> refuse(() -> Vlauth.webLoginUrl("ftp://example.com", null));
    Runnable cookieRefused = () -> refuse(() -> Vlauth.cookieValue("x"));
    List<Scenario> scenarios = List.of(
        new Scenario("parseClaims small", claimsRefused, () -> Vlauth.parseClaims(small, now), none),
        new Scenario("parseClaims large", claimsRefused, () -> Vlauth.parseClaims(large, now), none),
        new Scenario("parseClaimsJson large", claimsRefused, () -> Vlauth.parseClaimsJson(large, now), none),
        new Scenario("parseClaims refused", claimsRefused, () -> Vlauth.parseClaims("a.=.c", now), none),
        new Scenario("sessionPolicy large", claimsRefused,
            () -> Vlauth.sessionPolicy(large, now, "https://d.example/\u00e9", null), none),
        new Scenario("sessionPolicyJson guest", claimsRefused,
            () -> Vlauth.sessionPolicyJson("a.b", now, null, null), none),
        new Scenario("loginRequest", emailRefused,
            () -> Vlauth.loginRequest(BASE, email.toString(), "p\ud83d\ude00w"), none),
        new Scenario("loginRequestJson", baseRefused,
            () -> Vlauth.loginRequestJson(BASE, "a@b.c", "pw"), none),
        new Scenario("loginRequest refused", emailRefused,
            () -> Vlauth.loginRequest(BASE, "x", "pw"), none),
        new Scenario("webLoginUrl", baseRefused,
            () -> Vlauth.webLoginUrl(BASE, email.toString()), none),
        new Scenario("webLoginUrl refused", baseRefused,
            () -> Vlauth.webLoginUrl("ftp://example.com", "r"), none),
        new Scenario("cookieValue", cookieRefused, () -> Vlauth.cookieValue(large), none),
        // A token not found and memory running out look the same: null.
        new Scenario("extractToken", cookieRefused,
            () -> Vlauth.extractToken("a=b; ov_token=" + large), Set.of("null")));

    Vlauth.version(); // loads the library, whose symbols the natives above are
    List<String> wrong = new ArrayList<>();
    int checked = 0;
    for (Scenario s : scenarios) {
      s.prime.run();
      Object expected = outcome(s.call);
      for (boolean keep : new boolean[] {false, true}) {
        for (int n = 0; ; ++n) {
          s.prime.run();
          failAllocation(n, keep);
          Object got = outcome(s.call);
          boolean reached = !failurePending();
          if (!reached) {
            if (!Objects.equals(expected, got)) wrong.add(s.name + ": " + got + " for " + expected);
            break;
          }
          ++checked;
          boolean fine = Objects.equals(expected, got) || got instanceof OutOfMemoryError
              || s.underPressure.contains(got.toString());
          if (!fine) wrong.add(s.name + (keep ? ", allocations from " : ", allocation ") + n
              + " failed: " + got);
          if (n > 10_000) {
            wrong.add(s.name + ": never done");
            break;
          }
        }
      }
    }
    System.out.println(checked + " failed allocations, " + wrong.size() + " wrong");
    wrong.stream().limit(20).forEach(System.out::println);
    System.exit(wrong.isEmpty() && checked > scenarios.size() ? 0 : 1);
  }
}
