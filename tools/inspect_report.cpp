// The report of `vlauth inspect`; see inspect_report.h. Built into the tool and into the
// inspector page's WebAssembly module, which has neither exceptions nor a C++ heap nor the C
// library's formatting functions: the texts are written here by hand into malloc'd memory,
// and a failed allocation fails the whole report.
#include "inspect_report.h"

#include <yyjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <vlauth.h>

#include "time_text.h"
#include "token_fault.h"

struct inspect_report {
  inspect_part *parts;
  std::size_t count;
  std::size_t capacity;
  bool failed;  // memory ran out: the report is not given out
};

namespace {

// The library's words for a null it leaves unexplained, as its C++ API has them.
constexpr const char kNoMemoryOrUtf8[] = "out of memory or text that is not valid UTF-8";

// "…" in UTF-8: where an excerpt is cut.
constexpr const char kMore[] = "\xE2\x80\xA6";

// A text being written, on the heap. Once memory runs out the text is lost: failed().
class Text {
 public:
  Text() = default;
  explicit Text(const char *text) { add(text); }
  Text(Text &&other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_),
        failed_(other.failed_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  Text &operator=(Text &&) = delete;
  ~Text() { std::free(data_); }

  Text &add(const char *text, std::size_t length) {
    if (!reserve(length)) return *this;
    if (length != 0) std::memcpy(data_ + size_, text, length);
    size_ += length;
    data_[size_] = '\0';
    return *this;
  }
  Text &add(const char *text) { return add(text, std::strlen(text)); }
  Text &add_number(std::uint64_t n) {
    char digits[20];
    std::size_t at = sizeof digits;
    do {
      digits[--at] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    return add(digits + at, sizeof digits - at);
  }
  Text &add_duration(std::int64_t from, std::int64_t to) {
    char text[TIME_TEXT_SIZE];
    return add(time_text_duration(time_text_distance(from, to), text));
  }
  Text &add_utc(std::int64_t seconds) {
    char text[TIME_TEXT_SIZE];
    return add(time_text_utc(seconds, text));
  }
  // A token's bytes come from whoever made it: control bytes are shown as "\xNN", never
  // written as they are.
  Text &add_printable(const char *text, std::size_t length) {
    static const char kHex[] = "0123456789abcdef";
    std::size_t from = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x20 && byte != 0x7f) continue;
      add(text + from, i - from);
      const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
      add(escaped, sizeof escaped);
      from = i + 1;
    }
    return add(text + from, length - from);
  }

  bool failed() const { return failed_; }
  std::size_t size() const { return size_; }
  const char *c_str() const { return data_ != nullptr ? data_ : ""; }

 private:
  bool reserve(std::size_t more) {
    if (failed_) return false;
    if (data_ != nullptr && more < capacity_ - size_) return true;
    std::size_t capacity = capacity_ != 0 ? capacity_ : 64;
    while (capacity - size_ <= more) capacity *= 2;
    auto *grown = static_cast<char *>(std::realloc(data_, capacity));
    if (grown == nullptr) {
      failed_ = true;
      return false;
    }
    data_ = grown;
    capacity_ = capacity;
    return true;
  }

  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool failed_ = false;
};

char *copy(const char *text, std::size_t length) {
  auto *out = static_cast<char *>(std::malloc(length + 1));
  if (out != nullptr) {
    if (length != 0) std::memcpy(out, text, length);
    out[length] = '\0';
  }
  return out;
}

void add_part(inspect_report *report, int section, const char *name, const Text &value,
              const Text &note) {
  if (report->failed || value.failed() || note.failed()) {
    report->failed = true;
    return;
  }
  if (report->count == report->capacity) {
    const std::size_t capacity = report->capacity != 0 ? report->capacity * 2 : 32;
    auto *grown = static_cast<inspect_part *>(
        std::realloc(report->parts, capacity * sizeof(inspect_part)));
    if (grown == nullptr) {
      report->failed = true;
      return;
    }
    report->parts = grown;
    report->capacity = capacity;
  }
  char *const texts[3] = {copy(name, std::strlen(name)), copy(value.c_str(), value.size()),
                          copy(note.c_str(), note.size())};
  if (texts[0] == nullptr || texts[1] == nullptr || texts[2] == nullptr) {
    for (char *text : texts) std::free(text);
    report->failed = true;
    return;
  }
  report->parts[report->count++] = {section, texts[0], texts[1], texts[2]};
}

void add_part(inspect_report *report, int section, const char *name, const Text &value) {
  add_part(report, section, name, value, Text());
}

// ---- Reading the library's documents ------------------------------------------------------

// A document the library returned, read; released with it.
class Document {
 public:
  explicit Document(char *text)
      : text_(text), doc_(text != nullptr ? yyjson_read(text, std::strlen(text), 0) : nullptr) {}
  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;
  ~Document() {
    yyjson_doc_free(doc_);
    vlauth_free(text_);
  }
  bool returned() const { return text_ != nullptr; }
  yyjson_val *root() const { return yyjson_doc_get_root(doc_); }

