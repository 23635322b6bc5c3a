package org.ostrevo.vlauth;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/** A million calls leave resident memory flat: nothing the library returns is kept. */
class MemoryTest {
  @Test
  void aMillionCallsInOneJvmLeaveResidentMemoryFlat() throws IOException, InterruptedException {
    // Linux's own account of the process (under Wine, /proc is not the Windows process's).
    assumeTrue(System.getProperty("os.name").startsWith("Linux")
        && Files.isReadable(Path.of("/proc/self/status")), "no /proc/self/status here");
    // A JVM of its own with a heap of fixed size, touched from the start, so that only
    // native memory can grow.
    // The java that runs this (the runner names it where java.home's cannot be started
    // directly, as under qemu).
    String java = System.getProperty("vlauth.java",
        Path.of(System.getProperty("java.home"), "bin", "java").toString());
    List<String> command = new java.util.ArrayList<>(List.of(java, "-Xms48m",
        "-Xmx48m", "-XX:+UseSerialGC", "-XX:+AlwaysPreTouch", "-cp",
        System.getProperty("java.class.path"),
        "-Djava.library.path=" + System.getProperty("java.library.path")));
    if (Runtime.version().feature() >= 22) command.add("--enable-native-access=ALL-UNNAMED");
    command.addAll(List.of(MemoryProbe.class.getName(), "1000000"));
    Process probe = new ProcessBuilder(command).redirectErrorStream(true).start();
    String out = new String(probe.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
    assertTrue(probe.waitFor(10, TimeUnit.MINUTES));
    assertEquals(0, probe.exitValue(), out);
    String[] lines = out.split("\\R");
    List<String> figures = List.of(lines[lines.length - 1].split(" "));
    long before = Long.parseLong(figures.get(0));
    long half = Long.parseLong(figures.get(1));
    long after = Long.parseLong(figures.get(2));
    System.out.printf("resident memory: %d KiB after the warm-up, %d KiB after 500,000 calls, "
        + "%d KiB after 1,000,000%n", before, half, after);
    // A result of ~200 bytes kept per call would be ~100 MB for each half.
    assertTrue(after - half < 8 * 1024, "grew by " + (after - half) + " KiB in the second half");
    assertTrue(after - before < 16 * 1024, "grew by " + (after - before) + " KiB");
  }
}
