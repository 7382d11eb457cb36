#include <cstdio>

#include "shell/command_line.h"

namespace quillet {

int RunReportCommand(const std::vector<std::string>&) {
  std::fputs("quillet report: not built yet\n", stderr);
  return 2;
}

}  // namespace quillet