 private:
  char *text_;
  yyjson_doc *doc_;
};

struct Bytes {
  const char *data;
  std::size_t size;
};

Bytes string_of(yyjson_val *value) {
  const char *text = yyjson_get_str(value);
  return text != nullptr ? Bytes{text, yyjson_get_len(value)} : Bytes{"", 0};
}

Bytes string_member(yyjson_val *object, const char *key) {
  return string_of(yyjson_obj_get(object, key));
}

bool flag_member(yyjson_val *object, const char *key) {
  return yyjson_get_bool(yyjson_obj_get(object, key));
}

std::int64_t int_member(yyjson_val *object, const char *key) {
  yyjson_val *value = yyjson_obj_get(object, key);
  if (yyjson_is_sint(value)) return yyjson_get_sint(value);
  // The library writes signed 64-bit values; a positive one reads back as unsigned.
  if (yyjson_is_uint(value)) return static_cast<std::int64_t>(yyjson_get_uint(value));
  return 0;
}

// A claim's text as shown: "none" when it is empty.
Text shown(Bytes text) {
  Text out;
  if (text.size == 0) return Text("none");
  out.add_printable(text.data, text.size);
  return out;
}

// ---- A token the library accepts ----------------------------------------------------------

Text issued_note(std::int64_t iat, std::int64_t now) {
  Text note;
  if (iat == 0) return note;
  if (iat <= now) return std::move(note.add("issued ").add_duration(iat, now).add(" ago"));
  return std::move(note.add_duration(iat, now).add(" in the future"));
}

Text expiry_note(std::int64_t exp, std::int64_t now, bool expired) {
  Text note;
  if (exp == 0) return Text("never expires");
  if (exp < 0) return Text("not after 1970: never expires");
  if (expired) return std::move(note.add("expired ").add_duration(exp, now).add(" ago"));
  if (now <= 0) return Text("not expired: no current time");
  return std::move(note.add("expires in ").add_duration(exp, now));
}

Text time_value(std::int64_t seconds) {
  Text value;
  if (seconds == 0) return Text("none");
  return std::move(value.add_utc(seconds));
}

void add_claims(inspect_report *report, yyjson_val *claims, std::int64_t now) {
  const Bytes sub = string_member(claims, "sub");
  const char *guid = flag_member(claims, "hasValidGuid") ? "valid GUID" : "not a valid GUID";
  add_part(report, INSPECT_CLAIM, "sub", shown(sub), Text(sub.size != 0 ? guid : ""));
  add_part(report, INSPECT_CLAIM, "email", shown(string_member(claims, "email")));
  add_part(report, INSPECT_CLAIM, "iss", shown(string_member(claims, "iss")));
  const std::int64_t iat = int_member(claims, "iat");
  add_part(report, INSPECT_CLAIM, "iat", time_value(iat), issued_note(iat, now));
  const std::int64_t exp = int_member(claims, "exp");
  add_part(report, INSPECT_CLAIM, "exp", time_value(exp),
           expiry_note(exp, now, flag_member(claims, "isExpired")));
  Text permissions;
  yyjson_val *element = nullptr;
  yyjson_arr_iter iter = yyjson_arr_iter_with(yyjson_obj_get(claims, "permissions"));
  while ((element = yyjson_arr_iter_next(&iter)) != nullptr) {
    const Bytes permission = string_of(element);
    if (permissions.size() != 0) permissions.add(", ");
    permissions.add_printable(permission.data, permission.size);
  }
  add_part(report, INSPECT_CLAIM, "permissions",
           permissions.size() != 0 ? std::move(permissions) : Text("none"));
}

// Every member of the policy: "yes", "no", the text or "none". Whether it is a guest's.
bool add_session(inspect_report *report, yyjson_val *policy) {
  bool guest = false;
  yyjson_val *key = nullptr;
  yyjson_obj_iter members = yyjson_obj_iter_with(policy);
  while ((key = yyjson_obj_iter_next(&members)) != nullptr) {
    yyjson_val *value = yyjson_obj_iter_get_val(key);
    Text text;
    if (yyjson_is_bool(value)) {
      text.add(yyjson_get_bool(value) ? "yes" : "no");
    } else if (yyjson_is_str(value)) {
      const Bytes member = string_of(value);
      text.add_printable(member.data, member.size);
    } else {
      text.add("none");
    }
    if (yyjson_equals_str(key, "mode") && yyjson_equals_str(value, "guest")) guest = true;
    add_part(report, INSPECT_SESSION, yyjson_get_str(key), text);
  }
  return guest;
}

// Why a session whose token was accepted is a guest's: the subject, the expiry or both.
void add_reasons(inspect_report *report, yyjson_val *claims, std::int64_t now) {
  if (string_member(claims, "sub").size == 0) {
    add_part(report, INSPECT_WHY, "why", Text("no subject (sub)"));
  } else if (!flag_member(claims, "hasValidGuid")) {
    add_part(report, INSPECT_WHY, "why", Text("the subject (sub) is not a GUID"));
  }
  if (flag_member(claims, "isExpired")) {
    const std::int64_t exp = int_member(claims, "exp");
    Text why("expired ");
    add_part(report, INSPECT_WHY, "why", why.add_duration(exp, now).add(" ago, at ").add_utc(exp));
  }
}

// ---- A token the library refuses ----------------------------------------------------------

// Where `fault` lies in the `length` bytes of `token`, e.g. "at payload character 3 (token
// character 23)", and for a JSON fault, which decoded byte.
Text fault_position(const char *token, std::size_t length, const token_fault &fault) {
  static const char *const kSegments[] = {"header", "payload", "signature"};
  const char *segment = kSegments[fault.segment];
  const std::size_t start = fault.offset - fault.segment_offset;
  const void *dot = std::memchr(token + start, '.', length - start);
  const std::size_t end = dot != nullptr ? static_cast<std::size_t>(
                                               static_cast<const char *>(dot) - token)
                                         : length;
  Text text;
  if (fault.offset == length) {
    text.add("at the end of the token");
  } else if (fault.segment_offset == end - start) {
    text.add("at the end of the ").add(segment);
  } else {
    text.add("at ").add(segment).add(" character ").add_number(fault.segment_offset + 1);
    text.add(" (token character ").add_number(fault.offset + 1).add(")");
  }
  if (fault.has_decoded_offset) {
    if (fault.decoded_offset < fault.decoded_length) {
      text.add("; decoded payload byte ").add_number(fault.decoded_offset + 1);
      text.add(" of ").add_number(fault.decoded_length);
    } else {
      text.add("; the end of the decoded payload (").add_number(fault.decoded_length);
      text.add(" bytes)");
    }
  }
  return text;
}

// The token around the offending byte, cut with "…" where it goes on, and a line with a
// caret under that byte. The bytes before it are token characters and dots: one column each.
void add_pointer(inspect_report *report, const char *token, std::size_t length,
                 std::size_t offset) {
  constexpr std::size_t kBefore = 30, kAfter = 31;
  const std::size_t from = offset >= kBefore ? offset - kBefore : 0;
  const std::size_t to = length - offset > kAfter ? offset + kAfter : length;
  Text excerpt;
  if (from > 0) excerpt.add(kMore);
  excerpt.add_printable(token + from, to - from);
  if (to < length) excerpt.add(kMore);
  add_part(report, INSPECT_REFUSAL, "excerpt", excerpt);
  Text caret;
  for (std::size_t i = (from > 0 ? 1 : 0) + (offset - from); i != 0; --i) caret.add(" ");
  add_part(report, INSPECT_REFUSAL, "caret", caret.add("^"));
}

// The decoded payload around byte `offset`, at most kAround bytes each side: before it, the
// character holding it (none at the end) and after it.
void add_decoded(inspect_report *report, const char *token, std::size_t offset) {
  constexpr std::size_t kAround = 300;
  std::size_t length = 0;
  char *decoded = token_fault_decode_payload(token, &length);
  if (decoded == nullptr) {  // the fault finder decoded it a moment ago
    report->failed = true;
    return;
  }
  const std::size_t from = offset > kAround ? offset - kAround : 0;
  const std::size_t to = length - offset > kAround ? offset + kAround : length;
  std::size_t end = offset;
  if (end < length) {
    ++end;
    while (end < length && (static_cast<unsigned char>(decoded[end]) & 0xc0) == 0x80) ++end;
  }
  Text before;
  if (from > 0) before.add(kMore);
  add_part(report, INSPECT_DECODED, "before", before.add_printable(decoded + from, offset - from));
  Text at;
  add_part(report, INSPECT_DECODED, "at", at.add_printable(decoded + offset, end - offset));
  Text after;
  after.add_printable(decoded + end, to > end ? to - end : 0);
  if (to < length) after.add(kMore);
  add_part(report, INSPECT_DECODED, "after", after);
  std::free(decoded);
}

// The library's refusal of `token`, with what is wrong and where when that can be found.
// Where the fault finder does not come to the library's own message, the message alone.
void add_refusal(inspect_report *report, const char *token, const char *message) {
  token_fault fault;
  const int step = token_fault_find(token, &fault);
  if (step == TOKEN_FAULT_NONE || step == TOKEN_FAULT_MEMORY ||
      std::strcmp(fault.message, message) != 0) {
    add_part(report, INSPECT_REFUSAL, "why", Text(message));
    return;
  }
  Text why(fault.message);
  add_part(report, INSPECT_REFUSAL, "why", why.add(": ").add(fault.reason));
  const std::size_t length = std::strlen(token);
  if (length == 0) return;
  add_part(report, INSPECT_REFUSAL, "at", fault_position(token, length, fault));
  add_pointer(report, token, length, fault.offset);
  if (fault.has_decoded_offset) add_decoded(report, token, fault.decoded_offset);
}

void build(inspect_report *report, const char *token, std::int64_t now, const char *dist,
           const char *music) {
  Document claims(vlauth_parse_jwt_claims_json(token, now));
  if (!claims.returned()) {
    const char *message = vlauth_last_error();
    add_refusal(report, token, message[0] != '\0' ? message : kNoMemoryOrUtf8);
    // The guest's policy that such a token gives (the tool stops at the refusal).
    const Document policy(vlauth_session_policy_json(token, now, dist, music));
    if (policy.root() != nullptr) add_session(report, policy.root());
    return;
  }
  const Document policy(vlauth_session_policy_json(token, now, dist, music));
  if (!policy.returned()) {
    add_part(report, INSPECT_REFUSAL, "why", Text(kNoMemoryOrUtf8));
    return;
  }
  if (claims.root() == nullptr || policy.root() == nullptr) {
    report->failed = true;
    return;
  }
  Text now_text;
  add_part(report, INSPECT_NOW, "now", now_text.add_utc(now));
  add_claims(report, claims.root(), now);
  if (add_session(report, policy.root())) add_reasons(report, claims.root(), now);
}

}  // namespace

extern "C" inspect_report *inspect_report_make(const char *token, std::int64_t now,
                                               const char *dist_base_url,
                                               const char *music_base_url) {
  auto *report = static_cast<inspect_report *>(std::calloc(1, sizeof(inspect_report)));
  if (report == nullptr) return nullptr;
  build(report, token != nullptr ? token : "", now, dist_base_url, music_base_url);
  if (report->failed) {
    inspect_report_free(report);
    return nullptr;
  }
  return report;
}

extern "C" void inspect_report_free(inspect_report *report) {
  if (report == nullptr) return;
  for (std::size_t i = 0; i < report->count; ++i) {
    std::free(const_cast<char *>(report->parts[i].name));
    std::free(const_cast<char *>(report->parts[i].value));
    std::free(const_cast<char *>(report->parts[i].note));
  }
  std::free(report->parts);
  std::free(report);
}

extern "C" std::size_t inspect_report_count(const inspect_report *report) {
  return report->count;
}

extern "C" const inspect_part *inspect_report_part(const inspect_report *report,
                                                    std::size_t index) {
  return index < report->count ? &report->parts[index] : nullptr;
}
