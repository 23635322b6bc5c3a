package org.ostrevo.vlauth;

/**
 * Each thread's array for the packed values of its calls (Packed), kept from call to call so
 * that a call allocates nothing for them: the native code writes a value there when it fits,
 * and Java makes the result's strings from it before the thread's next call. A value that
 * does not fit comes in a new array, which is kept in its place unless it is larger than
 * {@link #MOST}. The login request, which holds the password, is never packed there ({@link
 * #NONE}).
 */
final class Room {
  static final int FIRST = 2048;
  static final int MOST = 1 << 16;

  private static final ThreadLocal<byte[]> ROOM =
      new ThreadLocal<byte[]>() {
        @Override
        protected byte[] initialValue() {
          return new byte[FIRST];
        }
      };

  /** An array no packed value fits in: the native code makes a new one each time. */
  static final byte[] NONE = new byte[0];

  private Room() {}

  static byte[] get() {
    return ROOM.get();
  }

  /** The packed value a call gave in place of {@code room}, kept when it is new and not too large. */
  static byte[] keep(byte[] room, byte[] packed) {
    if (packed != room && packed.length <= MOST) {
      try {
        ROOM.set(packed);
      } catch (UnsupportedOperationException threadWithoutLocals) {
        // A thread made not to keep thread locals gets a new array each call.
      }
    }
    return packed;
  }
}
