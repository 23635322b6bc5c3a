/* For the tests only: the JNI library built with a heap that fails on request
 * (the target vlauth_jni_faults). Every malloc, calloc and realloc of the library, yyjson
 * and the glue is linked to the functions here (-Wl,--wrap=...), which forward to the C
 * library's unless the calling thread asked for a failure:
 *
 *   AllocationFailureProbe.failAllocation(n, keep)   the n-th allocation from now on (0:
 *                                  the next) on this thread returns null, and with `keep`
 *                                  every one after it too
 *   AllocationFailureProbe.failurePending()   true when no allocation failed; ends the
 *                                  failures
 *
 * The JVM's own allocations are not linked here and never fail. */
#include <jni.h>
#include <stddef.h>

void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *ptr, size_t size);
void *__wrap_malloc(size_t size);
void *__wrap_calloc(size_t count, size_t size);
void *__wrap_realloc(void *ptr, size_t size);
JNIEXPORT void JNICALL Java_org_ostrevo_vlauth_AllocationFailureProbe_failAllocation(
    JNIEnv *env, jclass cls, jint n, jboolean keep);
JNIEXPORT jboolean JNICALL Java_org_ostrevo_vlauth_AllocationFailureProbe_failurePending(
    JNIEnv *env, jclass cls);

static __thread long countdown = -1; /* allocations to let through; -1: no failure asked */
static __thread int keep_failing;      /* after the first failure, fail every one */
static __thread int failed;            /* a failure came */

static int fails(void) {
  if (countdown < 0) return 0;
  if (countdown > 0) {
    --countdown;
    return 0;
  }
  failed = 1;
  if (!keep_failing) countdown = -1;
  return 1;
}

void *__wrap_malloc(size_t size) { return fails() ? NULL : __real_malloc(size); }

void *__wrap_calloc(size_t count, size_t size) {
  return fails() ? NULL : __real_calloc(count, size);
}

void *__wrap_realloc(void *ptr, size_t size) {
  return fails() ? NULL : __real_realloc(ptr, size);
}

JNIEXPORT void JNICALL Java_org_ostrevo_vlauth_AllocationFailureProbe_failAllocation(
    JNIEnv *env, jclass cls, jint n, jboolean keep) {
  (void)env, (void)cls;
  countdown = n;
  keep_failing = keep == JNI_TRUE;
  failed = 0;
}

JNIEXPORT jboolean JNICALL Java_org_ostrevo_vlauth_AllocationFailureProbe_failurePending(
    JNIEnv *env, jclass cls) {
  (void)env, (void)cls;
  const int pending = !failed;
  countdown = -1;
  failed = 0;
  return pending ? JNI_TRUE : JNI_FALSE;
}
