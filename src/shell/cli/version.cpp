#include "shell/cli/version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/cli/command_line.h"

namespace quillet {

int PrintHelp(std::string_view command, std::string_view text) {
  // A full disk or a closed pipe is an error here as for any output (as GNU tools treat it).
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (written) return 0;
  const std::string reason = errno != 0 ? std::strerror(errno) : "write error";
  std::fputs(("quillet" + (command.empty() ? std::string() : " " + std::string(command)) +
              ": cannot write standard output: " + reason + "\n")
                 .c_str(),
             stderr);
  std::clearerr(stdout);
  return 2;
}

int PrintVersion(std::string_view command) {
  return PrintHelp(command, std::string(kVersionLine) + "\n" + kCopyrightNotice);
}

}  // namespace quillet
