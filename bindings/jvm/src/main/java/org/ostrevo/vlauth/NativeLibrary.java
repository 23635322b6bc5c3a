package org.ostrevo.vlauth;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.Locale;
import org.codehaus.mojo.animal_sniffer.IgnoreJRERequirement;
import org.jspecify.annotations.Nullable;

/**
 * Loads the JNI library, once: first {@code System.loadLibrary("vlauth_jni")} (an Android app's
 * own copy, or one on {@code java.library.path}), then the jar's copy for the running OS and
 * CPU, under {@code org/ostrevo/vlauth/native/<os>-<cpu>/}, written to a private temporary
 * file and loaded from there.
 */
final class NativeLibrary {
  static final String NAME = "vlauth_jni";
  static final String RESOURCE_FOLDER = "/org/ostrevo/vlauth/native/";
  static final String PLATFORMS = "linux-x86_64, linux-aarch64, windows-x86_64";

  private NativeLibrary() {}

  static void load() {
    UnsatisfiedLinkError fromPath;
    try {
      System.loadLibrary(NAME);
      return;
    } catch (UnsatisfiedLinkError e) {
      fromPath = e;
    }
    // On Android the app's own copy is the only one that can work.
    if ("Dalvik".equals(System.getProperty("java.vm.name"))) throw fromPath;
    String platform = platform();
    @Nullable String resource =
        platform == null ? null : RESOURCE_FOLDER + platform + "/" + System.mapLibraryName(NAME);
    @Nullable InputStream in = resource == null ? null : NativeLibrary.class.getResourceAsStream(resource);
    if (in == null) {
      UnsatisfiedLinkError error =
          new UnsatisfiedLinkError(
              "vlauth: no native library for "
                  + System.getProperty("os.name")
                  + " on "
                  + System.getProperty("os.arch")
                  + " (this jar carries "
                  + PLATFORMS
                  + "), and none named "
                  + NAME
                  + " on java.library.path");
      error.initCause(fromPath);
      throw error;
    }
    try {
      loadCopy(in, System.mapLibraryName(NAME));
    } catch (IOException e) {
      UnsatisfiedLinkError error =
          new UnsatisfiedLinkError("vlauth: cannot write the native library for " + platform);
      error.initCause(e);
      throw error;
    }
  }

  /**
   * The jar's folder for this OS and CPU, such as {@code linux-x86_64}; null for a platform the
   * jar has no library for.
   */
  static @Nullable String platform() {
    String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
    String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
    @Nullable String cpu =
        arch.equals("amd64") || arch.equals("x86_64")
            ? "x86_64"
            : arch.equals("aarch64") || arch.equals("arm64") ? "aarch64" : null;
    if (cpu == null) return null;
    if (os.startsWith("linux")) return "linux-" + cpu;
    if (os.startsWith("windows") && cpu.equals("x86_64")) return "windows-" + cpu;
    return null;
  }

  /**
   * Copies the library into a new temporary file that only this user may read or write (what
   * {@code Files.createTempFile} makes on POSIX), loads it, and removes the file: at once where
   * the system allows it, else when the JVM exits. Not on Android, whose app brings its own
   * copy, so the API level of java.nio.file does not matter here.
   */
  @IgnoreJRERequirement
  private static void loadCopy(InputStream in, String fileName) throws IOException {
    Path file = Files.createTempFile("vlauth-", "-" + fileName);
    try {
      try (InputStream source = in) {
        Files.copy(source, file, StandardCopyOption.REPLACE_EXISTING);
      }
      System.load(file.toAbsolutePath().toString());
    } finally {
      try {
        Files.delete(file);
      } catch (IOException stillOpen) {
        file.toFile().deleteOnExit();
      }
    }
  }
}
