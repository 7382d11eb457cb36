/*
 * Keeps the table of batch commands and the two things built on it: a guarded way to run one
 * command, and the program's own help text. Each row joins a command's word to a function that
 * gives its declaration and a function that runs it. The help draws its usage and summary lines
 * from those declarations, so a new row shows up there without further change.
 */
#include "shell/batch/batch_commands.h"

#include <exception>
#include <new>

#include "platform/os/signals.h"
#include "shell/batch/batch_options.h"
#include "shell/batch/command_messages.h"

namespace quillet {

int RunBatchCommand(const BatchCommand& command, const std::vector<std::string>& args) {
  FailWritesPastTheFileSizeLimit();
  try {
    return command.run(args);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand first; below the
    // general one it would never be reached.
    SayFor(command.name, "out of memory");
  } catch (const std::exception& e) {
    SayFor(command.name, e.what());
  }
  // Reached only from the handlers above; a command that returns has its own status passed on
  // unchanged.
  return 2;
}

std::span<const BatchCommand> BatchCommands() {
  // Static storage keeps the returned span valid after the call.
  static constexpr BatchCommand kCommands[] = {
      {"report", &ReportDeclaration, &RunReportCommand},
      {"list", &ListDeclaration, &RunListCommand},
      {"grep", &GrepDeclaration, &RunGrepCommand},
      {"diff", &DiffDeclaration, &RunDiffCommand},
      {"extract", &ExtractDeclaration, &RunExtractCommand},
      {"tags", &TagsDeclaration, &RunTagsCommand},
  };
  return kCommands;
}

namespace {

constexpr std::string_view kProgramIntroduction =
    "       quillet -h | --help | --version\n"
    "Collect the embed blocks of Clarion source files (*.CLA) into a paged report.\n"
    "\n"
    "Without a command, start the interactive program in DIR (by default the current\n"
    "directory).\n"
    "\n"
    "Commands:\n";

constexpr std::string_view kProgramEnd =
    "\n"
    "An embed name is reported once per file: a later block of the same name in that\n"
    "file is left out (report says so; --repeats includes it).\n"
    "'quillet COMMAND --help' says more of each command.\n";

// Where the program's options are described from.
constexpr std::size_t kProgramHelpColumn = 17;

}  // namespace

std::string ProgramHelp() {
  std::string text = "Usage: quillet [DIR]\n";
  for (const BatchCommand& command : BatchCommands()) {
    // A command's first usage line, "Usage: quillet report ...", under the program's.
    const std::string_view usage = command.declaration().usage;
    // The first line is kept with its line break. The usage must have a line break and "quillet"
    // before it: otherwise the search for "quillet" gives npos, and substr throws
    // std::out_of_range.
    const std::string_view first = usage.substr(0, usage.find('\n') + 1);
    text += "       " + std::string(first.substr(first.find("quillet")));
  }
  text += kProgramIntroduction;
  for (const BatchCommand& command : BatchCommands()) text += command.declaration().summary;
  text += "\nOptions:\n" + OptionLines(ProgramOptions(), kProgramHelpColumn);
  return text + std::string(kProgramEnd);
}

const std::vector<OptionDeclaration>& ProgramOptions() {
  static const std::vector<OptionDeclaration> options = {Shared(kHelpOption),
                                                         Shared(kVersionOption)};
  return options;
}

}  // namespace quillet
