/*
 * msvc_consumer.c - a host of the Windows DLL built with Microsoft's ABI and linker, from the
 * release's files alone: include/vlauth.h, the import library made from the DLL's .def, and
 * the DLL. It uses no C runtime and no Windows header: the compiler's own <stdint.h> and
 * <stddef.h>, a handful of KERNEL32 functions declared below, its own entry point and its own
 * string helpers. Every string the library returns therefore goes back through vlauth_free():
 * this process has no heap of its own to confuse with the library's.
 *
 * It calls each of the twelve exports, checks answers that show the calls crossed the ABI
 * intact (64-bit time arguments, four-argument calls, per-thread error text, strings
 * released on another thread than the one that made them, no growth over many releases),
 * prints one line per check and a summary, and exits 0 only when every check passed.
 *
 * Built by tests/release/msvc_consumer.sh:
 *   clang --target=x86_64-pc-windows-msvc -ffreestanding -nostdlibinc ... -c msvc_consumer.c
 *   lld-link /entry:mainCRTStartup /subsystem:console /nodefaultlib msvc_consumer.obj
 *            kernel32.lib ostrevo-velunar-auth-session.lib
 */
#include <stddef.h>
#include <stdint.h>

#include "vlauth.h"

/* ---- KERNEL32, declared by hand (types as the Windows headers give them on x64) -------- */
#define KERNEL32_API __declspec(dllimport)
#define WINAPI __stdcall

typedef void *win_handle;

/* MEMORY_BASIC_INFORMATION on x64. */
typedef struct {
  void *base_address;
  void *allocation_base;
  uint32_t allocation_protect;
  uint16_t partition_id;
  size_t region_size;
  uint32_t state;
  uint32_t protect;
  uint32_t type;
} memory_info;

KERNEL32_API win_handle WINAPI GetStdHandle(uint32_t which);
KERNEL32_API int WINAPI WriteFile(win_handle file, const void *data, uint32_t size,
                                  uint32_t *written, void *overlapped);
KERNEL32_API __declspec(noreturn) void WINAPI ExitProcess(uint32_t code);
KERNEL32_API win_handle WINAPI CreateThread(void *attributes, size_t stack_size,
                                            uint32_t(WINAPI *start)(void *), void *argument,
                                            uint32_t flags, uint32_t *thread_id);
KERNEL32_API uint32_t WINAPI WaitForSingleObject(win_handle handle, uint32_t milliseconds);
KERNEL32_API int WINAPI CloseHandle(win_handle handle);
KERNEL32_API size_t WINAPI VirtualQuery(const void *address, memory_info *info, size_t size);

#define STD_OUTPUT_HANDLE ((uint32_t)-11)
#define WAIT_OBJECT_0 0u
#define MEM_COMMIT 0x1000u
#define MEM_PRIVATE 0x20000u

/* The sample session token: subject 11111111-2222-3333-4444-555555555555, e-mail
 * listener@example.com, issued 1700000000, expires 4102444800, permissions ["admin"]. */
#define SAMPLE_TOKEN                                                                         \
  "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0."                                                     \
  "eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJlbWFpbCI6Imxpc3RlbmVy"     \
  "QGV4YW1wbGUuY29tIiwiaXNzIjoiaHR0cHM6Ly9hdXRoLmV4YW1wbGUuY29tIiwiZXhwIjo0MTAyNDQ0ODAw"     \
  "LCJpYXQiOjE3MDAwMDAwMDAsInBlcm1pc3Npb25zIjpbImFkbWluIl19."                                \
  "c2FtcGxl"
#define SHORT_TOKEN "eyJhbGciOiJub25lIn0.e30.c2ln"
#define ISSUED 1700000000
#define EXPIRES INT64_C(4102444800) /* beyond 32 bits: a truncated argument would be < 0 */

