/* A Windows host built against another C runtime than the library's DLL (msvcr120.dll
 * here, msvcrt.dll there), as hosts built with another compiler are. Each heap belongs to
 * its own runtime, so a string the DLL returns must go back through vlauth_free(), never
 * through the host's free(). This host calls every export that returns a string many
 * thousands of times, releases each result with vlauth_free(), and checks that the
 * process's memory does not grow: a leaked or misrouted string would show there.
 * Exit status 0 when all holds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "vlauth.h"

#define ROUNDS 20000

static const char token[] =
    "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0."
    "eyJzdWIiOiIxMTExMTExMS0yMjIyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCJlbWFpbCI6Imxpc3RlbmVy"
    "QGV4YW1wbGUuY29tIiwiaXNzIjoiaHR0cHM6Ly9hdXRoLmV4YW1wbGUuY29tIiwiZXhwIjo0MTAyNDQ0ODAw"
    "LCJpYXQiOjE3MDAwMDAwMDAsInBlcm1pc3Npb25zIjpbImFkbWluIl19."
    "c2VsZnRlc3Q";

static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* Releases a result after checking that it is there. */
static void release(char *text, const char *what) {
  check(text != NULL && text[0] != '\0', what);
  vlauth_free(text);
}

static void one_round(void) {
  release(vlauth_parse_jwt_claims_json(token, 1700000000), "claims");
  release(vlauth_session_policy_json(token, 1700000000, NULL, NULL), "policy");
  release(vlauth_build_login_request_json("https://auth.example.com", "listener@example.com",
                                          "pass word"),
          "login request");
  release(vlauth_build_web_login_url("https://auth.example.com", "/home?x=1"), "login url");
  release(vlauth_build_cookie_value(token), "cookie");
  release(vlauth_extract_token("theme=dark; ov_token=a.b.c"), "extract");
}

/* Committed private memory of the process, summed over its address space: every heap
 * (the host runtime's, the library runtime's, the system's) lives there. */
static SIZE_T private_bytes(void) {
  SIZE_T total = 0;
  const char *at = NULL;
  MEMORY_BASIC_INFORMATION region;
  while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    if ((const char *)region.BaseAddress + region.RegionSize <= at) break;
    at = (const char *)region.BaseAddress + region.RegionSize;
  }
  return total;
}

int main(void) {
  int i;
  SIZE_T before, after;
  char *own;

  /* Two different runtimes are in the process: the host's and the library's. */
  check(GetModuleHandleA("msvcr120.dll") != NULL, "the host runs on msvcr120.dll");
  check(GetModuleHandleA("msvcrt.dll") != NULL, "the library runs on msvcrt.dll");

  /* The host's own heap works beside the library's. */
  own = (char *)malloc(64);
  check(own != NULL, "the host's malloc");
  free(own);

  for (i = 0; i < 2000; ++i) one_round(); /* both heaps reach their working size */
  before = private_bytes();
  check(before != 0, "VirtualQuery");
  for (i = 0; i < ROUNDS; ++i) one_round();
  after = private_bytes();
  /* Six strings a round: a leak of even 16 bytes each would be about 1.9 MB. */
  printf("%d rounds of six strings: private bytes %lu -> %lu\n", ROUNDS,
         (unsigned long)before, (unsigned long)after);
  check(after <= before + 256 * 1024, "memory stays put");

  check(vlauth_selftest() == 0, "self-test");
  if (failures != 0) return 1;
  puts("other C runtime host: passed");
  return 0;
}
