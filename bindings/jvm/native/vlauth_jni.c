/* The native methods of org.ostrevo.vlauth.Native: the library's twelve functions for the JVM.
 *
 * Two things JNI would get wrong without a word are done otherwise here:
 *
 *   - Text. JNI's *StringUTF* functions speak modified UTF-8 (a character beyond the Basic
 *     Multilingual Plane as two three-byte surrogates, U+0000 as two bytes), and are slow.
 *     Text crosses as byte arrays of real UTF-8 instead: Text.java encodes the arguments
 *     (refusing U+0000 and lone surrogates, which C strings of UTF-8 cannot carry) and
 *     decodes the results.
 *   - The error text. It is the calling OS thread's, and a virtual thread or a coroutine may
 *     run its next native call on another OS thread, so it is read here, in the same native
 *     call that failed, and thrown as VlauthException carrying the library's exact message.
 *     A null whose text is not one of the function's own messages is memory running out:
 *     OutOfMemoryError.
 *
 * The three documents (claims, session policy, login request) are taken from the library's
 * builders before they are written (document_readers.h), which also tell memory running out
 * from a refusal: as their text, or for the typed results (Claims, SessionPolicy,
 * LoginRequest) as their values packed in one byte array (Fields.java reads it). Nothing here
 * decides anything the documents do not say. JNI_OnLoad registers the methods, so it is the
 * only symbol this library exports. */
#include <jni.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <yyjson.h>

#include "document_fields.h"
#include "document_readers.h"
#include "vlauth.h"

#define NATIVE_CLASS "org/ostrevo/vlauth/Native"
#define PACKAGE "org/ostrevo/vlauth/"

static jclass vlauth_exception_class;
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

/* The cookie and the web login URL leave the error text as it was when memory runs out, so
 * a message an earlier call left could pass for a refusal. When the text is one of the
 * coming call's own messages, it is emptied first (a cookie that the library accepts
 * empties it). Returns 1 when that failed (memory ran out): a null result then cannot be
 * told from a refusal, and is taken for memory running out. */
static int forget_stale_message(const char *const *messages) {
  if (!is_among(vlauth_last_error(), messages)) return 0;
  char *cookie = vlauth_build_cookie_value("e.e.e");
  vlauth_free(cookie);
  return cookie == NULL;
}

/* ---- Text in and out: byte arrays of UTF-8 ------------------------------------------- */

enum { SMALL_BYTES = 2048 };

typedef struct {
  char *text; /* NUL-terminated; NULL for a null argument */
  char small[SMALL_BYTES];
} arg_bytes;

static void release_arg(arg_bytes *arg) {
  if (arg->text != NULL && arg->text != arg->small) free(arg->text);
  arg->text = NULL;
}

/* Copies the bytes of `bytes` (UTF-8 without U+0000: Text.java checked) into `arg`, with a
 * NUL after them. Returns 0 with an exception pending when memory runs out. */
static int read_arg(JNIEnv *env, jbyteArray bytes, arg_bytes *arg) {
  arg->text = NULL;
  if (bytes == NULL) return 1;
  const jsize n = (*env)->GetArrayLength(env, bytes);
  arg->text = (size_t)n < sizeof arg->small ? arg->small : (char *)malloc((size_t)n + 1);
  if (arg->text == NULL) {
    throw_out_of_memory(env);
    return 0;
  }
  (*env)->GetByteArrayRegion(env, bytes, 0, n, (jbyte *)arg->text);
  arg->text[n] = '\0';
  return 1;
}

static jbyteArray java_bytes(JNIEnv *env, const char *text) {
  const jsize n = (jsize)strlen(text);
  jbyteArray bytes = (*env)->NewByteArray(env, n);
  if (bytes != NULL) (*env)->SetByteArrayRegion(env, bytes, 0, n, (const jbyte *)text);
  return bytes;
}

/* A result of the library as a byte array, released; null stays null. */
static jbyteArray take_bytes(JNIEnv *env, char *result) {
  if (result == NULL) return NULL;
  jbyteArray bytes = java_bytes(env, result);
  vlauth_free(result);
  return bytes;
}

/* ---- The documents' values ---------------------------------------------------------- */

