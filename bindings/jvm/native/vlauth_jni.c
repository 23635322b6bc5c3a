/* The native methods of org.ostrevo.vlauth.Native: the library's functions for the JVM.
 *
 *   - Text crosses as byte arrays of real UTF-8, not JNI's modified UTF-8 (which writes a
 *     character beyond the Basic Multilingual Plane as two surrogates, and is slow): Text.java
 *     encodes the arguments (refusing U+0000 and lone surrogates; a token's U+0000 is made a
 *     byte no token holds here, read_token) and decodes the results.
 *   - How a call ended is the library's verdict, given by the call itself: a refusal is
 *     VlauthException with the verdict's message, memory running out OutOfMemoryError. No
 *     error text of the thread is read, so no earlier call's message can pass for an answer.
 *   - The typed results (Claims, SessionPolicy, LoginRequest) are the library's values packed
 *     by its packer (documents.h) into one byte array, the calling thread's (which Java keeps
 *     from call to call) when it is large enough, else a new one; Documents.java (generated
 *     from src/documents.json) unpacks it:
 *
 *       8 bytes   the number of slots times 2, plus 1 when the text is all ASCII
 *       8 bytes   the packed value's length in bytes, all of it
 *       8 bytes   each slot, in the machine's byte order
 *       the text  its places counted in bytes
 *
 *     The *Json methods give the library's writers' text instead.
 *
 * JNI_OnLoad registers the methods, so it is the only symbol this library exports. */
#include <jni.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "documents.h"
#include "vlauth.h"

#define NATIVE_CLASS "org/ostrevo/vlauth/Native"

static jclass vlauth_exception_class;
static jclass out_of_memory_class;

/* ---- Verdicts ----------------------------------------------------------------------- */

static void throw_out_of_memory(JNIEnv *env) {
  (*env)->ThrowNew(env, out_of_memory_class, "out of memory in the vlauth library");
}

/* After a call without an answer: what a reader threw stays; a refusal is VlauthException
 * with the library's message; anything else is memory running out. */
static void throw_verdict(JNIEnv *env, vlauth_verdict verdict) {
  if ((*env)->ExceptionCheck(env)) return;
  if (verdict.outcome == VLAUTH_REFUSED && (unsigned)verdict.message < VLAUTH_MESSAGE_COUNT)
    (*env)->ThrowNew(env, vlauth_exception_class, vlauth_message_texts[verdict.message]);
  else
    throw_out_of_memory(env);
}

/* ---- Arguments: byte arrays of UTF-8, copied with a NUL after them ------------------- */

enum { SMALL_ARG = 2048 };

typedef struct {
  char *text; /* NULL for a null argument */
  size_t len;
  char small[SMALL_ARG];
} arg_bytes;

/* Returns false with an exception pending when memory runs out. */
static bool read_arg(JNIEnv *env, jbyteArray bytes, arg_bytes *arg) {
  arg->text = NULL;
  if (bytes == NULL) return true;
  const jsize n = (*env)->GetArrayLength(env, bytes);
  arg->len = (size_t)n;
  arg->text = (size_t)n < sizeof arg->small ? arg->small : (char *)malloc((size_t)n + 1);
  if (arg->text == NULL) {
    throw_out_of_memory(env);
    return false;
  }
  (*env)->GetByteArrayRegion(env, bytes, 0, n, (jbyte *)arg->text);
  arg->text[n] = '\0';
  return true;
}

/* A token: its bytes as read_arg copies them, with each NUL (U+0000 in the Java string, which
 * Java does not look for) made 0x80, which no token holds: the library refuses the token
 * instead of taking the text before it, and Java then says what is wrong with it. */
static bool read_token(JNIEnv *env, jbyteArray bytes, arg_bytes *arg) {
  if (!read_arg(env, bytes, arg)) return false;
  if (arg->text == NULL) return true;
  for (char *nul; (nul = (char *)memchr(arg->text, '\0', arg->len)) != NULL;) *nul = (char)0x80;
  return true;
}

static void release_arg(arg_bytes *arg) {
  if (arg->text != arg->small) free(arg->text);
}

/* ---- Results ------------------------------------------------------------------------ */

static jbyteArray java_bytes(JNIEnv *env, const char *bytes, size_t n) {
  jbyteArray array = (*env)->NewByteArray(env, (jsize)n);
  if (array != NULL) (*env)->SetByteArrayRegion(env, array, 0, (jsize)n, (const jbyte *)bytes);
  return array;
}

/* A text of the library as a byte array, released; null stays null. */
static jbyteArray take_text(JNIEnv *env, char *text) {
  if (text == NULL) return NULL;
  jbyteArray array = java_bytes(env, text, strlen(text));
  vlauth_free(text);
  return array;
}

/* Where a packed value goes: the caller's array (the thread's, which Java keeps from call to
 * call) when it is large enough, else a new one. */
typedef struct {
  JNIEnv *env;
  jbyteArray out;
} packed_request;

enum { HEADER = 2 };

