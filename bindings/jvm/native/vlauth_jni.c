/* The native methods of org.ostrevo.vlauth.Native: the library's twelve functions for the JVM.
 *
 * Two things JNI would get wrong without a word are done by hand here:
 *
 *   - Text. JNI's *StringUTF* functions speak modified UTF-8 (a character beyond the Basic
 *     Multilingual Plane as two three-byte surrogates, U+0000 as two bytes). Arguments are
 *     read as UTF-16 and written as real UTF-8; results are decoded from UTF-8 into UTF-16.
 *     U+0000 or a lone surrogate in an argument is refused with IllegalArgumentException
 *     naming the argument: it is never cut or replaced.
 *   - The error text. It is the calling OS thread's, and a virtual thread or a coroutine may
 *     run its next native call on another OS thread, so it is read here, in the same native
 *     call that failed, and thrown as VlauthException carrying the library's exact message.
 *     A null whose text is not one of the function's own messages is memory running out:
 *     OutOfMemoryError.
 *
 * The typed results (Claims, SessionPolicy, LoginRequest) are the library's documents read
 * with yyjson and handed to Java as their values packed in one byte array (Fields.java
 * reads it): a Java string made by Java from UTF-8 costs a fraction of one made through JNI.
 * Nothing here decides anything the documents do not say. JNI_OnLoad registers the
 * methods, so it is the only symbol this library exports. */
#include <jni.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <yyjson.h>

#include "vlauth.h"

#define NATIVE_CLASS "org/ostrevo/vlauth/Native"
#define PACKAGE "org/ostrevo/vlauth/"

static jclass vlauth_exception_class;
static jclass illegal_argument_class;
static jclass illegal_state_class;
static jclass out_of_memory_class;

/* ---- Throwing ----------------------------------------------------------------------- */

static void throw_out_of_memory(JNIEnv *env) {
  (*env)->ThrowNew(env, out_of_memory_class, "out of memory in the vlauth library");
}

/* The messages each function refuses with; a null with any other text is memory running
 * out. */
static const char *const claims_messages[] = {"malformed jwt", "invalid jwt base64url payload",
                                              "jwt payload is not json object", NULL};
static const char *const cookie_messages[] = {"invalid jwt", NULL};
static const char *const login_messages[] = {"invalid auth_base_url", "invalid email",
                                             "empty password", "invalid password", NULL};
static const char *const web_login_messages[] = {"invalid auth_base_url", NULL};

static int is_among(const char *text, const char *const *messages) {
  for (; *messages != NULL; ++messages)
    if (strcmp(text, *messages) == 0) return 1;
  return 0;
}

/* After a null result: VlauthException with the thread's message, read now, on the thread
 * that made the call; OutOfMemoryError when the text is not one of the function's, or may
 * be an earlier call's (`stale`, from forget_stale_message). */
static void throw_refusal(JNIEnv *env, const char *const *messages, int stale) {
  const char *text = vlauth_last_error();
  if (!stale && is_among(text, messages))
    (*env)->ThrowNew(env, vlauth_exception_class, text);
  else
    throw_out_of_memory(env);
}

/* The cookie, the login request and the web login URL leave the error text as it was when
 * memory runs out, so a message an earlier call left could pass for a refusal. When the
 * text is one of the coming call's own messages, it is emptied first (a cookie that the
 * library accepts empties it). Returns 1 when that failed (memory ran out): a null result
 * then cannot be told from a refusal, and is taken for memory running out. */
static int forget_stale_message(const char *const *messages) {
  if (!is_among(vlauth_last_error(), messages)) return 0;
  char *cookie = vlauth_build_cookie_value("e.e.e");
  vlauth_free(cookie);
  return cookie == NULL;
}

/* ---- Text in: Java strings as UTF-8 ------------------------------------------------- */

enum { SMALL_UNITS = 1024, SMALL_BYTES = 3 * SMALL_UNITS + 1 };

typedef struct {
  char *text; /* NUL-terminated UTF-8; NULL for a null argument */
  char small[SMALL_BYTES];
} utf8_arg;

