package org.ostrevo.vlauth;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.google.gson.JsonNull;
import com.google.gson.JsonObject;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.lang.reflect.ParameterizedType;
import java.lang.reflect.Type;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import org.jspecify.annotations.Nullable;
import org.junit.jupiter.api.Test;

/**
 * The public classes against the library's data model (src/documents.json): every member has
 * its accessor, of its kind's type and nullable exactly when it may be null; and the generated
 * unpacker puts each member's packed value where its accessor finds it.
 */
class DocumentsTest {
  /** What is wrong with the accessor's type for the member's kind, or null. */
  private static @Nullable String typeProblem(Method method, Schema.Member m) {
    Class<?> returned = method.getReturnType();
    switch (m.kind()) {
      case "string":
      case "string_or_null":
        return returned == String.class ? null : "returns " + returned.getName() + ", not String";
      case "boolean":
        return returned == boolean.class ? null : "returns " + returned.getName() + ", not boolean";
      case "int64":
        return returned == long.class ? null : "returns " + returned.getName() + ", not long";
      case "string_list":
        Type type = method.getGenericReturnType();
        boolean listOfStrings = type instanceof ParameterizedType p && p.getRawType() == List.class
            && Arrays.equals(p.getActualTypeArguments(), new Type[] {String.class});
        return listOfStrings ? null : "returns " + type.getTypeName() + ", not List<String>";
      case "enumeration":
        if (!returned.isEnum()) return "returns " + returned.getName() + ", not an enum";
        Set<String> texts = new TreeSet<>();
        for (Object constant : returned.getEnumConstants()) texts.add(Schema.text(constant));
        return texts.equals(new TreeSet<>(m.values())) ? null
            : "has the values " + texts + ", the schema " + new TreeSet<>(m.values());
      default:
        return "has a kind the binding does not know";
    }
  }

  @Test
  void everyMemberHasItsAccessorOfItsKindNullableExactlyWhenItMayBeNull() {
    List<String> wrong = new ArrayList<>();
    for (Schema.Document doc : Schema.documents()) {
      Class<?> type = doc.type();
      Set<String> accessors = new HashSet<>(Set.of("hashCode", "toString"));
      for (Schema.Member m : doc.members()) {
        String where = "JVM: " + doc.className() + "." + m.name() + " (" + m.kind() + "): ";
        Method method;
        try {
          method = type.getMethod(m.accessor());
        } catch (NoSuchMethodException e) {
          wrong.add(where + "no accessor " + m.accessor() + "()");
          continue;
        }
        accessors.add(method.getName());
        String problem = typeProblem(method, m);
        if (problem != null) wrong.add(where + m.accessor() + "() " + problem);
        boolean nullable = method.getAnnotatedReturnType().isAnnotationPresent(Nullable.class);
        if (nullable != m.kind().equals("string_or_null"))
          wrong.add(where + m.accessor() + "() is " + (nullable ? "" : "not ") + "@Nullable");
      }
      for (Method method : type.getDeclaredMethods()) {
        int modifiers = method.getModifiers();
        if (Modifier.isPublic(modifiers) && !Modifier.isStatic(modifiers)
            && method.getParameterCount() == 0 && !accessors.contains(method.getName()))
          wrong.add("JVM: " + doc.className() + "." + method.getName() + "() is no member of "
              + doc.name());
      }
    }
    assertEquals(List.of(), wrong);
  }

  // ---- The unpacker: values packed as the native code packs them ------------------------

  /** A value of the document's members, the same in every member except those given. */
  private static JsonObject values(Schema.Document doc, String suffix) {
    JsonObject json = new JsonObject();
    int i = 0;
    for (Schema.Member m : doc.members()) {
      ++i;
      switch (m.kind()) {
        case "string", "string_or_null" -> json.addProperty(m.name(), m.name() + suffix);
        case "boolean" -> json.addProperty(m.name(), false);
        case "int64" -> json.addProperty(m.name(), (i % 2 == 0 ? -1 : 1) * (i * 0x1_0000_0001L));
        case "string_list" -> json.add(m.name(), Schema.array(List.of(m.name() + "0" + suffix,
            "", m.name() + "2")));
        case "enumeration" -> json.addProperty(m.name(), m.values().get(0));
        default -> throw new AssertionError(m.kind());
      }
    }
    return json;
  }

