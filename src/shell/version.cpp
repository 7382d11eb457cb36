#include <cstdio>

#include "shell/command_line.h"
#include "shell/version.h"

namespace quillet {

void PrintVersion() {
  std::puts(kVersionLine);
  std::fputs(kCopyrightNotice, stdout);
}

}  // namespace quillet
