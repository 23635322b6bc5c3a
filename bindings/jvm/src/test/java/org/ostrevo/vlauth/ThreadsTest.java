package org.ostrevo.vlauth;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;

/**
 * Many callers at once, each refused with a message of its own between successful calls: each
 * must see exactly its own answers. Virtual threads move between OS threads while they run,
 * which is where an error text read in a second native call would go wrong.
 */
class ThreadsTest {
  /** The refusals, each with its message, and a successful call after each. */
  private static final List<String> MESSAGES = List.of("malformed jwt",
      "invalid jwt base64url payload", "jwt payload is not json object", "invalid jwt",
      "invalid auth_base_url", "invalid email", "empty password");

  private static final List<Supplier<Object>> REFUSED = List.of(
      () -> Vlauth.parseClaims("a.b", 0),
      () -> Vlauth.parseClaimsJson("a.=.c", 0),
      () -> Vlauth.parseClaims(Tokens.of("[]"), 0),
      () -> Vlauth.cookieValue("x"),
      () -> Vlauth.webLoginUrl("http://a", null),
      () -> Vlauth.loginRequest("https://auth.example.com", "@", "pw"),
      () -> Vlauth.loginRequestJson("https://auth.example.com", "a@b.c", ""));

  /** One caller's rounds: a refusal of its own, a yield, a success, another refusal. */
  private static void rounds(int caller, int count, ConcurrentLinkedQueue<String> wrong) {
    int mine = caller % MESSAGES.size();
    int next = (caller + 3) % MESSAGES.size();
    String expectedClaims = Vlauth.parseClaimsJson(Tokens.SIGNED_IN, caller);
    for (int round = 0; round < count; ++round) {
      check(caller, mine, wrong);
      Thread.yield();
      String claims = Vlauth.parseClaimsJson(Tokens.SIGNED_IN, caller);
      if (!claims.equals(expectedClaims)) wrong.add(caller + ": claims " + claims);
      check(caller, next, wrong);
    }
  }

  private static void check(int caller, int which, ConcurrentLinkedQueue<String> wrong) {
    try {
      wrong.add(caller + ": not refused: " + REFUSED.get(which).get());
    } catch (VlauthException e) {
      if (!e.getLibraryMessage().equals(MESSAGES.get(which)))
        wrong.add(caller + ": " + e.getLibraryMessage() + " for " + MESSAGES.get(which));
    }
  }

  @Test
  void platformThreadsEachSeeTheirOwnMessages() throws InterruptedException {
    ConcurrentLinkedQueue<String> wrong = new ConcurrentLinkedQueue<>();
    List<Thread> threads = new ArrayList<>();
    for (int i = 0; i < 16; ++i) {
      int caller = i;
      threads.add(new Thread(() -> rounds(caller, 2_000, wrong)));
    }
    threads.forEach(Thread::start);
    for (Thread t : threads) t.join();
    assertEquals(List.of(), new ArrayList<>(wrong));
  }

  @Test
  void tenThousandVirtualThreadsAtOnceEachSeeTheirOwnMessages() throws Exception {
    assumeTrue(Runtime.version().feature() >= 21, "virtual threads need Java 21");
    int callers = 10_000;
    ConcurrentLinkedQueue<String> wrong = new ConcurrentLinkedQueue<>();
    CountDownLatch allStarted = new CountDownLatch(callers);
    // Compiled for Java 17: the executor is found at run time.
    ExecutorService executor =
        (ExecutorService) Executors.class.getMethod("newVirtualThreadPerTaskExecutor").invoke(null);
    try {
      for (int i = 0; i < callers; ++i) {
        int caller = i;
        executor.execute(() -> {
          allStarted.countDown();
          try {
            allStarted.await(); // every caller alive at once before any calls
          } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return;
          }
          rounds(caller, 20, wrong);
        });
      }
    } finally {
      executor.shutdown();
      assertEquals(true, executor.awaitTermination(5, TimeUnit.MINUTES), "virtual threads hung");
    }
    assertEquals(0, allStarted.getCount());
    assertEquals(List.of(), new ArrayList<>(wrong));
  }
}
