package org.ostrevo.vlauth.bench;

import com.nimbusds.jose.util.JSONObjectUtils;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collection;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import org.openjdk.jmh.results.Result;
import org.openjdk.jmh.results.RunResult;
import org.openjdk.jmh.runner.Runner;
import org.openjdk.jmh.runner.RunnerException;
import org.openjdk.jmh.runner.options.CommandLineOptionException;
import org.openjdk.jmh.runner.options.CommandLineOptions;
import org.openjdk.jmh.runner.options.OptionsBuilder;

/**
 * Runs ClaimsBench (1 fork, 5 warm-up iterations of a second and 20 measured ones of half a
 * second, unless JMH's own arguments say otherwise) with {@link CpuTimeProfiler}, then prints
 * Markdown tables of the wall-clock and the CPU time per call for each token (the mean and the
 * best iteration), the ratios to parseClaims and where parseClaims spends its time.
 *
 * <p>Ratios are taken between best iterations: on a shared machine an iteration is slowed by
 * whatever else runs then, never sped up, so the best one of each is the least disturbed
 * figure, and two benchmarks that ran minutes apart compare fairly.
 *
 * <p>With the system property {@code vlauth.cClaims} naming the C benchmark's figures for the
 * same tokens (scripts/bench-c-claims.sh writes them: {@code {"small": ns, ...}}, the median
 * wall-clock time of vlauth_parse_jwt_claims_json), it also prints parseClaims' median
 * iteration beside them.
 *
 * <p>Exits with 1 when parseClaims is not at least {@link #REQUIRED_RATIO} times as fast as
 * java-jwt in CPU time on a token both were run on (or when no token had both), or takes more
 * than {@link #MAX_C_RATIO} times the C export's time on a token; with 2 when JMH fails or a
 * token or decoder check fails, with 64 for arguments JMH does not take.
 */
public final class BenchMain {
  static final double REQUIRED_RATIO = 1.5;
  static final double MAX_C_RATIO = 1.2;

  private static final String CPU = CpuTimeProfiler.LABEL;
  private static final String ALLOC = "gc.alloc.rate.norm";

  private static final String[] COLUMNS = {"vlauth", "javaJwt", "nimbus", "vlauthJson"};
  private static final String[] HEADINGS = {
    "parseClaims", "java-jwt", "nimbus-jose-jwt", "parseClaimsJson"
  };

  private BenchMain() {}

  public static void main(String[] args) {
    CommandLineOptions cmd;
    try {
      cmd = new CommandLineOptions(args);
    } catch (CommandLineOptionException e) {
      System.err.println("vlauth-bench: " + e.getMessage());
      System.exit(64);
      return;
    }
    if (cmd.shouldHelp()) {
      try {
        cmd.showHelp();
      } catch (IOException e) {
        throw new UncheckedIOException(e);
      }
      return;
    }
    try {
      BenchTokens.check();
    } catch (IllegalStateException e) {
      System.err.println("vlauth-bench: " + e.getMessage());
      System.exit(2);
      return;
    }
    OptionsBuilder options = new OptionsBuilder();
    options.parent(cmd);
    if (cmd.getIncludes().isEmpty()) options.include(ClaimsBench.class.getName() + "\\.");
    // A check that fails in a fork must fail the run, not leave a hole in the table.
    if (!cmd.shouldFailOnError().hasValue()) options.shouldFailOnError(true);
    options.addProfiler(CpuTimeProfiler.class);
    Runner runner = new Runner(options.build());
    if (cmd.shouldList()) {
      runner.list();
      return;
    }

    Collection<RunResult> results;
    try {
      results = runner.run();
    } catch (RunnerException e) {
      System.err.println("vlauth-bench: JMH failed: " + e.getMessage());
      e.printStackTrace();
      System.exit(2);
      return;
    }
    System.exit(report(results) ? 0 : 1);
  }