/* The packed values, as Fields.java reads them: for each member of the document (in the
 * order of its table in document_fields.h, which Fields.java follows) a tag, then its value:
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

static unsigned char *put_string(unsigned char *p, yyjson_mut_val *v) {
  const size_t n = yyjson_mut_get_len(v);
  *p++ = TAG_STRING;
  p = put_u32(p, (uint32_t)n);
  memcpy(p, yyjson_mut_get_str(v), n);
  return p + n;
}

/* The bytes the members' values (vlauth_find_members found them) pack into, added to *size.
 * Returns 0 when a length does not fit in its four bytes. */
static int packed_size(const vlauth_member *members, yyjson_mut_val **values, size_t *size) {
  for (size_t m = 0; members[m].key != NULL; ++m) {
    yyjson_mut_val *v = values[m];
    switch (members[m].kind) {
      case 'S':
      case 's':
        if (yyjson_mut_is_null(v)) {
          *size += 1;
          break;
        }
        if (yyjson_mut_get_len(v) > INT32_MAX) return 0;
        *size += 5 + yyjson_mut_get_len(v);
        break;
      case 'b':
        *size += 1;
        break;
      case 'i':
        *size += 9;
        break;
      case 'l': {
        size_t i, count;
        yyjson_mut_val *item;
        if (yyjson_mut_arr_size(v) > INT32_MAX) return 0;
        *size += 5;
        yyjson_mut_arr_foreach(v, i, count, item) {
          if (yyjson_mut_get_len(item) > INT32_MAX) return 0;
          *size += 5 + yyjson_mut_get_len(item);
        }
        break;
      }
      default:
        return 0;
    }
  }
  return 1;
}

static void pack_members(unsigned char *p, const vlauth_member *members,
                         yyjson_mut_val **values) {
  for (size_t m = 0; members[m].key != NULL; ++m) {
    yyjson_mut_val *v = values[m];
    switch (members[m].kind) {
      case 'S':
      case 's':
        if (yyjson_mut_is_null(v))
          *p++ = TAG_NULL;
        else
          p = put_string(p, v);
        break;
      case 'b':
        *p++ = yyjson_mut_get_bool(v) ? TAG_TRUE : TAG_FALSE;
        break;
      case 'i': {
        const uint64_t n = (uint64_t)vlauth_member_int(v);
        *p++ = TAG_INT64;
        p = put_u32(p, (uint32_t)(n >> 32));
        p = put_u32(p, (uint32_t)n);
        break;
      }
      case 'l': {
        size_t i, count;
        yyjson_mut_val *item;
        *p++ = TAG_LIST;
        p = put_u32(p, (uint32_t)yyjson_mut_arr_size(v));
        yyjson_mut_arr_foreach(v, i, count, item) p = put_string(p, item);
        break;
      }
      default:
        break;
    }
  }
}

enum { SMALL_PACKED = 2048 };

/* What document_values needs: the JNI environment and the members to pack. */
typedef struct {
  JNIEnv *env;
  const vlauth_member *members;
} values_request;

/* The document's members packed into a new byte array: a vlauth_document_reader, given a
 * values_request. Returns null with an exception pending on failure. */
static void *document_values(yyjson_mut_doc *doc, void *context) {
  const values_request *request = (const values_request *)context;
  JNIEnv *env = request->env;
  yyjson_mut_val *values[VLAUTH_MAX_MEMBERS];
  size_t size = 0;
  if (!vlauth_find_members(doc, request->members, values) ||
      !packed_size(request->members, values, &size) || size > INT32_MAX) {
    (*env)->ThrowNew(env, illegal_state_class, "the vlauth library's document has another shape");
    return NULL;
  }
  unsigned char small[SMALL_PACKED];
  unsigned char *bytes = size <= sizeof small ? small : (unsigned char *)malloc(size);
  if (bytes == NULL) {
    throw_out_of_memory(env);
    return NULL;
  }
  pack_members(bytes, request->members, values);
  jbyteArray result = (*env)->NewByteArray(env, (jsize)size);
  if (result != NULL) (*env)->SetByteArrayRegion(env, result, 0, (jsize)size, (jbyte *)bytes);
  if (bytes != small) free(bytes);
  return result;
}

/* ---- The calls ---------------------------------------------------------------------- */

