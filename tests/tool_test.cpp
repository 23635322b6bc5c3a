// The vlauth command run as a user runs it: arguments and standard input in, exit status
// and the exact text of standard output and standard error out. Also the time texts that
// `inspect` and --now are made of, and what inspect's report holds for the inspector page
// beyond what the tool prints.
#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>
#include <yyjson.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "inspect_report.h"
#include "library_messages.h"
#include "sample_token.h"
#include "test_support.h"
#include "time_text.h"
#include "token_fault.h"

namespace {

// The sample token. At --now 1700000000 it decodes to kClaims, and its exp of 4102444800 is
// 2100-01-01T00:00:00Z, so it is still valid for every time used here until that instant.
const std::string kToken = VLAUTH_SAMPLE_TOKEN;

// The whole of `claims` output for kToken: one compact JSON line with a trailing newline. Other
// expectations are built from it with replaced(), such as the expired variant where only isExpired
// changes.
const std::string kClaims =
    R"({"sub":"11111111-2222-3333-4444-555555555555","email":"listener@example.com",)"
    R"("iss":"https://auth.example.com","exp":4102444800,"iat":1700000000,"isExpired":false,)"
    R"("isAdmin":true,"hasValidGuid":true,"permissions":["admin"]})"
    "\n";
// The `policy` output for kToken with the default bases. userFeedBaseURL is the dist base plus
// "/music/" and the sub. The four API URLs are paths under the music base, so a test can change
// the bases by swapping those prefixes.
const std::string kSignedIn =
    R"({"mode":"signed_in","isSignedIn":true,"isAdmin":true,"canUseCloudLibrary":true,)"
    R"("canUseWishlist":true,"canImportLocalFiles":true,"canAddCustomFeeds":true,)"
    R"("userId":"11111111-2222-3333-4444-555555555555","email":"listener@example.com",)"
    R"("userFeedBaseURL":"https://dist.example.com/music/11111111-2222-3333-4444-555555555555",)"
    R"("playlistsApiURL":"https://music.example.com/playlists/api?format=json",)"
    R"("worldApiURL":"https://music.example.com/world/api",)"
    R"("searchApiURL":"https://music.example.com/search/api",)"
    R"("wishlistApiURL":"https://music.example.com/wishlist/api/mine"})"
    "\n";
// The guest policy. It has the same keys in the same order as kSignedIn. The cloud features are
// off, local import and custom feeds stay on, and every user-specific field is null.
const std::string kGuest =
    R"({"mode":"guest","isSignedIn":false,"isAdmin":false,"canUseCloudLibrary":false,)"
    R"("canUseWishlist":false,"canImportLocalFiles":true,"canAddCustomFeeds":true,)"
    R"("userId":null,"email":null,"userFeedBaseURL":null,"playlistsApiURL":null,)"
    R"("worldApiURL":null,"searchApiURL":null,"wishlistApiURL":null})"
    "\n";

// Replaces every occurrence of `from`, left to right. Each search resumes after the text just
// inserted, so a `to` that contains `from` is not matched again. Example: replaced("a'b", "'",
// "'\\''") gives a'\''b and stops, instead of finding the quote inside the replacement forever.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// What one run of the tool produced. `status` is the exit code, or -1 when the tool could not be
// started or did not exit normally. `out` and `err` are the exact bytes of the two streams.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

#if defined(_WIN32)
// The process id goes into scratch names, so separate test processes sharing one temporary
// directory never use the same files.
int process_id() { return _getpid(); }
#else
int process_id() { return static_cast<int>(getpid()); }
#endif

// The static serial grows on each call, so every call in this process gives a new name. Example:
// the seventh call in process 1234 gives TempDir() + "vlauth_tool_test_1234_7_out". The name is
// appended directly to TempDir() with no separator added.
std::string scratch_path(const char *what) {
  static int serial = 0;
  return testing::TempDir() + "vlauth_tool_test_" + std::to_string(process_id()) + "_" +
         std::to_string(++serial) + "_" + what;
}

// Binary mode keeps \r\n and NUL bytes exactly as the tool wrote them. A file that cannot be
// opened yields an empty string.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Binary, so the input cases with NUL bytes or \r\n reach the tool's standard input byte for byte.
void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

#if defined(_WIN32)
// Converts in two passes: the first call only measures the UTF-16 length, the second fills a
// string of that size. An empty input measures 0 and skips the second call.
std::wstring wide(const std::string &utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                       nullptr, 0);
  std::wstring text(static_cast<size_t>(size), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], size);
  }
  return text;
}

// One argument as the C runtime's command-line parser reads it back: in double quotes,
// with the backslashes before a quote (and before the closing one) doubled.
std::wstring command_line_word(const std::wstring &word) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are counted, not copied, until the next character shows what they mean. Before a
    // quote they are doubled and one more escapes the quote itself; before anything else they stay
    // as they are. Example: a\"b becomes "a\\\"b".
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

// The tool lies beside the test program.
std::wstring tool_path() {
  // GetModuleFileNameW reports how many characters it wrote, and that count alone sets the path's
  // length.
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  // Keeps everything up to and including the last separator. With no separator, npos + 1 wraps to
  // 0 and the result is just vlauth.exe.
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"vlauth.exe";
}

