// The native half of the package: each function hands its arguments to one vlauth_ export
// and gives back what it returned, as a JavaScript value. The JavaScript half (lib/api.js)
// has already checked every argument: strings are well-formed and hold no U+0000, times are
// integers. So a string converts to UTF-8 without loss, and the C library sees exactly the
// text the caller passed.
//
// The module's only state, the numbers it shares with JavaScript, belongs to each instance
// (napi_set_instance_data), so it is context-aware: it can be loaded by several worker
// threads and more than once. The library's error text is per thread, and a worker is a
// thread, so each reads its own messages.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <node_api.h>

#include "vlauth.h"

namespace {

// Throws the pending error, if any, back to JavaScript; used for failures of Node-API itself.
#define NAPI_OK(call)                                                         \
  do {                                                                        \
    if ((call) != napi_ok) {                                                  \
      bool pending = false;                                                   \
      napi_is_exception_pending(env, &pending);                               \
      if (!pending) napi_throw_error(env, nullptr, "Node-API call failed");   \
      return nullptr;                                                         \
    }                                                                         \
  } while (0)

// A string argument as NUL-terminated UTF-8. The JavaScript side let through only
// well-formed strings without U+0000, so V8's conversion is exact. Tokens and URLs fit the
// inline buffer; longer texts take the heap.
class Utf8Arg {
 public:
  Utf8Arg() = default;
  Utf8Arg(const Utf8Arg &) = delete;
  Utf8Arg &operator=(const Utf8Arg &) = delete;
  ~Utf8Arg() {
    if (heap_ != nullptr) free(heap_);
  }

  // Reads `value`, a string, or null/undefined (the C null). False with an exception pending
  // on failure.
  bool read(napi_env env, napi_value value) {
    napi_valuetype type;
    if (napi_typeof(env, value, &type) != napi_ok) return false;
    if (type == napi_null || type == napi_undefined) return true;
    size_t copied = 0;
    if (napi_get_value_string_utf8(env, value, inline_, sizeof inline_, &copied) != napi_ok)
      return false;
    // A character of up to four bytes that did not fit stops the copy early, so only a copy
    // that ends more than four bytes short of the buffer is surely whole.
    if (copied + 4 < sizeof inline_) {
      ptr_ = inline_;
      return true;
    }
    size_t length = 0;
    if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return false;
    heap_ = static_cast<char *>(malloc(length + 1));
    if (heap_ == nullptr) {
      napi_throw_error(env, nullptr, "out of memory");
      return false;
    }
    if (napi_get_value_string_utf8(env, value, heap_, length + 1, &copied) != napi_ok)
      return false;
    ptr_ = heap_;
    return true;
  }

  const char *get() const { return ptr_; }

 private:
  char inline_[4096];
  char *heap_ = nullptr;
  const char *ptr_ = nullptr;
};

// A string returned by the library, released with vlauth_free on every path.
class Owned {
 public:
  explicit Owned(char *p) : p_(p) {}
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
  ~Owned() { vlauth_free(p_); }
  const char *get() const { return p_; }

 private:
  char *p_;
};

// The library's result as a JavaScript string, or null when it returned null (the caller
// then reads the error text).
napi_value to_js(napi_env env, const Owned &text) {
  napi_value out;
  if (text.get() == nullptr) {
    NAPI_OK(napi_get_null(env, &out));
  } else {
    NAPI_OK(napi_create_string_utf8(env, text.get(), strlen(text.get()), &out));
  }
  return out;
}

// A time in seconds, as a JavaScript number that is already known to be an integer.
// Beyond the signed 64-bit range it saturates, as the library does with "exp".
bool read_time(napi_env env, napi_value value, int64_t *out) {
  double d = 0;
  if (napi_get_value_double(env, value, &d) != napi_ok) return false;
  if (d >= 9223372036854775808.0)
    *out = INT64_MAX;
  else if (d <= -9223372036854775808.0)
    *out = INT64_MIN;
  else
    *out = static_cast<int64_t>(d);
  return true;
}

template <size_t N>
bool get_args(napi_env env, napi_callback_info info, napi_value (&argv)[N]) {
  size_t argc = N;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok) return false;
  // Arguments not passed read as undefined.
  for (size_t i = argc; i < N; ++i)
    if (napi_get_undefined(env, &argv[i]) != napi_ok) return false;
  return true;
}

