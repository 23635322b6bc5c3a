/*
 * Gives the tool one console interface, with its Windows and POSIX versions chosen at compile
 * time; the functions share no state.
 */
#include "console.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdio>

namespace console {

#if defined(_WIN32)

void use_binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0; }

bool set_stdin_echo(bool on) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return false;
  // Only the echo bit changes; the other mode bits read above are written back.
  mode = on ? (mode | ENABLE_ECHO_INPUT) : (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  return SetConsoleMode(input, mode) != 0;
}

std::vector<std::string> utf8_arguments(int argc, char **argv) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // On a failed split or an argument count differing from argv, argv is copied unchanged.
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 0; i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // The size counts the NUL; on failure one byte is kept so the resize leaves an empty argument.
    std::string arg(size > 0 ? static_cast<size_t>(size) : 1, '\0');
    if (size > 0) {
      WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], size, nullptr, nullptr);
    }
    arg.resize(arg.size() - 1);  // the terminating NUL
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
}

#else

// Nothing to switch: POSIX streams do no newline translation.
void use_binary_streams() {}

bool stdin_is_terminal() { return isatty(STDIN_FILENO) != 0; }

bool set_stdin_echo(bool on) {
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return false;
  if (on) {
    mode.c_lflag |= static_cast<tcflag_t>(ECHO);
  } else {
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  }
  // TCSAFLUSH waits for pending output and discards unread input before applying the change.
  return tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode) == 0;
}

std::vector<std::string> utf8_arguments(int argc, char **argv) {
  return std::vector<std::string>(argv, argv + argc);
}

#endif

}  // namespace console
