/* The words of `vlauth inspect` for the inspector page's JavaScript (library.mjs): the report
 * (tools/inspect_report.h) and the time texts (tools/time_text.h), read part by part from the
 * module's memory. The page keeps one report at a time; times cross as BigInt. */
#include <stdint.h>
#include <string.h>

#include "inspect_report.h"
#include "time_text.h"

int vli_report(const char *token, int64_t now, const char *dist, const char *music);
int vli_report_section(int index);
const char *vli_report_text(int index, int field);
const char *vli_time_utc(int64_t seconds);
const int64_t *vli_parse_time(const char *text);

static inspect_report *report;

/* Makes the report of `token` at `now` under the base URLs (null or "": the defaults) in place
 * of the last one: its number of parts, or -1 for want of memory. */
int vli_report(const char *token, int64_t now, const char *dist, const char *music) {
  inspect_report_free(report);
  report = inspect_report_make(token, now, dist, music);
  return report != NULL ? (int)inspect_report_count(report) : -1;
}

/* The section of part `index` of the report (enum inspect_section), or -1. */
int vli_report_section(int index) {
  const inspect_part *part = report != NULL && index >= 0
                                 ? inspect_report_part(report, (size_t)index)
                                 : NULL;
  return part != NULL ? part->section : -1;
}

/* A text of part `index`: its name (`field` 0), value (1) or note (2); null when there is
 * no such part. */
const char *vli_report_text(int index, int field) {
  const inspect_part *part = report != NULL && index >= 0
                                 ? inspect_report_part(report, (size_t)index)
                                 : NULL;
  if (part == NULL) return NULL;
  return field == 0 ? part->name : field == 1 ? part->value : part->note;
}

/* "2023-11-14T22:13:20Z", valid until the next call. */
const char *vli_time_utc(int64_t seconds) {
  static char text[TIME_TEXT_SIZE];
  return time_text_utc(seconds, text);
}

/* The time `text` names as `vlauth --now` takes it: the address of its seconds (valid until
 * the next call), or null. */
const int64_t *vli_parse_time(const char *text) {
  static int64_t seconds;
  return time_text_parse(text, strlen(text), &seconds) ? &seconds : NULL;
}
