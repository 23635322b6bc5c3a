// Prints what every export answers for one fixed table of inputs: a line per call with the
// result (or "null") and the calling thread's error text after it. The text must be the
// same, byte for byte, on every CPU and operating system the library is built for; the
// test compares it with answers.txt beside this file, written by the x86-64 build.
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vltest::token_for;
using vltest::token_with_segment;

// Bytes outside printable ASCII as \xHH, so that the file is plain text. (Written out by
// hand: the WebAssembly build, which runs this program too, has no snprintf.)
std::string visible(const char *text) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
    if (*p >= 0x20 && *p < 0x7F && *p != '\\') {
      out += static_cast<char>(*p);
    } else {
      static const char digits[] = "0123456789ABCDEF";
      out += "\\x";
      out += digits[*p >> 4];
      out += digits[*p & 0xF];
    }
  }
  return out + "\"";
}

void answer(const std::string &call, char *result) {
  std::printf("%s => %s | %s\n", call.c_str(), visible(result).c_str(),
              visible(vlauth_last_error()).c_str());
  vlauth_free(result);
}

void answer_int(const std::string &call, int32_t result) {
  std::printf("%s => %d | %s\n", call.c_str(), static_cast<int>(result),
              visible(vlauth_last_error()).c_str());
}

// Payloads whose numbers test the claims' number rule at the edges of double and int64,
// where a CPU's floating-point unit could round or saturate differently.
const char *const kNumbers[] = {
    "0", "-0", "1", "-1", "1.5", "-1.5", "0.999999999999999999", "4102444800",
    "4102444800.9999999", "1e3", "2.5e-3", "9007199254740993", "9007199254740993.0",
    "-9007199254740993", "-9223372036854775807",
    "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    "-9223372036854775809", "9.223372036854775807e18", "9.2233720368547758e18",
    "9223372036854774784.0", "18446744073709551615", "18446744073709551616", "1e19",
    "-1e19", "1e308", "-1e308", "1.7976931348623157e308", "4.9e-324", "2.2250738585072014e-308",
    "123456789012345678901234567890", "-0.5", "\"4102444800\"", "true", "null", "[1]", "{}",
    // The edges of a JSON reader's numbers: decimal to double at the halfway points and
    // beyond seventeen digits, underflow to zero, overflow (refused), and what JSON forbids.
    "1E+2", "1e-2", "0e1", "-0.0e-0", "0.1", "1e-7", "4102444800.5", "9007199254740993.0000000001",
    "9007199254740992.9999999999", "1.7976931348623158e308", "1.7976931348623159e308",
    "2.2250738585072011e-308", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-400",
    "123.456e-789", "1E400", "-1e400", "1.5e+9999", "-123123e100000",
    "100000000000000000000000000000000000000000000000000000000000000000000000000000000e-30",
    "0.00000000000000000000000000000000000000000000000000000000000000000000000004102444800e73",
    "01", "-01", "1.", ".1", "+1", "1e", "1e+", "-", "0x10", "1_0", "Infinity", "NaN",
    // The rest of the claims tests' number table.
    "1700000000", "1700000001", "1699999999.9", "12.75", "-5.7", "-5", "0.9", "-0.9", "1e-300",
    "9223372036854774784", "{\"n\":1}"};

const char *const kTokens[] = {
    "", "a.b.c", "a..c", "a.b", "a.b.c.d", "a.=.c", "a.b=c.d", "a.e30.c", "a.e30=.c",
    "a.W10.c", "a.bnVsbA.c", "a.eyJhIjoxfQ.", "a.eyJhIjoxfQ.c",
    "a.eyJzdWIiOiJ4In0.c d"};

const char *const kGuids[] = {
    "11111111-2222-3333-4444-555555555555", "AbCdEf01-2345-6789-abcd-ef0123456789",
    "11111111-2222-3333-4444-55555555555", "11111111-2222-3333-4444-5555555555555",
    "1111111-12222-3333-4444-555555555555", "g1111111-2222-3333-4444-555555555555",
    "11111111:2222-3333-4444-555555555555", "", "{11111111-2222-3333-4444-555555555555}"};

const char *const kTexts[] = {
    "", "ov_token=a.b.c", "theme=dark; ov_token=a.b.c; lang=en", "ov_token=a.b",
    "https://x.example.com/cb?token=a.b.c&x=1", "https://x.example.com/#token=a.b.c",
    "token=a.b.c", "xtoken=a.b.c", "ov_token=; token=a.b.c", "ov_token=a.b.c d"};