napi_value last_error(napi_env env, napi_callback_info) {
  napi_value out;
  NAPI_OK(napi_create_string_utf8(env, vlauth_last_error(), NAPI_AUTO_LENGTH, &out));
  return out;
}

napi_value selftest(napi_env env, napi_callback_info) {
  napi_value out;
  NAPI_OK(napi_create_int32(env, vlauth_selftest(), &out));
  return out;
}

napi_value is_valid_guid(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  Utf8Arg guid;
  if (!get_args(env, info, argv) || !guid.read(env, argv[0])) return nullptr;
  napi_value out;
  NAPI_OK(napi_get_boolean(env, vlauth_is_valid_guid(guid.get()) == 0, &out));
  return out;
}

// claims(token, now) -> JSON text or null
napi_value claims(napi_env env, napi_callback_info info) {
  napi_value argv[2];
  Utf8Arg token;
  int64_t now = 0;
  if (!get_args(env, info, argv) || !token.read(env, argv[0]) || !read_time(env, argv[1], &now))
    return nullptr;
  return to_js(env, Owned(vlauth_parse_jwt_claims_json(token.get(), now)));
}

// policy(token, now, distBaseUrl, musicBaseUrl) -> JSON text or null (out of memory only)
napi_value policy(napi_env env, napi_callback_info info) {
  napi_value argv[4];
  Utf8Arg token, dist, music;
  int64_t now = 0;
  if (!get_args(env, info, argv) || !token.read(env, argv[0]) ||
      !read_time(env, argv[1], &now) || !dist.read(env, argv[2]) || !music.read(env, argv[3]))
    return nullptr;
  return to_js(env, Owned(vlauth_session_policy_json(token.get(), now, dist.get(), music.get())));
}

napi_value login_request(napi_env env, napi_callback_info info) {
  napi_value argv[3];
  Utf8Arg base, email, password;
  if (!get_args(env, info, argv) || !base.read(env, argv[0]) || !email.read(env, argv[1]) ||
      !password.read(env, argv[2]))
    return nullptr;
  return to_js(env,
               Owned(vlauth_build_login_request_json(base.get(), email.get(), password.get())));
}

napi_value web_login_url(napi_env env, napi_callback_info info) {
  napi_value argv[2];
  Utf8Arg base, redirect;
  if (!get_args(env, info, argv) || !base.read(env, argv[0]) || !redirect.read(env, argv[1]))
    return nullptr;
  return to_js(env, Owned(vlauth_build_web_login_url(base.get(), redirect.get())));
}

napi_value extract_token(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  Utf8Arg text;
  if (!get_args(env, info, argv) || !text.read(env, argv[0])) return nullptr;
  return to_js(env, Owned(vlauth_extract_token(text.get())));
}

napi_value cookie_value(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  Utf8Arg token;
  if (!get_args(env, info, argv) || !token.read(env, argv[0])) return nullptr;
  return to_js(env, Owned(vlauth_build_cookie_value(token.get())));
}

// ---- The claims document, read back into fields ------------------------------------------
//
// parseClaims gives an object. JSON.parse of the library's text costs more than the library
// itself, so the addon reads the document (compact, nine members in a fixed order, written
// by the library) into one string holding every string value end to end, plus numbers in a
// Float64Array the JavaScript side shares: the object is then made there, from substrings.
// A document of any other shape is handed back whole to JSON.parse.