HANDLE inheritable_file(const std::string &path, bool write) {
  // The handle is inheritable, so the child receives it once CreateProcessW is called with
  // bInheritHandles TRUE. Output files are truncated with CREATE_ALWAYS. The input file must
  // already exist (OPEN_EXISTING), which vlauth() ensures by writing it first.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs the tool with its standard streams on the three files; its exit status, or -1.
int run_tool(const std::vector<std::string> &args, const std::string &in, const std::string &out,
             const std::string &err) {
  // The quoted tool path comes first, as the child's argv[0], followed by each argument quoted on
  // its own.
  std::wstring command = command_line_word(tool_path());
  for (const std::string &arg : args) command += L" " + command_line_word(wide(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the child would ignore the three handles below and use the parent's streams.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable_file(in, false);
  startup.hStdOutput = inheritable_file(out, true);
  startup.hStdError = inheritable_file(err, true);
  PROCESS_INFORMATION process{};
  // Stays at all bits set when CreateProcessW fails, and the cast on return turns that into -1.
  DWORD status = static_cast<DWORD>(-1);
  if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    // Waits with no time limit, so a tool that never exits hangs the test.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Closes the parent's copies after the child has exited, so the files can then be read and
  // removed. A failed open (INVALID_HANDLE_VALUE) is skipped.
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  return static_cast<int>(status);
}
#else
// Single quotes stop all shell expansion. Each embedded quote closes the quoting, adds an escaped
// quote, and reopens it. Example: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string &word) {
  return "'" + replaced(word, "'", "'\\''") + "'";
}

// Runs the tool with its standard streams on the three files; its exit status, or -1. A
// cross build runs it through the target's emulator, as CTest runs the tests.
int run_tool(const std::vector<std::string> &args, const std::string &in, const std::string &out,
             const std::string &err) {
  // Empty unless the build names a launcher. In that case no leading space is added and the tool
  // runs directly.
  std::string command = VLAUTH_TOOL_LAUNCHER;
  if (!command.empty()) command += " ";
  command += shell_quoted(VLAUTH_TOOL);
  for (const std::string &arg : args) command += " " + shell_quoted(arg);
  // The shell attaches the three scratch files to the tool's standard input, output and error.
  command += " <" + shell_quoted(in) + " >" + shell_quoted(out) + " 2>" + shell_quoted(err);
  const int raw = std::system(command.c_str());
  // A tool killed by a signal has no exit status to report and counts as -1.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
#endif

// Runs the tool with `args`, `input` on its standard input (not a terminal).
Outcome vlauth(const std::vector<std::string> &args, const std::string &input = "") {
  // Three fresh scratch files for every run, so runs never see each other's output.
  const std::string in = scratch_path("in"), out = scratch_path("out"), err = scratch_path("err");
  write_file(in, input);
  const int status = run_tool(args, in, out, err);
  // Both outputs are read only after the tool has exited. All three files are then removed,
  // whatever the status.
  Outcome outcome{status, slurp(out), slurp(err)};
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  return outcome;
}

// One expected run: arguments, standard input, and the exact status, stdout and stderr. `what`
// labels any failure.
struct Case {
  const char *what;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  std::string err;
};

// Runs every case in order and checks all three parts. EXPECT lets the remaining cases run after a
// mismatch.
void expect_cases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    const Outcome got = vlauth(c.args, c.input);
    EXPECT_EQ(got.status, c.status) << c.what;
    EXPECT_EQ(got.out, c.out) << c.what;
    EXPECT_EQ(got.err, c.err) << c.what;
  }
}

TEST(Tool, TokenDocumentsFromArgumentOrStandardInput) {
  // Same claims with isExpired true. The case below sets --now to exactly exp
  // (2100-01-01T00:00:00Z = 4102444800), so the instant of exp already counts as expired.
  const std::string expired = replaced(kClaims, "\"isExpired\":false", "\"isExpired\":true");
  // The token comes from the operand or, with no operand or "-", from stdin, with surrounding
  // spaces and \r\n trimmed. Refusals exit 1 with stdout empty. policy never refuses: an expired
  // or malformed token still exits 0 with the guest document.
  expect_cases({
      {"claims, argument", {"claims", kToken, "--now", "1700000000"}, "", 0, kClaims, ""},
      {"claims, no operand: stdin", {"claims", "--now=1700000000"}, kToken + "\n", 0, kClaims, ""},
      {"claims, '-': stdin, trimmed", {"claims", "-", "--now", "1700000000"},
       "  " + kToken + " \r\n", 0, kClaims, ""},
      {"claims, --now as a UTC stamp at exp", {"claims", kToken, "--now", "2100-01-01T00:00:00Z"},
       "", 0, expired, ""},
      {"claims refused", {"claims", "not-a-token"}, "", 1, "", "vlauth: " VLAUTH_TOOL_MESSAGE_MALFORMED_JWT "\n"},
      {"claims, empty stdin", {"claims"}, "", 1, "", "vlauth: " VLAUTH_TOOL_MESSAGE_MALFORMED_JWT "\n"},
      {"claims, bad payload", {"claims", "a.b=c.d"}, "", 1, "",
       "vlauth: " VLAUTH_TOOL_MESSAGE_INVALID_JWT_BASE64URL_PAYLOAD "\n"},
      {"policy, signed in", {"policy", kToken, "--now", "1700000000"}, "", 0, kSignedIn, ""},
      {"policy, own bases",
       {"policy", kToken, "--now", "1700000000", "--dist", "https://d.example.org/", "--music",
        "https://m.example.org"},
       "", 0,
       replaced(replaced(kSignedIn, "https://dist.example.com", "https://d.example.org"),
                "https://music.example.com", "https://m.example.org"),
       ""},
      {"policy, expired", {"policy", "--now", "2100-01-01"}, kToken, 0, kGuest, ""},
      {"policy never refuses a token", {"policy", "not-a-token"}, "", 0, kGuest, ""},
  });
}

TEST(Tool, PrettyIndentsTheDocument) {
  // --pretty indents by two spaces, writes ": " after keys, and puts each array element on its own
  // line, keeping the key order of the compact form.
  const Outcome got = vlauth({"claims", "--pretty", "--now", "1700000000"}, kToken);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out,
            "{\n"
            "  \"sub\": \"11111111-2222-3333-4444-555555555555\",\n"
            "  \"email\": \"listener@example.com\",\n"
            "  \"iss\": \"https://auth.example.com\",\n"
            "  \"exp\": 4102444800,\n"
            "  \"iat\": 1700000000,\n"
            "  \"isExpired\": false,\n"
            "  \"isAdmin\": true,\n"
            "  \"hasValidGuid\": true,\n"
            "  \"permissions\": [\n"
            "    \"admin\"\n"
            "  ]\n"
            "}\n");
}

