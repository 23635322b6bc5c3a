package org.ostrevo.vlauth.bench;

import com.auth0.jwt.JWT;
import com.auth0.jwt.interfaces.DecodedJWT;
import com.nimbusds.jose.util.JSONObjectUtils;
import com.nimbusds.jwt.JWTClaimsSet;
import com.nimbusds.jwt.JWTParser;
import java.util.Date;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.openjdk.jmh.annotations.Benchmark;
import org.openjdk.jmh.annotations.BenchmarkMode;
import org.openjdk.jmh.annotations.Fork;
import org.openjdk.jmh.annotations.Measurement;
import org.openjdk.jmh.annotations.Mode;
import org.openjdk.jmh.annotations.OutputTimeUnit;
import org.openjdk.jmh.annotations.Param;
import org.openjdk.jmh.annotations.Scope;
import org.openjdk.jmh.annotations.Setup;
import org.openjdk.jmh.annotations.State;
import org.openjdk.jmh.annotations.Warmup;
import org.openjdk.jmh.infra.Blackhole;
import org.ostrevo.vlauth.Claims;
import org.ostrevo.vlauth.Vlauth;

/**
 * Vlauth.parseClaims beside two Java decoders of the same token without signature checks,
 * each reading the same nine values and taking the library's three decisions; and the parts
 * of parseClaims: the JNI transition alone (abiVersion) and the library's document as text
 * (parseClaimsJson), so that parseClaims less parseClaimsJson is the typed result's cost.
 *
 * <ul>
 *   <li>{@code vlauth}: Vlauth.parseClaims, its nine values consumed
 *   <li>{@code javaJwt}: java-jwt's JWT.decode, then the nine values
 *   <li>{@code nimbus}: nimbus-jose-jwt's JWTParser.parse(...).getJWTClaimsSet(), then the
 *       nine values
 *   <li>{@code vlauthJson}: Vlauth.parseClaimsJson, the native call and one string
 *   <li>{@code jniTransition}: Vlauth.abiVersion, a native call that does nothing
 * </ul>
 */
@BenchmarkMode(Mode.AverageTime)
@OutputTimeUnit(TimeUnit.NANOSECONDS)
// A fixed heap, touched before the first iteration: no page faults while the heap grows, the
// same for every decoder.
@Fork(
    value = 1,
    jvmArgsAppend = {"-Xms1g", "-Xmx1g", "-XX:+AlwaysPreTouch"})
@Warmup(iterations = 5, time = 1)
// Twenty measured iterations: on a shared machine whatever else runs can slow several seconds
// of a benchmark in a row, and the ratios are taken between best iterations (BenchMain).
@Measurement(iterations = 20, time = 500, timeUnit = TimeUnit.MILLISECONDS)
public class ClaimsBench {

  @State(Scope.Benchmark)
  public static class Token {
    @Param({"small", "medium"})
    public String token;

    public String text;
    public long now;

    /** The token as tokens.mjs makes it, and all three decoders agreeing on it. */
    @Setup
    public void setup() throws Exception {
      BenchTokens.check();
      text = BenchTokens.get(token);
      now = BenchTokens.NOW;
      Nine ours = Nine.of(Vlauth.parseClaims(text, now));
      if (ours.expired || !ours.admin || !ours.validGuid) {
        throw new IllegalStateException(token + ": unexpected decisions " + ours);
      }
      agree("java-jwt", ours, javaJwt(text, now));
      agree("nimbus-jose-jwt", ours, nimbus(text, now));
      agree("parseClaimsJson", ours, Nine.ofJson(Vlauth.parseClaimsJson(text, now)));
    }

    private void agree(String who, Nine ours, Nine theirs) {
      if (!ours.equals(theirs)) {
        throw new IllegalStateException(
            token + ": " + who + " reads " + theirs + ", parseClaims " + ours);
      }
    }
  }

  @Benchmark
  public void vlauth(Token t, Blackhole bh) {
    Claims c = Vlauth.parseClaims(t.text, t.now);
    bh.consume(c.getSub());
    bh.consume(c.getEmail());
    bh.consume(c.getIss());
    bh.consume(c.getExp());
    bh.consume(c.getIat());
    bh.consume(c.isExpired());
    bh.consume(c.isAdmin());
    bh.consume(c.hasValidGuid());
    bh.consume(c.getPermissions());
  }