/* Room for a packed value: on the stack for a usual one (slots and text of a claims value
 * with a few dozen permissions), else on the heap. */
enum { SMALL_PACKED = 4096 / sizeof(int64_t) };

typedef struct {
  int64_t *slots; /* the header, then the slots */
  char *text;
  size_t bytes; /* all of it */
  int64_t small[SMALL_PACKED];
} packing;

static bool begin_packing(JNIEnv *env, packing *p, vlauth_packed_size size) {
  if (size.bytes > INT32_MAX ||
      size.slots > (INT32_MAX - size.bytes) / sizeof(int64_t) - HEADER) {
    throw_out_of_memory(env); /* more than a Java array holds */
    return false;
  }
  p->bytes = (HEADER + size.slots) * sizeof(int64_t) + size.bytes;
  p->slots = p->bytes <= sizeof p->small ? p->small : (int64_t *)malloc(p->bytes);
  if (p->slots == NULL) {
    throw_out_of_memory(env);
    return false;
  }
  p->slots[0] = (int64_t)size.slots * 2;
  p->slots[1] = (int64_t)p->bytes;
  p->text = (char *)(p->slots + HEADER + size.slots);
  return true;
}

/* The packed value in the request's array, or in a new one when it does not fit; null with
 * an exception pending when that cannot be made. */
static jbyteArray end_packing(const packed_request *request, packing *p, bool ascii) {
  JNIEnv *env = request->env;
  p->slots[0] += ascii;
  jbyteArray array = request->out;
  if ((*env)->GetArrayLength(env, array) >= (jsize)p->bytes)
    (*env)->SetByteArrayRegion(env, array, 0, (jsize)p->bytes, (const jbyte *)p->slots);
  else
    array = java_bytes(env, (const char *)p->slots, p->bytes);
  if (p->slots != p->small) free(p->slots);
  return array;
}

