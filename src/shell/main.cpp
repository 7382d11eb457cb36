#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_line.h"
#include "shell/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: quillet [DIR]\n"
    "       quillet report [--include-empty] [-o FILE] [--] PATH...\n"
    "\n"
    "Collects the embed blocks of Clarion source files (*.CLA) into a paginated report.\n"
    "\n"
    "Without a command, starts the interactive program in DIR (default: the current directory).\n"
    "'quillet report --help' describes the batch command.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty()) {
    const std::string_view first = args.front();
    if (first == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (first == "--version") {
      std::puts(quillet::kVersionLine);
      std::fputs(quillet::kCopyrightNotice, stdout);
      return 0;
    }
    if (first == "report") {
      args.erase(args.begin());
      return quillet::RunReportCommand(args);
    }
  }
  return quillet::RunInteractive(args);
}
