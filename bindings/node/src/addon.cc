// The native half of the package: each function hands its arguments to the library and gives
// back its answer as a JavaScript value, or, when it has none, the verdict as a number: the
// index of the refusal's message (lib/documents.js lists them), or -1 when memory ran out.
// The JavaScript half (lib/api.js) has already checked every argument: strings are
// well-formed and hold no U+0000, times are integers. So a string converts to UTF-8 without
// loss, and the library sees exactly the text the caller passed.
//
// The documents come two ways: as the library's JSON text (claims, policy, loginRequest), or
// packed (claimsPacked, policyPacked, loginRequestPacked): the value's strings end to end in
// one string, returned, and its numbers in `slots`, a Float64Array shared with JavaScript
// (src/documents.h describes the layout; places count UTF-16 units), from which the generated
// unpacker of lib/documents.js makes the object. A value with more slots than `slots` holds
// gets a larger array, which replaces the property.
//
// The module's only state, those slots, belongs to each instance, so it is context-aware: it
// can be loaded by several worker threads and more than once.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <node_api.h>

#include "documents.h"
#include "vlauth.h"

namespace {

// A failure of Node-API itself: its exception, or one saying so, is thrown to JavaScript.
napi_value failed(napi_env env) {
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (!pending) napi_throw_error(env, nullptr, "Node-API call failed");
  return nullptr;
}

#define NAPI_OK(call) \
  do {                \
    if ((call) != napi_ok) return failed(env); \
  } while (0)

// The verdict of a call without an answer, as JavaScript receives it.
const int32_t k_out_of_memory = -1;

// A string argument as NUL-terminated UTF-8, or the C null for any other value (JavaScript
// passes null for a string left out). Tokens and URLs fit the inline buffer; longer texts
// take the heap.
class Utf8Arg {
 public:
  Utf8Arg() = default;
  Utf8Arg(const Utf8Arg &) = delete;
  Utf8Arg &operator=(const Utf8Arg &) = delete;
  ~Utf8Arg() { free(heap_); }

