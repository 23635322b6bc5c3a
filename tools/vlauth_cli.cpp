// vlauth: the library on the command line, for people who debug sign-in sessions. It
// decodes and explains tokens and builds the sign-in texts, offline, one subcommand per
// job. Unlike the library it is a host: it reads the clock, standard input and files.
//
// Exit status: 0 success, 1 the library refused (its message on standard error, after
// "vlauth: "), 2 a usage error or input that could not be read.
#include <yyjson.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "sample_token.h"
#include "inspect_report.h"
#include "library_messages.h"
#include "time_text.h"
#include "vlauth.hpp"

namespace {

// Prefix of every message on standard error and of the help's usage lines.
constexpr const char kTool[] = "vlauth";

// Input that cannot be read shares kUsage with usage errors.
enum Status : int { kSuccess = 0, kRefused = 1, kUsage = 2 };

// ---- Options ------------------------------------------------------------------------------

enum Option : unsigned {
  // One bit per option, so a Command lists the options it accepts as a mask; parse_arguments and
  // print_command_help both consult that mask.
  kNow = 1u << 0,
  kPretty = 1u << 1,
  kDist = 1u << 2,
  kMusic = 1u << 3,
  kAuth = 1u << 4,
  kRedirect = 1u << 5,
  kPasswordFile = 1u << 6,
};

struct OptionInfo {
  Option bit;
  std::string_view name;
  // A flag given as "--pretty=x" is refused by parse_arguments, because this is null.
  const char *value;  // the value's name, or null for a flag
  const char *help;
};

// The help of an option is printed in this order; continuation lines are indented 24 spaces to
// line up under the column that the "  %-21s " format of print_command_help starts.
constexpr OptionInfo kOptions[] = {
    {kNow, "--now", "TIME",
     "the current time: seconds since the epoch,\n"
     "                        YYYY-MM-DDTHH:MM:SSZ or YYYY-MM-DD (UTC);\n"
     "                        default: the system clock"},
    {kPretty, "--pretty", nullptr, "indent the JSON document"},
    {kDist, "--dist", "URL", "distribution base URL; default https://dist.example.com"},
    {kMusic, "--music", "URL", "music base URL; default https://music.example.com"},
    {kAuth, "--auth", "URL", "auth base URL, http:// or https:// (required)"},
    {kRedirect, "--redirect", "URL", "address to return to after sign-in (percent-encoded)"},
    {kPasswordFile, "--password-file", "FILE",
     "read the password from the first line of FILE, not from\n"
     "                        standard input"},
};

// What the command line asked for, once parsed. Every text points into argv.
struct Invocation {
  std::vector<const char *> operands;
  // Empty means the system clock, read by current_time at the moment a subcommand needs it.
  std::optional<std::int64_t> now;
  bool pretty = false;
  // Null when the option is not given; the library calls receive it as it is.
  const char *dist = nullptr;
  const char *music = nullptr;
  const char *auth = nullptr;
  const char *redirect = nullptr;
  const char *password_file = nullptr;
};

struct Command {
  const char *name;
  const char *operands;  // the operands' synopsis
  unsigned options;
  // parse_arguments refuses fewer than min_operands or more than max_operands, so a run function
  // may index operands up to min_operands - 1 without checking.
  std::size_t min_operands;
  std::size_t max_operands;
  const char *summary;
  const char *details;
  // Each run function receives its own table entry, so that usage_error can name the subcommand.
  int (*run)(const Command &self, const Invocation &call);
};

// ---- Output and errors --------------------------------------------------------------------

int refuse(const char *message) {
  std::fprintf(stderr, "%s: %s\n", kTool, message);
  return kRefused;
}

// With a command, the hint points at that subcommand's help; without one, at the tool's help.
int usage_error(const Command *command, const std::string &message) {
  if (command != nullptr) {
    std::fprintf(stderr, "%s %s: %s\nTry '%s %s --help'.\n", kTool, command->name,
                 message.c_str(), kTool, command->name);
  } else {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kTool, message.c_str(), kTool);
  }
  return kUsage;
}

// Input that could not be read: exit status 2 like a usage error, without the hint.
int input_error(const std::string &message) {
  std::fprintf(stderr, "%s: %s\n", kTool, message.c_str());
  return kUsage;
}

