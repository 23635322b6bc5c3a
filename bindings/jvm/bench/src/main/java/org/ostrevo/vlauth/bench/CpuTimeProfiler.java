package org.ostrevo.vlauth.bench;

import java.lang.management.ManagementFactory;
import java.util.Collection;
import java.util.List;
import org.openjdk.jmh.infra.BenchmarkParams;
import org.openjdk.jmh.infra.IterationParams;
import org.openjdk.jmh.profile.InternalProfiler;
import org.openjdk.jmh.results.AggregationPolicy;
import org.openjdk.jmh.results.IterationResult;
import org.openjdk.jmh.results.Result;
import org.openjdk.jmh.results.ScalarResult;

/**
 * The forked JVM's CPU time per operation, {@code cpu.time.norm} in ns/op: what the Node and C
 * benchmarks measure. On a shared machine it counts only the time the benchmark ran, where the
 * wall-clock mean also counts the time other processes took the cores; the collector's
 * threads are counted, so a decoder pays for the garbage it makes. BenchMain adds it to every
 * run ({@code -prof org.ostrevo.vlauth.bench.CpuTimeProfiler} with JMH's own main).
 */
public final class CpuTimeProfiler implements InternalProfiler {
  static final String LABEL = "cpu.time.norm";

  private final com.sun.management.OperatingSystemMXBean os =
      (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();
  private long start;

  @Override
  public String getDescription() {
    return "process CPU time per operation";
  }

  @Override
  public void beforeIteration(BenchmarkParams benchmark, IterationParams iteration) {
    start = os.getProcessCpuTime();
  }

  @Override
  public Collection<? extends Result<?>> afterIteration(
      BenchmarkParams benchmark, IterationParams iteration, IterationResult result) {
    long used = os.getProcessCpuTime() - start;
    // Every operation the iteration ran, as JMH's gc profiler divides by, since the CPU time
    // spans the whole iteration.
    long ops = result.getMetadata().getAllOps();
    if (ops == 0) return List.of();
    return List.of(new ScalarResult(LABEL, (double) used / ops, "ns/op", AggregationPolicy.AVG));
  }
}