  // False with an exception pending on failure.
  bool read(napi_env env, napi_value value) {
    size_t copied = 0;
    napi_status status = napi_get_value_string_utf8(env, value, inline_, sizeof inline_, &copied);
    if (status == napi_string_expected) return true;
    if (status != napi_ok) return false;
    // A character of up to four bytes that did not fit stops the copy early, so only a copy
    // that ends more than four bytes short of the buffer is surely whole.
    if (copied + 4 < sizeof inline_) {
      ptr_ = inline_;
      return true;
    }
    // A longer text: its length in UTF-16 units bounds its UTF-8 length (three bytes a unit at
    // most; a surrogate pair, two units, takes four), so it is converted once more, into a
    // buffer it surely fits; beyond a mebibyte, into one of its exact length.
    size_t units = 0;
    if (napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) return false;
    size_t size = 3 * units + 1;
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

// A time in seconds, a JavaScript number already known to be an integer; beyond the signed
// 64-bit range it saturates, as the library does with "exp".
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

// The per-instance state: the slots JavaScript reads, and the object they are a property of.
struct Instance {
  double *slots;
  size_t capacity;
  napi_ref exports;
};

void delete_instance(napi_env env, void *data, void *) {
  Instance *instance = static_cast<Instance *>(data);
  napi_delete_reference(env, instance->exports);
  free(instance);
}

// A new Float64Array of `count` slots as `exports.slots`. False with an exception pending.
bool new_slots(napi_env env, Instance *instance, napi_value exports, size_t count) {
  napi_value buffer, array;
  void *data = nullptr;
  if (napi_create_arraybuffer(env, count * sizeof(double), &data, &buffer) != napi_ok ||
      napi_create_typedarray(env, napi_float64_array, count, buffer, 0, &array) != napi_ok ||
      napi_set_named_property(env, exports, "slots", array) != napi_ok)
    return false;
  instance->slots = static_cast<double *>(data);
  instance->capacity = count;
  return true;
}

// The arguments of a call (those not passed read as undefined), and the instance.
template <size_t N>
bool get_args(napi_env env, napi_callback_info info, napi_value (&argv)[N],
              Instance **instance = nullptr) {
  size_t argc = N;
  void *data = nullptr;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, &data) != napi_ok) return false;
  for (size_t i = argc; i < N; ++i)
    if (napi_get_undefined(env, &argv[i]) != napi_ok) return false;
  if (instance != nullptr) *instance = static_cast<Instance *>(data);
  return true;
}

// A library's string as a JavaScript string; null for null.
napi_value js_string(napi_env env, const char *text) {
  napi_value out;
  if (text == nullptr) {
    NAPI_OK(napi_get_null(env, &out));
  } else {
    NAPI_OK(napi_create_string_utf8(env, text, strlen(text), &out));
  }
  return out;
}

// The number JavaScript receives for a call without an answer.
int32_t verdict_code(const vlauth_verdict &verdict) {
  return verdict.outcome == VLAUTH_REFUSED ? static_cast<int32_t>(verdict.message)
                                           : k_out_of_memory;
}

// The answer of a call that gives a string with a verdict: the string, released, or the
// verdict's number.
napi_value answer(napi_env env, char *text, const vlauth_verdict &verdict) {
  napi_value out;
  if (text != nullptr) {
    napi_status status = napi_create_string_utf8(env, text, strlen(text), &out);
    vlauth_free(text);
    NAPI_OK(status);
  } else {
    NAPI_OK(napi_create_int32(env, verdict_code(verdict), &out));
  }
  return out;
}

// ---- Packed values -----------------------------------------------------------------------

// What a packing reader needs; `pending` tells a failure of Node-API from memory running out.
struct PackRequest {
  napi_env env;
  Instance *instance;
  bool pending;
};

vlauth_packed_size packed_size(const vlauth_claims *v) { return vlauth_claims_packed_size(v); }
vlauth_packed_size packed_size(const vlauth_session_policy *v) {
  return vlauth_session_policy_packed_size(v);
}
vlauth_packed_size packed_size(const vlauth_login_request *v) {
  return vlauth_login_request_packed_size(v);
}
// Packed with places in bytes, which are the places in UTF-16 units when the text is all
// ASCII, the usual case; otherwise packed again counting units. True when all ASCII.
bool pack(const vlauth_claims *v, double *slots, char *text) {
  return vlauth_pack_claims_f64(v, slots, text, false) ||
         vlauth_pack_claims_f64(v, slots, text, true);
}
bool pack(const vlauth_session_policy *v, double *slots, char *text) {
  return vlauth_pack_session_policy_f64(v, slots, text, false) ||
         vlauth_pack_session_policy_f64(v, slots, text, true);
}
bool pack(const vlauth_login_request *v, double *slots, char *text) {
  return vlauth_pack_login_request_f64(v, slots, text, false) ||
         vlauth_pack_login_request_f64(v, slots, text, true);
}

// A reader of the library's: the value's slots into the instance's, its text as the string
// returned (a napi_value), or null.
template <typename Value>
void *pack_reader(const Value *value, void *context) {
  PackRequest *request = static_cast<PackRequest *>(context);
  napi_env env = request->env;
  vlauth_packed_size size = packed_size(value);
  if (size.slots > request->instance->capacity) {
    size_t count = request->instance->capacity;
    while (count < size.slots) count *= 2;
    napi_value exports;
    if (napi_get_reference_value(env, request->instance->exports, &exports) != napi_ok ||
        !new_slots(env, request->instance, exports, count)) {
      request->pending = true;
      return nullptr;
    }
  }
  // The text of a value of a usual size is written on the stack.
  char local[2048];
  char *text = size.bytes <= sizeof local ? local : static_cast<char *>(malloc(size.bytes));
  if (text == nullptr) return nullptr;
  // ASCII, the usual case, is copied as it is; V8 need not decode it.
  napi_value out;
  napi_status status = pack(value, request->instance->slots, text)
                           ? napi_create_string_latin1(env, text, size.bytes, &out)
                           : napi_create_string_utf8(env, text, size.bytes, &out);
  if (text != local) free(text);
  if (status != napi_ok) {
    request->pending = true;
    return nullptr;
  }
  return out;
}

// A document: `read(reader, context, &verdict)` calls the library's reader call with the
// arguments; its JSON text (the writer's) or, `packed`, its packed string; else the verdict's
// number.
template <typename Value, typename Read>
napi_value document(napi_env env, Instance *instance, bool packed,
                    void *(*write)(const Value *, void *), Read read) {
  vlauth_verdict verdict;
  if (!packed) return answer(env, static_cast<char *>(read(write, nullptr, &verdict)), verdict);
  PackRequest request = {env, instance, false};
  void *out = read(pack_reader<Value>, &request, &verdict);
  if (out != nullptr) return static_cast<napi_value>(out);
  if (request.pending) return failed(env);
  napi_value code;
  NAPI_OK(napi_create_int32(env, verdict_code(verdict), &code));
  return code;
}

// ---- The functions -----------------------------------------------------------------------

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

// claims(token, now) -> the JSON text, or the verdict; claimsPacked likewise, packed.
template <bool packed>
napi_value claims(napi_env env, napi_callback_info info) {
  napi_value argv[2];
  Instance *instance;
  Utf8Arg token;
  int64_t now = 0;
  if (!get_args(env, info, argv, &instance) || !token.read(env, argv[0]) ||
      !read_time(env, argv[1], &now))
    return nullptr;
  return document(env, instance, packed, vlauth_write_claims,
                  [&](vlauth_claims_reader reader, void *context, vlauth_verdict *verdict) {
                    return vlauth_read_claims(token.get(), now, reader, context, verdict);
                  });
}

// policy(token, now, distBaseUrl, musicBaseUrl); policyPacked likewise.
template <bool packed>
napi_value policy(napi_env env, napi_callback_info info) {
  napi_value argv[4];
  Instance *instance;
  Utf8Arg token, dist, music;
  int64_t now = 0;
  if (!get_args(env, info, argv, &instance) || !token.read(env, argv[0]) ||
      !read_time(env, argv[1], &now) || !dist.read(env, argv[2]) || !music.read(env, argv[3]))
    return nullptr;
  return document(env, instance, packed, vlauth_write_session_policy,
                  [&](vlauth_session_policy_reader reader, void *context, vlauth_verdict *verdict) {
                    return vlauth_read_session_policy(token.get(), now, dist.get(), music.get(),
                                                      reader, context, verdict);
                  });
}

// loginRequest(authBaseUrl, email, password); loginRequestPacked likewise.
template <bool packed>
napi_value login_request(napi_env env, napi_callback_info info) {
  napi_value argv[3];
  Instance *instance;
  Utf8Arg base, email, password;
  if (!get_args(env, info, argv, &instance) || !base.read(env, argv[0]) ||
      !email.read(env, argv[1]) || !password.read(env, argv[2]))
    return nullptr;
  return document(env, instance, packed, vlauth_write_login_request,
                  [&](vlauth_login_request_reader reader, void *context, vlauth_verdict *verdict) {
                    return vlauth_read_login_request(base.get(), email.get(), password.get(),
                                                     reader, context, verdict);
                  });
}

napi_value web_login_url(napi_env env, napi_callback_info info) {
  napi_value argv[2];
  Utf8Arg base, redirect;
  if (!get_args(env, info, argv) || !base.read(env, argv[0]) || !redirect.read(env, argv[1]))
    return nullptr;
  vlauth_verdict verdict;
  return answer(env, vlauth_make_web_login_url(base.get(), redirect.get(), &verdict), verdict);
}

napi_value cookie_value(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  Utf8Arg token;
  if (!get_args(env, info, argv) || !token.read(env, argv[0])) return nullptr;
  vlauth_verdict verdict;
  return answer(env, vlauth_make_cookie_value(token.get(), &verdict), verdict);
}

// extractToken(text) -> the token, or null when there is none.
napi_value extract_token(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  Utf8Arg text;
  if (!get_args(env, info, argv) || !text.read(env, argv[0])) return nullptr;
  char *token = vlauth_extract_token(text.get());
  napi_value out = js_string(env, token);
  vlauth_free(token);
  return out;
}

}  // namespace