/* Each document comes in two forms: as text (the *_json methods; the library writes it), or
 * as its values packed for the typed result (the *_fields methods). */

/* After a builder's null result: nothing more when its reader has thrown already;
 * OutOfMemoryError when memory ran out; otherwise the refusal, one of `messages`. */
static void throw_for_null(JNIEnv *env, bool no_memory, const char *const *messages) {
  if ((*env)->ExceptionCheck(env)) return;
  if (no_memory)
    throw_out_of_memory(env);
  else
    throw_refusal(env, messages, 0);
}

static void *claims_call(JNIEnv *env, jbyteArray token, jlong now, vlauth_document_reader read,
                         void *context) {
  arg_bytes t;
  if (!read_arg(env, token, &t)) return NULL;
  bool no_memory;
  void *result = vlauth_read_claims(t.text, (int64_t)now, read, context, &no_memory);
  if (result == NULL) throw_for_null(env, no_memory, claims_messages);
  release_arg(&t);
  return result;
}

static jbyteArray JNICALL claims_json(JNIEnv *env, jclass cls, jbyteArray token, jlong now) {
  (void)cls;
  return take_bytes(env, (char *)claims_call(env, token, now, vlauth_write_document, NULL));
}

static jbyteArray JNICALL claims_fields(JNIEnv *env, jclass cls, jbyteArray token, jlong now) {
  (void)cls;
  values_request request = {env, vlauth_claims_members};
  return (jbyteArray)claims_call(env, token, now, document_values, &request);
}

static void *policy_call(JNIEnv *env, jbyteArray token, jlong now, jbyteArray dist,
                         jbyteArray music, vlauth_document_reader read, void *context) {
  arg_bytes t, d, m;
  void *result = NULL;
  if (!read_arg(env, token, &t)) return NULL;
  if (read_arg(env, dist, &d)) {
    if (read_arg(env, music, &m)) {
      result = vlauth_read_session_policy(t.text, (int64_t)now, d.text, m.text, read, context);
      /* The session policy refuses nothing: a null is memory running out. */
      if (result == NULL) throw_for_null(env, true, NULL);
      release_arg(&m);
    }
    release_arg(&d);
  }
  release_arg(&t);
  return result;
}

static jbyteArray JNICALL policy_json(JNIEnv *env, jclass cls, jbyteArray token, jlong now,
                                   jbyteArray dist, jbyteArray music) {
  (void)cls;
  return take_bytes(
      env, (char *)policy_call(env, token, now, dist, music, vlauth_write_document, NULL));
}

static jbyteArray JNICALL policy_fields(JNIEnv *env, jclass cls, jbyteArray token, jlong now,
                                        jbyteArray dist, jbyteArray music) {
  (void)cls;
  values_request request = {env, vlauth_policy_members};
  return (jbyteArray)policy_call(env, token, now, dist, music, document_values, &request);
}

static void *login_call(JNIEnv *env, jbyteArray base, jbyteArray email, jbyteArray password,
                        vlauth_document_reader read, void *context) {
  arg_bytes b, e, p;
  void *result = NULL;
  if (!read_arg(env, base, &b)) return NULL;
  if (read_arg(env, email, &e)) {
    if (read_arg(env, password, &p)) {
      bool no_memory;
      result = vlauth_read_login_request(b.text, e.text, p.text, read, context, &no_memory);
      if (result == NULL) throw_for_null(env, no_memory, login_messages);
      release_arg(&p);
    }
    release_arg(&e);
  }
  release_arg(&b);
  return result;
}

static jbyteArray JNICALL login_json(JNIEnv *env, jclass cls, jbyteArray base, jbyteArray email,
                                  jbyteArray password) {
  (void)cls;
  return take_bytes(
      env, (char *)login_call(env, base, email, password, vlauth_write_document, NULL));
}

static jbyteArray JNICALL login_fields(JNIEnv *env, jclass cls, jbyteArray base, jbyteArray email,
                                       jbyteArray password) {
  (void)cls;
  values_request request = {env, vlauth_login_request_members};
  return (jbyteArray)login_call(env, base, email, password, document_values, &request);
}

