// The packed form against the written document: for any token, the claims and the session
// policy the glues take as slots and one text (with places in bytes and in UTF-16 units)
// say exactly what the export's JSON says, member by member, in order. And a token whose
// payload segment its caller decodes (as a browser does for the WebAssembly glue) gives the
// same claims or the same refusal as the whole token. Input: mode byte, token (or payload),
// NUL, time.
#include "documents.h"
#include "fuzz_support.h"

namespace {

// The UTF-16 units of UTF-8 text.
size_t units_of(const char *s, size_t n) {
  size_t units = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    units += (c & 0xC0) != 0x80;
    units += c >= 0xF0;
  }
  return units;
}

// Walks the slots and the text of one packing along the written document `root`.
struct Walk {
  const int64_t *slot;
  const int64_t *end;
  const std::string &text;
  bool utf16;
  size_t byte = 0;   // where the next string starts, in bytes
  int64_t place = 0;  // and in the packing's unit

  int64_t next(const char *what) {
    FUZZ_CHECK(slot < end, "the packing ends before the document", what);
    return *slot++;
  }
  void string(yyjson_val *v, const char *what) {
    std::string s(yyjson_get_str(v), yyjson_get_len(v));
    int64_t ends = next(what);
    place += static_cast<int64_t>(utf16 ? units_of(s.data(), s.size()) : s.size());
    FUZZ_CHECK(ends == place, "a string's place", what);
    FUZZ_CHECK(text.compare(byte, s.size(), s) == 0, "a string's text", what);
    byte += s.size();
  }
  void member(yyjson_val *v, const char *what, const char *const *enumeration) {
    if (enumeration != nullptr) {
      int64_t index = next(what);
      FUZZ_CHECK(index == 0 || index == 1, "an enumeration's index", what);
      FUZZ_CHECK(yyjson_equals_str(v, enumeration[index]), "an enumeration's text", what);
    } else if (yyjson_is_str(v)) {
      string(v, what);
    } else if (yyjson_is_null(v)) {
      FUZZ_CHECK(next(what) == -1, "a null", what);
    } else if (yyjson_is_bool(v)) {
      FUZZ_CHECK(next(what) == (yyjson_get_bool(v) ? 1 : 0), "a boolean", what);
    } else if (yyjson_is_int(v)) {
      FUZZ_CHECK(next(what) == yyjson_get_sint(v), "an integer", what);
    } else {
      FUZZ_CHECK(yyjson_is_arr(v), "a member of another kind", what);
      FUZZ_CHECK(next(what) == static_cast<int64_t>(yyjson_arr_size(v)), "a list's count", what);
      yyjson_arr_iter it = yyjson_arr_iter_with(v);
      yyjson_val *item;
      while ((item = yyjson_arr_iter_next(&it)) != nullptr) string(item, what);
    }
  }
};

// What one reader saw: the value written and packed both ways.
struct Seen {
  std::string json;
  std::vector<int64_t> slots[2];
  std::string text[2];
};

template <typename Value>
void *see(const Value *v, void *context, vlauth_packed_size (*size_of)(const Value *),
          bool (*pack)(const Value *, int64_t *, char *, bool), void *(*write)(const Value *, void *)) {
  Seen *seen = static_cast<Seen *>(context);
  char *json = static_cast<char *>(write(v, nullptr));
  if (json == nullptr) return nullptr;
  seen->json = json;
  vlauth_free(json);
  vlauth_packed_size size = size_of(v);
  for (int utf16 = 0; utf16 < 2; ++utf16) {
    seen->slots[utf16].assign(size.slots, 0);
    seen->text[utf16].assign(size.bytes, '\0');
    bool ascii = pack(v, seen->slots[utf16].data(), &seen->text[utf16][0], utf16 != 0);
    FUZZ_CHECK(ascii == (units_of(seen->text[utf16].data(), size.bytes) == size.bytes), "ASCII");
  }
  return seen;
}
void *see_claims(const vlauth_claims *v, void *context) {
  return see(v, context, vlauth_claims_packed_size, vlauth_pack_claims, vlauth_write_claims);
}
void *see_policy(const vlauth_session_policy *v, void *context) {
  return see(v, context, vlauth_session_policy_packed_size, vlauth_pack_session_policy,
             vlauth_write_session_policy);
}

