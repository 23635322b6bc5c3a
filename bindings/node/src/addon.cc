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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // A longer text: its length in UTF-16 units is known at once and bounds its UTF-8 length
    // (at most three bytes a unit; a surrogate pair, two units, takes four), so it is
    // converted once more, into a buffer it surely fits. Asking V8 for the UTF-8 length
    // instead would be a pass over the whole text as slow as several conversions.
    size_t units = 0;
    if (napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) return false;
    size_t size = 3 * units + 1;
    // Beyond a mebibyte the bound would hold on to too much memory: the exact length then.
    if (size > (size_t{1} << 20)) {
      if (napi_get_value_string_utf8(env, value, nullptr, 0, &size) != napi_ok) return false;
      ++size;
    }
    heap_ = static_cast<char *>(malloc(size));
    if (heap_ == nullptr) {
      napi_throw_error(env, nullptr, "out of memory");
      return false;
    }
    if (napi_get_value_string_utf8(env, value, heap_, size, &copied) != napi_ok) return false;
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

// ---- The claims document, read in place -----------------------------------------------
//
// parseClaims gives an object. JSON.parse of the library's text costs more than the library
// itself, so the addon reads the document (compact, nine members in a fixed order, written
// by the library) and tells the JavaScript side, in a Float64Array they share, where each
// string value lies in the text and what the other members are: the object is then made
// there, from substrings of the text. A document of any other shape, or with an escape in a
// string (rare in real tokens), goes to JSON.parse whole.

// The layout of the shared numbers.
enum Slot : size_t {
  k_slot_kind,    // 0: read in place, 1: for JSON.parse
  k_slot_exp,
  k_slot_iat,
  k_slot_flags,   // 1 isExpired, 2 isAdmin, 4 hasValidGuid
  k_slot_strings, // how many strings: sub, email, iss, then the permissions
  k_slot_first    // where each starts and ends in the text, in UTF-16 units, in order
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

const uint64_t k_low_bits = 0x0101010101010101ull;
const uint64_t k_high_bits = 0x8080808080808080ull;

// The high bit of each byte of `w` that equals `b` is set (bytes below 0x80 only; the
// caller tests the high bits of `w` itself as well).
inline uint64_t has_byte(uint64_t w, unsigned char b) {
  uint64_t x = w ^ (k_low_bits * b);
  return (x - k_low_bits) & ~x;
}

// The first byte from `p` on that is '"', '\\' or not ASCII, or `end`: sixteen bytes at a
// time with SSE2, eight elsewhere.
inline const char *skip_plain(const char *p, const char *end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    int stops = _mm_movemask_epi8(
        _mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
    if (stops != 0) return p + __builtin_ctz(static_cast<unsigned>(stops));
    p += 16;
  }
#endif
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
  ClaimsReader(const char *text, size_t length, double *slots)
      : p_(text), begin_(text), end_(text + length), slots_(slots) {}

  // True when the whole document was read into the slots.
  bool read() {
    size_t strings = 0;
    int flags = 0;
    if (!literal("{\"sub\":") || !string(&strings) || !literal(",\"email\":") ||
        !string(&strings) || !literal(",\"iss\":") || !string(&strings) ||
        !literal(",\"exp\":") || !integer(&slots_[k_slot_exp]) || !literal(",\"iat\":") ||
        !integer(&slots_[k_slot_iat]) || !literal(",\"isExpired\":") || !boolean(&flags, 1) ||
        !literal(",\"isAdmin\":") || !boolean(&flags, 2) || !literal(",\"hasValidGuid\":") ||
        !boolean(&flags, 4) || !literal(",\"permissions\":["))
      return false;
    if (p_ < end_ && *p_ != ']') {
      do {
        if (!string(&strings)) return false;
      } while (literal(","));
    }
    if (!literal("]}") || p_ != end_) return false;
    slots_[k_slot_flags] = flags;
    slots_[k_slot_strings] = static_cast<double>(strings);
    return true;
  }

  bool ascii() const { return multibyte_ == 0; }

 private:
  // Steps over the text `s` (a literal) if it comes next.
  template <size_t N>
  bool literal(const char (&s)[N]) {
    if (static_cast<size_t>(end_ - p_) < N - 1 || memcmp(p_, s, N - 1) != 0) return false;
    p_ += N - 1;
    return true;
  }

  // true or false; true sets `bit` in `flags`.
  bool boolean(int *flags, int bit) {
    if (literal("true")) {
      *flags |= bit;
      return true;
    }
    return literal("false");
  }

  // A JSON string without escapes: where its characters start and end, in UTF-16 units
  // of the whole text, go into the next two slots.
  bool string(size_t *index) {
    if (k_slot_first + 2 * *index + 1 >= k_slot_count || !literal("\"")) return false;
    double *slot = &slots_[k_slot_first + 2 * (*index)++];
    slot[0] = static_cast<double>(units());
    for (;;) {
      p_ = skip_plain(p_, end_);
      if (p_ == end_ || *p_ == '\\') return false;
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      // A byte of a UTF-8 character: its lead byte is a UTF-16 unit, or two beyond the Basic
      // Multilingual Plane; the others none. multibyte_ counts the bytes beyond the units.
      multibyte_ += (c & 0xC0) == 0x80 ? 1 : c >= 0xF0 ? -1 : 0;
      ++p_;
    }
    slot[1] = static_cast<double>(units());
    ++p_;
    return true;
  }

  // The UTF-16 units of the text before p_: a unit for each byte but those of UTF-8
  // characters beyond their units.
  size_t units() const { return static_cast<size_t>(p_ - begin_) - multibyte_; }

  // A JSON integer (the library writes "exp" and "iat" as signed 64-bit integers), as the
  // nearest double: what JSON.parse gives for the same digits.
  bool integer(double *out) {
    bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    uint64_t v = 0;
    int digits = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      if (++digits > 19) return false;
      v = v * 10 + static_cast<uint64_t>(*p_++ - '0');
    }
    *out = negative ? -static_cast<double>(v) : static_cast<double>(v);
    return true;
  }

  const char *p_;
  const char *begin_;
  const char *end_;
  double *slots_;
  size_t multibyte_ = 0;
};

// claimsFields(token, now) -> the claims document, with the slots telling how to read it, or
// null when the library refused the token.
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
  size_t length = strlen(text.get());
  ClaimsReader reader(text.get(), length, instance->slots);
  bool in_place = reader.read();
  instance->slots[k_slot_kind] = in_place ? 0 : 1;
  napi_value out;
  // ASCII, the usual case, is copied as it is; V8 need not decode it.
  if (in_place && reader.ascii()) {
    NAPI_OK(napi_create_string_latin1(env, text.get(), length, &out));
  } else {
    NAPI_OK(napi_create_string_utf8(env, text.get(), length, &out));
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
