#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/program_start.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/batch_options.h"
#include "shell/cli/command_line.h"
#include "shell/cli/command_options.h"
#include "shell/interactive/interactive.h"

namespace {

constexpr const char* kUsage =
    "Usage: quillet [DIR]\n"
    "       quillet report [OPTION]... [--] PATH...\n"
    "       quillet list [OPTION]... [--] PATH...\n"
    "       quillet grep [OPTION]... PATTERN [--] PATH...\n"
    "       quillet diff [OPTION]... [--] OLD NEW\n"
    "       quillet extract [OPTION]... -o DIR [--] PATH...\n"
    "       quillet -h | --help | --version\n"
    "Collect the embed blocks of Clarion source files (*.CLA) into a paged report.\n"
    "\n"
    "Without a command, start the interactive program in DIR (by default the current\n"
    "directory).\n"
    "\n"
    "Commands:\n"
    "  report   write the report without windows; its options:\n"
    "           [-o FILE] [--include-empty] [--repeats] [--format=text|html]\n"
    "           [--encoding=auto|cp437|utf-8] [-r] [--mask=GLOB] [-j N]\n"
    "  list     one line per embed block: file, line, procedure, name, lines, state;\n"
    "           its options: [-o FILE] [--format=text|tsv|json] [--repeats] [-r]\n"
    "           [--procedure=GLOB] [--name=GLOB] [--mask=GLOB] [-j N]\n"
    "  grep     the lines of embed blocks that match PATTERN (PCRE2), as\n"
    "           FILE:LINE:COLUMN: PROCEDURE / EMBED: text; its options:\n"
    "           [-e PATTERN] [-f FILE] [-F] [-w] [-x] [-s|-S] [-v] [-m N]\n"
    "           [-l|-c|-o|-q] [-A|-B|-C N] [-Z] [--color[=WHEN]]\n"
    "           [--format=text|json] [--procedure=GLOB] [--name=GLOB]\n"
    "           [--output=FILE] [-r] [--mask=GLOB] [-j N]\n"
    "  diff     what happened to each block between two versions, OLD and NEW;\n"
    "           its options: [-o FILE] [--format=text|html|json] [--all] [-U N]\n"
    "           [--color[=WHEN]] [--repeats] [-r] [--mask=GLOB] [-j N]\n"
    "  extract  every block as a file of its own under DIR, with DIR/index.json;\n"
    "           its options: -o DIR [--force] [--dry-run] [--encoding=cp437|utf-8]\n"
    "           [--repeats] [--procedure=GLOB] [--name=GLOB] [-r] [--mask=GLOB]\n"
    "           [-j N]\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "An embed name is reported once per file: a later block of the same name in that\n"
    "file is left out (report says so; --repeats includes it).\n"
    "'quillet COMMAND --help' says more of each command.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = quillet::StartProgram(argc, argv);
  if (!args.empty()) {
    for (const quillet::BatchCommand& command : quillet::BatchCommands()) {
      if (args.front() != command.name) continue;
      args.erase(args.begin());
      return quillet::RunBatchCommand(command, args);
    }
  }
  const quillet::ParsedOptions parsed =
      quillet::ParseOptions(args, quillet::FormsOf(quillet::ProgramOptions()), true);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "quillet: %s\nTry 'quillet --help' for more information.\n",
                 parsed.error.c_str());
    return 2;
  }
  for (const auto& option : parsed.options) {
    if (option.first == quillet::kHelpOption) return quillet::PrintHelp("", kUsage);
    return quillet::PrintVersion("");
  }
  return quillet::RunInteractive(parsed.operands);
}