TEST(Tool, TransportAndSignInTexts) {
  // The file has two lines, and the "password file" case expects only the first, "from a file", in
  // the request.
  const std::string password_file = scratch_path("password");
  write_file(password_file, "from a file\nsecond line\n");
  // The printed request. The trailing slash of --auth is dropped before /api/login, and the body
  // is a JSON string holding escaped JSON in which the password keeps its inner space.
  const std::string request =
      R"({"method":"POST","url":"https://auth.example.com/api/login",)"
      R"("contentType":"application/json",)"
      R"("body":"{\"email\":\"listener@example.com\",\"password\":\"pass word\"}"})"
      "\n";
  const std::vector<std::string> login = {"login-request", "--auth", "https://auth.example.com/",
                                          "listener@example.com"};
  // The login arguments plus --password-file. That case's stdin is empty, so the password can only
  // come from the file.
  std::vector<std::string> from_file = login;
  from_file.insert(from_file.end(), {"--password-file", password_file});
  // extract finds the ov_token value in a cookie header or a token query parameter of a URL and
  // prints just the token. cookie prints the reverse, the ov_token=... header form.
  expect_cases({
      {"extract, cookie header", {"extract", "theme=dark; ov_token=" + kToken + "; lang=en"}, "",
       0, kToken + "\n", ""},
      {"extract, URL on stdin", {"extract"},
       "https://app.example.com/cb?token=" + kToken + "&x=1\n", 0, kToken + "\n", ""},
      {"extract, none", {"extract", "theme=dark"}, "", 1, "", "vlauth: no token found\n"},
      {"cookie", {"cookie", kToken}, "", 0, "ov_token=" + kToken + "\n", ""},
      {"cookie refused", {"cookie", "a.b"}, "", 1, "", "vlauth: " VLAUTH_TOOL_MESSAGE_INVALID_JWT "\n"},
      {"login request, password on stdin", login, "pass word\n", 0, request, ""},
      {"login request, password file: first line", from_file, "", 0,
       replaced(request, "pass word", "from a file"), ""},
      {"login request, empty password", login, "", 1, "", "vlauth: " VLAUTH_TOOL_MESSAGE_EMPTY_PASSWORD "\n"},
      {"login request, bad base", {"login-request", "--auth", "ftp://x.example.com", "l@x.com"},
       "pw", 1, "", "vlauth: " VLAUTH_TOOL_MESSAGE_INVALID_AUTH_BASE_URL "\n"},
      {"login request, bad e-mail", {"login-request", "--auth", "https://a.example.com", "nobody"},
       "pw", 1, "", "vlauth: " VLAUTH_TOOL_MESSAGE_INVALID_EMAIL "\n"},
      {"login url", {"login-url", "--auth=https://auth.example.com//"}, "", 0,
       "https://auth.example.com/login\n", ""},
      {"login url, redirect",
       {"login-url", "--auth", "https://auth.example.com", "--redirect", "/a b?c=1"}, "", 0,
       "https://auth.example.com/login?redirect=%2Fa%20b%3Fc%3D1\n", ""},
      {"login url refused", {"login-url", "--auth", "https://"}, "", 1, "",
       "vlauth: " VLAUTH_TOOL_MESSAGE_INVALID_AUTH_BASE_URL "\n"},
  });
  // Only EXPECTs come before this, so the password file is always removed.
  std::remove(password_file.c_str());
}