// The layout of the shared numbers.
enum Slot : size_t {
  k_slot_kind,         // 0: fields, 1: the text is the JSON document
  k_slot_exp,
  k_slot_iat,
  k_slot_flags,        // 1 isExpired, 2 isAdmin, 4 hasValidGuid
  k_slot_strings,      // how many strings follow: sub, email, iss, then the permissions
  k_slot_first_length  // where each ends in the text, in UTF-16 units, in order
};
const size_t k_slot_count = 8192;

struct Instance {
  double *slots;
  napi_ref slots_ref;
};

void delete_instance(napi_env env, void *data, void *) {
  Instance *instance = static_cast<Instance *>(data);
  napi_delete_reference(env, instance->slots_ref);
  free(instance);
}

// A growable byte buffer without exceptions; `ok` turns false when memory runs out.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes &) = delete;
  Bytes &operator=(const Bytes &) = delete;
  ~Bytes() {
    if (data_ != inline_) free(data_);
  }
  void push(char c) {
    if (size_ == capacity_ && !grow(1)) return;
    data_[size_++] = c;
  }
  void append(const char *p, size_t n) {
    if (capacity_ - size_ < n && !grow(n)) return;
    memcpy(data_ + size_, p, n);
    size_ += n;
  }
  const char *data() const { return data_; }
  size_t size() const { return size_; }
  bool ok() const { return ok_; }

 private:
  bool grow(size_t more) {
    if (!ok_) return false;
    size_t capacity = capacity_ * 2;
    while (capacity - size_ < more) capacity *= 2;
    char *p = static_cast<char *>(malloc(capacity));
    if (p == nullptr) return ok_ = false;
    memcpy(p, data_, size_);
    if (data_ != inline_) free(data_);
    data_ = p;
    capacity_ = capacity;
    return true;
  }
  char inline_[2048];
  char *data_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = sizeof inline_;
  bool ok_ = true;
};

const uint64_t k_low_bits = 0x0101010101010101ull;
const uint64_t k_high_bits = 0x8080808080808080ull;

// The high bit of each byte of `w` that equals `b` is set (bytes below 0x80 only; the
// caller tests the high bits of `w` itself as well).
inline uint64_t has_byte(uint64_t w, unsigned char b) {
  uint64_t x = w ^ (k_low_bits * b);
  return (x - k_low_bits) & ~x;
}

// The first byte from `p` on that is '"', '\\' or not ASCII, or `end`.
inline const char *skip_plain(const char *p, const char *end) {
  while (end - p >= 8) {
    uint64_t w;
    memcpy(&w, p, sizeof w);
    uint64_t stops = (w | has_byte(w, '"') | has_byte(w, '\\')) & k_high_bits;
    if (stops != 0) return p + (__builtin_ctzll(stops) >> 3);
    p += 8;
  }
  while (p < end && *p != '"' && *p != '\\' && (*p & 0x80) == 0) ++p;
  return p;
}

class ClaimsReader {
 public:
  ClaimsReader(const char *text, double *slots)
      : p_(text), end_(text + strlen(text)), slots_(slots) {}

  // True when the whole document was read into out() and the slots.
  bool read() {
    size_t strings = 0;
    if (!literal("{\"sub\":") || !string(&strings) || !literal(",\"email\":") ||
        !string(&strings) || !literal(",\"iss\":") || !string(&strings) ||
        !literal(",\"exp\":") || !integer(&slots_[k_slot_exp]) || !literal(",\"iat\":") ||
        !integer(&slots_[k_slot_iat]))
      return false;
    int flags = 0;
    if (!literal(",\"isExpired\":") || !boolean(&flags, 1) || !literal(",\"isAdmin\":") ||
        !boolean(&flags, 2) || !literal(",\"hasValidGuid\":") || !boolean(&flags, 4))
      return false;
    slots_[k_slot_flags] = flags;
    if (!literal(",\"permissions\":[")) return false;
    if (*p_ != ']') {
      do {
        if (!string(&strings)) return false;
      } while (literal(","));
    }
    if (!literal("]}") || *p_ != '\0' || !out_.ok()) return false;
    slots_[k_slot_strings] = static_cast<double>(strings);
    return true;
  }

