// Times as people read them; see time_text.h. No formatting function of the C library: the
// inspector page's WebAssembly module has none (see bindings/node/wasm/no_float_format.c).
#include "time_text.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

struct CivilDate {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the well-known era
// arithmetic: 400-year eras of 146097 days, years counted from March).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // January and February count as months of the year before, so a leap day ends its year and the
  // day-of-year formula below needs no leap test.
  y -= m <= 2 ? 1 : 0;
  // Floor division: C++ division truncates toward zero, so subtracting 399 first puts year -1 in
  // era -1 rather than era 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
  // 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  // The same floor division as in days_from_civil, over days: subtracting 146096 puts any negative
  // count in the era below.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March (0) to February (11); 10 and 11 map back to January and February,
  // which belong to the next year, hence the +1 on the year below.
  const auto m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(std::int64_t y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1..12, as kDays is indexed with m - 1; time_text_parse checks the range before
  // calling.
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Exactly `width` decimal digits at `text[pos]`, or -1.
int fixed_digits(const char *text, std::size_t length, std::size_t pos, std::size_t width) {
  // Short text is refused before any byte past `length` is read; callers ask for at most four
  // digits, so `value` stays within 9999.
  if (length < pos + width) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Writes texts into a buffer of TIME_TEXT_SIZE bytes, which every text here fits.
class Writer {
 public:
  explicit Writer(char *out) : out_(out) {}
  // The NUL is written only here, so a text is terminated once its Writer goes out of scope, after
  // the last append.
  ~Writer() { *out_ = '\0'; }
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;

  Writer &text(const char *s) {
    while (*s != '\0') *out_++ = *s++;
    return *this;
  }
  // `n` in decimal, at least `width` digits.
  Writer &number(std::uint64_t n, int width = 1) {
    // Twenty digits hold the largest std::uint64_t; they are gathered least significant first and
    // copied out in reverse after any zero padding, e.g. number(7, 2) writes "07".
    char digits[20];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    for (int i = count; i < width; ++i) *out_++ = '0';
    while (count > 0) *out_++ = digits[--count];
    return *this;
  }
  // "1 day", "3 days".
  Writer &count(std::uint64_t n, const char *unit) {
    number(n).text(" ").text(unit);
    return n == 1 ? *this : text("s");
  }

 private:
  char *out_;
};

std::uint64_t magnitude(std::int64_t n) {
  // Negating in unsigned arithmetic: the lowest std::int64_t has no positive counterpart, yet its
  // magnitude, 2^63, fits here.
  return n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

}  // namespace

extern "C" char *time_text_utc(std::int64_t seconds, char out[TIME_TEXT_SIZE]) {
  // Division truncates toward zero, so before the epoch `rest` is negative and borrows a day: -1
  // gives day -1 and 86399, i.e. 1969-12-31T23:59:59Z.
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    days -= 1;
  }
  const CivilDate date = civil_from_days(days);
  const auto time_of_day = static_cast<std::uint64_t>(rest);
  Writer w(out);
  // Years 0..9999 are zero-padded to four digits, e.g. "0042"; others take a sign and no padding,
  // e.g. "-1" or "+10000".
  if (date.year >= 0 && date.year <= 9999) {
    w.number(static_cast<std::uint64_t>(date.year), 4);
  } else {
    w.text(date.year < 0 ? "-" : "+").number(magnitude(date.year));
  }
  w.text("-").number(static_cast<std::uint64_t>(date.month), 2);
  w.text("-").number(static_cast<std::uint64_t>(date.day), 2);
  w.text("T").number(time_of_day / 3600, 2);
  w.text(":").number(time_of_day / 60 % 60, 2);
  w.text(":").number(time_of_day % 60, 2).text("Z");
  return out;
}

extern "C" char *time_text_duration(std::uint64_t seconds, char out[TIME_TEXT_SIZE]) {
  constexpr std::uint64_t kMinute = 60, kHour = 3600, kDay = 86400, kYear = 365 * kDay;
  Writer w(out);
  // Each branch takes the largest unit that fits and adds the next only when non-zero: 7980 gives
  // 2 h and 780 / 60 = 13 min; 3600 gives just "1 h".
  if (seconds < kMinute) {
    w.number(seconds).text(" s");
  } else if (seconds < kHour) {
    w.number(seconds / kMinute).text(" min");
    if (seconds % kMinute != 0) w.text(" ").number(seconds % kMinute).text(" s");
  } else if (seconds < kDay) {
    w.number(seconds / kHour).text(" h");
    if (seconds % kHour / kMinute != 0) w.text(" ").number(seconds % kHour / kMinute).text(" min");
  } else if (seconds < kYear) {
    w.count(seconds / kDay, "day");
    if (seconds % kDay / kHour != 0) w.text(" ").number(seconds % kDay / kHour).text(" h");
  } else {
    w.count(seconds / kYear, "year");
    if (seconds % kYear / kDay != 0) w.text(" ").count(seconds % kYear / kDay, "day");
  }
  return out;
}

extern "C" std::uint64_t time_text_distance(std::int64_t from, std::int64_t to) {
  // Unsigned arithmetic is modular, so the difference is exact whatever the signs.
  const auto a = static_cast<std::uint64_t>(from);
  const auto b = static_cast<std::uint64_t>(to);
  // E.g. from -5 and to 3 give 8; from the lowest to the highest std::int64_t gives 2^64 - 1,
  // which still fits.
  return to >= from ? b - a : a - b;
}

extern "C" int time_text_parse(const char *text, std::size_t length, std::int64_t *seconds) {
  if (length == 0) return 0;
  // Only a length of 10 or 20 with "-" at index 4 is a stamp, and text[4] is read only then;
  // "1700000000" has a digit there and is read as seconds.
  const bool stamp = length == 10 || length == 20;
  if (!stamp || text[4] != '-') {
    std::int64_t value = 0;
    const char *last = text + length;
    // from_chars accepts a leading "-" but no "+" or spaces, reports a value beyond std::int64_t
    // as an error, and `end` must reach the last byte.
    const auto [end, error] = std::from_chars(text, last, value);
    if (error != std::errc() || end != last) return 0;
    *seconds = value;
    return 1;
  }
  const int y = fixed_digits(text, length, 0, 4);
  const int m = fixed_digits(text, length, 5, 2);
  const int d = fixed_digits(text, length, 8, 2);
  // The month is range-checked before days_in_month indexes its table; a field that failed to
  // parse is -1, which m < 1 or d < 1 also catches.
  if (y < 0 || text[7] != '-' || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return 0;
  std::int64_t value = days_from_civil(y, m, d) * kSecondsPerDay;
  if (length == 20) {
    const int hh = fixed_digits(text, length, 11, 2);
    const int mi = fixed_digits(text, length, 14, 2);
    const int ss = fixed_digits(text, length, 17, 2);
    if (text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z' || hh < 0 ||
        hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59) {
      return 0;
    }
    // At most 23 * 3600 + 59 * 60 + 59 = 86399, so the time stays inside its day.
    value += hh * 3600 + mi * 60 + ss;
  }
  *seconds = value;
  return 1;
}
