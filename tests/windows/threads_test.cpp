// Threads made by Windows itself (CreateThread, not the C++ library's): each keeps its own
// error text, and a string returned on one thread is released on another.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vlauth.h"

namespace {

constexpr size_t kThreads = 8;
constexpr int kRounds = 2000;

struct Work {
  size_t index;
  HANDLE start;           // manual-reset event: all threads begin together
  std::string mismatch;   // the first wrong message seen, if any
  char *handed_over;      // a result this thread leaves for the main thread to release
};

// Each thread provokes the message of its own export, again and again, and reads it back.
DWORD WINAPI provoke(void *arg) {
  Work &work = *static_cast<Work *>(arg);
  WaitForSingleObject(work.start, INFINITE);
  const char *expected = nullptr;
  for (int round = 0; round < kRounds && work.mismatch.empty(); ++round) {
    switch (work.index % 4) {
      case 0:
        vlauth_free(vlauth_parse_jwt_claims_json("not a token", 0));
        expected = "malformed jwt";
        break;
      case 1:
        vlauth_free(vlauth_build_cookie_value("a.b"));
        expected = "invalid jwt";
        break;
      case 2:
        vlauth_free(vlauth_build_login_request_json("https://auth.example.com", "nobody", "pw"));
        expected = "invalid email";
        break;
      default:
        vlauth_free(vlauth_build_web_login_url("ftp://auth.example.com", nullptr));
        expected = "invalid auth_base_url";
        break;
    }
    if (std::string(vlauth_last_error()) != expected) work.mismatch = vlauth_last_error();
    Sleep(0);
  }
  work.handed_over = vlauth_build_web_login_url("https://auth.example.com", "/x");
  return 0;
}

TEST(WindowsThreads, EachKeepsItsOwnErrorText) {
  HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(start, nullptr);
  std::vector<Work> work(kThreads);
  std::vector<HANDLE> threads;
  for (size_t i = 0; i < kThreads; ++i) {
    work[i] = Work{i, start, {}, nullptr};
    HANDLE thread = CreateThread(nullptr, 0, provoke, &work[i], 0, nullptr);
    ASSERT_NE(thread, nullptr);
    threads.push_back(thread);
  }
  // The main thread's text is its own too: empty, whatever the others write.
  EXPECT_STREQ(vlauth_last_error(), "");
  SetEvent(start);
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  EXPECT_STREQ(vlauth_last_error(), "");
  for (size_t i = 0; i < kThreads; ++i) {
    EXPECT_EQ(work[i].mismatch, "") << "thread " << i;
    ASSERT_NE(work[i].handed_over, nullptr);
    EXPECT_STREQ(work[i].handed_over, "https://auth.example.com/login?redirect=%2Fx");
    vlauth_free(work[i].handed_over);  // released on another thread than its own
    CloseHandle(threads[i]);
  }
  CloseHandle(start);
}

}  // namespace