static void release_arg(utf8_arg *arg) {
  if (arg->text != NULL && arg->text != arg->small) free(arg->text);
  arg->text = NULL;
}

static void throw_bad_argument(JNIEnv *env, const char *name, const char *what, jsize index) {
  char message[160];
  snprintf(message, sizeof message, "%s holds %s at index %ld", name, what, (long)index);
  (*env)->ThrowNew(env, illegal_argument_class, message);
}

/* Reads `s` into `arg` as UTF-8. Returns 0 with an exception pending on failure. */
static int read_arg(JNIEnv *env, jstring s, const char *name, utf8_arg *arg) {
  arg->text = NULL;
  if (s == NULL) return 1;
  const jsize n = (*env)->GetStringLength(env, s);
  const size_t count = (size_t)n;
  /* Text of U+0001 to U+007F alone (tokens, URLs) is one byte a character in modified UTF-8
   * as in UTF-8 (U+0000 would take two), and is copied as it is. */
  if ((*env)->GetStringUTFLength(env, s) == n) {
    arg->text = count < sizeof arg->small ? arg->small : (char *)malloc(count + 1);
    if (arg->text == NULL) {
      throw_out_of_memory(env);
      return 0;
    }
    (*env)->GetStringUTFRegion(env, s, 0, n, arg->text);
    arg->text[count] = '\0';
    return 1;
  }
  jchar small_units[SMALL_UNITS];
  jchar *units = small_units;
  if (count > SMALL_UNITS) {
    units = (jchar *)malloc(count * sizeof(jchar));
    if (units == NULL) {
      throw_out_of_memory(env);
      return 0;
    }
  }
  (*env)->GetStringRegion(env, s, 0, n, units);
  /* Three bytes a unit at most: a pair of surrogates (two units) gives four. */
  char *out = arg->small;
  if (count > SMALL_UNITS) {
    out = (char *)malloc(3 * count + 1);
    if (out == NULL) {
      free(units);
      throw_out_of_memory(env);
      return 0;
    }
  }
  arg->text = out;
  int ok = 1;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = units[i];
    if (c == 0) {
      throw_bad_argument(env, name, "U+0000", (jsize)i);
      ok = 0;
      break;
    }
    if (c < 0x80) {
      *out++ = (char)c;
    } else if (c < 0x800) {
      *out++ = (char)(0xC0 | (c >> 6));
      *out++ = (char)(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c > 0xDFFF) {
      *out++ = (char)(0xE0 | (c >> 12));
      *out++ = (char)(0x80 | ((c >> 6) & 0x3F));
      *out++ = (char)(0x80 | (c & 0x3F));
    } else if (c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      const uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + ((uint32_t)units[i + 1] - 0xDC00);
      ++i;
      *out++ = (char)(0xF0 | (cp >> 18));
      *out++ = (char)(0x80 | ((cp >> 12) & 0x3F));
      *out++ = (char)(0x80 | ((cp >> 6) & 0x3F));
      *out++ = (char)(0x80 | (cp & 0x3F));
    } else {
      throw_bad_argument(env, name, "a lone surrogate", (jsize)i);
      ok = 0;
      break;
    }
  }
  *out = '\0';
  if (units != small_units) free(units);
  if (!ok) release_arg(arg);
  return ok;
}

/* ---- Text out: UTF-8 as Java strings ------------------------------------------------ */

/* `text` holds `length` bytes of UTF-8 followed by a NUL (it may hold U+0000 itself, from a
 * claim's "\u0000"). Returns null with an exception pending on failure. */
