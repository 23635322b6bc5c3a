// Sizes beyond a 32-bit size_t. A result whose size cannot be represented is refused as if
// memory had run out (null, the error text left as it was), never allocated with a size
// that wrapped around and then overrun. Inputs of over a gigabyte make such sizes only
// where size_t has 32 bits, so these tests run there (i386) and skip elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "test_support.h"

namespace {

using vltest::last_error;

// A string of `size` bytes of `c`, or null when the process cannot hold it (a std::string
// that long is beyond its max_size() with a 32-bit size_t).
using Text = std::unique_ptr<char, decltype(&std::free)>;
Text make(size_t size, char c) {
  Text text(static_cast<char *>(std::malloc(size + 1)), &std::free);
  if (text) {
    std::memset(text.get(), c, size);
    text.get()[size] = '\0';
  }
  return text;
}

TEST(SizeLimits, RedirectWhoseEncodingCannotBeSized) {
  if (sizeof(size_t) > 4) GTEST_SKIP() << "needs a 32-bit size_t";
  // Three bytes for each redirect byte: 3 * (SIZE_MAX / 3 + 1) wraps around.
  Text redirect = make(SIZE_MAX / 3 + 1, 'a');
  if (!redirect) GTEST_SKIP() << "cannot hold the redirect";
  vltest::leave_message();
  char *url = vlauth_build_web_login_url("https://auth.example.com", redirect.get());
  EXPECT_EQ(url, nullptr);
  EXPECT_EQ(last_error(), "invalid jwt");
  vlauth_free(url);
  // Just below the limit of the check, the size is representable; it cannot be had.
  redirect.get()[(SIZE_MAX - 64) / 3 - 64] = '\0';
  url = vlauth_build_web_login_url("https://auth.example.com", redirect.get());
  EXPECT_EQ(url, nullptr);
  vlauth_free(url);
}

TEST(SizeLimits, PolicyWhoseUrlsCannotBeSized) {
  if (sizeof(size_t) > 4) GTEST_SKIP() << "needs a 32-bit size_t";
  // Four of the session's URLs start with the music base: four times its length wraps.
  Text music = make(SIZE_MAX / 4 + 1, 'm');
  if (!music) GTEST_SKIP() << "cannot hold the base URL";
  std::memcpy(music.get(), "https://", 8);
  vltest::leave_message();
  char *policy = vlauth_session_policy_json(vltest::kSampleToken.c_str(), vltest::kNow, nullptr,
                                            music.get());
  EXPECT_EQ(policy, nullptr);
  vlauth_free(policy);
  // A guest has no URLs to size: the same base gives the guest policy.
  policy = vlauth_session_policy_json("not-a-token", vltest::kNow, nullptr, music.get());
  ASSERT_NE(policy, nullptr);
  EXPECT_NE(std::string(policy).find("\"mode\":\"guest\""), std::string::npos);
  vlauth_free(policy);
}

}  // namespace
