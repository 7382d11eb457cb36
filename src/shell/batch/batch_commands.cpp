#include "shell/batch/batch_commands.h"

#include "shell/batch/batch_options.h"

namespace quillet {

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