static jstring java_string(JNIEnv *env, const char *text, size_t length) {
  const unsigned char *p = (const unsigned char *)text;
  size_t i = 0;
  while (i < length && p[i] != 0 && p[i] < 0x80) ++i;
  /* ASCII without U+0000 is the same in modified UTF-8. */
  if (i == length) return (*env)->NewStringUTF(env, text);

  jchar small_units[SMALL_UNITS];
  jchar *units = small_units;
  if (length > SMALL_UNITS) {
    units = (jchar *)malloc(length * sizeof(jchar));
    if (units == NULL) {
      throw_out_of_memory(env);
      return NULL;
    }
  }
  size_t n = 0;
  int ok = 1;
  for (i = 0; i < length && ok;) {
    const uint32_t b = p[i];
    uint32_t cp;
    size_t more;
    if (b < 0x80) {
      cp = b, more = 0;
    } else if (b >= 0xC2 && b <= 0xDF) {
      cp = b & 0x1F, more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F, more = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      cp = b & 0x07, more = 3;
    } else {
      ok = 0;
      break;
    }
    if (length - i <= more) {
      ok = 0;
      break;
    }
    for (size_t k = 1; k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = 0;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    /* Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8. */
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      ok = 0;
    if (!ok) break;
    i += more + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units[n++] = (jchar)(0xD800 | (cp >> 10));
      units[n++] = (jchar)(0xDC00 | (cp & 0x3FF));
    } else {
      units[n++] = (jchar)cp;
    }
  }
  jstring result = NULL;
  if (ok)
    result = (*env)->NewString(env, units, (jsize)n);
  else
    (*env)->ThrowNew(env, illegal_state_class, "the vlauth library returned text that is not UTF-8");
  if (units != small_units) free(units);
  return result;
}

/* A result of the library as a Java string, released; null stays null. */
static jstring take_string(JNIEnv *env, char *result) {
  if (result == NULL) return NULL;
  jstring s = java_string(env, result, strlen(result));
  vlauth_free(result);
  return s;
}

/* ---- The documents, read ------------------------------------------------------------ */

/* The members of each document the Java side reads, in the order it reads them:
 *   's' a string, 'S' a string or null, 'b' a boolean, 'i' a 64-bit integer,
 *   'l' an array of strings. */
typedef struct {
  const char *key;
  char kind;
} member;

static const member claims_members[] = {
    {"sub", 's'},         {"email", 's'},   {"iss", 's'},          {"exp", 'i'},
    {"iat", 'i'},         {"isExpired", 'b'}, {"isAdmin", 'b'},    {"hasValidGuid", 'b'},
    {"permissions", 'l'}, {NULL, 0}};
static const member policy_members[] = {
    {"mode", 's'},            {"isSignedIn", 'b'},      {"isAdmin", 'b'},
    {"canUseCloudLibrary", 'b'}, {"canUseWishlist", 'b'}, {"canImportLocalFiles", 'b'},
    {"canAddCustomFeeds", 'b'}, {"userId", 'S'},        {"email", 'S'},
    {"userFeedBaseURL", 'S'}, {"playlistsApiURL", 'S'}, {"worldApiURL", 'S'},
    {"searchApiURL", 'S'},    {"wishlistApiURL", 'S'},  {NULL, 0}};
static const member login_request_members[] = {
    {"method", 's'}, {"url", 's'}, {"contentType", 's'}, {"body", 's'}, {NULL, 0}};

/* The packed values, as Fields.java reads them: for each member a tag, then its value:
 *   0 null; 1 a string: its length in bytes (4 bytes), its UTF-8; 2 false; 3 true;
 *   4 an integer (8 bytes); 5 a list: its length (4 bytes), then each item as a string.
 * Numbers are big-endian. */
enum { TAG_NULL, TAG_STRING, TAG_FALSE, TAG_TRUE, TAG_INT64, TAG_LIST };

static unsigned char *put_u32(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
  return p + 4;
}

static unsigned char *put_string(unsigned char *p, yyjson_val *v) {
  const size_t n = yyjson_get_len(v);
  *p++ = TAG_STRING;
  p = put_u32(p, (uint32_t)n);
  memcpy(p, yyjson_get_str(v), n);
  return p + n;
}

/* Each member's value, found and checked; the bytes it packs into, added to *size. Returns
 * 0 when the document lacks a member of the kind expected. */