NAPI_MODULE_INIT() {
  Instance *instance = static_cast<Instance *>(calloc(1, sizeof(Instance)));
  if (instance == nullptr) {
    napi_throw_error(env, nullptr, "out of memory");
    return nullptr;
  }
  if (napi_create_reference(env, exports, 1, &instance->exports) != napi_ok ||
      napi_set_instance_data(env, instance, delete_instance, nullptr) != napi_ok) {
    free(instance);
    napi_throw_error(env, nullptr, "cannot set up the module");
    return nullptr;
  }
  // Room for the claims of a token with some two hundred permissions; more grows it.
  if (!new_slots(env, instance, exports, 256)) return nullptr;
  napi_value version, abi, first_slot;
  NAPI_OK(napi_create_string_utf8(env, vlauth_version(), NAPI_AUTO_LENGTH, &version));
  NAPI_OK(napi_create_int32(env, vlauth_abi_version(), &abi));
  NAPI_OK(napi_create_int32(env, 0, &first_slot));
  const auto value = [](const char *name, napi_value v) {
    return napi_property_descriptor{name, nullptr, nullptr, nullptr, nullptr, v, napi_enumerable,
                                    nullptr};
  };
  const auto function = [instance](const char *name, napi_callback f) {
    return napi_property_descriptor{name, nullptr, f, nullptr, nullptr, nullptr, napi_enumerable,
                                    instance};
  };
  const napi_property_descriptor properties[] = {
      value("version", version),
      value("abiVersion", abi),
      value("at", first_slot),  // where a packed value's slots start: always at the first
      function("selftest", selftest),
      function("isValidGuid", is_valid_guid),
      function("claims", claims<false>),
      function("claimsPacked", claims<true>),
      function("policy", policy<false>),
      function("policyPacked", policy<true>),
      function("loginRequest", login_request<false>),
      function("loginRequestPacked", login_request<true>),
      function("webLoginUrl", web_login_url),
      function("extractToken", extract_token),
      function("cookieValue", cookie_value),
  };
  NAPI_OK(napi_define_properties(env, exports, sizeof properties / sizeof properties[0],
                                 properties));
  return exports;
}
