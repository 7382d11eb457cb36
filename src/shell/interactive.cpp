#include <cstdio>

#include "shell/command_line.h"

namespace quillet {

int RunInteractive(const std::vector<std::string>&) {
  std::fputs("quillet: the interactive program is not built yet\n", stderr);
  return 2;
}

}  // namespace quillet