void compare(const Seen &seen, const char *what, const char *enumeration_key) {
  fuzz::Json doc(seen.json.c_str());
  FUZZ_CHECK(yyjson_is_obj(doc.root()), what);
  for (int utf16 = 0; utf16 < 2; ++utf16) {
    const std::vector<int64_t> &slots = seen.slots[utf16];
    Walk walk{slots.data(), slots.data() + slots.size(), seen.text[utf16], utf16 != 0};
    yyjson_obj_iter it = yyjson_obj_iter_with(doc.root());
    yyjson_val *key;
    while ((key = yyjson_obj_iter_next(&it)) != nullptr) {
      bool is_enumeration = enumeration_key != nullptr && yyjson_equals_str(key, enumeration_key);
      walk.member(yyjson_obj_iter_get_val(key), yyjson_get_str(key),
                  is_enumeration ? vlauth_session_policy_mode_texts : nullptr);
    }
    FUZZ_CHECK(walk.slot == walk.end, "slots left over", what);
    FUZZ_CHECK(walk.byte == seen.text[utf16].size(), "text left over", what);
  }
}

// The 6-bit value of a base64url character, or -1.
int base64url_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// The bytes of a payload segment that the library reads whole (base64url characters only,
// not one past a multiple of four), as RFC 4648 decodes them; nothing for another segment.
std::optional<std::string> decoded_whole(const std::string &segment) {
  if (segment.empty() || segment.size() % 4 == 1) return std::nullopt;
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : segment) {
    int v = base64url_value(static_cast<unsigned char>(c));
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

void *write_claims(const vlauth_claims *v, void *context) {
  char *json = static_cast<char *>(vlauth_write_claims(v, nullptr));
  if (json == nullptr) return nullptr;
  *static_cast<std::string *>(context) = json;
  vlauth_free(json);
  return context;
}

// The token's header, decoded payload and signature through vlauth_read_claims_of_segments,
// against what the whole token gave: `whole` answered with `json`, or refused.
void check_segments(const char *token, int64_t now, bool answered, const std::string &json,
                    const vlauth_verdict &whole) {
  const char *d1 = strchr(token, '.');
  const char *d2 = d1 != nullptr ? strchr(d1 + 1, '.') : nullptr;
  if (d2 == nullptr || d1 == token) return;
  std::optional<std::string> payload = decoded_whole(std::string(d1 + 1, d2));
  if (!payload) return;
  std::string room = *payload + "????";
  std::string got;
  vlauth_verdict verdict;
  void *result = vlauth_read_claims_of_segments(
      token, static_cast<size_t>(d1 - token), reinterpret_cast<unsigned char *>(&room[0]),
      payload->size(), d2 + 1, strlen(d2 + 1), now, write_claims, &got, &verdict);
  FUZZ_CHECK((result != nullptr) == answered, "the segments answered as the token did", token);
  if (answered) {
    FUZZ_CHECK(got == json, "the segments' claims are the token's", token, got, json);
  } else {
    FUZZ_CHECK(verdict.outcome == whole.outcome && verdict.message == whole.message,
               "the segments' refusal is the token's", token);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  std::vector<fuzz::Arg> args = fuzz::split(data + 1, size - 1, 2);
  fuzz::TokenInput in = fuzz::make_token(args[0], (data[0] & 1) != 0);
  int64_t now = fuzz::parse_time(args[1]);
  const char *token = fuzz::c_str(in.token);

  Seen claims;
  vlauth_verdict verdict;
  bool answered = vlauth_read_claims(token, now, see_claims, &claims, &verdict) != nullptr;
  if (answered) {
    FUZZ_CHECK(verdict.outcome == VLAUTH_ANSWERED, "claims answered without saying so");
    compare(claims, "claims", nullptr);
  } else {
    FUZZ_CHECK(verdict.outcome == VLAUTH_REFUSED, "claims neither answered nor refused");
    FUZZ_CHECK(fuzz::error_is(vlauth_message_texts[verdict.message]), "the refusal's message");
  }
  if (token != nullptr) check_segments(token, now, answered, claims.json, verdict);
  Seen policy;
  FUZZ_CHECK(vlauth_read_session_policy(token, now, "https://d.example/", nullptr, see_policy,
                                        &policy, &verdict) != nullptr,
             "no policy");
  compare(policy, "session policy", "mode");
  return 0;
}
