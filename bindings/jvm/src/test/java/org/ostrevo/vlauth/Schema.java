package org.ostrevo.vlauth;

import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;
import java.io.IOException;
import java.io.Reader;
import java.io.UncheckedIOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import org.jspecify.annotations.Nullable;

/**
 * The library's data model, src/documents.json (its path: the system property vlauth.schema):
 * each document with its members in order, the public class and accessor of each, and the
 * comparison of a typed result with the document's text member by member, by name.
 */
final class Schema {
  private Schema() {}

  record Member(String name, String kind, List<String> values) {
    /** getX for "x", "isX"/"hasX"/"canX" as they are; "userFeedBaseURL": getUserFeedBaseUrl. */
    String accessor() {
      if (name.matches("(is|has|can)[A-Z].*")) return name;
      StringBuilder out = new StringBuilder("get");
      for (String word : name.split("(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])")) {
        out.append(Character.toUpperCase(word.charAt(0)))
            .append(word.substring(1).toLowerCase(java.util.Locale.ROOT));
      }
      return out.toString();
    }
  }

  record Document(String name, List<Member> members) {
    /** The public class: the name in PascalCase. */
    String className() {
      return Character.toUpperCase(name.charAt(0)) + name.substring(1);
    }

    Class<?> type() {
      try {
        return Class.forName("org.ostrevo.vlauth." + className());
      } catch (ClassNotFoundException e) {
        throw new AssertionError("JVM: no class " + className() + " for the document " + name, e);
      }
    }
  }

  private static final List<Document> DOCUMENTS = load();

  static List<Document> documents() {
    return DOCUMENTS;
  }

  static Document document(String name) {
    return DOCUMENTS.stream().filter(d -> d.name.equals(name)).findFirst().orElseThrow();
  }

  private static List<Document> load() {
    String path = System.getProperty("vlauth.schema", "../../src/documents.json");
    try (Reader reader = Files.newBufferedReader(Path.of(path), StandardCharsets.UTF_8)) {
      JsonObject documents =
          JsonParser.parseReader(reader).getAsJsonObject().getAsJsonObject("documents");
      List<Document> out = new ArrayList<>();
      for (String name : documents.keySet()) {
        List<Member> members = new ArrayList<>();
        for (JsonElement m : documents.getAsJsonObject(name).getAsJsonArray("members")) {
          JsonObject o = m.getAsJsonObject();
          List<String> values = new ArrayList<>();
          if (o.has("values")) o.getAsJsonArray("values").forEach(v -> values.add(v.getAsString()));
          members.add(new Member(o.get("name").getAsString(), o.get("kind").getAsString(), values));
        }
        out.add(new Document(name, members));
      }
      return out;
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    }
  }

  /** The member's value in a typed result, through its accessor. */
  static @Nullable Object value(Object typed, Member m) {
    try {
      return typed.getClass().getMethod(m.accessor()).invoke(typed);
    } catch (NoSuchMethodException | IllegalAccessException | InvocationTargetException e) {
      throw new AssertionError("JVM: " + typed.getClass().getSimpleName() + "." + m.name, e);
    }
  }

  /** An enumeration's constant as the document writes it. */
  static String text(Object constant) {
    try {
      return (String) constant.getClass().getMethod("text").invoke(constant);
    } catch (NoSuchMethodException | IllegalAccessException | InvocationTargetException e) {
      throw new AssertionError("JVM: " + constant.getClass() + " has no text()", e);
    }
  }

  /** The member's value as the document's text holds it. */
  static @Nullable Object expected(JsonElement json, Member m) {
    if (json.isJsonNull()) return null;
    switch (m.kind) {
      case "boolean":
        return json.getAsBoolean();
      case "int64":
        return json.getAsLong();
      case "string_list":
        List<String> items = new ArrayList<>();
        for (JsonElement item : json.getAsJsonArray()) items.add(item.getAsString());
        return items;
      default:
        return json.getAsString();
    }
  }

  /**
   * What differs between a typed result and the document's text, which must hold the
   * document's members in the schema's order: "" when nothing does.
   */
  static String differences(Document doc, Object typed, String text) {
    JsonObject json = JsonParser.parseString(text).getAsJsonObject();
    List<String> keys = new ArrayList<>(json.keySet());
    List<String> names = doc.members.stream().map(Member::name).toList();
    if (!keys.equals(names)) return "the text's members are " + keys + ", the schema's " + names;
    return differences(doc, typed, json);
  }

  static String differences(Document doc, Object typed, JsonObject json) {
    StringBuilder out = new StringBuilder();
    for (Member m : doc.members) {
      Object actual = value(typed, m);
      if (m.kind.equals("enumeration") && actual != null) actual = text(actual);
      Object expected = expected(json.get(m.name), m);
      if (!Objects.equals(expected, actual))
        out.append(doc.className()).append('.').append(m.name).append(": ").append(actual)
            .append(", expected ").append(expected).append("; ");
    }
    return out.toString();
  }

  static JsonArray array(List<String> items) {
    JsonArray array = new JsonArray();
    items.forEach(array::add);
    return array;
  }
}