  /** Prints the tables; true when parseClaims is fast enough on every token measured. */
  static boolean report(Collection<RunResult> results) {
    // token ("null" for the JNI transition) -> "benchmark" or "benchmark:metric" -> result
    Map<String, Map<String, Result<?>>> byToken = new LinkedHashMap<>();
    for (RunResult r : results) {
      String benchmark = r.getParams().getBenchmark();
      String name = benchmark.substring(benchmark.lastIndexOf('.') + 1);
      String token = String.valueOf(r.getParams().getParam("token"));
      Map<String, Result<?>> m = byToken.computeIfAbsent(token, k -> new LinkedHashMap<>());
      m.put(name, r.getPrimaryResult());
      // JMH keeps the secondary results in a map of raw Result.
      for (String key : r.getSecondaryResults().keySet()) {
        for (String metric : new String[] {CPU, ALLOC}) {
          if (key.endsWith(metric)) m.put(name + ":" + metric, r.getSecondaryResults().get(key));
        }
      }
    }
    Map<String, Result<?>> jni = byToken.remove("null");
    // Judged on CPU time, which the load of other processes leaves alone; on the wall clock
    // when the profiler gave none.
    boolean cpu = byToken.values().stream().allMatch(m -> m.containsKey("vlauth:" + CPU) || !m.containsKey("vlauth"));
    String judged = cpu ? ":" + CPU : "";

    StringBuilder out = new StringBuilder("\n");
    table(out, byToken, jni, "", "Wall-clock time per call, ns: mean ± 99.9% interval (best iteration)");
    if (cpu) table(out, byToken, jni, ":" + CPU, "Process CPU time per call, ns: mean ± 99.9% interval (best iteration)");

    // Where parseClaims' time goes: the transition, the library's work with the text both
    // ways, and the Claims object made from the library's document.
    out.append(cpu ? "\nparseClaims by parts (CPU time, best iterations):\n" : "\nparseClaims by parts (best iterations):\n");
    Result<?> jniTransition = jni == null ? null : jni.get("jniTransition" + judged);
    double transition = jniTransition == null ? 0 : best(jniTransition);
    for (Map.Entry<String, Map<String, Result<?>>> e : byToken.entrySet()) {
      Result<?> typed = e.getValue().get("vlauth" + judged);
      Result<?> json = e.getValue().get("vlauthJson" + judged);
      if (typed == null || json == null) continue;
      out.append(
          String.format(
              Locale.ROOT,
              "  %s: %.0f ns = JNI transition %.0f + library and text %.0f + typed Claims %.0f (%.0f%%)\n",
              e.getKey(),
              best(typed),
              transition,
              best(json) - transition,
              best(typed) - best(json),
              100 * (best(typed) - best(json)) / best(typed)));
    }
    if (byToken.values().stream().anyMatch(m -> m.containsKey("vlauth:" + ALLOC))) {
      out.append("\nAllocated per call, bytes (-prof gc):\n");
      for (Map.Entry<String, Map<String, Result<?>>> e : byToken.entrySet()) {
        out.append("  ").append(e.getKey()).append(':');
        for (int i = 0; i < COLUMNS.length; i++) {
          Result<?> a = e.getValue().get(COLUMNS[i] + ":" + ALLOC);
          if (a != null) out.append(String.format(Locale.ROOT, " %s %.0f,", HEADINGS[i], a.getScore()));
        }
        out.setLength(out.length() - 1);
        out.append('\n');
      }
    }

    List<String> failures = new ArrayList<>();
    int compared = 0;
    for (Map.Entry<String, Map<String, Result<?>>> e : byToken.entrySet()) {
      Result<?> ours = e.getValue().get("vlauth" + judged);
      Result<?> theirs = e.getValue().get("javaJwt" + judged);
      if (ours == null || theirs == null) continue;
      compared++;
      double r = best(theirs) / best(ours);
      if (!(r >= REQUIRED_RATIO)) {
        failures.add(
            String.format(
                Locale.ROOT,
                "%s token: parseClaims (best %.0f ns) is %.2fx java-jwt's speed (best %.0f ns)%s, below %.1fx",
                e.getKey(),
                best(ours),
                r,
                best(theirs),
                cpu ? " in CPU time" : "",
                REQUIRED_RATIO));
      }
    }
    if (compared == 0) failures.add("no token was run with both parseClaims and java-jwt");
    String cFile = System.getProperty("vlauth.cClaims");
    if (cFile != null) beside(out, byToken, cFile, failures);
    System.out.print(out);
    System.out.flush();
    for (String f : failures) System.err.println("vlauth-bench: FAIL " + f);
    if (failures.isEmpty()) {
      System.out.printf(
          Locale.ROOT,
          "%nparseClaims is at least %.1fx java-jwt's speed on every token%s%n",
          REQUIRED_RATIO,
          cpu ? " (CPU time)" : "");
    }
    return failures.isEmpty();
  }

