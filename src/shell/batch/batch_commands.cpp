#include "shell/batch/batch_commands.h"

#include <exception>
#include <new>

#include "shell/batch/batch_options.h"
#include "shell/batch/command_messages.h"

namespace quillet {

int RunBatchCommand(const BatchCommand& command, const std::vector<std::string>& args) {
  try {
    return command.run(args);
  } catch (const std::bad_alloc&) {
    SayFor(command.name, "out of memory");
  } catch (const std::exception& e) {
    SayFor(command.name, e.what());
  }
  return 2;
}

std::span<const BatchCommand> BatchCommands() {
  static constexpr BatchCommand kCommands[] = {
      {"report", &ReportDeclaration, &RunReportCommand},
      {"list", &ListDeclaration, &RunListCommand},
      {"grep", &GrepDeclaration, &RunGrepCommand},
      {"diff", &DiffDeclaration, &RunDiffCommand},
      {"extract", &ExtractDeclaration, &RunExtractCommand},
  };
  return kCommands;
}

const std::vector<OptionDeclaration>& ProgramOptions() {
  static const std::vector<OptionDeclaration> options = {Shared(kHelpOption),
                                                         Shared(kVersionOption)};
  return options;
}

}  // namespace quillet