TEST(Tool, FrameCommands) {
  // An uppercase hex digit is accepted in a GUID; a path-like text on stdin is refused with exit
  // 1.
  expect_cases({
      {"guid", {"guid", "11111111-2222-3333-4444-55555555555A"}, "", 0, "valid guid\n", ""},
      {"guid on stdin, refused", {"guid"}, "../bad\n", 1, "", "vlauth: not a valid guid\n"},
      {"selftest", {"selftest"}, "", 0, "self-test passed\n", ""},
      {"version", {"version"}, "", 0, "vlauth 1.0.0\nlibrary 1.0.0, ABI 1\n", ""},
      {"--version", {"--version"}, "", 0, "vlauth 1.0.0\nlibrary 1.0.0, ABI 1\n", ""},
      {"sample token", {"sample-token"}, "", 0, kToken + "\n", ""},
  });
}

TEST(Tool, InspectShowsTimesSessionAndEscapedClaims) {
  // Durations keep the two largest units and drop the rest. exp - now = 2402444800 s = 27806 days
  // and 6400 s; 27806 days is 76 years of 365 days plus 66 days, and the 6400 s are not shown.
  const Outcome fresh = vlauth({"inspect", "--now", "1700000000"}, kToken);
  EXPECT_EQ(fresh.status, 0);
  EXPECT_EQ(fresh.out,
            "Now: 2023-11-14T22:13:20Z\n"
            "Claims (the signature is not verified)\n"
            "  sub                  11111111-2222-3333-4444-555555555555 (valid GUID)\n"
            "  email                listener@example.com\n"
            "  iss                  https://auth.example.com\n"
            "  iat                  2023-11-14T22:13:20Z (issued 0 s ago)\n"
            "  exp                  2100-01-01T00:00:00Z (expires in 76 years 66 days)\n"
            "  permissions          admin\n"
            "Session\n"
            "  mode                 signed_in\n"
            "  isSignedIn           yes\n"
            "  isAdmin              yes\n"
            "  canUseCloudLibrary   yes\n"
            "  canUseWishlist       yes\n"
            "  canImportLocalFiles  yes\n"
            "  canAddCustomFeeds    yes\n"
            "  userId               11111111-2222-3333-4444-555555555555\n"
            "  email                listener@example.com\n"
            "  userFeedBaseURL      https://dist.example.com/music/"
            "11111111-2222-3333-4444-555555555555\n"
            "  playlistsApiURL      https://music.example.com/playlists/api?format=json\n"
            "  worldApiURL          https://music.example.com/world/api\n"
            "  searchApiURL         https://music.example.com/search/api\n"
            "  wishlistApiURL       https://music.example.com/wishlist/api/mine\n");

  // The chosen now is 3 days 2 h 13 min after exp, and only "3 days 2 h" is printed. Just these
  // lines are checked, since the rest follows kGuest's flags.
  const Outcome expired = vlauth({"inspect", kToken, "--now", "2100-01-04T02:13:00Z"});
  EXPECT_EQ(expired.status, 0);
  for (const char *line : {"  exp                  2100-01-01T00:00:00Z (expired 3 days 2 h ago)\n",
                           "  mode                 guest\n", "  isAdmin              no\n",
                           "  userId               none\n"}) {
    EXPECT_NE(expired.out.find(line), std::string::npos) << line << expired.out;
  }

  // A token's claims are whatever its maker wrote: no terminal control reaches the screen.
  const std::string odd = vltest::token_for(
      R"({"sub":"x","email":"a\u001b[2Jb","iat":1700000060,"exp":-5,"permissions":["r","w"]})");
  // The ESC byte in the email is shown as the text \x1b. An exp of -5, before 1970, is reported as
  // never expiring. An iat 60 s after now reads "1 min in the future".
  const Outcome shown = vlauth({"inspect", odd, "--now", "1700000000"});
  EXPECT_EQ(shown.status, 0);
  for (const char *line :
       {"  sub                  x (not a valid GUID)\n", "  email                a\\x1b[2Jb\n",
        "  iss                  none\n",
        "  iat                  2023-11-14T22:14:20Z (1 min in the future)\n",
        "  exp                  1969-12-31T23:59:55Z (not after 1970: never expires)\n",
        "  permissions          r, w\n"}) {
    EXPECT_NE(shown.out.find(line), std::string::npos) << line << shown.out;
  }

  // A refusal exits 1 with nothing on stdout. stderr holds the reason, the position, the token
  // excerpt, and a caret line. For the 3-byte "x.y" the caret sits in column 3, just past the last
  // byte, matching "at the end of the token".
  expect_cases({{"inspect refused", {"inspect", "x.y"}, "", 1, "",
                 "vlauth: malformed jwt: the token ends after its payload: a signature must "
                 "follow after a \".\"\n"
                 "  at the end of the token\n"
                 "  x.y\n"
                 "     ^\n"}});
}

TEST(Tool, InspectSaysWhyASessionIsAGuest) {
  using vltest::token_for;
  // A subject that is a valid GUID, so each case below differs from a signed-in token only in what
  // it names.
  const std::string guid = vltest::kGuid;
  // When there are several reasons they are joined with "; ", subject first and expiry second.
  // Examples: exp 1699990000 is 10000 s before now, i.e. 2 h 46 min with 40 s dropped. exp equal
  // to now already reads "expired 0 s ago". A numeric sub counts as no subject. 1600000000 is
  // 100000000 s, or 1157 days: 3 years and 62 days.
  const struct {
    std::string token;
    const char *why;
  } cases[] = {
      {token_for(R"({"sub":")" + guid + R"(","exp":1699990000})"),
       "expired 2 h 46 min ago, at 2023-11-14T19:26:40Z"},
      {token_for(R"({"sub":")" + guid + R"(","exp":1700000000})"),
       "expired 0 s ago, at 2023-11-14T22:13:20Z"},
      {token_for(R"({"sub":"listener","exp":1700000001})"), "the subject (sub) is not a GUID"},
      {token_for(R"({"email":"a@example.com"})"), "no subject (sub)"},
      {token_for(R"({"sub":42})"), "no subject (sub)"},
      {token_for(R"({"sub":"x","exp":1600000000})"),
       "the subject (sub) is not a GUID; expired 3 years 62 days ago, at 2020-09-13T12:26:40Z"},
      {token_for(R"({"exp":1})"),
       "no subject (sub); expired 53 years 330 days ago, at 1970-01-01T00:00:01Z"},
  };
  for (const auto &c : cases) {
    const Outcome got = vlauth({"inspect", "--now", "1700000000", c.token});
    EXPECT_EQ(got.status, 0) << c.why;
    // Right after the mode, before the flags.
    const std::string block = std::string("  mode                 guest\n  why                  ") +
                              c.why + "\n  isSignedIn           no\n";
    // The whole block must appear contiguously: the why line comes directly after mode and before
    // isSignedIn.
    EXPECT_NE(got.out.find(block), std::string::npos) << c.why << "\n" << got.out;
  }
  const Outcome signed_in = vlauth({"inspect", "--now", "1700000000", kToken});
  EXPECT_NE(signed_in.out.find("  mode                 signed_in\n"), std::string::npos);
  // A signed-in session has no reason line, and "why" does not occur anywhere in its report.
  EXPECT_EQ(signed_in.out.find("why"), std::string::npos) << signed_in.out;
}

// ---- Refusals explained: tool/token_faults.json ---------------------------------------------

// A case of the table the inspector page shares: a token the library refuses, its message,
// and what inspect says about it.
struct FaultCase {
  // The case's label, used only in failure messages.
  std::string name;
  std::string token;
  // The library's own error text for the token, as last_error() reports it.
  std::string message;
  // The reason inspect prints after "vlauth: ".
  std::string why;
  // The position line. It is absent only for a token with no position to point at.
  std::optional<std::string> at;
  std::vector<std::string> pointer;  // the excerpt and the caret line, or none
};

// A missing or non-string value gives an empty string. The length is taken from yyjson, so
// embedded NUL bytes are kept.
std::string string_of(yyjson_val *value) {
  return yyjson_is_str(value) ? std::string(yyjson_get_str(value), yyjson_get_len(value)) : "";
}

std::vector<FaultCase> fault_cases() {
  // The path comes from the build. Each element of the root array becomes one case. An element
  // without a string "at" leaves `at` empty, and one without "pointer" has no pointer lines.
  const std::string text = slurp(VLAUTH_TOKEN_FAULTS);
  yyjson_doc *doc = yyjson_read(text.data(), text.size(), 0);
  std::vector<FaultCase> cases;
  yyjson_val *element = nullptr;
  yyjson_arr_iter iter = yyjson_arr_iter_with(yyjson_doc_get_root(doc));
  while ((element = yyjson_arr_iter_next(&iter)) != nullptr) {
    FaultCase c;
    c.name = string_of(yyjson_obj_get(element, "name"));
    c.token = string_of(yyjson_obj_get(element, "token"));
    c.message = string_of(yyjson_obj_get(element, "message"));
    c.why = string_of(yyjson_obj_get(element, "why"));
    yyjson_val *at = yyjson_obj_get(element, "at");
    if (yyjson_is_str(at)) c.at = string_of(at);
    yyjson_val *line = nullptr;
    yyjson_arr_iter lines = yyjson_arr_iter_with(yyjson_obj_get(element, "pointer"));
    while ((line = yyjson_arr_iter_next(&lines)) != nullptr) c.pointer.push_back(string_of(line));
    cases.push_back(c);
  }
  // Freed only after every string has been copied into a FaultCase.
  yyjson_doc_free(doc);
  return cases;
}

TEST(Tool, InspectPointsAtWhereATokenIsRefused) {
  const std::vector<FaultCase> cases = fault_cases();
  // A floor on the table size, so a table that could not be read or lost its cases fails here
  // instead of passing with nothing checked.
  ASSERT_GE(cases.size(), 15u) << VLAUTH_TOKEN_FAULTS;
  for (const FaultCase &c : cases) {
    // A position comes with both pointer lines, and only the empty token has none.
    ASSERT_EQ(c.pointer.size(), c.at ? 2u : 0u) << c.name;
    EXPECT_EQ(c.at.has_value(), !c.token.empty()) << c.name;
    // Builds the expected stderr in the same shape as the "inspect refused" case: the reason, then
    // the position, excerpt and caret each indented by two spaces.
    std::string err = "vlauth: " + c.why + "\n";
    if (c.at) err += "  " + *c.at + "\n  " + c.pointer[0] + "\n  " + c.pointer[1] + "\n";
    const Outcome got = vlauth({"inspect", "--now", "1700000000", c.token});
    EXPECT_EQ(got.status, 1) << c.name;
    EXPECT_EQ(got.out, "") << c.name;
    EXPECT_EQ(got.err, err) << c.name;
  }
}

// The fault finder walks the library's rules again: it must refuse exactly what the library
// refuses, with the library's message.
TEST(TokenFault, AgreesWithTheLibrary) {
  using vltest::token_for;
  using vltest::token_with_segment;
  // Each token is paired with whether the library accepts it. Padding, white space around the
  // object, and a trailing character that decodes to no byte are accepted. A NUL byte, text after
  // the object, invalid UTF-8, and an empty payload are refused.
  std::vector<std::pair<std::string, bool>> tokens = {
      {kToken, true},
      {token_for("{}"), true},
      {token_with_segment("e30=="), true},                  // padded
      {token_for(" {\"sub\":\"x\"} \n"), true},              // white space around the object
      {token_with_segment(vltest::base64url("{ }") + "A"), true},  // a surplus character: no byte
      {token_with_segment("e30A"), false},                  // "{}" and a NUL byte
      {token_with_segment("e30x"), false},                  // "{}1"
      {token_for("{\"sub\":\"\xff\"}"), false},                // not UTF-8
      {"a.b.c", false},  // one payload character decodes to no byte: an empty JSON text
  };
  // Every token of the shared table must be refused as well.
  for (const FaultCase &c : fault_cases()) tokens.emplace_back(c.token, false);
  for (const auto &[token, accepted] : tokens) {
    token_fault fault;
    // The step returned is TOKEN_FAULT_NONE exactly when the library accepts the token, and it
    // must equal the step stored in `fault`. For a refusal, the finder's message must equal the
    // library's last error.
    const int step = token_fault_find(token.c_str(), &fault);
    const std::optional<std::string> claims =
        vltest::take(vlauth_parse_jwt_claims_json(token.c_str(), vltest::kNow));
    EXPECT_EQ(claims.has_value(), accepted) << token;
    EXPECT_EQ(step == TOKEN_FAULT_NONE, claims.has_value()) << token;
    EXPECT_EQ(step, fault.step) << token;
    if (!claims) {
      EXPECT_EQ(fault.message, vltest::last_error()) << token;
    }
  }
  // The table's stored message must stay the same as what the finder now says, so the page and the
  // tool agree.
  for (const FaultCase &c : fault_cases()) {
    token_fault fault;
    token_fault_find(c.token.c_str(), &fault);
    EXPECT_EQ(c.message, fault.message) << c.name;
  }
  token_fault fault;
  // A null token is a shape fault with the same reason as an empty one.
  EXPECT_EQ(token_fault_find(nullptr, &fault), TOKEN_FAULT_SHAPE);
  EXPECT_STREQ(fault.reason, "the token is empty");
}

// ---- What the report holds for the inspector page ------------------------------------------

struct Part {
  // One report part, with its strings copied out so they can be compared after the report is
  // freed.
  int section;
  std::string name, value, note;
};

std::vector<Part> report_of(const std::string &token, std::int64_t now = vltest::kNow) {
  // The time defaults to vltest::kNow. Each part is copied before inspect_report_free.
  inspect_report *report = inspect_report_make(token.c_str(), now, nullptr, nullptr);
  std::vector<Part> parts;
  for (std::size_t i = 0; i < inspect_report_count(report); ++i) {
    const inspect_part *part = inspect_report_part(report, i);
    parts.push_back({part->section, part->name, part->value, part->note});
  }
  // Asking for the index one past the last part must give null.
  EXPECT_EQ(inspect_report_part(report, inspect_report_count(report)), nullptr);
  inspect_report_free(report);
  return parts;
}

// "name=value" for each part of one section, in report order. Notes are left out.
std::vector<std::string> texts(const std::vector<Part> &parts, int section) {
  std::vector<std::string> out;
  for (const Part &part : parts) {
    if (part.section == section) out.push_back(part.name + "=" + part.value);
  }
  return out;
}

// The page shows a refused token's guest session too, which the tool does not print.
TEST(InspectReport, SectionsInTheToolsOrderAndTheGuestSessionOfARefusal) {
  // Collapses runs of the same section. Each section must appear as one run, in the order now,
  // claims, session, why; a section appearing a second time would show up twice and fail the
  // comparison.
  std::vector<int> sections;
  for (const Part &part : report_of(vltest::token_for(R"({"sub":"x"})"))) {
    if (sections.empty() || sections.back() != part.section) sections.push_back(part.section);
  }
  EXPECT_EQ(sections, (std::vector<int>{INSPECT_NOW, INSPECT_CLAIM, INSPECT_SESSION, INSPECT_WHY}));

  // Refused at the "!". Such a report holds only refusal and session parts.
  const std::vector<Part> refused = report_of("a.b.c!");
  for (const Part &part : refused) {
    EXPECT_TRUE(part.section == INSPECT_REFUSAL || part.section == INSPECT_SESSION) << part.name;
  }
  EXPECT_EQ(texts(refused, INSPECT_REFUSAL).front(),
            "why=malformed jwt: not a token character (letters, digits, \"-\", \"_\" and \"=\")");
  const std::vector<std::string> session = texts(refused, INSPECT_SESSION);
  // The guest session lists mode, the six flags, userId and the six address fields: 14 parts, with
  // userId at index 7 (mode 0, flags 1 to 6). It has no why part.
  ASSERT_EQ(session.size(), 14u);
  EXPECT_EQ(session[0], "mode=guest");
  EXPECT_EQ(session[7], "userId=none");
}

// A payload that is not a JSON object, decoded around where reading stopped: what the page
// marks in it.
TEST(InspectReport, TheDecodedPayloadAroundWhereReadingStopped) {
  // Long runs on both sides of the fault, so the excerpt must be cut. The ellipsis marks each cut
  // end.
  const std::string x400(400, 'x');
  const std::string ellipsis = "\xE2\x80\xA6";
  const struct {
    const char *what;
    std::string payload;
    std::string before, at, after;
  } cases[] = {
      {"a trailing comma", R"({"sub":1,})", R"({"sub":1)", ",", "}"},
      {"ends too soon: nothing marked", R"({"sub":"x")", R"({"sub":"x")", "", ""},
      {"the root is not an object", " [1]", " ", "[", "1]"},
      {"a character of two bytes, whole", "{\"a\":\xC3\xA9}", "{\"a\":", "\xC3\xA9", "}"},
      {"control bytes shown", "{\"a\":1,\x01\x7f}", "{\"a\":1,", "\\x01", "\\x7f}"},
      {"300 bytes each side, cut with an ellipsis", "{\"a\":\"" + x400 + "\",," + x400 + "}",
       ellipsis + x400.substr(0, 298) + "\",", ",", x400.substr(0, 299) + ellipsis},
  };
  // `at` is the text where reading stopped. It is empty when the payload simply ends, holds a
  // two-byte character whole, and shows control bytes as \xNN, as the text on either side does
  // too.
  for (const auto &c : cases) {
    const std::vector<Part> parts = report_of(vltest::token_for(c.payload));
    EXPECT_EQ(texts(parts, INSPECT_DECODED),
              (std::vector<std::string>{"before=" + c.before, "at=" + c.at, "after=" + c.after}))
        << c.what;
  }
  // Only a JSON fault has a decoded payload to show.
  EXPECT_TRUE(texts(report_of("a.b=c.d"), INSPECT_DECODED).empty());
}

// Usage errors exit 2, unlike refusals, which exit 1. A missing password file and NUL bytes in the
// input count as usage errors too.
TEST(Tool, UsageErrorsExitTwo) {
  struct Usage {
    std::vector<std::string> args;
    std::string input;
    std::string first_line;
  };
  const std::vector<Usage> cases = {
      {{}, "", "vlauth: missing command"},
      {{"frobnicate"}, "", "vlauth: unknown command 'frobnicate'"},
      {{"help", "frobnicate"}, "", "vlauth: unknown command 'frobnicate'"},
      {{"claims", "--bogus"}, "", "vlauth claims: unknown option '--bogus'"},
      {{"policy", "--auth", "https://a.example.com"}, "", "vlauth policy: unknown option '--auth'"},
      {{"claims", "--now"}, "", "vlauth claims: option '--now' needs a value"},
      {{"claims", "--now", "soon"}, "", "vlauth claims: --now takes seconds since the epoch, "
                                        "YYYY-MM-DDTHH:MM:SSZ or YYYY-MM-DD, not 'soon'"},
      {{"claims", "--pretty=yes"}, "", "vlauth claims: option '--pretty' takes no value"},
      {{"claims", "a", "b"}, "", "vlauth claims: unexpected operand 'b'"},
      {{"login-request", "--auth", "https://a.example.com"}, "pw",
       "vlauth login-request: missing operand EMAIL"},
      {{"login-request", "l@x.com"}, "pw", "vlauth login-request: --auth URL is required"},
      // The password never comes from an argument.
      {{"login-request", "--auth", "https://a.example.com", "--password", "pw", "l@x.com"}, "",
       "vlauth login-request: unknown option '--password'"},
      {{"login-request", "--auth", "https://a.example.com", "--password-file",
        "/nonexistent/password", "l@x.com"},
       "", "vlauth: cannot read '/nonexistent/password': No such file or directory"},
      {{"login-url"}, "", "vlauth login-url: --auth URL is required"},
      {{"claims"}, std::string("a.b.c\0d", 7), "vlauth: standard input holds a NUL byte"},
      {{"login-request", "--auth", "https://a.example.com", "l@x.com"}, std::string("p\0w", 3),
       "vlauth: the password holds a NUL byte"},
  };
  for (const Usage &c : cases) {
    const Outcome got = vlauth(c.args, c.input);
    EXPECT_EQ(got.status, 2) << c.first_line;
    EXPECT_EQ(got.out, "") << c.first_line;
    // Only the first stderr line is compared. If there is no newline, find gives npos and substr
    // takes the whole text.
    EXPECT_EQ(got.err.substr(0, got.err.find('\n')), c.first_line);
  }
}

TEST(Tool, HelpForTheToolAndEachCommand) {
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{"--help"}, {"help"}, {"-h"}}) {
    const Outcome got = vlauth(args);
    EXPECT_EQ(got.status, 0);
    // rfind from 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(got.out.rfind("Usage: vlauth COMMAND", 0), 0u) << got.out;
  }
  for (const char *command : {"inspect", "claims", "policy", "extract", "cookie", "login-request",
                              "login-url", "guid", "selftest", "version", "sample-token"}) {
    const std::string usage = std::string("Usage: vlauth ") + command + " ";
    // Per command: --help after it, help before it, and --help after an operand and an unknown
    // option. All three exit 0 with that command's usage, so --help takes precedence over the
    // usage error.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {command, "--help"}, {"help", command}, {command, "x", "--bogus", "--help"}}) {
      const Outcome got = vlauth(args);
      EXPECT_EQ(got.status, 0) << command;
      EXPECT_EQ(got.out.rfind(usage, 0), 0u) << got.out;
    }
  }
  const Outcome policy = vlauth({"policy", "--help"});
  EXPECT_NE(policy.out.find("--dist URL"), std::string::npos);
  // policy's help offers --dist, and --auth is absent from it, matching the usage error above that
  // refuses --auth for policy.
  EXPECT_EQ(policy.out.find("--auth"), std::string::npos);
}