const char *const kBases[] = {
    "https://auth.example.com", "https://auth.example.com///", "http://a.example.com/x/",
    "https://", "http://a", "ftp://auth.example.com", "https://a b.example.com",
    "https://auth.example.com/\x7F", "https://h\xC3\xA9.example.com"};

const char *const kRedirects[] = {"", "/", "/a b?c=1&d=\xC3\xA9", "~-._AZaz09", "%20+\"<>",
                                  "\xFF\x80"};

const char *const kEmails[] = {"listener@example.com", "a@b", "ab", "@", "x@\xC3\xA9.example",
                               "x@\xC3.example", "x@\xF4\x90\x80\x80"};

const char *const kPasswords[] = {"pass word", "", "\"quoted\" \\ back", "\xE2\x82\xAC",
                                  "\xED\xA0\x80", "\xC0\xAF", "line\nbreak\ttab"};

}  // namespace

int main() {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);  // the same line ends as everywhere else
#endif
  std::printf("version %s abi %d\n", vlauth_version(), static_cast<int>(vlauth_abi_version()));
  answer_int("selftest", vlauth_selftest());

  for (const char *guid : kGuids) answer_int("guid " + visible(guid), vlauth_is_valid_guid(guid));

  const int64_t times[] = {INT64_MIN, -1, 0, 1700000000, 4102444799, 4102444800, INT64_MAX};
  for (const char *number : kNumbers) {
    const std::string payload = std::string("{\"sub\":\"11111111-2222-3333-4444-555555555555\",") +
                                "\"exp\":" + number + ",\"iat\":" + number +
                                ",\"permissions\":[\"admin\",1,[\"admin\"]]}";
    const std::string token = token_for(payload);
    answer("claims exp=" + std::string(number),
           vlauth_parse_jwt_claims_json(token.c_str(), 1700000000));
  }
  const std::string signed_in =
      token_for("{\"sub\":\"11111111-2222-3333-4444-555555555555\",\"email\":\"l@example.com\","
                "\"iss\":\"i\",\"exp\":4102444800,\"iat\":1,\"permissions\":[\"admin\"]}");
  for (int64_t now : times) {
    answer("claims now=" + std::to_string(now), vlauth_parse_jwt_claims_json(signed_in.c_str(), now));
    answer("policy now=" + std::to_string(now),
           vlauth_session_policy_json(signed_in.c_str(), now, nullptr, nullptr));
  }
  for (const char *token : kTokens) {
    answer("claims " + visible(token), vlauth_parse_jwt_claims_json(token, 1700000000));
    answer("policy " + visible(token), vlauth_session_policy_json(token, 1700000000, "", ""));
    answer("cookie " + visible(token), vlauth_build_cookie_value(token));
  }
  answer("claims null", vlauth_parse_jwt_claims_json(nullptr, 0));
  answer("cookie null", vlauth_build_cookie_value(nullptr));
  answer("policy with bases", vlauth_session_policy_json(signed_in.c_str(), 1700000000,
                                                         "https://d.example.org//",
                                                         "http://m.example.org/"));
  answer("claims escaped", vlauth_parse_jwt_claims_json(
                               token_for("{\"sub\":\"a\\u0000b\\u00e9\\ud83c\\udfb5\","
                                         "\"email\":\"\\\"q\\\"\",\"permissions\":[\"\\u0061dmin\"]}")
                                   .c_str(),
                               0));
  answer("claims padded segment",
         vlauth_parse_jwt_claims_json(token_with_segment("e30=").c_str(), 0));

  for (const char *text : kTexts) answer("extract " + visible(text), vlauth_extract_token(text));
  answer("extract null", vlauth_extract_token(nullptr));

  for (const char *base : kBases) {
    for (const char *redirect : kRedirects) {
      answer("login url " + visible(base) + " " + visible(redirect),
             vlauth_build_web_login_url(base, redirect));
    }
    answer("login url " + visible(base) + " null", vlauth_build_web_login_url(base, nullptr));
    answer("login request " + visible(base),
           vlauth_build_login_request_json(base, "listener@example.com", "pw"));
  }
  for (const char *email : kEmails) {
    for (const char *password : kPasswords) {
      answer("login request " + visible(email) + " " + visible(password),
             vlauth_build_login_request_json("https://auth.example.com", email, password));
    }
  }
  answer("login request null email",
         vlauth_build_login_request_json("https://auth.example.com", nullptr, "pw"));
  answer("login request null password",
         vlauth_build_login_request_json("https://auth.example.com", "a@b.c", nullptr));
  return 0;
}