  const Bytes &out() const { return out_; }
  bool ascii() const { return ascii_; }

 private:
  // true or false; true sets `bit` in `flags`.
  bool boolean(int *flags, int bit) {
    if (literal("true")) {
      *flags |= bit;
      return true;
    }
    return literal("false");
  }

  // Steps over the text `s` (a literal) if it comes next.
  template <size_t N>
  bool literal(const char (&s)[N]) {
    if (static_cast<size_t>(end_ - p_) < N - 1 || memcmp(p_, s, N - 1) != 0) return false;
    p_ += N - 1;
    return true;
  }

  // A JSON string, appended to out() in UTF-8; the UTF-16 length of out() so far goes into
  // the next slot.
  bool string(size_t *index) {
    if (k_slot_first_length + *index >= k_slot_count || !literal("\"")) return false;
    size_t units = 0;      // UTF-16 units of the string so far, but for the current run's ASCII
    size_t multibyte = 0;  // bytes of UTF-8 characters in the current run
    const char *run = p_;
    for (;;) {
      // Skip to the next '"', '\\' or non-ASCII byte, eight bytes at a time; ASCII bytes are
      // a UTF-16 unit each.
      p_ = skip_plain(p_, end_);
      if (p_ == end_) return false;
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c >= 0x80) {
        // A character of UTF-8: a UTF-16 unit, two beyond the Basic Multilingual Plane, for
        // its lead byte; none for the others.
        ascii_ = false;
        units += (c & 0xC0) != 0x80 ? 1 + (c >= 0xF0) : 0;
        ++multibyte;
        ++p_;
        continue;
      }
      units += static_cast<size_t>(p_ - run) - multibyte;
      multibyte = 0;
      out_.append(run, static_cast<size_t>(p_ - run));
      ++p_;
      if (c == '"') break;
      uint32_t cp;
      switch (*p_++) {
        case '"': cp = '"'; break;
        case '\\': cp = '\\'; break;
        case '/': cp = '/'; break;
        case 'b': cp = '\b'; break;
        case 'f': cp = '\f'; break;
        case 'n': cp = '\n'; break;
        case 'r': cp = '\r'; break;
        case 't': cp = '\t'; break;
        case 'u':
          if (!hex4(&cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (!literal("\\u") || !hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;  // a lone surrogate: JSON.parse keeps it, UTF-8 cannot
          }
          break;
        default:
          return false;
      }
      if (cp >= 0x80) ascii_ = false;
      put_utf8(cp);
      units += cp >= 0x10000 ? 2 : 1;
      run = p_;
    }
    out_units_ += units;
    slots_[k_slot_first_length + (*index)++] = static_cast<double>(out_units_);
    return true;
  }

  bool hex4(uint32_t *out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = *p_++;
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    *out = v;
    return true;
  }

  void put_utf8(uint32_t cp) {
    if (cp < 0x80) {
      out_.push(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out_.push(static_cast<char>(0xC0 | (cp >> 6)));
      out_.push(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out_.push(static_cast<char>(0xE0 | (cp >> 12)));
      out_.push(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out_.push(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out_.push(static_cast<char>(0xF0 | (cp >> 18)));
      out_.push(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out_.push(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out_.push(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // A JSON integer (the library writes "exp" and "iat" as signed 64-bit integers), as the
  // nearest double: what JSON.parse gives for the same digits.
  bool integer(double *out) {
    bool negative = *p_ == '-';
    if (negative) ++p_;
    if (*p_ < '0' || *p_ > '9') return false;
    uint64_t v = 0;
    int digits = 0;
    while (*p_ >= '0' && *p_ <= '9') {
      if (++digits > 19) return false;
      v = v * 10 + static_cast<uint64_t>(*p_++ - '0');
    }
    *out = negative ? -static_cast<double>(v) : static_cast<double>(v);
    return true;
  }

  const char *p_;
  const char *end_;
  double *slots_;
  Bytes out_;
  size_t out_units_ = 0;
  bool ascii_ = true;
};

// claimsFields(token, now) -> the string values end to end (the slots say how to cut them),
// the JSON document (slot 0 is then 1), or null when the library refused the token.
napi_value claims_fields(napi_env env, napi_callback_info info) {
  napi_value argv[2];
  Utf8Arg token;
  int64_t now = 0;
  if (!get_args(env, info, argv) || !token.read(env, argv[0]) || !read_time(env, argv[1], &now))
    return nullptr;
  Owned text(vlauth_parse_jwt_claims_json(token.get(), now));
  if (text.get() == nullptr) return to_js(env, text);
  Instance *instance = nullptr;
  NAPI_OK(napi_get_instance_data(env, reinterpret_cast<void **>(&instance)));
  ClaimsReader reader(text.get(), instance->slots);
  if (!reader.read()) {
    instance->slots[k_slot_kind] = 1;
    return to_js(env, text);
  }
  instance->slots[k_slot_kind] = 0;
  napi_value out;
  // ASCII, the usual case, is copied as it is; V8 need not decode it.
  if (reader.ascii()) {
    NAPI_OK(napi_create_string_latin1(env, reader.out().data(), reader.out().size(), &out));
  } else {
    NAPI_OK(napi_create_string_utf8(env, reader.out().data(), reader.out().size(), &out));
  }
  return out;
}

}  // namespace

NAPI_MODULE_INIT() {
  napi_value slots_buffer, slots;
  void *slots_data = nullptr;
  NAPI_OK(napi_create_arraybuffer(env, k_slot_count * sizeof(double), &slots_data, &slots_buffer));
  NAPI_OK(napi_create_typedarray(env, napi_float64_array, k_slot_count, slots_buffer, 0, &slots));
  Instance *instance = static_cast<Instance *>(malloc(sizeof(Instance)));
  if (instance == nullptr) {
    napi_throw_error(env, nullptr, "out of memory");
    return nullptr;
  }
  instance->slots = static_cast<double *>(slots_data);
  instance->slots_ref = nullptr;
  if (napi_create_reference(env, slots_buffer, 1, &instance->slots_ref) != napi_ok ||
      napi_set_instance_data(env, instance, delete_instance, nullptr) != napi_ok) {
    free(instance);
    napi_throw_error(env, nullptr, "cannot set up the module");
    return nullptr;
  }
  napi_value version, abi;
  NAPI_OK(napi_create_string_utf8(env, vlauth_version(), NAPI_AUTO_LENGTH, &version));
  NAPI_OK(napi_create_int32(env, vlauth_abi_version(), &abi));
  const napi_property_descriptor properties[] = {
      {"version", nullptr, nullptr, nullptr, nullptr, version, napi_enumerable, nullptr},
      {"abiVersion", nullptr, nullptr, nullptr, nullptr, abi, napi_enumerable, nullptr},
      {"lastError", nullptr, last_error, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"selftest", nullptr, selftest, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"isValidGuid", nullptr, is_valid_guid, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"slots", nullptr, nullptr, nullptr, nullptr, slots, napi_enumerable, nullptr},
      {"claimsFields", nullptr, claims_fields, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"claims", nullptr, claims, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"policy", nullptr, policy, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"loginRequest", nullptr, login_request, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"webLoginUrl", nullptr, web_login_url, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"extractToken", nullptr, extract_token, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"cookieValue", nullptr, cookie_value, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
  };
  NAPI_OK(napi_define_properties(env, exports, sizeof properties / sizeof properties[0],
                                 properties));
  return exports;
}
