package org.ostrevo.vlauth;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/**
 * Memory running out inside the library, at every allocation of every call in turn: the
 * answer is OutOfMemoryError, never an earlier call's message (AllocationFailureProbe).
 */
class AllocationFailureTest {
  @Test
  void everyFailedAllocationIsOutOfMemoryNeverAStaleMessage()
      throws IOException, InterruptedException {
    String faults = System.getProperty("vlauth.faultNatives", "");
    assumeTrue(!faults.isEmpty(), "no JNI library with a failing heap (scripts/jvm.sh builds it)");
    List<String> command = new ArrayList<>(List.of(
        System.getProperty("vlauth.java",
            Path.of(System.getProperty("java.home"), "bin", "java").toString()),
        "-Djava.library.path=" + faults, "-cp", System.getProperty("java.class.path")));
    if (Runtime.version().feature() >= 22) command.add("--enable-native-access=ALL-UNNAMED");
    command.add(AllocationFailureProbe.class.getName());
    Process probe = new ProcessBuilder(command).redirectErrorStream(true).start();
    String out = new String(probe.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
    assertTrue(probe.waitFor(5, TimeUnit.MINUTES));
    System.out.println("allocation failures: " + out);
    assertEquals(0, probe.exitValue(), out);
  }
}
