// Where a refused token first goes wrong: the library's rules walked again, in the library's
// order, remembering where. See token_fault.h.
#include "token_fault.h"

#include "library_messages.h"

#include <yyjson.h>

#include <cstdlib>
#include <cstring>

namespace {

const char *const kSegmentEmpty[] = {"the header is empty", "the payload is empty",
                                     "the signature is empty"};

const char *const kEndsEarly[] = {
    "the token ends after its header: a payload and a signature must follow, each after a \".\"",
    "the token ends after its payload: a signature must follow after a \".\""};

bool is_token_character(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '=';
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

int set_fault(token_fault *fault, int step, const char *reason, int segment, size_t offset,
              size_t segment_start) {
  static const char *const kMessages[] = {"", VLAUTH_TOOL_MESSAGE_MALFORMED_JWT,
                                          VLAUTH_TOOL_MESSAGE_INVALID_JWT_BASE64URL_PAYLOAD,
                                          VLAUTH_TOOL_MESSAGE_JWT_PAYLOAD_NOT_JSON_OBJECT, ""};
  fault->step = step;
  fault->message = kMessages[step];
  fault->reason = reason;
  fault->segment = segment;
  fault->offset = offset;
  fault->segment_offset = offset - segment_start;
  return step;
}

// The first payload character that holds a bit of decoded byte `byte`: floor(4 * byte / 3),
// computed without overflow.
size_t payload_character_of(size_t byte) { return byte / 3 * 4 + byte % 3 * 4 / 3; }

const char *root_kind(yyjson_val *root) {
  if (yyjson_is_arr(root)) return "the payload is a JSON array, not an object";
  if (yyjson_is_str(root)) return "the payload is a JSON string, not an object";
  if (yyjson_is_num(root)) return "the payload is a JSON number, not an object";
  if (yyjson_is_bool(root)) return "the payload is a JSON boolean, not an object";
  if (yyjson_is_null(root)) return "the payload is JSON null, not an object";
  return "the payload is not a JSON object";
}

// The token's shape: three non-empty segments of token characters joined by two dots.
// Sets `starts` to the segments' first bytes; the fault's step, or TOKEN_FAULT_NONE.
int check_shape(const char *token, size_t length, size_t starts[3], token_fault *fault) {
  if (length == 0) return set_fault(fault, TOKEN_FAULT_SHAPE, "the token is empty", 0, 0, 0);
  size_t dots = 0;
  starts[0] = starts[1] = starts[2] = 0;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    const int segment = static_cast<int>(dots);
    if (c == '.') {
      if (i == starts[dots]) {
        return set_fault(fault, TOKEN_FAULT_SHAPE, kSegmentEmpty[dots], segment, i, starts[dots]);
      }
      if (dots == 2) {
        return set_fault(fault, TOKEN_FAULT_SHAPE,
                         "a third \".\": a token has exactly three segments", segment, i,
                         starts[dots]);
      }
      starts[++dots] = i + 1;
      if (i + 1 == length) {
        return set_fault(fault, TOKEN_FAULT_SHAPE, kSegmentEmpty[dots], static_cast<int>(dots),
                         length, length);
      }
    } else if (!is_token_character(c)) {
      return set_fault(fault, TOKEN_FAULT_SHAPE,
                       "not a token character (letters, digits, \"-\", \"_\" and \"=\")", segment,
                       i, starts[dots]);
    }
  }
  if (dots < 2) {
    return set_fault(fault, TOKEN_FAULT_SHAPE, kEndsEarly[dots], static_cast<int>(dots), length,
                     starts[dots]);
  }
  return TOKEN_FAULT_NONE;
}

// The payload of a token of the right shape: base64url, every trailing "=" dropped, no "="
// anywhere else. Decoded into `*decoded` (malloc'd, `*bytes` long and NUL-terminated) and
// TOKEN_FAULT_NONE, or the fault's step. `*n` is the payload's length without its padding.
int decode_payload(const char *token, const size_t starts[3], token_fault *fault,
                   char **decoded, size_t *bytes, size_t *n) {
  const size_t start = starts[1];
  const char *payload = token + start;
  *n = starts[2] - 1 - start;
  while (*n != 0 && payload[*n - 1] == '=') --*n;
  if (*n == 0) {
    return set_fault(fault, TOKEN_FAULT_BASE64, "the payload is only \"=\" padding",
                     TOKEN_SEGMENT_PAYLOAD, start, start);
  }
  // Decoded as the library decodes it, in one pass; a character outside the alphabet can
  // only be an "=" before the end, the shape having let nothing else through.
  const size_t capacity = *n / 4 * 3 + *n % 4 * 3 / 4 + 1;
  auto *out = static_cast<char *>(std::malloc(capacity));
  if (out == nullptr) {
    return set_fault(fault, TOKEN_FAULT_MEMORY, "not enough memory to decode the payload",
                     TOKEN_SEGMENT_PAYLOAD, start, start);
  }
  size_t count = 0;
  unsigned accumulator = 0;
  int bits = 0;
  for (size_t i = 0; i < *n; ++i) {
    const int value = base64url_value(static_cast<unsigned char>(payload[i]));
    if (value < 0) {
      std::free(out);
      return set_fault(fault, TOKEN_FAULT_BASE64,
                       "\"=\" is padding: it may only end the payload", TOKEN_SEGMENT_PAYLOAD,
                       start + i, start);
    }
    accumulator = (accumulator << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[count++] = static_cast<char>((accumulator >> bits) & 0xffu);
    }
  }
  out[count] = '\0';
  *decoded = out;
  *bytes = count;
  return TOKEN_FAULT_NONE;
}

void clear(token_fault *fault) {
  std::memset(fault, 0, sizeof *fault);
  fault->message = "";
  fault->reason = "";
}

}  // namespace

