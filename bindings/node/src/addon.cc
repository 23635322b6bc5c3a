// The native half of the package: each function hands its arguments to one vlauth_ export
// and gives back what it returned, as a JavaScript value; claimsFields (parseClaims) takes
// the claims document from the export's own builder instead, before it is written. The
// JavaScript half (lib/api.js) has already checked every argument: strings are well-formed
// and hold no U+0000, times are integers. So a string converts to UTF-8 without loss, and
// the C library sees exactly the text the caller passed.
//
// The module's only state, the numbers it shares with JavaScript, belongs to each instance
// (napi_set_instance_data), so it is context-aware: it can be loaded by several worker
// threads and more than once. The library's error text is per thread, and a worker is a
// thread, so each reads its own messages.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <node_api.h>

#include "document_fields.h"
#include "document_readers.h"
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

// ---- The claims, read into fields ---------------------------------------------------
//
// parseClaims gives an object. JSON.parse of the library's text costs more than the library
// itself, so the addon takes the claims document from the library's builder and hands the
// JavaScript side its strings written end to end, as one string, with the numbers in a
// Float64Array they share, the slots (bindings/common/document_fields.h says what each
// holds): the object is then made there, from substrings of that string.

struct Instance {
  double *slots;
  napi_ref slots_ref;
};

void delete_instance(napi_env env, void *data, void *) {
  Instance *instance = static_cast<Instance *>(data);
  napi_delete_reference(env, instance->slots_ref);
  free(instance);
}

// What claims_string needs.
struct ClaimsRequest {
  napi_env env;
  double *slots;
};

// The claims document as the string parseClaims reads, or as its text when the slots cannot
// describe it: a vlauth_document_reader. Null when memory runs out, or with an exception
// pending when Node-API fails.
void *claims_string(yyjson_mut_doc *doc, void *context) {
  const ClaimsRequest *request = static_cast<const ClaimsRequest *>(context);
  napi_env env = request->env;
  napi_value out;
  vlauth_claims_values claims;
  if (!vlauth_claims_slots(doc, request->slots, &claims)) {
    Owned text(static_cast<char *>(vlauth_write_document(doc, nullptr)));
    if (text.get() == nullptr) return nullptr;
    NAPI_OK(napi_create_string_utf8(env, text.get(), strlen(text.get()), &out));
    return out;
  }
  // The strings of a token of a usual size are written on the stack.
  char local[2048];
  char *text = claims.bytes <= sizeof local ? local : static_cast<char *>(malloc(claims.bytes));
  if (text == nullptr) return nullptr;
  // ASCII, the usual case, is copied as it is; V8 need not decode it.
  bool ascii = vlauth_claims_text(&claims, request->slots, text) != 0;
  napi_status status = ascii ? napi_create_string_latin1(env, text, claims.bytes, &out)
                             : napi_create_string_utf8(env, text, claims.bytes, &out);
  if (text != local) free(text);
  NAPI_OK(status);
  return out;
}

// claimsFields(token, now) -> the string of the claims, with the slots telling how to read
// it, or null when the library refused the token or memory ran out (the error text is then
// empty).
napi_value claims_fields(napi_env env, napi_callback_info info) {
  napi_value argv[2];
  Utf8Arg token;
  int64_t now = 0;
  if (!get_args(env, info, argv) || !token.read(env, argv[0]) || !read_time(env, argv[1], &now))
    return nullptr;
  Instance *instance = nullptr;
  NAPI_OK(napi_get_instance_data(env, reinterpret_cast<void **>(&instance)));
  ClaimsRequest request = {env, instance->slots};
  bool no_memory;
  void *out = vlauth_read_claims(token.get(), now, claims_string, &request, &no_memory);
  if (out != nullptr) return static_cast<napi_value>(out);
  // A failure of Node-API itself has left its exception pending.
  bool pending = false;
  NAPI_OK(napi_is_exception_pending(env, &pending));
  return pending ? nullptr : to_js(env, Owned(nullptr));
}

}  // namespace

NAPI_MODULE_INIT() {
  napi_value slots_buffer, slots;
  void *slots_data = nullptr;
  NAPI_OK(napi_create_arraybuffer(env, VLAUTH_SLOT_COUNT * sizeof(double), &slots_data,
                                  &slots_buffer));
  NAPI_OK(napi_create_typedarray(env, napi_float64_array, VLAUTH_SLOT_COUNT, slots_buffer, 0,
                                 &slots));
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
