/* The report of `vlauth inspect`, in words: a token's claims with their times as UTC and
 * relative to now, the session it gives and, for a guest, why; for a token the library
 * refuses, what is wrong and where. The tool prints it (vlauth_cli.cpp); the inspector page
 * (tools/inspector), built to WebAssembly with the library, lays it out. Both say the same
 * words because both take them from here.
 *
 * A report is a list of parts, each a section, a name, a value and a note. Every text is
 * printable: the bytes below 0x20 and 0x7f that a token may carry are shown as "\xNN", so
 * that no control byte of a token's maker reaches a terminal; other bytes are left as they
 * are (UTF-8 passes through).
 *
 * Plain C interface; a report lives on the heap until inspect_report_free(). No global
 * state: reports may be made on any number of threads. */
#ifndef VLAUTH_TOOL_INSPECT_REPORT_H
#define VLAUTH_TOOL_INSPECT_REPORT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum inspect_section {
  /* "now": the time the report is made for, as UTC. */
  INSPECT_NOW = 0,
  /* A token the library accepts: "sub", "email", "iss", "iat", "exp", "permissions", in
   * this order. The value is the claim ("none" when it is absent); the note, "" or what
   * the tool shows in parentheses after it: whether "sub" is a GUID, the times relative to
   * now ("issued 3 days ago", "expires in 2 h 13 min", "never expires"). */
  INSPECT_CLAIM = 1,
  /* The session policy, every member in the library's order: "yes", "no", the text, or
   * "none" for null. Also for a refused token (the guest's policy). */
  INSPECT_SESSION = 2,
  /* A guest whose token was accepted: one "why" per reason ("no subject (sub)", "the
   * subject (sub) is not a GUID", "expired 3 days 2 h ago, at 2100-01-01T00:00:00Z"). */
  INSPECT_WHY = 3,
  /* A refusal: "why", the library's message and, when the first offending byte was found,
   * what is wrong there ("malformed jwt: the payload is empty"); then, for a token that is
   * not empty, "at" (where: "at payload character 3 (token character 23)"), "excerpt" (the
   * token around that byte, "…" where it goes on) and "caret" (a "^" under that byte).
   * A report with a refusal has no claims and no reasons. */
  INSPECT_REFUSAL = 4,
  /* A payload that is not a JSON object, decoded, around the byte where reading stopped:
   * "before", "at" (the character holding that byte; "" when the text ended too soon) and
   * "after", with "…" where the payload goes on. The tool does not show these. */
  INSPECT_DECODED = 5
};

typedef struct inspect_part {
  int section;       /* enum inspect_section */
  const char *name;  /* never null */
  const char *value; /* never null */
  const char *note;  /* never null; "" when there is none */
} inspect_part;

typedef struct inspect_report inspect_report;

/* The report of `token` (null counts as empty) at `now`, seconds since the epoch, under the
 * distribution and music base URLs (null or "": the defaults). Null only for want of memory.
 * Release it with inspect_report_free(). */
inspect_report *inspect_report_make(const char *token, int64_t now, const char *dist_base_url,
                                    const char *music_base_url);

/* Releases a report; null does nothing. */
void inspect_report_free(inspect_report *report);

/* The number of parts. */
size_t inspect_report_count(const inspect_report *report);

/* Part `index` (from 0), or null past the last. Valid until the report is released. */
const inspect_part *inspect_report_part(const inspect_report *report, size_t index);

#ifdef __cplusplus
}
#endif

#endif