struct DocFree {
  void operator()(yyjson_doc *doc) const { yyjson_doc_free(doc); }
};
using Doc = std::unique_ptr<yyjson_doc, DocFree>;

struct CFree {
  void operator()(char *text) const { std::free(text); }
};

Doc read_document(std::string_view text) {
  return Doc(yyjson_read(text.data(), text.size(), 0));
}

// Prints a document the library returned, or its refusal.
int print_document(const vlauth::result &document, bool pretty) {
  if (!document) return refuse(document.error());
  if (pretty) {
    Doc doc = read_document(document.text());
    std::unique_ptr<char, CFree> indented(
        doc ? yyjson_write(doc.get(), YYJSON_WRITE_PRETTY_TWO_SPACES, nullptr) : nullptr);
    if (indented) {
      std::puts(indented.get());
      return kSuccess;
    }
  }
  std::puts(document.c_str());
  return kSuccess;
}

int print_text(const vlauth::result &text) {
  if (!text) return refuse(text.error());
  std::puts(text.c_str());
  return kSuccess;
}

// ---- Input --------------------------------------------------------------------------------

// The rest of `stream`, or its first line only (without the line feed).
std::optional<std::string> read_stream(std::FILE *stream, bool first_line) {
  // Reads byte by byte; with first_line it stops at the first line feed and leaves the rest of the
  // stream unread. Text read before EOF is kept, even when empty; a read error discards it.
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) {
    if (first_line && c == '\n') return text;
    text.push_back(static_cast<char>(c));
  }
  if (std::ferror(stream)) return std::nullopt;
  return text;
}

