/* Times as people read them: ISO-8601 UTC stamps, durations such as "2 h 13 min", and the
 * --now argument. The library takes seconds since the epoch; the tool and the inspector page
 * speak to people.
 *
 * Plain C interface; the texts are written into the caller's buffer, nothing is allocated. */
#ifndef VLAUTH_TOOL_TIME_TEXT_H
#define VLAUTH_TOOL_TIME_TEXT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room for every text below, its NUL included. */
#define TIME_TEXT_SIZE 40

/* "2023-11-14T22:13:20Z" (proleptic Gregorian calendar, UTC) into `out`, which it returns.
 * Years outside 0000..9999 take a sign and as many digits as they need, so every int64_t
 * has a text. */
char *time_text_utc(int64_t seconds, char out[TIME_TEXT_SIZE]);

/* The length of a span of time in its two largest units, the second left out when it is
 * zero: "45 s", "1 min 30 s", "2 h 13 min", "3 days", "1 day 4 h", "76 years 5 days".
 * A year counts 365 days. Written into `out`, which it returns. */
char *time_text_duration(uint64_t seconds, char out[TIME_TEXT_SIZE]);

/* `to - from` as an unsigned magnitude, whatever the two values. */
uint64_t time_text_distance(int64_t from, int64_t to);

/* A time as people type it: seconds since the epoch ("1700000000", "-5"), a UTC stamp
 * "YYYY-MM-DDTHH:MM:SSZ", or a date "YYYY-MM-DD" (its midnight, UTC). 1 with `*seconds`
 * set, or 0 when the `length` bytes at `text` are none of these or out of range. */
int time_text_parse(const char *text, size_t length, int64_t *seconds);

#ifdef __cplusplus
}
#endif

#endif
