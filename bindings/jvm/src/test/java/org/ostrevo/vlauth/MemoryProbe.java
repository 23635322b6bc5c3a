package org.ostrevo.vlauth;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Run in a JVM of its own with a fixed heap (MemoryTest): makes the calls and prints the
 * process's resident memory, in KiB, after a warm-up, after half the calls and after all.
 */
final class MemoryProbe {
  private MemoryProbe() {}

  static long residentKib() throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/self/status")))
      if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
    throw new IOException("no VmRSS in /proc/self/status");
  }

  /** One round: five calls, successes and refusals of each kind of result. */
  static long round(long i) {
    long sum = Vlauth.parseClaims(Tokens.SIGNED_IN, i).getPermissions().size();
    sum += Vlauth.sessionPolicyJson(Tokens.SIGNED_IN, i, null, null).length();
    sum += Vlauth.loginRequest("https://auth.example.com", "a@b.c", "pw" + (i & 7)).getBody().length();
    try {
      Vlauth.parseClaims("a.b", i);
    } catch (VlauthException e) {
      sum += e.getLibraryMessage().length();
    }
    String token = Vlauth.extractToken("ov_token=" + Tokens.SIGNED_IN);
    return sum + (token == null ? 0 : token.length());
  }

  public static void main(String[] args) throws IOException {
    long calls = Long.parseLong(args[0]);
    long sink = 0;
    for (long i = 0; i < calls / 10; i += 5) sink += round(i);
    System.gc();
    long before = residentKib();
    for (long i = 0; i < calls / 2; i += 5) sink += round(i);
    System.gc();
    long half = residentKib();
    for (long i = calls / 2; i < calls; i += 5) sink += round(i);
    System.gc();
    long after = residentKib();
    System.out.println(before + " " + half + " " + after + " " + sink);
  }
}