static jbyteArray JNICALL web_login_url(JNIEnv *env, jclass cls, jbyteArray base,
                                        jbyteArray redirect) {
  (void)cls;
  arg_bytes b, r;
  char *url = NULL;
  if (!read_arg(env, base, &b)) return NULL;
  if (read_arg(env, redirect, &r)) {
    const int stale = forget_stale_message(web_login_messages);
    url = vlauth_build_web_login_url(b.text, r.text);
    if (url == NULL) throw_refusal(env, web_login_messages, stale);
    release_arg(&r);
  }
  release_arg(&b);
  return take_bytes(env, url);
}

static jbyteArray JNICALL extract_token(JNIEnv *env, jclass cls, jbyteArray text) {
  (void)cls;
  arg_bytes t;
  if (!read_arg(env, text, &t)) return NULL;
  char *token = vlauth_extract_token(t.text);
  release_arg(&t);
  return take_bytes(env, token);
}

static jbyteArray JNICALL cookie_value(JNIEnv *env, jclass cls, jbyteArray token) {
  (void)cls;
  arg_bytes t;
  if (!read_arg(env, token, &t)) return NULL;
  const int stale = forget_stale_message(cookie_messages);
  char *cookie = vlauth_build_cookie_value(t.text);
  if (cookie == NULL) throw_refusal(env, cookie_messages, stale);
  release_arg(&t);
  return take_bytes(env, cookie);
}

static jboolean JNICALL is_valid_guid(JNIEnv *env, jclass cls, jbyteArray text) {
  (void)cls;
  arg_bytes t;
  if (!read_arg(env, text, &t)) return JNI_FALSE;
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
  return (*env)->NewStringUTF(env, vlauth_version()); /* ASCII */
}

static jint JNICALL abi_version(JNIEnv *env, jclass cls) {
  (void)env, (void)cls;
  return (jint)vlauth_abi_version();
}

/* ---- Bytes: the C functions as they are, for the tests ----------------------------- */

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
  arg_bytes xa, ya, za;
  xa.text = ya.text = za.text = NULL;
  jbyteArray result = NULL;
  if (read_arg(env, a, &xa) && read_arg(env, b, &ya) && read_arg(env, c, &za)) {
    const char *x = xa.text, *y = ya.text, *z = za.text;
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
      default: (*env)->ThrowNew(env, illegal_state_class, "no such function"); break;
    }
    if (is_integer) {
      snprintf(number, sizeof number, "%ld", (long)integer);
      result = java_bytes(env, number);
    } else if (text != NULL) {
      result = java_bytes(env, text);
      vlauth_free(text);
    }
  }
  release_arg(&xa);
  release_arg(&ya);
  release_arg(&za);
  return result;
}

static jbyteArray JNICALL last_error(JNIEnv *env, jclass cls) {
  (void)cls;
  return java_bytes(env, vlauth_last_error());
}

/* ---- Registration ------------------------------------------------------------------- */

static JNINativeMethod methods[] = {
    {"parseClaimsJson", "([BJ)[B", (void *)claims_json},
    {"parseClaimsFields", "([BJ)[B", (void *)claims_fields},
    {"sessionPolicyJson", "([BJ[B[B)[B", (void *)policy_json},
    {"sessionPolicyFields", "([BJ[B[B)[B", (void *)policy_fields},
    {"loginRequestJson", "([B[B[B)[B", (void *)login_json},
    {"loginRequestFields", "([B[B[B)[B", (void *)login_fields},
    {"webLoginUrl", "([B[B)[B", (void *)web_login_url},
    {"extractToken", "([B)[B", (void *)extract_token},
    {"cookieValue", "([B)[B", (void *)cookie_value},
    {"isValidGuid", "([B)Z", (void *)is_valid_guid},
    {"selftest", "()I", (void *)selftest},
    {"version", "()Ljava/lang/String;", (void *)version},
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
      (illegal_state_class = global_class(env, "java/lang/IllegalStateException")) == NULL ||
      (out_of_memory_class = global_class(env, "java/lang/OutOfMemoryError")) == NULL)
    return JNI_ERR;
  if ((*env)->RegisterNatives(env, native_class, methods,
                              (jint)(sizeof methods / sizeof methods[0])) != 0)
    return JNI_ERR;
  (*env)->DeleteLocalRef(env, native_class);
  return JNI_VERSION_1_6;
}
