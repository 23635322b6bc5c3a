package org.ostrevo.vlauth;

import java.nio.charset.StandardCharsets;
import org.jspecify.annotations.Nullable;

/**
 * Text across the boundary: arguments as real UTF-8 (not JNI's modified UTF-8), and results
 * back from it. U+0000 and lone surrogates have no place in the C library's strings of UTF-8
 * (the first would cut the text, the second has no UTF-8 form and would be replaced): an
 * argument holding one is refused naming it.
 */
final class Text {
  private Text() {}

  static byte[] utf8(String text, String name) {
    byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
    // One byte a character, and the same characters back: ASCII alone (a lone surrogate
    // would have become '?'), so only U+0000 is left to look for. This is every token.
    if (bytes.length == text.length()
        && new String(bytes, StandardCharsets.ISO_8859_1).equals(text)) {
      int nul = text.indexOf(0);
      if (nul >= 0) throw refused(name, "U+0000", nul);
      return bytes;
    }
    return checked(text, name, bytes);
  }

  /** `bytes`, the encoding of `text`, once `text` is found to hold no U+0000 and no lone surrogate. */
  private static byte[] checked(String text, String name, byte[] bytes) {
    for (int i = 0; i < text.length(); ++i) {
      char c = text.charAt(i);
      if (c == 0) throw refused(name, "U+0000", i);
      if (Character.isHighSurrogate(c)
          && i + 1 < text.length()
          && Character.isLowSurrogate(text.charAt(i + 1))) {
        ++i;
      } else if (Character.isSurrogate(c)) {
        throw refused(name, "a lone surrogate", i);
      }
    }
    return bytes;
  }

  /**
   * A token's bytes, for the functions that refuse any text without a token's shape, which
   * only ASCII has: Latin-1, which copies the bytes of a Latin-1 string as they are, and
   * gives a byte no token holds for any other character (one from U+0080, or '?'). The
   * library refuses such a text as it refuses its UTF-8, and then {@link #utf8} is asked for
   * the exception of U+0000 or a lone surrogate. The native code makes each U+0000 (a zero
   * byte, which would pass for the token's end) a byte no token holds too.
   */
  static byte[] tokenBytes(String token) {
    return token.getBytes(StandardCharsets.ISO_8859_1);
  }

  static byte @Nullable [] nullableUtf8(@Nullable String text, String name) {
    return text == null ? null : utf8(text, name);
  }

  private static IllegalArgumentException refused(String name, String what, int index) {
    return new IllegalArgumentException(name + " holds " + what + " at index " + index);
  }

  /** A result of the library: UTF-8, which it writes only whole. */
  static String string(byte[] utf8) {
    return new String(utf8, StandardCharsets.UTF_8);
  }

  static @Nullable String nullableString(byte @Nullable [] utf8) {
    return utf8 == null ? null : string(utf8);
  }
}