static int find_members(yyjson_val *root, const member *members, yyjson_val **values,
                        size_t *size) {
  yyjson_obj_iter iter = yyjson_obj_iter_with(root);
  for (size_t m = 0; members[m].key != NULL; ++m) {
    yyjson_val *v = yyjson_obj_iter_getn(&iter, members[m].key, strlen(members[m].key));
    values[m] = v;
    switch (members[m].kind) {
      case 'S':
        if (yyjson_is_null(v)) {
          *size += 1;
          break;
        }
        /* fall through */
      case 's':
        if (!yyjson_is_str(v) || yyjson_get_len(v) > INT32_MAX) return 0;
        *size += 5 + yyjson_get_len(v);
        break;
      case 'b':
        if (!yyjson_is_bool(v)) return 0;
        *size += 1;
        break;
      case 'i':
        if (!yyjson_is_sint(v) && !(yyjson_is_uint(v) && yyjson_get_uint(v) <= INT64_MAX))
          return 0;
        *size += 9;
        break;
      case 'l': {
        size_t i, count;
        yyjson_val *item;
        if (!yyjson_is_arr(v) || yyjson_arr_size(v) > INT32_MAX) return 0;
        *size += 5;
        yyjson_arr_foreach(v, i, count, item) {
          if (!yyjson_is_str(item) || yyjson_get_len(item) > INT32_MAX) return 0;
          *size += 5 + yyjson_get_len(item);
        }
        break;
      }
      default:
        return 0;
    }
  }
  return 1;
}

static void pack_members(unsigned char *p, const member *members, yyjson_val **values) {
  for (size_t m = 0; members[m].key != NULL; ++m) {
    yyjson_val *v = values[m];
    switch (members[m].kind) {
      case 'S':
      case 's':
        if (yyjson_is_null(v))
          *p++ = TAG_NULL;
        else
          p = put_string(p, v);
        break;
      case 'b':
        *p++ = yyjson_get_bool(v) ? TAG_TRUE : TAG_FALSE;
        break;
      case 'i': {
        const uint64_t n = yyjson_is_sint(v) ? (uint64_t)yyjson_get_sint(v) : yyjson_get_uint(v);
        *p++ = TAG_INT64;
        p = put_u32(p, (uint32_t)(n >> 32));
        p = put_u32(p, (uint32_t)n);
        break;
      }
      case 'l': {
        size_t i, count;
        yyjson_val *item;
        *p++ = TAG_LIST;
        p = put_u32(p, (uint32_t)yyjson_arr_size(v));
        yyjson_arr_foreach(v, i, count, item) p = put_string(p, item);
        break;
      }
      default:
        break;
    }
  }
}

enum { MAX_MEMBERS = 16, SMALL_POOL = 8192, SMALL_PACKED = 2048 };

/* The library's document `text` (released here) read, and its members packed into a new
 * byte array. Returns null with an exception pending on failure. */
static jbyteArray packed_document(JNIEnv *env, char *text, const member *members) {
  /* Documents of a usual size are read in a pool on the stack, without an allocation. */
  char pool_memory[SMALL_POOL];
  yyjson_alc pool;
  yyjson_alc_pool_init(&pool, pool_memory, sizeof pool_memory);
  const size_t length = strlen(text);
  yyjson_doc *doc = yyjson_read_opts(text, length, 0, &pool, NULL);
  if (doc == NULL) doc = yyjson_read(text, length, 0);
  vlauth_free(text);
  if (doc == NULL) {
    throw_out_of_memory(env);
    return NULL;
  }
  yyjson_val *values[MAX_MEMBERS];
  size_t size = 0;
  jbyteArray result = NULL;
  if (!find_members(yyjson_doc_get_root(doc), members, values, &size) || size > INT32_MAX) {
    (*env)->ThrowNew(env, illegal_state_class, "the vlauth library's document has another shape");
  } else {
    unsigned char small[SMALL_PACKED];
    unsigned char *bytes = size <= sizeof small ? small : (unsigned char *)malloc(size);
    if (bytes == NULL) {
      throw_out_of_memory(env);
    } else {
      pack_members(bytes, members, values);
      result = (*env)->NewByteArray(env, (jsize)size);
      if (result != NULL) (*env)->SetByteArrayRegion(env, result, 0, (jsize)size, (jbyte *)bytes);
      if (bytes != small) free(bytes);
    }
  }
  yyjson_doc_free(doc);
  return result;
}