/* The readers that pack a value; their context is a packed_request. */
#define PACKING_READER(name, type)                                                  \
  static void *pack_##name(const type *value, void *context) {                    \
    const packed_request *request = (const packed_request *)context;              \
    packing p;                                                                     \
    if (!begin_packing(request->env, &p, vlauth_##name##_packed_size(value))) return NULL; \
    return end_packing(request, &p,                                                \
                       vlauth_pack_##name(value, p.slots + HEADER, p.text, false)); \
  }
PACKING_READER(claims, vlauth_claims)
PACKING_READER(session_policy, vlauth_session_policy)
PACKING_READER(login_request, vlauth_login_request)

/* A reader's result as the method's: a packed value as it is, a written text as bytes. */
static jbyteArray result(JNIEnv *env, void *answer, bool packed, vlauth_verdict verdict) {
  if (answer == NULL) {
    throw_verdict(env, verdict);
    return NULL;
  }
  return packed ? (jbyteArray)answer : take_text(env, (char *)answer);
}

/* ---- The calls ---------------------------------------------------------------------- */

/* Each document as its text (out null) or packed (into out, or a new array). */

static jbyteArray claims(JNIEnv *env, jbyteArray token, jlong now, jbyteArray out) {
  arg_bytes t;
  if (!read_token(env, token, &t)) return NULL;
  packed_request request = {env, out};
  vlauth_verdict verdict = {VLAUTH_OUT_OF_MEMORY, VLAUTH_MESSAGE_COUNT};
  void *answer = out != NULL
                     ? vlauth_read_claims(t.text, now, pack_claims, &request, &verdict)
                     : vlauth_read_claims(t.text, now, vlauth_write_claims, NULL, &verdict);
  release_arg(&t);
  return result(env, answer, out != NULL, verdict);
}

static jbyteArray JNICALL claims_packed(JNIEnv *env, jclass cls, jbyteArray token, jlong now,
                                        jbyteArray out) {
  (void)cls;
  return claims(env, token, now, out);
}

static jbyteArray JNICALL claims_json(JNIEnv *env, jclass cls, jbyteArray token, jlong now) {
  (void)cls;
  return claims(env, token, now, NULL);
}

static jbyteArray policy(JNIEnv *env, jbyteArray token, jlong now, jbyteArray dist,
                         jbyteArray music, jbyteArray out) {
  arg_bytes t, d, m;
  void *answer = NULL;
  packed_request request = {env, out};
  vlauth_verdict verdict = {VLAUTH_OUT_OF_MEMORY, VLAUTH_MESSAGE_COUNT};
  if (!read_arg(env, token, &t)) return NULL;
  if (read_arg(env, dist, &d)) {
    if (read_arg(env, music, &m)) {
      answer = vlauth_read_session_policy(
          t.text, now, d.text, m.text, out != NULL ? pack_session_policy : vlauth_write_session_policy,
          &request, &verdict);
      release_arg(&m);
    }
    release_arg(&d);
  }
  release_arg(&t);
  if ((*env)->ExceptionCheck(env)) return NULL;
  return result(env, answer, out != NULL, verdict);
}

static jbyteArray JNICALL policy_packed(JNIEnv *env, jclass cls, jbyteArray token, jlong now,
                                        jbyteArray dist, jbyteArray music, jbyteArray out) {
  (void)cls;
  return policy(env, token, now, dist, music, out);
}

static jbyteArray JNICALL policy_json(JNIEnv *env, jclass cls, jbyteArray token, jlong now,
                                      jbyteArray dist, jbyteArray music) {
  (void)cls;
  return policy(env, token, now, dist, music, NULL);
}

static jbyteArray login(JNIEnv *env, jbyteArray base, jbyteArray email, jbyteArray password,
                        jbyteArray out) {
  arg_bytes b, e, p;
  void *answer = NULL;
  packed_request request = {env, out};
  vlauth_verdict verdict = {VLAUTH_OUT_OF_MEMORY, VLAUTH_MESSAGE_COUNT};
  if (!read_arg(env, base, &b)) return NULL;
  if (read_arg(env, email, &e)) {
    if (read_arg(env, password, &p)) {
      answer = vlauth_read_login_request(
          b.text, e.text, p.text, out != NULL ? pack_login_request : vlauth_write_login_request,
          &request, &verdict);
      release_arg(&p);
    }
    release_arg(&e);
  }
  release_arg(&b);
  if ((*env)->ExceptionCheck(env)) return NULL;
  return result(env, answer, out != NULL, verdict);
}

static jbyteArray JNICALL login_packed(JNIEnv *env, jclass cls, jbyteArray base,
                                       jbyteArray email, jbyteArray password, jbyteArray out) {
  (void)cls;
  return login(env, base, email, password, out);
}

static jbyteArray JNICALL login_json(JNIEnv *env, jclass cls, jbyteArray base, jbyteArray email,
                                     jbyteArray password) {
  (void)cls;
  return login(env, base, email, password, NULL);
}

static jbyteArray JNICALL web_login_url(JNIEnv *env, jclass cls, jbyteArray base,
                                        jbyteArray redirect) {
  (void)cls;
  arg_bytes b, r;
  char *url = NULL;
  vlauth_verdict verdict = {VLAUTH_OUT_OF_MEMORY, VLAUTH_MESSAGE_COUNT};
  if (!read_arg(env, base, &b)) return NULL;
  if (read_arg(env, redirect, &r)) {
    url = vlauth_make_web_login_url(b.text, r.text, &verdict);
    release_arg(&r);
  }
  release_arg(&b);
  if ((*env)->ExceptionCheck(env)) return NULL;
  return result(env, url, false, verdict);
}

static jbyteArray JNICALL cookie_value(JNIEnv *env, jclass cls, jbyteArray token) {
  (void)cls;
  arg_bytes t;
  if (!read_token(env, token, &t)) return NULL;
  vlauth_verdict verdict = {VLAUTH_OUT_OF_MEMORY, VLAUTH_MESSAGE_COUNT};
  char *cookie = vlauth_make_cookie_value(t.text, &verdict);
  release_arg(&t);
  return result(env, cookie, false, verdict);
}

/* Null both for no token and for want of memory, as the C function answers. */
static jbyteArray JNICALL extract_token(JNIEnv *env, jclass cls, jbyteArray text) {
  (void)cls;
  arg_bytes t;
  if (!read_arg(env, text, &t)) return NULL;
  char *token = vlauth_extract_token(t.text);
  release_arg(&t);
  return take_text(env, token);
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

/* ---- Registration ------------------------------------------------------------------- */

static JNINativeMethod methods[] = {
    {"parseClaimsPacked", "([BJ[B)[B", (void *)claims_packed},
    {"parseClaimsJson", "([BJ)[B", (void *)claims_json},
    {"sessionPolicyPacked", "([BJ[B[B[B)[B", (void *)policy_packed},
    {"sessionPolicyJson", "([BJ[B[B)[B", (void *)policy_json},
    {"loginRequestPacked", "([B[B[B[B)[B", (void *)login_packed},
    {"loginRequestJson", "([B[B[B)[B", (void *)login_json},
    {"webLoginUrl", "([B[B)[B", (void *)web_login_url},
    {"extractToken", "([B)[B", (void *)extract_token},
    {"cookieValue", "([B)[B", (void *)cookie_value},
    {"isValidGuid", "([B)Z", (void *)is_valid_guid},
    {"selftest", "()I", (void *)selftest},
    {"version", "()Ljava/lang/String;", (void *)version},
    {"abiVersion", "()I", (void *)abi_version},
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
      (vlauth_exception_class = global_class(env, "org/ostrevo/vlauth/VlauthException")) ==
          NULL ||
      (out_of_memory_class = global_class(env, "java/lang/OutOfMemoryError")) == NULL)
    return JNI_ERR;
  if ((*env)->RegisterNatives(env, native_class, methods,
                              (jint)(sizeof methods / sizeof methods[0])) != 0)
    return JNI_ERR;
  (*env)->DeleteLocalRef(env, native_class);
  return JNI_VERSION_1_6;
}
