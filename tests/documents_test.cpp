// The data model as the glue compiled together with the library meets it: the typed values
// the readers hand over, the packed form made of them, and the verdict of each call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents.h"
#include "test_support.h"

namespace {

using namespace vltest;

// A value packed both ways: slots as integers with places in bytes, and as doubles with
// places in UTF-16 units.
struct Packed {
  std::vector<int64_t> slots;
  std::string text;
  bool ascii = false;
  std::vector<double> slots_f64;
  std::string text_f64;
  bool ascii_f64 = false;
};

template <typename Value>
void *pack_into(const Value *v, void *context,
                vlauth_packed_size (*size_of)(const Value *),
                bool (*pack)(const Value *, int64_t *, char *, bool),
                bool (*pack_f64)(const Value *, double *, char *, bool)) {
  Packed *p = static_cast<Packed *>(context);
  vlauth_packed_size size = size_of(v);
  p->slots.assign(size.slots, -7);
  p->text.assign(size.bytes, '?');
  p->ascii = pack(v, p->slots.data(), &p->text[0], false);
  p->slots_f64.assign(size.slots, -7);
  p->text_f64.assign(size.bytes, '?');
  p->ascii_f64 = pack_f64(v, p->slots_f64.data(), &p->text_f64[0], true);
  return p;
}

void *pack_claims(const vlauth_claims *v, void *context) {
  return pack_into(v, context, vlauth_claims_packed_size, vlauth_pack_claims,
                   vlauth_pack_claims_f64);
}
void *pack_policy(const vlauth_session_policy *v, void *context) {
  return pack_into(v, context, vlauth_session_policy_packed_size, vlauth_pack_session_policy,
                   vlauth_pack_session_policy_f64);
}
void *pack_request(const vlauth_login_request *v, void *context) {
  return pack_into(v, context, vlauth_login_request_packed_size, vlauth_pack_login_request,
                   vlauth_pack_login_request_f64);
}

TEST(Packer, ClaimsAreTheirSlotsAndOneText) {
  // A non-BMP character (4 bytes, 2 UTF-16 units), an escaped NUL that cuts a permission,
  // a non-string permission that is left out, and an exp beyond a double's integers.
  std::string token = token_for(
      R"({"sub":"u\ud83c\udfb5","email":"é","iss":"i","exp":9223372036854775807,"iat":-3,)"
      R"("permissions":["admin\u0000x",7,"p"]})");
  Packed p;
  vlauth_verdict verdict;
  ASSERT_EQ(vlauth_read_claims(token.c_str(), 5, pack_claims, &p, &verdict), &p);
  EXPECT_EQ(verdict.outcome, VLAUTH_ANSWERED);
  EXPECT_EQ(p.text, "u\xF0\x9F\x8E\xB5\xC3\xA9iadminp");
  EXPECT_EQ(p.text_f64, p.text);
  // sub, email, iss ends; exp, iat; three flags; the count and the end of each permission.
  EXPECT_EQ(p.slots, (std::vector<int64_t>{5, 7, 8, INT64_MAX, -3, 0, 1, 0, 2, 13, 14}));
  EXPECT_EQ(p.slots_f64, (std::vector<double>{3, 4, 5, 9223372036854775807.0, -3, 0, 1, 0, 2,
                                              10, 11}));
  EXPECT_FALSE(p.ascii);
  EXPECT_FALSE(p.ascii_f64);
}

TEST(Packer, AGuestPolicyHasNullsAndASignedInOneItsUrls) {
  Packed guest;
  vlauth_verdict verdict;
  ASSERT_EQ(vlauth_read_session_policy(nullptr, kNow, nullptr, nullptr, pack_policy, &guest,
                                       &verdict),
            &guest);
  EXPECT_EQ(guest.text, "");
  EXPECT_EQ(guest.slots,
            (std::vector<int64_t>{VLAUTH_MODE_GUEST, 0, 0, 0, 0, 1, 1,  // mode and flags
                                  -1, -1, -1, -1, -1, -1, -1}));      // the seven nulls
  EXPECT_TRUE(guest.ascii);

  Packed in;
  ASSERT_EQ(vlauth_read_session_policy(kSampleToken.c_str(), kNow, "https://d/", "https://m",
                                       pack_policy, &in, &verdict),
            &in);
  const std::string expected = kGuid + kSampleEmail + "https://d/music/" + kGuid +
                               "https://m/playlists/api?format=json" + "https://m/world/api" +
                               "https://m/search/api" + "https://m/wishlist/api/mine";
  EXPECT_EQ(in.text, expected);
  ASSERT_EQ(in.slots.size(), 14u);
  EXPECT_EQ(in.slots[0], VLAUTH_MODE_SIGNED_IN);
  EXPECT_EQ(in.slots[7], static_cast<int64_t>(kGuid.size()));
  EXPECT_EQ(in.slots[13], static_cast<int64_t>(expected.size()));
}

TEST(Packer, LoginRequest) {
  Packed p;
  vlauth_verdict verdict;
  ASSERT_EQ(vlauth_read_login_request("https://a//", "a@b", "pw", pack_request, &p, &verdict), &p);
  EXPECT_EQ(p.text, std::string("POST") + "https://a/api/login" + "application/json" +
                        R"({"email":"a@b","password":"pw"})");
  EXPECT_EQ(p.slots, (std::vector<int64_t>{4, 23, 39, 70}));
}

void *never(const vlauth_claims *, void *) { return nullptr; }
void *unused_request(const vlauth_login_request *, void *) { return nullptr; }

// Every refusal comes with its message as a value, and the same text in the error text.
TEST(Verdict, ARefusalNamesItsMessage) {
  struct Case {
    const char *what;
    vlauth_verdict (*call)();
    vlauth_message message;
  } cases[] = {
      {"claims", [] {
         vlauth_verdict v;
         vlauth_read_claims("x", 0, never, nullptr, &v);
         return v;
       },
       VLAUTH_MESSAGE_MALFORMED_JWT},
      {"base64", [] {
         vlauth_verdict v;
         vlauth_read_claims("a.=.c", 0, never, nullptr, &v);
         return v;
       },
       VLAUTH_MESSAGE_INVALID_JWT_BASE64URL_PAYLOAD},
      {"object", [] {
         vlauth_verdict v;
         vlauth_read_claims("a.WzFd.c", 0, never, nullptr, &v);
         return v;
       },
       VLAUTH_MESSAGE_JWT_PAYLOAD_NOT_JSON_OBJECT},
      {"login", [] {
         vlauth_verdict v;
         vlauth_read_login_request("https://a", "ab", "p", unused_request, nullptr, &v);
         return v;
       },
       VLAUTH_MESSAGE_INVALID_EMAIL},
      {"cookie", [] {
         vlauth_verdict v;
         vlauth_make_cookie_value("", &v);
         return v;
       },
       VLAUTH_MESSAGE_INVALID_JWT},
      {"web login", [] {
         vlauth_verdict v;
         vlauth_make_web_login_url("ftp://a", nullptr, &v);
         return v;
       },
       VLAUTH_MESSAGE_INVALID_AUTH_BASE_URL},
  };
  for (const Case &c : cases) {
    vlauth_verdict v = c.call();
    EXPECT_EQ(v.outcome, VLAUTH_REFUSED) << c.what;
    EXPECT_EQ(v.message, c.message) << c.what;
    EXPECT_EQ(last_error(), vlauth_message_texts[c.message]) << c.what;
  }
}

// A token whose payload its caller decoded gives the token's claims; only the header and the
// signature are checked then, by the rule for a whole token.
TEST(ClaimsOfSegments, AreTheTokensClaims) {
  const std::string payload = R"({"sub":"11111111-2222-3333-4444-555555555555","exp":7,)"
                              R"("permissions":["admin\u0000x","p"]})";
  const std::string token = token_for(payload);
  const auto of_segments = [&](const std::string &header, const std::string &signature,
                               vlauth_verdict *verdict) {
    std::string room = payload + "????";
    void *text = vlauth_read_claims_of_segments(
        header.data(), header.size(), reinterpret_cast<unsigned char *>(&room[0]),
        payload.size(), signature.data(), signature.size(), 5, vlauth_write_claims, nullptr,
        verdict);
    return take(static_cast<char *>(text));
  };
  vlauth_verdict verdict;
  const std::optional<std::string> claims = take(vlauth_parse_jwt_claims_json(token.c_str(), 5));
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(of_segments(kHeader, kSignature, &verdict), claims);
  EXPECT_EQ(verdict.outcome, VLAUTH_ANSWERED);
  EXPECT_EQ(of_segments("a=", "-_09", &verdict), claims);
  for (const char *bad : {"", "a.b", "a b", "a+b", "a/b", "\xC3\xA9"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(of_segments(bad, kSignature, &verdict), std::nullopt);
    EXPECT_EQ(verdict.outcome, VLAUTH_REFUSED);
    EXPECT_EQ(verdict.message, VLAUTH_MESSAGE_MALFORMED_JWT);
    EXPECT_EQ(of_segments(kHeader, bad, &verdict), std::nullopt);
    EXPECT_EQ(verdict.message, VLAUTH_MESSAGE_MALFORMED_JWT);
  }
}

// A reader that fails is the call's failure: no answer, and not a refusal.
TEST(Verdict, AFailingReaderIsNoAnswer) {
  vlauth_verdict v;
  EXPECT_EQ(vlauth_read_claims(kSampleToken.c_str(), kNow, never, nullptr, &v), nullptr);
  EXPECT_EQ(v.outcome, VLAUTH_OUT_OF_MEMORY);
  EXPECT_EQ(last_error(), "");
}

}  // namespace
