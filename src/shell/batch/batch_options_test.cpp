#include "shell/batch/batch_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/batch/batch_commands.h"
#include "shell/batch/command_testing.h"

namespace quillet {
namespace {

bool Declares(const CommandDeclaration& declaration, SharedOption id) {
  return std::any_of(declaration.options.begin(), declaration.options.end(),
                     [&](const OptionDeclaration& option) { return option.id == id; });
}

// Whether the command spells the shared option `id` with the short letter of `arg` ("-o"), or
// `arg` is a long form. grep's -o is --only-matching, as grep has it; its --output has none.
bool SpellsShort(const CommandDeclaration& declaration, SharedOption id, const std::string& arg) {
  if (arg.size() != 2 || arg[0] != '-') return true;
  return std::any_of(declaration.options.begin(), declaration.options.end(),
                     [&](const OptionDeclaration& option) {
                       return option.id == id && option.short_name == arg[1];
                     });
}

// Every command that takes a shared option spells it, checks it and words its errors alike,
// so a new command cannot drift from the others.
TEST(BatchOptions, ASharedOptionIsTheSameInEveryCommand) {
  const struct {
    SharedOption option;
    std::vector<std::string> args;
    std::string error;  // after "quillet COMMAND: "
  } cases[] = {
      {kMaskOption, {"--mask="}, "the mask is empty"},
      {kJobsOption, {"-j", "0"}, "the number of jobs '0' is not from 1 to 1024"},
      {kJobsOption, {"--jo=x"}, "the number of jobs 'x' is not from 1 to 1024"},
      {kOutputOption, {"-o"}, "option requires an argument -- 'o'"},
      {kOutputOption, {"--output="}, "the output file name is empty"},
      {kFormatOption, {"--format=pdf"}, "unknown format 'pdf' ("},
      {kEncodingOption, {"--encoding=latin1"}, "unknown encoding 'latin1' (cp437, utf-8 or auto)"},
      {kColourOption, {"--colour=sometimes"}, "invalid colour 'sometimes' (auto, always or never)"},
  };
  for (const BatchCommand& command : BatchCommands()) {
    const CommandDeclaration& declaration = command.declaration();
    const std::string prefix = "quillet " + std::string(command.name) + ": ";
    for (const auto& c : cases) {
      if (!Declares(declaration, c.option) || !SpellsShort(declaration, c.option, c.args.front())) {
        continue;
      }
      std::vector<std::string> args = c.args;
      for (std::size_t i = 0; i < declaration.fewest_operands; ++i) args.push_back("x.cla");
      if (c.args.back() == "-o") std::rotate(args.begin(), args.begin() + 1, args.end());
      SCOPED_TRACE(prefix + c.args.front());
      const Outcome o = RunCapturing(command.run, args);
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.err.rfind(prefix + c.error, 0), 0u) << o.err;
      EXPECT_NE(o.err.find("Try 'quillet " + std::string(command.name) + " --help'"),
                std::string::npos)
          << o.err;
    }
  }
}

TEST(BatchOptions, AFormatErrorNamesTheCommandsOwnFormats) {
  CommandDeclaration declaration;
  declaration.name = "test";
  declaration.options = {Shared(kFormatOption)};
  declaration.formats = {"text", "tsv", "json"};
  BatchOptions options;
  EXPECT_EQ(ParseBatchOptions(declaration, {"--format=JSONL", "a"}, options), -1);
  EXPECT_EQ(options.format, "json");
  const Outcome o = RunCapturing(
      [](const std::vector<std::string>& args) {
        CommandDeclaration d;
        d.name = "test";
        d.options = {Shared(kFormatOption)};
        d.formats = {"text", "html"};
        BatchOptions unused;
        return ParseBatchOptions(d, args, unused);
      },
      {"--format=pdf", "a"});
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "quillet test: unknown format 'pdf' (text or html)");
}

// The completion offers what the parser takes: every spelling of every option, the words of
// their values, and nothing hidden.
TEST(BatchOptions, TheCompletionTablesComeFromTheDeclarations) {
  CommandDeclaration declaration;
  declaration.name = "demo";
  declaration.options = {Shared(kHelpOption),
                         Shared(kOutputOption),
                         Shared(kColourOption),
                         {"unified", 'U', true, kOwnOption}};
  declaration.formats = {};
  const std::string tables = CompletionTables({&declaration}, {Shared(kVersionOption)});
  EXPECT_NE(tables.find("declare -ga _quillet_commands=(demo)\n"), std::string::npos);
  EXPECT_NE(tables.find("  [quillet]=\"--version\"\n"), std::string::npos);
  EXPECT_NE(tables.find("  [demo]=\"-h --help -o --output= --color= -U --unified= --\"\n"),
            std::string::npos)
      << tables;
  EXPECT_NE(tables.find("  [demo -o]=\"@file\"\n"), std::string::npos);
  EXPECT_NE(tables.find("  [demo --color]=\"auto always never\"\n"), std::string::npos);
  EXPECT_EQ(tables.find("colour"), std::string::npos);
  EXPECT_NE(tables.find("  [demo]=\"@sources\"\n"), std::string::npos);
}

}  // namespace
}  // namespace quillet
