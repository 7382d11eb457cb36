/*
 * Picks what the program runs from its arguments. A first argument that names a batch command
 * hands the rest to that command; otherwise the program's own options are parsed, and help,
 * version or the interactive program follows.
 */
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

int main(int argc, char** argv) {
  std::vector<std::string> args = quillet::StartProgram(argc, argv);
  if (!args.empty()) {
    for (const quillet::BatchCommand& command : quillet::BatchCommands()) {
      if (args.front() != command.name) continue;
      // The name is removed, so the command sees only its own arguments.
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
  // Both paths return, so the first entry alone decides and later options have no effect.
  for (const auto& option : parsed.options) {
    if (option.first == quillet::kHelpOption) return quillet::PrintHelp("", quillet::ProgramHelp());
    return quillet::PrintVersion("");
  }
  return quillet::RunInteractive(parsed.operands);
}
