// What the tool needs of the console and the command line that differs between POSIX
// systems and Windows.
#ifndef VLAUTH_TOOLS_CONSOLE_HPP
#define VLAUTH_TOOLS_CONSOLE_HPP

#include <string>
#include <vector>

namespace console {

// Standard input, output and error carry bytes unchanged (no CR/LF translation on Windows).
void use_binary_streams();

// Whether standard input is a terminal (a console on Windows).
bool stdin_is_terminal();

// Turns the echo of standard input off (false) or back on (true); true when it could.
bool set_stdin_echo(bool on);

// The command line's arguments as UTF-8. On Windows they are read again from the wide
// command line, since argv holds them in the ANSI code page, which loses characters.
std::vector<std::string> utf8_arguments(int argc, char **argv);

}  // namespace console

#endif
