// What standard output is: a terminal, one that shows UTF-8, one that shows colours.
#include <unistd.h>
#ifndef _WIN32
#include <langinfo.h>
#include <sys/stat.h>
#endif

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/program_start.h"

namespace quillet {

#ifndef _WIN32
// The Windows twin asks the console's code page (system_windows.cpp).
bool StandardOutputIsUtf8Terminal() {
  if (isatty(STDOUT_FILENO) != 1) return false;
  // The program runs in the C locale; the user's is looked at and put back at once.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

bool StandardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

bool StandardOutputIsFile(std::string_view path) {
  struct stat out {
  }, file{};
  return fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
         stat(std::string(path).c_str(), &file) == 0 && out.st_dev == file.st_dev &&
         out.st_ino == file.st_ino;
}
#endif

bool StandardOutputIsColourTerminal() {
  if (isatty(STDOUT_FILENO) != 1) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace quillet
