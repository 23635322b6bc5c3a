// The shared answers: calls every export named by the cases of answers.json (format in
// README.md beside this file) through the public header, one case after the other on one
// thread, and compares each result and the thread's error text after the call with the
// case's, byte for byte.
//
//   vectors_check <answers.json>           every mismatch printed; exit 1 if there is any
//   vectors_check --write <answers.json>   the file written anew with this build's answers,
//                                          its inputs and notes kept, in the fixed layout
//
// Exit 2 when the file cannot be read or written or is not in the format. Output is strings
// and integers only: the WebAssembly build, which runs this program too, has no formatting of
// floating-point numbers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <yyjson.h>

#include "vlauth.h"

namespace {

// A C string argument or result; nullopt is the null pointer.
using Text = std::optional<std::string>;

// Each value names one export; answer() dispatches on it with one switch arm per value.
enum class Call {
  version, abi_version, selftest, is_valid_guid, parse_jwt_claims_json, extract_token,
  build_cookie_value, build_login_request_json, build_web_login_url, session_policy_json
};
// Decides how the result is read and compared: static_text is copied and never freed, owned_text
// goes through take() and vlauth_free(), and integer results are compared as their decimal text.
enum class Returns { static_text, owned_text, integer };

// Describes one export's C signature; params lists the arguments in call order, and layout()
// writes them back in this order.
struct Signature {
  Call call;
  const char *name;
  Returns returns;
  // How many entries of params the export takes; read_case() requires exactly these names in
  // "args".
  size_t count;
  const char *params[4];  // as named in vlauth.h; "now" is the int64 time, the rest strings
};

// read_case() finds a case's export by scanning these names; no two entries share a name, so at
// most one matches.
const Signature kSignatures[] = {
    {Call::version, "vlauth_version", Returns::static_text, 0, {}},
    {Call::abi_version, "vlauth_abi_version", Returns::integer, 0, {}},
    {Call::selftest, "vlauth_selftest", Returns::integer, 0, {}},
    {Call::is_valid_guid, "vlauth_is_valid_guid", Returns::integer, 1, {"guid"}},
    {Call::parse_jwt_claims_json, "vlauth_parse_jwt_claims_json", Returns::owned_text, 2,
     {"token", "now"}},
    {Call::extract_token, "vlauth_extract_token", Returns::owned_text, 1, {"text"}},
    {Call::build_cookie_value, "vlauth_build_cookie_value", Returns::owned_text, 1, {"token"}},
    {Call::build_login_request_json, "vlauth_build_login_request_json", Returns::owned_text, 3,
     {"auth_base_url", "email", "password"}},
    {Call::build_web_login_url, "vlauth_build_web_login_url", Returns::owned_text, 2,
     {"auth_base_url", "redirect"}},
    {Call::session_policy_json, "vlauth_session_policy_json", Returns::owned_text, 4,
     {"token", "now", "dist_base_url", "music_base_url"}},
};

// The "now" parameter is read into Case::now rather than args, so its args slot stays nullopt and
// answer() passes c.now in that position instead.
bool is_time(const char *param) { return std::string(param) == "now"; }

// Only one of text and number is meaningful, as the signature's Returns decides; error is always
// filled.
struct Answer {
  Text text;           // owned_text, static_text
  int64_t number = 0;  // integer
  std::string error;   // vlauth_last_error() after the call
};

// args is indexed by parameter position, as in Signature::params; a slot of an absent or time
// parameter stays nullopt.
struct Case {
  const Signature *signature = nullptr;
  std::optional<std::string> note;
  Text args[4];
  int64_t now = 0;
  Answer expected;
};

struct Vectors {
  std::string description;
  std::vector<Case> cases;
};

// ---- Text out: decimal numbers and JSON strings (ASCII only: everything else escaped)

std::string decimal(int64_t value) {
  // The magnitude is taken in unsigned arithmetic so that INT64_MIN works: 0 - 2^63 wraps to 2^63
  // with no signed overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  // A do-while so that zero still gives "0"; for -305 the digits are prepended as "5", "05",
  // "305", and the sign is added at the end.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return value < 0 ? "-" + digits : digits;
}

const char kHex[] = "0123456789abcdef";

// The code point of the UTF-8 sequence at text[i], moving i past it; nullopt when the bytes
// there are not UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
std::optional<uint32_t> next_code_point(const std::string &text, size_t &i) {
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  // Precondition: i < text.size(); is_utf8() and put_string() only call with i inside the string.
  const unsigned lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length = 0;
  uint32_t code = 0;
  uint32_t least = 0;
  // Lead bytes C0 and C1 can only start overlong two-byte forms, and F5 to FF only values above
  // U+10FFFF, so all of them fall to the refusal below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // Bytes left from i; a sequence cut off by the end of the text is refused rather than read past
  // the end.
  if (text.size() - i < length) return std::nullopt;
  for (size_t k = 1; k < length; ++k) {
    // Each following byte must be a continuation byte of the form 10xxxxxx, contributing six bits.
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (byte(i + k) & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below 0x800, so it is refused as overlong; ED A0 80 decodes to 0xD800,
  // a surrogate, and is refused too.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  // i moves only on success, so a failing call leaves it where it was.
  i += length;
  return code;
}

bool is_utf8(const std::string &text) {
  for (size_t i = 0; i < text.size();) {
    if (!next_code_point(text, i)) return false;
  }
  return true;
}

void put_unit(std::string &out, uint32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[unit >> shift & 0xF];
}

// A string as JSON: printable ASCII as it is, the rest as escapes, so that the file is ASCII
// and shows every control byte.
void put_string(std::string &out, const std::string &text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    // The dereference needs text to be UTF-8; put_text() checks that with is_utf8() before
    // calling, and other callers must keep the same precondition.
    const uint32_t code = *next_code_point(text, i);
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code >= 0x20 && code < 0x7F) {
      out += static_cast<char>(code);
    } else if (code < 0x10000) {
      put_unit(out, code);
    } else {
      put_unit(out, 0xD800 + ((code - 0x10000) >> 10));
      put_unit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  out += '"';
}

// A C string as the file writes it: null, a JSON string when its bytes are UTF-8, else
// {"hex": "<its bytes>"}.
void put_text(std::string &out, const Text &text) {
  if (!text) {
    out += "null";
  } else if (is_utf8(*text)) {
    put_string(out, *text);
  } else {
    // Non-UTF-8 bytes keep their exact value this way: the single byte 0xFF is written as {"hex":
    // "ff"}, which read_text() turns back into that byte.
    out += "{\"hex\": \"";
    for (const char c : *text) {
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    out += "\"}";
  }
}

// Every text has exactly one written form here (null, escaped string, or hex only for non-UTF-8),
// so comparing two shown forms compares the texts byte for byte, nullness included.
std::string shown(const Text &text) {
  std::string out;
  put_text(out, text);
  return out;
}

// ---- The file in

const char *g_path = "";

// A file not in the format ends the program: no exceptions, which the WebAssembly build may
// be compiled without.
[[noreturn]] void refuse(const std::string &where, const std::string &what) {
  // g_path stays empty until main() has read the file.
  std::fprintf(stderr, "vectors_check: %s: %s: %s\n", g_path, where.c_str(), what.c_str());
  std::exit(2);
}

std::optional<std::string> read_file(const char *path) {
  std::FILE *file = std::fopen(path, "rb");  // binary: the same bytes on Windows
  if (file == nullptr) return std::nullopt;
  std::string data;
  // Read in 64 KiB chunks until fread returns zero, which happens both at end of file and on an
  // error.
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) != 0) data.append(chunk, got);
  // ferror tells a read error apart from the end of the file, so a partly read file is not taken
  // as whole.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return data;
}

// Uses the stored length, so a key holding a NUL byte is kept whole.
std::string key_of(yyjson_val *key) { return std::string(yyjson_get_str(key), yyjson_get_len(key)); }

// The members of an object, each name once and every name one of `allowed`.
std::vector<std::pair<std::string, yyjson_val *>> members(yyjson_val *object,
                                                         const std::vector<std::string> &allowed,
                                                         const std::string &where) {
  if (!yyjson_is_obj(object)) refuse(where, "must be an object");
  std::vector<std::pair<std::string, yyjson_val *>> out;
  yyjson_obj_iter iter = yyjson_obj_iter_with(object);
  yyjson_val *key;
  while ((key = yyjson_obj_iter_next(&iter)) != nullptr) {
    std::string name = key_of(key);
    bool known = false;
    // Any name outside allowed ends the program, so a misspelt member is never silently ignored.
    for (const std::string &a : allowed) known = known || a == name;
    if (!known) refuse(where, "has an unknown member \"" + name + "\"");
    // Duplicate names are refused here, because member() would otherwise see only the first of
    // them.
    for (const auto &seen : out) {
      if (seen.first == name) refuse(where, "has \"" + name + "\" twice");
    }
    out.emplace_back(std::move(name), yyjson_obj_iter_get_val(key));
  }
  return out;
}

// Returns null for an absent name; callers treat null as a missing member.
yyjson_val *member(const std::vector<std::pair<std::string, yyjson_val *>> &all, const char *name) {
  for (const auto &m : all) {
    if (m.first == name) return m.second;
  }
  return nullptr;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A C string: a JSON string, {"hex": "..."} (its bytes), or null when `nullable`. A C string
// cannot hold a NUL byte.
Text read_text(yyjson_val *value, bool nullable, const std::string &where) {
  // A JSON null is accepted only when nullable; otherwise it falls through to the refusal below.
  if (yyjson_is_null(value) && nullable) return std::nullopt;
  std::string bytes;
  if (yyjson_is_str(value)) {
    bytes.assign(yyjson_get_str(value), yyjson_get_len(value));
  } else if (yyjson_is_obj(value)) {
    yyjson_val *hex = member(members(value, {"hex"}, where), "hex");
    const size_t length = yyjson_get_len(hex);
    const char *digits = yyjson_get_str(hex);
    // Also covers {} and a non-string "hex": both give a null digits pointer, since yyjson_get_str
    // returns null for anything but a string.
    if (digits == nullptr || length % 2 != 0) refuse(where, "\"hex\" must be pairs of hex digits");
    for (size_t i = 0; i < length; i += 2) {
      const int high = hex_digit(digits[i]);
      const int low = hex_digit(digits[i + 1]);
      if (high < 0 || low < 0) refuse(where, "\"hex\" must be pairs of hex digits");
      // Two digits make one byte, e.g. "c3" gives 0xC3.
      bytes += static_cast<char>(high << 4 | low);
    }
  } else {
    refuse(where, nullable ? "must be a string, {\"hex\": ...} or null"
                           : "must be a string or {\"hex\": ...}");
  }
  // c_str() would cut the text at a NUL, so the called export would see other bytes than the file
  // holds.
  if (bytes.find('\0') != std::string::npos) refuse(where, "holds a NUL byte, which C cannot pass");
  return bytes;
}

// A signed 64-bit integer written as a decimal string ("-9223372036854775808" ...).
int64_t read_int64(yyjson_val *value, const std::string &where) {
  const char *what =
      "must be a signed 64-bit integer as a decimal string, such as \"1700000000\"";
  if (!yyjson_is_str(value)) refuse(where, what);
  const std::string text(yyjson_get_str(value), yyjson_get_len(value));
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = text.substr(negative ? 1 : 0);
  // A leading zero is refused, so each value has one spelling: "007" is rejected, while "0"
  // passes.
  if (digits.empty() || (digits[0] == '0' && digits.size() > 1)) refuse(where, what);
  // The negative side reaches one further: 2^63 for "-9223372036854775808", 2^63 - 1 for positive
  // values.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') refuse(where, what);
    const auto digit = static_cast<uint64_t>(c - '0');
    // Checks magnitude*10 + digit <= limit without overflowing: with magnitude 922337203685477580
    // and digit 8, (limit - 8) / 10 is 922337203685477579, so a positive value is refused.
    if (magnitude > (limit - digit) / 10) refuse(where, what);
    magnitude = magnitude * 10 + digit;
  }
  if (negative && magnitude == 0) refuse(where, what);  // "-0"
  if (!negative) return static_cast<int64_t>(magnitude);
  // 2^63 cannot be negated as an int64, so that one magnitude maps straight to INT64_MIN.
  return magnitude == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(magnitude);
}

Case read_case(yyjson_val *value, size_t index, bool need_expected) {
  // Cases are numbered from 0, in file order.
  const std::string where = "case " + decimal(static_cast<int64_t>(index));
  const auto all = members(value, {"call", "note", "args", "result", "error"}, where);
  Case c;
  yyjson_val *call = member(all, "call");
  if (!yyjson_is_str(call)) refuse(where, "needs \"call\", the export's name");
  for (const Signature &s : kSignatures) {
    if (yyjson_equals_str(call, s.name)) c.signature = &s;
  }
  if (c.signature == nullptr) refuse(where, std::string("calls no known export: ") + yyjson_get_str(call));
  const Signature &s = *c.signature;
  const std::string what = where + " (" + s.name + ")";

  if (yyjson_val *note = member(all, "note")) {
    if (!yyjson_is_str(note)) refuse(what, "\"note\" must be a string");
    c.note = std::string(yyjson_get_str(note), yyjson_get_len(note));
  }

  yyjson_val *args = member(all, "args");
  if (args == nullptr) refuse(what, "needs \"args\"");
  // The allowed names are exactly the export's parameters, so an extra argument is refused.
  const auto given = members(args, std::vector<std::string>(s.params, s.params + s.count), what + " args");
  for (size_t i = 0; i < s.count; ++i) {
    yyjson_val *arg = member(given, s.params[i]);
    const std::string at = what + " args." + s.params[i];
    // Every parameter must be present; a null argument is written as an explicit null, not left
    // out.
    if (arg == nullptr) refuse(what, std::string("args needs \"") + s.params[i] + "\"");
    if (is_time(s.params[i])) {
      c.now = read_int64(arg, at);
    } else {
      c.args[i] = read_text(arg, true, at);
    }
  }

  yyjson_val *result = member(all, "result");
  yyjson_val *error = member(all, "error");
  // In --write mode any "result" and "error" in the file are left unread, since this build's
  // answers replace them.
  if (!need_expected) return c;  // --write answers them anew
  if (result == nullptr || error == nullptr) {
    refuse(what, "needs \"result\" and \"error\" (a new case gets them from --write)");
  }
  if (s.returns == Returns::integer) {
    // yyjson_is_int is true for both signed and unsigned integers; an unsigned value above
    // INT64_MAX would not fit and is refused, and reals are refused too.
    if (!yyjson_is_int(result) || (yyjson_is_uint(result) && yyjson_get_uint(result) > INT64_MAX)) {
      refuse(what, "\"result\" must be an integer");
    }
    c.expected.number = yyjson_get_sint(result);
  } else {
    // Only owned_text results may be null; a static_text result must be a string.
    c.expected.text = read_text(result, s.returns == Returns::owned_text, what + " result");
  }
  // The error text is never nullable, so read_text() always returns a value here.
  c.expected.error = *read_text(error, false, what + " error");
  return c;
}

Vectors read_vectors(const std::string &data, bool need_expected) {
  yyjson_read_err err;
  // Without the in-situ flag, yyjson does not write into the input, so casting away const leaves
  // data unchanged.
  yyjson_doc *doc = yyjson_read_opts(const_cast<char *>(data.data()), data.size(), YYJSON_READ_NOFLAG,
                                     nullptr, &err);
  if (doc == nullptr) {
    refuse("not JSON", std::string(err.msg) + " at byte " + decimal(static_cast<int64_t>(err.pos)));
  }
  // Every yyjson_val points into doc, so read_case() copies all it keeps into std::string before
  // Release frees the document on return.
  struct Release {
    yyjson_doc *doc;
    ~Release() { yyjson_doc_free(doc); }
  } release{doc};

  const auto top = members(yyjson_doc_get_root(doc), {"format", "description", "cases"}, "the file");
  yyjson_val *format = member(top, "format");
  // Only the integer 1 is accepted; a string "1" or a real 1.0 is refused.
  if (!yyjson_is_int(format) || yyjson_get_sint(format) != 1) {
    refuse("the file", "\"format\" must be 1, the only format this program reads");
  }
  Vectors v;
  if (yyjson_val *description = member(top, "description")) {
    if (!yyjson_is_str(description)) refuse("the file", "\"description\" must be a string");
    v.description.assign(yyjson_get_str(description), yyjson_get_len(description));
  }
  yyjson_val *cases = member(top, "cases");
  if (!yyjson_is_arr(cases) || yyjson_arr_size(cases) == 0) {
    refuse("the file", "\"cases\" must be an array of cases, not empty");
  }
  yyjson_arr_iter iter = yyjson_arr_iter_with(cases);
  yyjson_val *value;
  while ((value = yyjson_arr_iter_next(&iter)) != nullptr) {
    // The index passed is the number of cases read so far, which matches the case numbers that
    // main() reports.
    v.cases.push_back(read_case(value, v.cases.size(), need_expected));
  }
  return v;
}

// ---- The calls

const char *pointer(const Text &text) { return text ? text->c_str() : nullptr; }

// Copies the returned string and then releases it through vlauth_free(), never free(), so it goes
// back to the library's own heap.
Text take(char *returned) {
  if (returned == nullptr) return std::nullopt;
  std::string text(returned);
  vlauth_free(returned);
  return text;
}

Answer answer(const Case &c) {
  const Text *a = c.args;
  Answer out;
  switch (c.signature->call) {
    // vlauth_version() returns static text; it is copied and not freed.
    case Call::version: out.text = std::string(vlauth_version()); break;
    case Call::abi_version: out.number = vlauth_abi_version(); break;
    case Call::selftest: out.number = vlauth_selftest(); break;
    case Call::is_valid_guid: out.number = vlauth_is_valid_guid(pointer(a[0])); break;
    case Call::parse_jwt_claims_json:
      out.text = take(vlauth_parse_jwt_claims_json(pointer(a[0]), c.now));
      break;
    case Call::extract_token: out.text = take(vlauth_extract_token(pointer(a[0]))); break;
    case Call::build_cookie_value: out.text = take(vlauth_build_cookie_value(pointer(a[0]))); break;
    case Call::build_login_request_json:
      out.text = take(vlauth_build_login_request_json(pointer(a[0]), pointer(a[1]), pointer(a[2])));
      break;
    case Call::build_web_login_url:
      out.text = take(vlauth_build_web_login_url(pointer(a[0]), pointer(a[1])));
      break;
    case Call::session_policy_json:
      out.text = take(vlauth_session_policy_json(pointer(a[0]), c.now, pointer(a[2]), pointer(a[3])));
      break;
  }
  // Read after the call on this same thread, so it is the error text this very call left behind.
  out.error = vlauth_last_error();
  return out;
}

std::string shown_result(const Signature &s, const Answer &a) {
  return s.returns == Returns::integer ? decimal(a.number) : shown(a.text);
}

// ---- The file out: one case a line, members in a fixed order

std::string layout(const Vectors &v, const std::vector<Answer> &answers) {
  // The description is always written, as "" when the file had none.
  std::string out = "{\n  \"format\": 1,\n  \"description\": ";
  put_string(out, v.description);
  out += ",\n  \"cases\": [\n";
  for (size_t i = 0; i < v.cases.size(); ++i) {
    const Case &c = v.cases[i];
    const Signature &s = *c.signature;
    out += "    {\"call\": \"";
    out += s.name;
    out += '"';
    if (c.note) {
      out += ", \"note\": ";
      put_string(out, *c.note);
    }
    out += ", \"args\": {";
    for (size_t k = 0; k < s.count; ++k) {
      if (k != 0) out += ", ";
      out += '"';
      out += s.params[k];
      out += "\": ";
      if (is_time(s.params[k])) {
        // Written as a quoted decimal string, the form read_int64() requires.
        out += '"' + decimal(c.now) + '"';
      } else {
        put_text(out, c.args[k]);
      }
    }
    out += "}, \"result\": " + shown_result(s, answers[i]) + ", \"error\": ";
    put_text(out, answers[i].error);
    // A comma follows every case except the last, keeping the JSON valid.
    out += i + 1 < v.cases.size() ? "},\n" : "}\n";
  }
  return out + "  ]\n}\n";
}

void say(const std::string &line) {
  std::fputs(line.c_str(), stdout);
  std::fputs("\n", stdout);
}

int usage() {
  std::fputs("usage: vectors_check <answers.json>\n"
             "       vectors_check --write <answers.json>\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // --write counts only as the first of exactly two arguments; anything else falls to usage().
  const bool write = argc == 3 && std::string(argv[1]) == "--write";
  if (argc != 2 && !write) return usage();
  const char *path = argv[argc - 1];
  // In check mode a path beginning with '-' is refused, so a mistyped option is never read as a
  // file.
  if (!write && path[0] == '-') return usage();

  const std::optional<std::string> data = read_file(path);
  if (!data) {
    std::fprintf(stderr, "vectors_check: cannot read %s\n", path);
    return 2;
  }
  // Set before parsing so that every refuse() message names the file.
  g_path = path;
  const Vectors vectors = read_vectors(*data, !write);

  std::vector<Answer> answers;
  // Both modes answer every case in file order on this one thread, before anything is written or
  // compared.
  for (const Case &c : vectors.cases) answers.push_back(answer(c));
  const std::string count = decimal(static_cast<int64_t>(vectors.cases.size()));

  if (write) {
    const std::string text = layout(vectors, answers);
    // The file is reopened for writing only after all answers exist, so a refused input never
    // truncates it.
    std::FILE *file = std::fopen(path, "wb");
    const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is checked too, because buffered output can fail only when it is flushed there.
    if (file == nullptr || std::fclose(file) != 0 || !written) {
      std::fprintf(stderr, "vectors_check: cannot write %s\n", path);
      return 2;
    }
    say("vectors_check: wrote the answers of " + count + " cases to " + path);
    return 0;
  }

  size_t differing = 0;
  for (size_t i = 0; i < vectors.cases.size(); ++i) {
    const Case &c = vectors.cases[i];
    const Signature &s = *c.signature;
    // Both sides go through shown_result(), so the comparison is exact and the mismatch report
    // shows the same text that --write would write.
    const std::string expected = shown_result(s, c.expected);
    const std::string got = shown_result(s, answers[i]);
    const bool error_differs = c.expected.error != answers[i].error;
    if (expected == got && !error_differs) continue;
    ++differing;
    say("case " + decimal(static_cast<int64_t>(i)) + ", " + s.name +
        (c.note ? " (" + *c.note + ")" : std::string()) + ":");
    if (expected != got) say("  result expected " + expected + "\n  result got      " + got);
    if (error_differs) {
      say("  error expected " + shown(c.expected.error) + "\n  error got      " + shown(answers[i].error));
    }
  }
  // Exit status 1 for any mismatch, distinct from 2 for an unreadable or malformed file.
  if (differing != 0) {
    say("vectors_check: " + decimal(static_cast<int64_t>(differing)) + " of " + count +
        " cases differ from " + path);
    return 1;
  }
  say("vectors_check: all " + count + " cases answer as " + path + " says");
  return 0;
}