extern "C" int token_fault_find(const char *token, token_fault *fault) {
  clear(fault);
  const size_t length = token != nullptr ? std::strlen(token) : 0;
  size_t starts[3];
  int step = check_shape(token, length, starts, fault);
  if (step != TOKEN_FAULT_NONE) return step;
  char *decoded = nullptr;
  size_t bytes = 0, n = 0;
  step = decode_payload(token, starts, fault, &decoded, &bytes, &n);
  if (step != TOKEN_FAULT_NONE) return step;

  // The decoded payload must be one JSON text whose root is an object.
  const size_t start = starts[1];
  yyjson_read_err error;
  yyjson_doc *doc = yyjson_read_opts(decoded, bytes, 0, nullptr, &error);
  if (doc == nullptr && error.code == YYJSON_READ_ERROR_MEMORY_ALLOCATION) {
    step = set_fault(fault, TOKEN_FAULT_MEMORY, "not enough memory to read the payload",
                     TOKEN_SEGMENT_PAYLOAD, start, start);
  } else if (doc == nullptr || !yyjson_is_obj(yyjson_doc_get_root(doc))) {
    size_t at = doc == nullptr ? error.pos : 0;
    if (doc != nullptr) {  // where the root value starts
      while (at < bytes && (decoded[at] == ' ' || decoded[at] == '\t' || decoded[at] == '\r' ||
                            decoded[at] == '\n')) {
        ++at;
      }
    }
    const char *reason = doc == nullptr ? error.msg : root_kind(yyjson_doc_get_root(doc));
    const size_t character = at < bytes ? payload_character_of(at) : n;
    step = set_fault(fault, TOKEN_FAULT_JSON, reason, TOKEN_SEGMENT_PAYLOAD, start + character,
                     start);
    fault->has_decoded_offset = 1;
    fault->decoded_offset = at;
    fault->decoded_length = bytes;
  }
  yyjson_doc_free(doc);
  std::free(decoded);
  return step;
}

extern "C" char *token_fault_decode_payload(const char *token, size_t *length) {
  token_fault fault;
  clear(&fault);
  size_t starts[3];
  char *decoded = nullptr;
  size_t n = 0;
  *length = 0;
  if (token == nullptr ||
      check_shape(token, std::strlen(token), starts, &fault) != TOKEN_FAULT_NONE ||
      decode_payload(token, starts, &fault, &decoded, length, &n) != TOKEN_FAULT_NONE) {
    return nullptr;
  }
  return decoded;
}