  /**
   * parseClaims beside the C export on the same tokens: the median iteration's wall-clock
   * time and the C benchmark's median, as like as the two benchmarks allow.
   */
  private static void beside(
      StringBuilder out, Map<String, Map<String, Result<?>>> byToken, String cFile, List<String> failures) {
    Map<String, Object> c;
    try {
      c = JSONObjectUtils.parse(Files.readString(Path.of(cFile)));
    } catch (IOException | java.text.ParseException e) {
      failures.add("cannot read the C benchmark's figures in " + cFile + ": " + e.getMessage());
      return;
    }
    out.append("\nparseClaims beside the C export (vlauth_parse_jwt_claims_json), wall-clock ns per call, medians:\n\n");
    out.append("| token | JVM ns | C ns | ratio |\n|---|---:|---:|---:|\n");
    for (Map.Entry<String, Map<String, Result<?>>> e : byToken.entrySet()) {
      Result<?> ours = e.getValue().get("vlauth");
      Object theirs = c.get(e.getKey());
      if (ours == null || !(theirs instanceof Number)) continue;
      double jvm = ours.getStatistics().getPercentile(50);
      double ratio = jvm / ((Number) theirs).doubleValue();
      out.append(String.format(Locale.ROOT, "| %s | %.0f | %.0f | %.2f |\n", e.getKey(), jvm,
          ((Number) theirs).doubleValue(), ratio));
      if (ratio > MAX_C_RATIO) {
        failures.add(String.format(Locale.ROOT,
            "%s token: parseClaims (median %.0f ns) takes %.2fx the C export's time (%.0f ns), above %.1fx",
            e.getKey(), jvm, ratio, ((Number) theirs).doubleValue(), MAX_C_RATIO));
      }
    }
  }

  /** One Markdown table: a row per token, a column per benchmark, then the two ratios. */
  private static void table(
      StringBuilder out,
      Map<String, Map<String, Result<?>>> byToken,
      Map<String, Result<?>> jni,
      String metric,
      String title) {
    out.append('\n').append(title).append("; ratio = the other decoder's best iteration / parseClaims'.\n\n");
    out.append("| token |");
    for (String h : HEADINGS) out.append(' ').append(h).append(" |");
    out.append(" java-jwt / parseClaims | nimbus-jose-jwt / parseClaims |\n|---|");
    for (int i = 0; i < HEADINGS.length + 2; i++) out.append("---:|");
    out.append('\n');
    for (Map.Entry<String, Map<String, Result<?>>> e : byToken.entrySet()) {
      Map<String, Result<?>> m = e.getValue();
      out.append("| ").append(e.getKey()).append(" |");
      for (String c : COLUMNS) out.append(' ').append(mean(m.get(c + metric))).append(" |");
      out.append(' ').append(ratio(m.get("javaJwt" + metric), m.get("vlauth" + metric))).append(" |");
      out.append(' ').append(ratio(m.get("nimbus" + metric), m.get("vlauth" + metric))).append(" |\n");
    }
    if (jni != null && jni.get("jniTransition" + metric) != null) {
      out.append("\nJNI transition (abiVersion): ").append(mean(jni.get("jniTransition" + metric))).append(" ns\n");
    }
  }

  private static String mean(Result<?> r) {
    if (r == null) return "–";
    double error = r.getScoreError();
    return Double.isNaN(error)
        ? String.format(Locale.ROOT, "%.0f (%.0f)", r.getScore(), best(r))
        : String.format(Locale.ROOT, "%.0f ± %.0f (%.0f)", r.getScore(), error, best(r));
  }

  /** The best (lowest) iteration's figure. */
  private static double best(Result<?> r) {
    return r.getStatistics().getMin();
  }

  private static String ratio(Result<?> theirs, Result<?> ours) {
    if (theirs == null || ours == null) return "–";
    return String.format(Locale.ROOT, "%.2f", best(theirs) / best(ours));
  }
}
