package org.ostrevo.vlauth;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import org.jspecify.annotations.Nullable;

/**
 * One of the library's values as the native code packs it (vlauth_jni.c), at the start of a
 * byte array that may be longer: two numbers, the slots, then the text, every string of the
 * value end to end. Each number and slot is 8 bytes in the machine's order; the first number
 * is the number of slots times 2, plus 1 when the text is all ASCII, the second the packed
 * value's length. A string's slot is where it ends in the text (it starts where the one before
 * it ended), -1 for null; a list's slot its count, its items' slots after it. Documents.java,
 * generated from the library's schema, reads the members in their order.
 */
final class Packed {
  private static final ByteOrder ORDER = ByteOrder.nativeOrder();

  private final byte[] bytes;
  private final ByteBuffer slots;
  private final boolean ascii;
  private final int text; // where the text starts
  private final int length; // where the packed value ends
  private int slot = 16; // where the next slot is
  private int end; // where the last string read ended, in the text

  Packed(byte[] bytes) {
    this.bytes = bytes;
    this.slots = ByteBuffer.wrap(bytes).order(ORDER);
    long header = slots.getLong(0);
    this.ascii = (header & 1) != 0;
    this.text = 16 + 8 * (int) (header >>> 1);
    this.length = (int) slots.getLong(8);
  }

  private long next() {
    long value = slots.getLong(slot);
    slot += 8;
    return value;
  }

  private String text(int to) {
    int from = end;
    end = to;
    // Latin-1 makes the same string of ASCII as UTF-8 does, without looking for longer forms.
    return new String(bytes, text + from, to - from,
        ascii ? StandardCharsets.ISO_8859_1 : StandardCharsets.UTF_8);
  }

  String string() {
    return text((int) next());
  }

  @Nullable String nullableString() {
    long to = next();
    return to < 0 ? null : text((int) to);
  }

  boolean bool() {
    return next() != 0;
  }

  long int64() {
    return next();
  }

  int index() {
    return (int) next();
  }

  String[] strings() {
    String[] items = new String[(int) next()];
    for (int i = 0; i < items.length; ++i) items[i] = string();
    return items;
  }

  /** The value read, once every slot and all the text were. */
  <T> T end(T value) {
    if (slot != text || text + end != length)
      throw new IllegalStateException("the vlauth library's packed value has another shape");
    return value;
  }
}