/* ---- Tiny string helpers and output -------------------------------------------------- */
static size_t text_length(const char *s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

static int text_equal(const char *a, const char *b) {
  if (a == NULL || b == NULL) return a == b;
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

static int text_contains(const char *haystack, const char *needle) {
  if (haystack == NULL) return 0;
  for (; *haystack != '\0'; ++haystack) {
    size_t i = 0;
    while (needle[i] != '\0' && haystack[i] == needle[i]) ++i;
    if (needle[i] == '\0') return 1;
  }
  return 0;
}

static win_handle standard_output;

static void out(const char *s) {
  uint32_t written = 0;
  WriteFile(standard_output, s, (uint32_t)text_length(s), &written, NULL);
}

static void out_number(uint64_t value) {
  char digits[24];
  int at = (int)sizeof digits - 1;
  digits[at] = '\0';
  do {
    digits[--at] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out(digits + at);
}

static void out_signed(int64_t value) {
  if (value < 0) {
    out("-");
    out_number(0 - (uint64_t)value);
  } else {
    out_number((uint64_t)value);
  }
}

/* ---- Checks ----------------------------------------------------------------------------- */
static unsigned checks_run, checks_failed;

/* One line per check: the check's name, the input it was given (when `subject` is not null)
 * and, on failure, what was found (text, or null). */
static void report_case(int passed, const char *name, const char *subject, int show_subject,
                        const char *found, int show_found) {
  ++checks_run;
  if (!passed) ++checks_failed;
  out(passed ? "ok   " : "FAIL ");
  out(name);
  if (show_subject) {
    out(subject != NULL ? " \"" : " (null)");
    if (subject != NULL) {
      out(subject);
      out("\"");
    }
  }
  if (!passed && show_found) {
    out(": got ");
    if (found == NULL) {
      out("(null)");
    } else {
      out("\"");
      out(found);
      out("\"");
    }
  }
  out("\n");
}

static void report(int passed, const char *name, const char *found, int show_found) {
  report_case(passed, name, NULL, 0, found, show_found);
}

static void check_int(const char *name, int64_t found, int64_t expected) {
  report(found == expected, name, NULL, 0);
  if (found != expected) {
    out("     found ");
    out_signed(found);
    out(", expected ");
    out_signed(expected);
    out("\n");
  }
}

/* Compares a returned string with the expected one (null: a null result expected), then
 * releases it. */
static void check_result(const char *name, char *found, const char *expected) {
  report(text_equal(found, expected), name, found, 1);
  vlauth_free(found);
}

/* A returned string that must contain `needle`; released afterwards. */
static void check_result_has(const char *name, char *found, const char *needle) {
  report(text_contains(found, needle), name, found, 1);
  vlauth_free(found);
}

/* A refusal: the result is null and the calling thread's error text is `message`. The
 * error text is emptied first (a successful cookie does that), so a stale message from an
 * earlier call cannot pass for this one. */
typedef char *(*refused_call)(void);

static void empty_error_text(void) { vlauth_free(vlauth_build_cookie_value(SHORT_TOKEN)); }

static char *claims_of_garbage(void) { return vlauth_parse_jwt_claims_json("not-a-token", ISSUED); }
static char *claims_of_bad_base64(void) { return vlauth_parse_jwt_claims_json("a.=.c", ISSUED); }
static char *claims_of_array(void) { return vlauth_parse_jwt_claims_json("a.WzFd.c", ISSUED); }
static char *cookie_of_garbage(void) { return vlauth_build_cookie_value("not a token"); }
static char *login_ftp_base(void) {
  return vlauth_build_login_request_json("ftp://auth.example.com", "a@b.c", "pw");
}
static char *login_bad_email(void) {
  return vlauth_build_login_request_json("https://auth.example.com", "nobody", "pw");
}
static char *login_empty_password(void) {
  return vlauth_build_login_request_json("https://auth.example.com", "a@b.c", "");
}
static char *login_non_utf8_password(void) {
  return vlauth_build_login_request_json("https://auth.example.com", "a@b.c", "\xff");
}
static char *web_url_short_base(void) { return vlauth_build_web_login_url("http://a", NULL); }

static const struct {
  const char *name;
  refused_call call;
  const char *message;
} refusals[] = {
    {"claims of \"not-a-token\": malformed jwt", claims_of_garbage, "malformed jwt"},
    {"claims with payload \"=\": invalid jwt base64url payload", claims_of_bad_base64,
     "invalid jwt base64url payload"},
    {"claims with payload [1]: jwt payload is not json object", claims_of_array,
     "jwt payload is not json object"},
    {"cookie of \"not a token\": invalid jwt", cookie_of_garbage, "invalid jwt"},
    {"login request to ftp://: invalid auth_base_url", login_ftp_base, "invalid auth_base_url"},
    {"login request for \"nobody\": invalid email", login_bad_email, "invalid email"},
    {"login request with \"\": empty password", login_empty_password, "empty password"},
    {"login request with byte 0xff: invalid password", login_non_utf8_password,
     "invalid password"},
    {"web login url of http://a: invalid auth_base_url", web_url_short_base,
     "invalid auth_base_url"},
};

static void check_refusals(void) {
  size_t i;
  for (i = 0; i < sizeof refusals / sizeof refusals[0]; ++i) {
    char *result;
    const char *message;
    empty_error_text();
    result = refusals[i].call();
    message = vlauth_last_error();
    report(result == NULL && text_equal(message, refusals[i].message), refusals[i].name,
           result != NULL ? result : message, 1);
    vlauth_free(result);
  }
  /* A success empties the text again. */
  empty_error_text();
  report(text_equal(vlauth_last_error(), ""), "a successful cookie empties the error text",
         vlauth_last_error(), 1);
}

static const struct {
  const char *guid;
  int32_t expected;
} guids[] = {
    {"11111111-2222-3333-4444-555555555555", 0},
    {"ABCDEF01-abcd-EF01-2345-6789abcdefAB", 0},
    {"00000000-0000-0000-0000-000000000000", 0},
    {"{11111111-2222-3333-4444-555555555555}", -1},
    {"11111111-2222-3333-4444-55555555555", -1},
    {"1111111g-2222-3333-4444-555555555555", -1},
    {"11111111_2222-3333-4444-555555555555", -1},
    {"", -1},
    {NULL, -1},
};

static void check_guids(void) {
  size_t i;
  for (i = 0; i < sizeof guids / sizeof guids[0]; ++i) {
    const int32_t found = vlauth_is_valid_guid(guids[i].guid);
    report_case(found == guids[i].expected,
                guids[i].expected == 0 ? "is_valid_guid accepts" : "is_valid_guid refuses",
                guids[i].guid, 1, NULL, 0);
  }
}

static const struct {
  const char *text;
  const char *expected;
} extractions[] = {
    {"theme=dark; ov_token=" SHORT_TOKEN "; lang=en", SHORT_TOKEN},
    {"https://app.example.com/cb?token=" SHORT_TOKEN "#top", SHORT_TOKEN},
    {"ov_token=" SAMPLE_TOKEN, SAMPLE_TOKEN},
    {"xtoken=" SHORT_TOKEN, NULL},
    {"ov_token=not-a-token", NULL},
    {"", NULL},
    {NULL, NULL},
};

static void check_extractions(void) {
  size_t i;
  for (i = 0; i < sizeof extractions / sizeof extractions[0]; ++i) {
    char *found = vlauth_extract_token(extractions[i].text);
    report_case(text_equal(found, extractions[i].expected),
                extractions[i].expected != NULL ? "extract_token finds the token in"
                                                : "extract_token finds none in",
                extractions[i].text, 1, found, 1);
    vlauth_free(found);
  }
}

/* ---- Threads: each has its own error text; strings are released on any thread ---------- */
typedef struct {
  char *made_on_main;   /* released by the thread */
  char *made_on_thread; /* released by the main thread */
  int started_empty;
  int refused_with_own_message;
} thread_work;

static uint32_t WINAPI thread_main(void *argument) {
  thread_work *work = (thread_work *)argument;
  char *refused;
  work->started_empty = text_equal(vlauth_last_error(), "");
  refused = vlauth_build_cookie_value("not a token");
  work->refused_with_own_message =
      refused == NULL && text_equal(vlauth_last_error(), "invalid jwt");
  vlauth_free(work->made_on_main);
  work->made_on_main = NULL;
  work->made_on_thread = vlauth_extract_token("ov_token=" SHORT_TOKEN);
  return 0;
}

static void check_threads(void) {
  thread_work work;
  win_handle thread;
  char *refused;
  work.made_on_main = vlauth_build_cookie_value(SHORT_TOKEN);
  work.made_on_thread = NULL;
  work.started_empty = 0;
  work.refused_with_own_message = 0;
  refused = vlauth_parse_jwt_claims_json("not-a-token", ISSUED); /* main: "malformed jwt" */
  vlauth_free(refused);

  thread = CreateThread(NULL, 0, thread_main, &work, 0, NULL);
  report(thread != NULL && WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0,
         "a second thread (CreateThread) ran to its end", NULL, 0);
  if (thread != NULL) CloseHandle(thread);

  report(work.started_empty, "the new thread's error text starts empty", NULL, 0);
  report(work.refused_with_own_message, "the new thread reads its own refusal", NULL, 0);
  report(text_equal(vlauth_last_error(), "malformed jwt"),
         "the main thread's error text is untouched by the other thread", vlauth_last_error(), 1);
  report(work.made_on_main == NULL, "a string made on the main thread was released on the other",
         NULL, 0);
  check_result("a string made on the other thread, released on the main thread",
               work.made_on_thread, SHORT_TOKEN);
}

/* ---- Release: many results through vlauth_free() leave no growth ----------------------- */
/* Committed private memory of the process, summed over its address space: the library's C
 * runtime heap lives there. */
static uint64_t private_bytes(void) {
  uint64_t total = 0;
  const char *at = NULL;
  memory_info region;
  while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
    const char *end = (const char *)region.base_address + region.region_size;
    if (region.state == MEM_COMMIT && region.type == MEM_PRIVATE) total += region.region_size;
    if (end <= at) break;
    at = end;
  }
  return total;
}

static int one_round(void) {
  int missing = 0;
  char *results[6];
  int i;
  results[0] = vlauth_parse_jwt_claims_json(SAMPLE_TOKEN, ISSUED);
  results[1] = vlauth_session_policy_json(SAMPLE_TOKEN, ISSUED, NULL, NULL);
  results[2] = vlauth_build_login_request_json("https://auth.example.com", "a@b.c", "pw");
  results[3] = vlauth_build_web_login_url("https://auth.example.com", "/home?x=1");
  results[4] = vlauth_build_cookie_value(SAMPLE_TOKEN);
  results[5] = vlauth_extract_token("ov_token=" SAMPLE_TOKEN);
  for (i = 0; i < 6; ++i) {
    missing += results[i] == NULL;
    vlauth_free(results[i]);
  }
  return missing;
}

static void check_release(void) {
  enum { WARM_UP = 2000, ROUNDS = 20000 };
  const uint64_t allowed_growth = 1024 * 1024; /* a leak would be above 20 MB */
  uint64_t before, after;
  int missing = 0, i;
  for (i = 0; i < WARM_UP; ++i) missing += one_round();
  before = private_bytes();
  for (i = 0; i < ROUNDS; ++i) missing += one_round();
  after = private_bytes();
  check_int("none of 120,000 results of six exports was null", missing, 0);
  report(before != 0 && after <= before + allowed_growth,
         "releasing them with vlauth_free leaves private memory flat", NULL, 0);
  out("     private bytes before ");
  out_number(before);
  out(", after ");
  out_number(after);
  out("\n");
}

/* ---- The program ------------------------------------------------------------------------ */
static uint32_t run(void) {
  const char *version = vlauth_version();

  out("host: MSVC ABI, no C runtime; library " VLAUTH_VERSION_STRING
      " through its import library\n");

  report(text_equal(version, "1.0.0") && text_equal(version, VLAUTH_VERSION_STRING),
         "vlauth_version is \"1.0.0\"", version, 1);
  check_int("vlauth_abi_version is VLAUTH_ABI_VERSION (1)", vlauth_abi_version(),
            VLAUTH_ABI_VERSION);
  report(text_equal(vlauth_last_error(), ""), "the main thread's error text starts empty",
         vlauth_last_error(), 1);
  check_int("vlauth_selftest passes (0)", vlauth_selftest(), 0);
  vlauth_free(NULL); /* null does nothing */

  check_guids();

  check_result("claims of the sample token at its issue time",
               vlauth_parse_jwt_claims_json(SAMPLE_TOKEN, ISSUED),
               "{\"sub\":\"11111111-2222-3333-4444-555555555555\","
               "\"email\":\"listener@example.com\",\"iss\":\"https://auth.example.com\","
               "\"exp\":4102444800,\"iat\":1700000000,\"isExpired\":false,\"isAdmin\":true,"
               "\"hasValidGuid\":true,\"permissions\":[\"admin\"]}");
  check_result_has("claims at 4102444800 (a 64-bit now): expired",
                   vlauth_parse_jwt_claims_json(SAMPLE_TOKEN, EXPIRES), "\"isExpired\":true");

  check_extractions();
  check_result("cookie of the sample token", vlauth_build_cookie_value(SAMPLE_TOKEN),
               "ov_token=" SAMPLE_TOKEN);

  check_result("login request document",
               vlauth_build_login_request_json("https://auth.example.com//",
                                               "listener@example.com", "correct horse"),
               "{\"method\":\"POST\",\"url\":\"https://auth.example.com/api/login\","
               "\"contentType\":\"application/json\",\"body\":\"{\\\"email\\\":"
               "\\\"listener@example.com\\\",\\\"password\\\":\\\"correct horse\\\"}\"}");
  check_result("web login url with a redirect",
               vlauth_build_web_login_url("https://auth.example.com/", "app://signed-in?tab=home"),
               "https://auth.example.com/login?redirect=app%3A%2F%2Fsigned-in%3Ftab%3Dhome");
  check_result("web login url without a redirect",
               vlauth_build_web_login_url("https://auth.example.com", NULL),
               "https://auth.example.com/login");

  check_result("session policy, signed in, under the host's base URLs",
               vlauth_session_policy_json(SAMPLE_TOKEN, ISSUED, "https://dist.example.org/",
                                          "https://music.example.org//"),
               "{\"mode\":\"signed_in\",\"isSignedIn\":true,\"isAdmin\":true,"
               "\"canUseCloudLibrary\":true,\"canUseWishlist\":true,"
               "\"canImportLocalFiles\":true,\"canAddCustomFeeds\":true,"
               "\"userId\":\"11111111-2222-3333-4444-555555555555\","
               "\"email\":\"listener@example.com\","
               "\"userFeedBaseURL\":\"https://dist.example.org/music/"
               "11111111-2222-3333-4444-555555555555\","
               "\"playlistsApiURL\":\"https://music.example.org/playlists/api?format=json\","
               "\"worldApiURL\":\"https://music.example.org/world/api\","
               "\"searchApiURL\":\"https://music.example.org/search/api\","
               "\"wishlistApiURL\":\"https://music.example.org/wishlist/api/mine\"}");
  check_result_has("session policy at 4102444800 (a 64-bit now): guest",
                   vlauth_session_policy_json(SAMPLE_TOKEN, EXPIRES, NULL, NULL),
                   "{\"mode\":\"guest\",\"isSignedIn\":false,");
  check_result_has("session policy with the default base URLs",
                   vlauth_session_policy_json(SAMPLE_TOKEN, ISSUED, NULL, ""),
                   "\"wishlistApiURL\":\"https://music.example.com/wishlist/api/mine\"");

  check_refusals();
  check_threads();
  check_release();

  out_number(checks_run - checks_failed);
  out(" of ");
  out_number(checks_run);
  out(checks_failed == 0 ? " checks passed\n" : " checks passed: FAILED\n");
  return checks_failed == 0 ? 0u : 1u;
}

void __cdecl mainCRTStartup(void);

void __cdecl mainCRTStartup(void) {
  standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
  ExitProcess(run());
}