  /** Each boolean true alone, each enumeration's every value, every null, empty lists. */
  private static List<JsonObject> variants(Schema.Document doc) {
    List<JsonObject> out = new ArrayList<>();
    for (String suffix : List.of("", " \u00e9\ud83c\udfb5")) out.add(values(doc, suffix));
    JsonObject empty = values(doc, "");
    for (Schema.Member m : doc.members()) {
      if (m.kind().equals("boolean")) {
        JsonObject v = values(doc, "");
        v.addProperty(m.name(), true);
        out.add(v);
      }
      for (String value : m.values()) {
        JsonObject v = values(doc, "");
        v.addProperty(m.name(), value);
        out.add(v);
      }
      if (m.kind().equals("string_or_null")) empty.add(m.name(), JsonNull.INSTANCE);
      if (m.kind().equals("string_list")) empty.add(m.name(), Schema.array(List.of()));
    }
    out.add(empty);
    return out;
  }

  /**
   * The value packed: the two numbers, a slot a number or a string's end, the text; then
   * bytes of an earlier call, as in the thread's array.
   */
  static byte[] pack(Schema.Document doc, JsonObject json, int extraSlots) {
    List<Long> slots = new ArrayList<>();
    StringBuilder text = new StringBuilder();
    int[] end = {0};
    java.util.function.Consumer<String> string = s -> {
      text.append(s);
      end[0] += s.getBytes(StandardCharsets.UTF_8).length;
      slots.add((long) end[0]);
    };
    for (Schema.Member m : doc.members()) {
      Object v = Schema.expected(json.get(m.name()), m);
      if (v == null) slots.add(-1L);
      else if (v instanceof Boolean b) slots.add(b ? 1L : 0L);
      else if (v instanceof Long n) slots.add(n);
      else if (m.kind().equals("enumeration")) slots.add((long) m.values().indexOf(v));
      else if (v instanceof List<?> items) {
        slots.add((long) items.size());
        items.forEach(item -> string.accept((String) item));
      } else string.accept((String) v);
    }
    for (int i = 0; i < extraSlots; ++i) slots.add(0L);
    byte[] utf8 = text.toString().getBytes(StandardCharsets.UTF_8);
    boolean ascii = utf8.length == text.length();
    int length = 16 + 8 * slots.size() + utf8.length;
    ByteBuffer out = ByteBuffer.allocate(length + 9).order(ByteOrder.nativeOrder());
    out.putLong(2L * slots.size() + (ascii ? 1 : 0)).putLong(length);
    slots.forEach(out::putLong);
    out.put(utf8);
    while (out.hasRemaining()) out.put((byte) 'x');
    return out.array();
  }

  private static Object unpack(Schema.Document doc, byte[] packed) throws Throwable {
    try {
      return Documents.class.getDeclaredMethod(doc.name(), byte[].class).invoke(null, packed);
    } catch (NoSuchMethodException e) {
      throw new AssertionError("JVM: Documents has no unpacker for " + doc.name(), e);
    } catch (InvocationTargetException e) {
      throw e.getCause();
    }
  }

  @Test
  void eachMemberLandsInItsAccessor() throws Throwable {
    List<String> wrong = new ArrayList<>();
    for (Schema.Document doc : Schema.documents()) {
      for (JsonObject json : variants(doc)) {
        String differences = Schema.differences(doc, unpack(doc, pack(doc, json, 0)), json);
        if (!differences.isEmpty()) wrong.add("JVM: " + differences + "packed from " + json);
      }
      byte[] longer = pack(doc, values(doc, ""), 1);
      assertThrows(IllegalStateException.class, () -> unpack(doc, longer), doc.name());
    }
    assertEquals(List.of(), wrong);
  }
}