// Space plus the range '\t'..'\r': tab, line feed, vertical tab, form feed and carriage return.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Strips a whole trailing run of line feeds and carriage returns, so "abc\r\n\n" gives "abc";
// other whitespace stays.
std::string_view without_line_end(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The text of the first operand or, when there is none or it is "-", of standard input: the
// whole of it, or one line when it is a terminal. Null after an input error was reported.
std::optional<std::string> operand_or_stdin(const Invocation &call) {
  if (!call.operands.empty() && std::strcmp(call.operands[0], "-") != 0) {
    return std::string(call.operands[0]);
  }
  std::optional<std::string> text = read_stream(stdin, console::stdin_is_terminal());
  if (!text) {
    input_error(std::string("cannot read standard input: ") + std::strerror(errno));
  } else if (text->find('\0') != std::string::npos) {
    input_error("standard input holds a NUL byte");
    text.reset();
  }
  return text;
}

// A token from the command line or standard input, without surrounding whitespace.
std::optional<std::string> token_input(const Invocation &call) {
  std::optional<std::string> text = operand_or_stdin(call);
  if (text) *text = std::string(trim(*text));
  return text;
}

// --now wins over the clock, so a run with it gives the same output at any time.
std::int64_t current_time(const Invocation &call) {
  return call.now ? *call.now : static_cast<std::int64_t>(std::time(nullptr));
}

// The password of a line read: without a carriage return at its end, and refused when it
// holds a NUL byte, which would cut it short.
std::optional<std::string> password_line(std::string_view line) {
  if (line.find('\0') != std::string_view::npos) {
    input_error("the password holds a NUL byte");
    return std::nullopt;
  }
  return std::string(without_line_end(line));
}

// The password: the first line of --password-file or of standard input, never an argument,
// so that it stands in no shell history or process list. A terminal does not echo it.
std::optional<std::string> read_password(const Invocation &call) {
  const char *file = call.password_file;
  // "-" names standard input, as an operand does.
  if (file != nullptr && std::strcmp(file, "-") != 0) {
    std::FILE *stream = std::fopen(file, "rb");
    std::optional<std::string> line = stream ? read_stream(stream, true) : std::nullopt;
    // Saved before fclose, which may change errno; when fopen failed, this is fopen's error.
    const int error = errno;
    if (stream != nullptr) std::fclose(stream);
    if (!line) {
      input_error(std::string("cannot read '") + file + "': " + std::strerror(error));
      return std::nullopt;
    }
    return password_line(*line);
  }
  // set_stdin_echo is called only for a terminal, and the prompt appears only when echo was turned
  // off; it goes to standard error, so standard output holds only the document.
  const bool terminal = console::stdin_is_terminal() && console::set_stdin_echo(false);
  if (terminal) std::fputs("Password: ", stderr);
  std::optional<std::string> line = read_stream(stdin, true);
  // Echo is turned back on before anything else, and a line feed stands in for the Enter that was
  // not echoed.
  if (terminal) {
    console::set_stdin_echo(true);
    std::fputs("\n", stderr);
  }
  if (!line) {
    input_error("cannot read the password from standard input");
    return std::nullopt;
  }
  return password_line(*line);
}

// ---- Subcommands --------------------------------------------------------------------------

int run_claims(const Command &, const Invocation &call) {
  std::optional<std::string> token = token_input(call);
  // The input error is already reported; only the exit status is left to return.
  if (!token) return kUsage;
  return print_document(vlauth::parse_jwt_claims_json(*token, current_time(call)), call.pretty);
}

int run_policy(const Command &, const Invocation &call) {
  std::optional<std::string> token = token_input(call);
  if (!token) return kUsage;
  return print_document(
      vlauth::session_policy_json(*token, current_time(call), call.dist, call.music),
      call.pretty);
}

int run_extract(const Command &, const Invocation &call) {
  std::optional<std::string> text = operand_or_stdin(call);
  if (!text) return kUsage;
  // Unlike a token, this text keeps its leading and inner whitespace: only line ends are removed.
  return print_text(vlauth::extract_token(std::string(without_line_end(*text))));
}

int run_cookie(const Command &, const Invocation &call) {
  std::optional<std::string> token = token_input(call);
  if (!token) return kUsage;
  return print_text(vlauth::build_cookie_value(*token));
}

int run_login_request(const Command &self, const Invocation &call) {
  // Checked before the password is read, so no prompt appears for a call that must fail.
  if (call.auth == nullptr) return usage_error(&self, "--auth URL is required");
  std::optional<std::string> password = read_password(call);
  if (!password) return kUsage;
  // operands[0] exists, the command's min_operands being 1.
  return print_document(vlauth::build_login_request_json(call.auth, call.operands[0], *password),
                        call.pretty);
}

int run_login_url(const Command &self, const Invocation &call) {
  if (call.auth == nullptr) return usage_error(&self, "--auth URL is required");
  // --redirect may be left out; the library then receives null.
  return print_text(vlauth::build_web_login_url(call.auth, call.redirect));
}

int run_guid(const Command &, const Invocation &call) {
  std::optional<std::string> guid = token_input(call);
  if (!guid) return kUsage;
  if (!vlauth::is_valid_guid(*guid)) return refuse("not a valid guid");
  std::puts("valid guid");
  return kSuccess;
}

int run_selftest(const Command &, const Invocation &) {
  const std::int32_t step = vlauth::selftest();
  // A non-zero value is the library's failing step.
  if (step != 0) {
    std::fprintf(stderr, "%s: self-test failed at step %d\n", kTool, static_cast<int>(step));
    return kRefused;
  }
  std::puts("self-test passed");
  return kSuccess;
}

int run_version(const Command &, const Invocation &) {
  // The versions are printed even when the ABI does not match; the mismatch then only changes the
  // exit status.
  std::printf("%s %s\nlibrary %s, ABI %d\n", kTool, VLAUTH_VERSION_STRING, vlauth::version(),
              static_cast<int>(vlauth::abi_version()));
  if (!vlauth::abi_compatible()) {
    std::fprintf(stderr, "%s: the library has ABI %d, this tool was built for ABI %d\n", kTool,
                 static_cast<int>(vlauth::abi_version()), VLAUTH_ABI_VERSION);
    return kRefused;
  }
  return kSuccess;
}

int run_sample_token(const Command &, const Invocation &) {
  std::puts(VLAUTH_SAMPLE_TOKEN);
  return kSuccess;
}

// ---- inspect ------------------------------------------------------------------------------

struct ReportFree {
  void operator()(inspect_report *report) const { inspect_report_free(report); }
};

// The label fills a 21-character column, matching the options' column in the help.
void line(const char *label, const char *value) { std::printf("  %-21s%s\n", label, value); }

// The report (inspect_report.h) as the tool shows it: on standard output, or a refusal on
// standard error.
int print_report(const inspect_report *report) {
  // Two passes: the first gathers the guest reasons and any refusal, so that a refused token
  // prints nothing on standard output; the second prints the sections.
  const std::size_t count = inspect_report_count(report);
  std::string why;  // the reasons a session is a guest, on one line
  bool refused = false;
  for (std::size_t i = 0; i < count; ++i) {
    const inspect_part &part = *inspect_report_part(report, i);
    if (part.section == INSPECT_WHY) {
      // Reasons are joined with "; ", e.g. "a; b".
      why += why.empty() ? part.value : std::string("; ") + part.value;
    } else if (part.section == INSPECT_REFUSAL) {
      // What the library says, then where, the token there and a caret.
      if (std::strcmp(part.name, "why") == 0) {
        std::fprintf(stderr, "%s: %s\n", kTool, part.value);
      } else {
        std::fprintf(stderr, "  %s\n", part.value);
      }
      refused = true;
    }
  }
  if (refused) return kRefused;
  int shown = -1;  // the section whose parts are being printed
  for (std::size_t i = 0; i < count; ++i) {
    const inspect_part &part = *inspect_report_part(report, i);
    if (part.section == INSPECT_NOW) {
      std::printf("Now: %s\n", part.value);
    } else if (part.section == INSPECT_CLAIM || part.section == INSPECT_SESSION) {
      // A heading is printed whenever the section differs from the last one printed, so parts of
      // one section that are not adjacent repeat its heading.
      if (part.section != shown) {
        std::puts(part.section == INSPECT_CLAIM ? "Claims (the signature is not verified)"
                                                : "Session");
        shown = part.section;
      }
      // The note, when there is one, follows in parentheses; the temporary string lives until the
      // end of the full expression, so its c_str() stays valid for the call.
      line(part.name, part.note[0] == '\0'
                          ? part.value
                          : (std::string(part.value) + " (" + part.note + ")").c_str());
      // "why" follows the guest mode line; with no reason gathered its value is empty.
      if (std::strcmp(part.name, "mode") == 0 && std::strcmp(part.value, "guest") == 0) {
        line("why", why.c_str());
      }
    }
  }
  return kSuccess;
}

int run_inspect(const Command &, const Invocation &call) {
  std::optional<std::string> token = token_input(call);
  if (!token) return kUsage;
  const std::unique_ptr<inspect_report, ReportFree> report(
      inspect_report_make(token->c_str(), current_time(call), call.dist, call.music));
  // A null report is taken as a lack of memory.
  if (!report) return refuse("out of memory");
  return print_report(report.get());
}

// ---- The command table and help -----------------------------------------------------------

constexpr unsigned kDocumentOptions = kNow | kPretty;

// Commands are listed in the tool's help in this order; the library's messages are joined into the
// help texts by literal concatenation at compile time.
const Command kCommands[] = {
    {"inspect", "[TOKEN|-]", kNow | kDist | kMusic, 0, 1,
     "explain a token: claims, times, session",
     "Shows the claims of TOKEN with \"iat\" and \"exp\" as UTC times and relative to now,\n"
     "then the session it gives: mode, flags, user id, e-mail and endpoint URLs. For a\n"
     "guest, \"why\" says what keeps it from signing in: no subject, a subject that is\n"
     "not a GUID, an expired token. The signature is not verified.\n"
     "A token that \"claims\" refuses exits with status 1; standard error then says what\n"
     "is wrong and where, and shows the token there with a caret under the first byte\n"
     "that breaks the rules.",
     run_inspect},
    {"claims", "[TOKEN|-]", kDocumentOptions, 0, 1, "the claims document of a token (JSON)",
     "Prints the claims document of TOKEN: sub, email, iss, exp, iat, isExpired (at\n"
     "--now), isAdmin, hasValidGuid and permissions. Exit status 1 when the token is\n"
     "refused (\"" VLAUTH_TOOL_MESSAGE_MALFORMED_JWT "\", \""
     VLAUTH_TOOL_MESSAGE_INVALID_JWT_BASE64URL_PAYLOAD "\",\n"
     "\"" VLAUTH_TOOL_MESSAGE_JWT_PAYLOAD_NOT_JSON_OBJECT "\").",
     run_claims},
    {"policy", "[TOKEN|-]", kDocumentOptions | kDist | kMusic, 0, 1,
     "the session policy document of a token (JSON)",
     "Prints the session policy: signed in when TOKEN has a GUID subject and has not\n"
     "expired at --now, a guest otherwise (an empty or refused token included).",
     run_policy},
    {"extract", "[TEXT|-]", 0, 0, 1, "find a token in cookie, query-string or URL text",
     "Prints the token carried by TEXT under \"ov_token=\" or \"token=\", as a cookie\n"
     "header, query string or URL holds it. Exit status 1 when there is none.",
     run_extract},
    {"cookie", "[TOKEN|-]", 0, 0, 1, "the cookie assignment that carries a token",
     "Prints \"ov_token=\" followed by TOKEN. Exit status 1 (\"" VLAUTH_TOOL_MESSAGE_INVALID_JWT
     "\") when TOKEN\n"
     "does not have the shape of a token.",
     run_cookie},
    {"login-request", "EMAIL", kPretty | kAuth | kPasswordFile, 1, 1,
     "the e-mail and password login request (JSON)",
     "Prints the login request (method, url, contentType, body) for EMAIL. The password\n"
     "is the first line of standard input, or of --password-file: never an argument.\n"
     "The output holds the password.",
     run_login_request},
    {"login-url", "", kAuth | kRedirect, 0, 0, "the browser login address",
     "Prints the login page address under --auth, with --redirect percent-encoded.", run_login_url},
    {"guid", "[TEXT|-]", 0, 0, 1, "check a GUID",
     "Exit status 0 when TEXT is 36 hex digits grouped 8-4-4-4-12 by \"-\", else 1.", run_guid},
    {"selftest", "", 0, 0, 0, "run the library's self-test",
     "Exit status 0 when the library's self-test passes, else 1 with the failing step.",
     run_selftest},
    {"version", "", 0, 0, 0, "tool, library and ABI versions",
     "Prints the tool's version and the loaded library's version and ABI; exit status 1\n"
     "when the library's ABI is not the one the tool was built for.",
     run_version},
    {"sample-token", "", 0, 0, 0, "print a built-in sample token",
     "Prints a sample token (subject 11111111-2222-3333-4444-555555555555, e-mail\n"
     "listener@example.com, permission \"admin\", expiring at 2100-01-01T00:00:00Z), e.g.\n"
     "  vlauth sample-token | vlauth inspect",
     run_sample_token},
};

// A linear search; null for a name not in the table.
const Command *find_command(std::string_view name) {
  for (const Command &command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

void print_tool_help() {
  std::printf(
      "Usage: %s COMMAND [OPTIONS] [OPERAND]\n"
      "\n"
      "Reads session tokens and builds the sign-in texts of the streaming client,\n"
      "offline. A TOKEN or TEXT that is \"-\" or left out is read from standard input,\n"
      "so that it need not stand in the shell's history.\n"
      "\n"
      "Commands:\n",
      kTool);
  for (const Command &command : kCommands) {
    std::printf("  %-15s %s\n", command.name, command.summary);
  }
  std::printf(
      "\n"
      "Exit status: 0 success, 1 refused by the library (its message on standard error),\n"
      "2 usage error. '%s COMMAND --help' describes a command and its options.\n",
      kTool);
}

void print_command_help(const Command &command) {
  // With no operand synopsis the usage line ends after "[OPTIONS]" without a trailing space.
  std::printf("Usage: %s %s [OPTIONS]%s%s\n\n%s\n", kTool, command.name,
              command.operands[0] != '\0' ? " " : "", command.operands, command.details);
  std::puts("\nOptions:");
  for (const OptionInfo &option : kOptions) {
    if ((command.options & option.bit) == 0) continue;
    // E.g. "--now TIME"; a flag shows its name alone.
    const std::string name = std::string(option.name) + (option.value ? " " : "") +
                             (option.value ? option.value : "");
    std::printf("  %-21s %s\n", name.c_str(), option.help);
  }
  // --help is listed for every command, since parse_arguments accepts it for each.
  std::printf("  %-21s %s\n", "--help", "show this help");
}

// Parses the words after the command name. Null after a usage error was reported.
std::optional<Invocation> parse_arguments(const Command &command, int argc, char **argv,
                                          bool &help) {
  Invocation call;
  // --help wins wherever it stands, even after a mistake.
  for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      help = true;
      return call;
    }
  }
  bool options_done = false;
  for (int i = 0; i < argc; ++i) {
    const char *word = argv[i];
    const std::string_view text(word);
    // "-" and the empty word are operands; any other word starting with "-" must be an option.
    if (options_done || text == "-" || text.empty() || text[0] != '-') {
      call.operands.push_back(word);
      continue;
    }
    if (text == "--") {
      options_done = true;
      continue;
    }
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const OptionInfo *option = nullptr;
    for (const OptionInfo &candidate : kOptions) {
      // An option this command does not take is reported as unknown, like a misspelt one.
      if (candidate.name == name && (command.options & candidate.bit) != 0) option = &candidate;
    }
    if (option == nullptr) {
      usage_error(&command, "unknown option '" + std::string(name) + "'");
      return std::nullopt;
    }
    const char *value = nullptr;
    if (option->value == nullptr) {
      if (equals != std::string_view::npos) {
        usage_error(&command, "option '" + std::string(name) + "' takes no value");
        return std::nullopt;
      }
    } else if (equals != std::string_view::npos) {
      value = word + equals + 1;
    } else if (i + 1 < argc) {
      // The next word is taken even when it starts with "-", so "--now -5" sets the time to five
      // seconds before the epoch.
      value = argv[++i];
    } else {
      usage_error(&command, "option '" + std::string(name) + "' needs a value");
      return std::nullopt;
    }
    // An option given twice keeps its last value.
    switch (option->bit) {
      case kNow:
        if (std::int64_t seconds = 0; time_text_parse(value, std::strlen(value), &seconds)) {
          call.now = seconds;
        } else {
          usage_error(&command, "--now takes seconds since the epoch, "
                                "YYYY-MM-DDTHH:MM:SSZ or YYYY-MM-DD, not '" +
                                    std::string(value) + "'");
          return std::nullopt;
        }
        break;
      case kPretty: call.pretty = true; break;
      case kDist: call.dist = value; break;
      case kMusic: call.music = value; break;
      case kAuth: call.auth = value; break;
      case kRedirect: call.redirect = value; break;
      case kPasswordFile: call.password_file = value; break;
    }
  }
  if (call.operands.size() < command.min_operands) {
    usage_error(&command, std::string("missing operand ") + command.operands);
    return std::nullopt;
  }
  if (call.operands.size() > command.max_operands) {
    // Only the last of the extra operands is named.
    usage_error(&command, "unexpected operand '" + std::string(call.operands.back()) + "'");
    return std::nullopt;
  }
  return call;
}

int run(int argc, char **argv) {
  if (argc < 2) {
    return usage_error(nullptr, "missing command");
  }
  const std::string_view first(argv[1]);
  // "help COMMAND" describes one command; "--help" and "-h" always print the tool's help and
  // ignore any further word.
  if (first == "--help" || first == "-h" || first == "help") {
    if (first != "help" || argc < 3) {
      print_tool_help();
      return kSuccess;
    }
    const Command *topic = find_command(argv[2]);
    if (topic == nullptr) {
      return usage_error(nullptr, "unknown command '" + std::string(argv[2]) + "'");
    }
    print_command_help(*topic);
    return kSuccess;
  }
  // The table holds "version", so find_command cannot return null here.
  if (first == "--version") return run_version(*find_command("version"), Invocation{});
  const Command *command = find_command(first);
  if (command == nullptr) {
    return usage_error(nullptr, "unknown command '" + std::string(first) + "'");
  }
  bool help = false;
  const std::optional<Invocation> call = parse_arguments(*command, argc - 2, argv + 2, help);
  // Help is checked before the result, because parse_arguments returns an invocation when it sees
  // --help.
  if (help) {
    print_command_help(*command);
    return kSuccess;
  }
  if (!call) return kUsage;
  return command->run(*command, *call);
}

}  // namespace

int main(int argc, char **argv) {
  // Before anything is read or written, so that every byte passes through unchanged.
  console::use_binary_streams();
  int status;
  try {
    // Every text of the invocation points into these, which live until the end.
    std::vector<std::string> args = console::utf8_arguments(argc, argv);
    std::vector<char *> pointers;
    // Each pointer stays valid while args is not changed; the null entry ends the list as argv's
    // does.
    for (std::string &arg : args) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    status = run(argc, pointers.data());
  } catch (const std::bad_alloc &) {
    // Out of memory anywhere during the run exits with status 1, without the flush below.
    return refuse("out of memory");
  }
  // The results of puts and printf go unchecked, so a failed write shows up here and turns the
  // status into 1.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return refuse("cannot write to standard output");
  }
  return status;
}