/* ---- The calls ---------------------------------------------------------------------- */

/* Each call comes in two forms: its document as text (`as_text`), or typed. */

static char *claims_call(JNIEnv *env, jstring token, jlong now) {
  utf8_arg t;
  if (!read_arg(env, token, "token", &t)) return NULL;
  char *doc = vlauth_parse_jwt_claims_json(t.text, (int64_t)now);
  if (doc == NULL) throw_refusal(env, claims_messages, 0);
  release_arg(&t);
  return doc;
}

static jstring JNICALL claims_json(JNIEnv *env, jclass cls, jstring token, jlong now) {
  (void)cls;
  return take_string(env, claims_call(env, token, now));
}

static jbyteArray JNICALL claims_fields(JNIEnv *env, jclass cls, jstring token, jlong now) {
  (void)cls;
  char *doc = claims_call(env, token, now);
  return doc == NULL ? NULL : packed_document(env, doc, claims_members);
}

static char *policy_call(JNIEnv *env, jstring token, jlong now, jstring dist, jstring music) {
  utf8_arg t, d, m;
  char *doc = NULL;
  if (!read_arg(env, token, "token", &t)) return NULL;
  if (read_arg(env, dist, "distBaseUrl", &d)) {
    if (read_arg(env, music, "musicBaseUrl", &m)) {
      doc = vlauth_session_policy_json(t.text, (int64_t)now, d.text, m.text);
      /* Every argument is UTF-8 here, so a null is memory running out. */
      if (doc == NULL) throw_out_of_memory(env);
      release_arg(&m);
    }
    release_arg(&d);
  }
  release_arg(&t);
  return doc;
}

static jstring JNICALL policy_json(JNIEnv *env, jclass cls, jstring token, jlong now,
                                   jstring dist, jstring music) {
  (void)cls;
  return take_string(env, policy_call(env, token, now, dist, music));
}

static jbyteArray JNICALL policy_fields(JNIEnv *env, jclass cls, jstring token, jlong now,
                                        jstring dist, jstring music) {
  (void)cls;
  char *doc = policy_call(env, token, now, dist, music);
  return doc == NULL ? NULL : packed_document(env, doc, policy_members);
}

static char *login_call(JNIEnv *env, jstring base, jstring email, jstring password) {
  utf8_arg b, e, p;
  char *doc = NULL;
  if (!read_arg(env, base, "authBaseUrl", &b)) return NULL;
  if (read_arg(env, email, "email", &e)) {
    if (read_arg(env, password, "password", &p)) {
      const int stale = forget_stale_message(login_messages);
      doc = vlauth_build_login_request_json(b.text, e.text, p.text);
      if (doc == NULL) throw_refusal(env, login_messages, stale);
      release_arg(&p);
    }
    release_arg(&e);
  }
  release_arg(&b);
  return doc;
}

static jstring JNICALL login_json(JNIEnv *env, jclass cls, jstring base, jstring email,
                                  jstring password) {
  (void)cls;
  return take_string(env, login_call(env, base, email, password));
}

static jbyteArray JNICALL login_fields(JNIEnv *env, jclass cls, jstring base, jstring email,
                                       jstring password) {
  (void)cls;
  char *doc = login_call(env, base, email, password);
  return doc == NULL ? NULL : packed_document(env, doc, login_request_members);
}

static jstring JNICALL web_login_url(JNIEnv *env, jclass cls, jstring base, jstring redirect) {
  (void)cls;
  utf8_arg b, r;
  char *url = NULL;
  if (!read_arg(env, base, "authBaseUrl", &b)) return NULL;
  if (read_arg(env, redirect, "redirect", &r)) {
    const int stale = forget_stale_message(web_login_messages);
    url = vlauth_build_web_login_url(b.text, r.text);
    if (url == NULL) throw_refusal(env, web_login_messages, stale);
    release_arg(&r);
  }
  release_arg(&b);
  return take_string(env, url);
}

