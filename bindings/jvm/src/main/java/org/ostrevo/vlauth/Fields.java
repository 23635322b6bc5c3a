package org.ostrevo.vlauth;

import java.nio.charset.StandardCharsets;
import org.jspecify.annotations.Nullable;

/**
 * The values of one of the library's documents as the native code packs them
 * (bindings/jvm/native/vlauth_jni.c, document_values): for each member a tag, then its value.
 * Strings are made here from their UTF-8, which costs far less than making them through JNI.
 */
final class Fields {
  private static final int NULL = 0;
  private static final int STRING = 1;
  private static final int FALSE = 2;
  private static final int TRUE = 3;
  private static final int INT64 = 4;
  private static final int LIST = 5;

  private final byte[] bytes;
  private int at;

  Fields(byte[] bytes) {
    this.bytes = bytes;
  }

  private int tag() {
    return bytes[at++];
  }

  private IllegalStateException shape(int tag) {
    return new IllegalStateException(
        "the vlauth library's values are not in the expected order (tag " + tag + " at " + at + ")");
  }

  private int int32() {
    int v =
        (bytes[at] & 0xFF) << 24
            | (bytes[at + 1] & 0xFF) << 16
            | (bytes[at + 2] & 0xFF) << 8
            | (bytes[at + 3] & 0xFF);
    at += 4;
    return v;
  }

  private String text() {
    int length = int32();
    String s = new String(bytes, at, length, StandardCharsets.UTF_8);
    at += length;
    return s;
  }

  String string() {
    int tag = tag();
    if (tag != STRING) throw shape(tag);
    return text();
  }

  @Nullable String nullableString() {
    int tag = tag();
    if (tag == NULL) return null;
    if (tag != STRING) throw shape(tag);
    return text();
  }

  boolean bool() {
    int tag = tag();
    if (tag != TRUE && tag != FALSE) throw shape(tag);
    return tag == TRUE;
  }

  long int64() {
    int tag = tag();
    if (tag != INT64) throw shape(tag);
    long high = int32() & 0xFFFFFFFFL;
    return high << 32 | (int32() & 0xFFFFFFFFL);
  }

  String[] strings() {
    int tag = tag();
    if (tag != LIST) throw shape(tag);
    String[] items = new String[int32()];
    for (int i = 0; i < items.length; ++i) items[i] = string();
    return items;
  }

  /** Fails unless every value was read. */
  void end() {
    if (at != bytes.length) throw shape(-1);
  }
}