// ---- The time texts ------------------------------------------------------------------------

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// The two extreme times, which the text functions must handle without overflow.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Formats into a stack buffer of TIME_TEXT_SIZE. The cases below show even the int64 extremes fit.
std::string utc(std::int64_t seconds) {
  char text[TIME_TEXT_SIZE];
  return time_text_utc(seconds, text);
}

// Formats into a stack buffer of TIME_TEXT_SIZE. The largest case below is std::uint64_t's
// maximum.
std::string duration(std::uint64_t seconds) {
  char text[TIME_TEXT_SIZE];
  return time_text_duration(seconds, text);
}

// A zero return means the text was refused and gives nullopt.
std::optional<std::int64_t> parse_time(const std::string &text) {
  std::int64_t seconds = 0;
  if (time_text_parse(text.data(), text.size(), &seconds) == 0) return std::nullopt;
  return seconds;
}

// Years 0 to 9999 use four digits. Later years get a leading "+" and years before 0 a "-" with no
// padding, e.g. one second before year 0 is -1-12-31T23:59:59Z. The leap day 2000-02-29 exists.
TEST(TimeText, Iso8601CoversEveryInt64) {
  const struct {
    std::int64_t seconds;
    const char *text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {1700000000, "2023-11-14T22:13:20Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {4102444800, "2100-01-01T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, "+10000-01-01T00:00:00Z"},
      {-62167219200, "0000-01-01T00:00:00Z"},
      {-62167219201, "-1-12-31T23:59:59Z"},
      {kMax, "+292277026596-12-04T15:30:07Z"},
      {kMin, "-292277022657-01-27T08:29:52Z"},
  };
  for (const auto &c : cases) EXPECT_EQ(utc(c.seconds), c.text);
}