  @Benchmark
  public void javaJwt(Token t, Blackhole bh) {
    javaJwt(t.text, t.now).consume(bh);
  }

  @Benchmark
  public void nimbus(Token t, Blackhole bh) throws Exception {
    nimbus(t.text, t.now).consume(bh);
  }

  @Benchmark
  public String vlauthJson(Token t) {
    return Vlauth.parseClaimsJson(t.text, t.now);
  }

  @Benchmark
  public int jniTransition() {
    return Vlauth.abiVersion();
  }

  // ---- The other decoders, doing the library's work -------------------------------------

  /** The nine values of the library's claims document. */
  record Nine(
      String sub,
      String email,
      String iss,
      long exp,
      long iat,
      boolean expired,
      boolean admin,
      boolean validGuid,
      List<String> permissions) {

    /** The three decisions as the library takes them, on values read elsewhere. */
    static Nine decide(
        String sub, String email, String iss, long exp, long iat, List<String> permissions, long now) {
      return new Nine(
          sub,
          email,
          iss,
          exp,
          iat,
          now > 0 && exp > 0 && now >= exp,
          permissions.contains("admin"),
          isGuid(sub),
          permissions);
    }

    static Nine of(Claims c) {
      return new Nine(
          c.getSub(),
          c.getEmail(),
          c.getIss(),
          c.getExp(),
          c.getIat(),
          c.isExpired(),
          c.isAdmin(),
          c.hasValidGuid(),
          c.getPermissions());
    }

    static Nine ofJson(String text) throws Exception {
      Map<String, Object> m = JSONObjectUtils.parse(text);
      return new Nine(
          JSONObjectUtils.getString(m, "sub"),
          JSONObjectUtils.getString(m, "email"),
          JSONObjectUtils.getString(m, "iss"),
          JSONObjectUtils.getLong(m, "exp"),
          JSONObjectUtils.getLong(m, "iat"),
          JSONObjectUtils.getBoolean(m, "isExpired"),
          JSONObjectUtils.getBoolean(m, "isAdmin"),
          JSONObjectUtils.getBoolean(m, "hasValidGuid"),
          JSONObjectUtils.getStringList(m, "permissions"));
    }

    void consume(Blackhole bh) {
      bh.consume(sub);
      bh.consume(email);
      bh.consume(iss);
      bh.consume(exp);
      bh.consume(iat);
      bh.consume(expired);
      bh.consume(admin);
      bh.consume(validGuid);
      bh.consume(permissions);
    }
  }

  static Nine javaJwt(String token, long now) {
    DecodedJWT jwt = JWT.decode(token);
    Long exp = jwt.getClaim("exp").asLong();
    Long iat = jwt.getClaim("iat").asLong();
    List<String> permissions = jwt.getClaim("permissions").asList(String.class);
    return Nine.decide(
        orEmpty(jwt.getSubject()),
        orEmpty(jwt.getClaim("email").asString()),
        orEmpty(jwt.getIssuer()),
        exp == null ? 0 : exp,
        iat == null ? 0 : iat,
        permissions == null ? List.of() : permissions,
        now);
  }

  static Nine nimbus(String token, long now) throws Exception {
    JWTClaimsSet claims = JWTParser.parse(token).getJWTClaimsSet();
    List<String> permissions = claims.getStringListClaim("permissions");
    return Nine.decide(
        orEmpty(claims.getSubject()),
        orEmpty(claims.getStringClaim("email")),
        orEmpty(claims.getIssuer()),
        seconds(claims.getExpirationTime()),
        seconds(claims.getIssueTime()),
        permissions == null ? List.of() : permissions,
        now);
  }

  private static String orEmpty(String s) {
    return s == null ? "" : s;
  }

  private static long seconds(Date date) {
    return date == null ? 0 : date.getTime() / 1000;
  }

  /** The library's GUID rule: 36 hex digits (either case) grouped 8-4-4-4-12 by '-'. */
  static boolean isGuid(String s) {
    if (s.length() != 36) return false;
    for (int i = 0; i < 36; i++) {
      char c = s.charAt(i);
      boolean ok =
          i == 8 || i == 13 || i == 18 || i == 23
              ? c == '-'
              : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!ok) return false;
    }
    return true;
  }
}