static jstring JNICALL extract_token(JNIEnv *env, jclass cls, jstring text) {
  (void)cls;
  utf8_arg t;
  if (!read_arg(env, text, "text", &t)) return NULL;
  char *token = vlauth_extract_token(t.text);
  release_arg(&t);
  return take_string(env, token);
}

static jstring JNICALL cookie_value(JNIEnv *env, jclass cls, jstring token) {
  (void)cls;
  utf8_arg t;
  if (!read_arg(env, token, "token", &t)) return NULL;
  const int stale = forget_stale_message(cookie_messages);
  char *cookie = vlauth_build_cookie_value(t.text);
  if (cookie == NULL) throw_refusal(env, cookie_messages, stale);
  release_arg(&t);
  return take_string(env, cookie);
}

static jboolean JNICALL is_valid_guid(JNIEnv *env, jclass cls, jstring text) {
  (void)cls;
  utf8_arg t;
  if (!read_arg(env, text, "text", &t)) return JNI_FALSE;
  const int32_t valid = vlauth_is_valid_guid(t.text);
  release_arg(&t);
  return valid == 0 ? JNI_TRUE : JNI_FALSE;
}

static jint JNICALL selftest(JNIEnv *env, jclass cls) {
  (void)env, (void)cls;
  return (jint)vlauth_selftest();
}

static jstring JNICALL version(JNIEnv *env, jclass cls) {
  (void)cls;
  return (*env)->NewStringUTF(env, vlauth_version());
}

static jint JNICALL abi_version(JNIEnv *env, jclass cls) {
  (void)env, (void)cls;
  return (jint)vlauth_abi_version();
}

/* ---- Bytes: the C functions as they are, for the tests ----------------------------- */

/* A byte array as a NUL-terminated copy (null stays null). Returns 0 with an exception
 * pending when memory runs out. */
static int bytes_arg(JNIEnv *env, jbyteArray bytes, char **out) {
  *out = NULL;
  if (bytes == NULL) return 1;
  const jsize n = (*env)->GetArrayLength(env, bytes);
  *out = (char *)malloc((size_t)n + 1);
  if (*out == NULL) {
    throw_out_of_memory(env);
    return 0;
  }
  (*env)->GetByteArrayRegion(env, bytes, 0, n, (jbyte *)*out);
  (*out)[n] = '\0';
  return 1;
}

static jbyteArray java_bytes(JNIEnv *env, const char *text) {
  const jsize n = (jsize)strlen(text);
  jbyteArray bytes = (*env)->NewByteArray(env, n);
  if (bytes != NULL) (*env)->SetByteArrayRegion(env, bytes, 0, n, (const jbyte *)text);
  return bytes;
}

/* The numbers of the functions: Native.java's constants say the same. */
enum {
  CALL_VERSION,
  CALL_ABI_VERSION,
  CALL_SELFTEST,
  CALL_IS_VALID_GUID,
  CALL_PARSE_CLAIMS,
  CALL_EXTRACT_TOKEN,
  CALL_COOKIE_VALUE,
  CALL_LOGIN_REQUEST,
  CALL_WEB_LOGIN_URL,
  CALL_SESSION_POLICY
};

/* call(function, a, b, c, now): the function's result as bytes (an integer result in
 * decimal), or null; the arguments in the header's order, `now` apart. */
