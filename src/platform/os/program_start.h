// What main() takes from the system: the arguments as UTF-8 texts, and standard output set
// up to pass the report's bytes as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

#ifdef _WIN32
// The arguments from the UTF-16 command line; standard output in binary mode, so that a
// CR LF is never written as CR CR LF.
std::vector<std::string> StartProgram(int argc, char** argv);
#else
inline std::vector<std::string> StartProgram(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}
#endif

// Whether standard output is a terminal (a console on Windows).
bool StandardOutputIsTerminal();
// Whether standard output is a terminal and the user's locale (LC_ALL, LC_CTYPE, LANG) has the
// codeset UTF-8.
bool StandardOutputIsUtf8Terminal();
// Whether standard output is the regular file `path` (the same file, by whatever name).
bool StandardOutputIsFile(std::string_view path);
// Whether standard output is a terminal that shows colours (TERM is set and not "dumb").
bool StandardOutputIsColourTerminal();

}  // namespace quillet