// Units with a zero count are left out, as in "1 h". Lower units are dropped, not rounded: 2 h 13
// min 59 s reads "2 h 13 min". A year is 365 days, so 366 days reads "1 year 1 day".
TEST(TimeText, DurationsInTheirTwoLargestUnits) {
  const struct {
    std::uint64_t seconds;
    const char *text;
  } cases[] = {
      {0, "0 s"},
      {59, "59 s"},
      {60, "1 min"},
      {90, "1 min 30 s"},
      {3600, "1 h"},
      {2 * 3600 + 13 * 60 + 59, "2 h 13 min"},
      {86400, "1 day"},
      {3 * 86400, "3 days"},
      {86400 + 4 * 3600, "1 day 4 h"},
      {365 * 86400, "1 year"},
      {366 * 86400, "1 year 1 day"},
      {std::numeric_limits<std::uint64_t>::max(), "584942417355 years 26 days"},
  };
  for (const auto &c : cases) EXPECT_EQ(duration(c.seconds), c.text);
  // The distance is the absolute difference as an unsigned value. kMax - kMin is 2^64 - 1 in
  // either order, which fits exactly.
  EXPECT_EQ(time_text_distance(kMin, kMax), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(time_text_distance(kMax, kMin), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(time_text_distance(5, -3), 8u);
}

// Accepted forms are a decimal integer with an optional minus, a full UTC stamp with T and Z, and
// a bare date meaning midnight. Refused are a leading "+", exponents, one past int64's maximum,
// nonexistent dates such as 2023-02-29, hour 24, a space instead of T, and a missing Z.
TEST(TimeText, ParsesTheNowArgument) {
  const struct {
    const char *text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"1700000000", 1700000000},
      {"-5", -5},
      {"9223372036854775807", kMax},
      {"2023-11-14T22:13:20Z", 1700000000},
      {"2100-01-01", 4102444800},
      {"2024-02-29", 1709164800},
      {"1969-12-31T23:59:59Z", -1},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+5", std::nullopt},
      {"17e8", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2023-13-01", std::nullopt},
      {"2023-11-14T24:00:00Z", std::nullopt},
      {"2023-11-14 22:13:20Z", std::nullopt},
      {"2023-11-14T22:13:20", std::nullopt},
      {"2023-1a-14", std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(parse_time(c.text), c.seconds) << c.text;
  // The epoch, the last second of the leap day 2000-02-29 (951782400 + 86399), and the last second
  // of a four-digit year must each parse back from their own UTC text.
  const std::int64_t round_trips[] = {0, 951868799, 253402300799};  // up to 9999-12-31T23:59:59Z
  for (const std::int64_t t : round_trips) {
    EXPECT_EQ(parse_time(utc(t)), t);
  }
}

}  // namespace