static jbyteArray JNICALL raw_call(JNIEnv *env, jclass cls, jint function, jbyteArray a,
                                   jbyteArray b, jbyteArray c, jlong now) {
  (void)cls;
  char *x = NULL, *y = NULL, *z = NULL;
  jbyteArray result = NULL;
  if (bytes_arg(env, a, &x) && bytes_arg(env, b, &y) && bytes_arg(env, c, &z)) {
    char *text = NULL;
    char number[16];
    int32_t integer = 0;
    int is_integer = 0;
    switch (function) {
      case CALL_VERSION: result = java_bytes(env, vlauth_version()); break;
      case CALL_ABI_VERSION: integer = vlauth_abi_version(), is_integer = 1; break;
      case CALL_SELFTEST: integer = vlauth_selftest(), is_integer = 1; break;
      case CALL_IS_VALID_GUID: integer = vlauth_is_valid_guid(x), is_integer = 1; break;
      case CALL_PARSE_CLAIMS: text = vlauth_parse_jwt_claims_json(x, (int64_t)now); break;
      case CALL_EXTRACT_TOKEN: text = vlauth_extract_token(x); break;
      case CALL_COOKIE_VALUE: text = vlauth_build_cookie_value(x); break;
      case CALL_LOGIN_REQUEST: text = vlauth_build_login_request_json(x, y, z); break;
      case CALL_WEB_LOGIN_URL: text = vlauth_build_web_login_url(x, y); break;
      case CALL_SESSION_POLICY: text = vlauth_session_policy_json(x, (int64_t)now, y, z); break;
      default: (*env)->ThrowNew(env, illegal_argument_class, "no such function"); break;
    }
    if (is_integer) {
      snprintf(number, sizeof number, "%ld", (long)integer);
      result = java_bytes(env, number);
    } else if (text != NULL) {
      result = java_bytes(env, text);
      vlauth_free(text);
    }
  }
  free(x);
  free(y);
  free(z);
  return result;
}

static jbyteArray JNICALL last_error(JNIEnv *env, jclass cls) {
  (void)cls;
  return java_bytes(env, vlauth_last_error());
}

/* ---- Registration ------------------------------------------------------------------- */

#define STR "Ljava/lang/String;"

static JNINativeMethod methods[] = {
    {"parseClaimsJson", "(" STR "J)" STR, (void *)claims_json},
    {"parseClaimsFields", "(" STR "J)[B", (void *)claims_fields},
    {"sessionPolicyJson", "(" STR "J" STR STR ")" STR, (void *)policy_json},
    {"sessionPolicyFields", "(" STR "J" STR STR ")[B", (void *)policy_fields},
    {"loginRequestJson", "(" STR STR STR ")" STR, (void *)login_json},
    {"loginRequestFields", "(" STR STR STR ")[B", (void *)login_fields},
    {"webLoginUrl", "(" STR STR ")" STR, (void *)web_login_url},
    {"extractToken", "(" STR ")" STR, (void *)extract_token},
    {"cookieValue", "(" STR ")" STR, (void *)cookie_value},
    {"isValidGuid", "(" STR ")Z", (void *)is_valid_guid},
    {"selftest", "()I", (void *)selftest},
    {"version", "()" STR, (void *)version},
    {"abiVersion", "()I", (void *)abi_version},
    {"call", "(I[B[B[BJ)[B", (void *)raw_call},
    {"lastError", "()[B", (void *)last_error},
};

static jclass global_class(JNIEnv *env, const char *name) {
  jclass local = (*env)->FindClass(env, name);
  if (local == NULL) return NULL;
  jclass global = (jclass)(*env)->NewGlobalRef(env, local);
  (*env)->DeleteLocalRef(env, local);
  return global;
}

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
  (void)reserved;
  JNIEnv *env;
  if ((*vm)->GetEnv(vm, (void **)&env, JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  jclass native_class = (*env)->FindClass(env, NATIVE_CLASS);
  if (native_class == NULL ||
      (vlauth_exception_class = global_class(env, PACKAGE "VlauthException")) == NULL ||
      (illegal_argument_class = global_class(env, "java/lang/IllegalArgumentException")) == NULL ||
      (illegal_state_class = global_class(env, "java/lang/IllegalStateException")) == NULL ||
      (out_of_memory_class = global_class(env, "java/lang/OutOfMemoryError")) == NULL)
    return JNI_ERR;
  if ((*env)->RegisterNatives(env, native_class, methods,
                              (jint)(sizeof methods / sizeof methods[0])) != 0)
    return JNI_ERR;
  (*env)->DeleteLocalRef(env, native_class);
  return JNI_VERSION_1_6;
}
