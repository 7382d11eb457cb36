#include "shell/batch/batch_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/scratch_directory.h"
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

// The option lines of --help: the spelling, the value's name, the description from the column
// with its later lines under it, and two spaces after a spelling that reaches the column.
TEST(BatchOptions, HelpLinesLineUpAtTheCommandsColumn) {
  const struct {
    OptionDeclaration option;
    std::string lines;
  } cases[] = {
      {Shared(kOutputOption).Help("write to FILE"), "  -o, --output=FILE  write to FILE\n"},
      {Shared(kRepeatsOption).Help("one\ntwo"),
       "      --repeats      one\n"
       "                     two\n"},
      {Shared(kColourOption).Help("when"), "      --color[=WHEN] when\n"},
      {OptionDeclaration("context", 'C', true, kOwnOption).Value("N").Help("around"),
       "  -C, --context=N    around\n"},
      {OptionDeclaration("files-with-matches", 'l', false, kOwnOption).Help("names\nonly"),
       "  -l, --files-with-matches  names\n"
       "                     only\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OptionLines({c.option}, 21), c.lines);
  }
}

// Each "@OPTIONS@" line of the usage takes the options up to the next that starts a section.
TEST(BatchOptions, TheUsageTakesEachSectionOfOptionsAtItsMarker) {
  CommandDeclaration declaration;
  declaration.usage = "Usage: demo\nFirst:\n@OPTIONS@\nThen:\n@OPTIONS@\nEnd.\n";
  declaration.help_column = 18;
  declaration.options = {Shared(kRecursiveOption).Help("a"), Shared(kRepeatsOption).Help("b"),
                         Shared(kHelpOption).Help("c").StartsHelpSection(),
                         Shared(kVersionOption).Help("d")};
  EXPECT_EQ(HelpText(declaration),
            "Usage: demo\nFirst:\n"
            "  -r, --recursive a\n"
            "      --repeats   b\n"
            "Then:\n"
            "  -h, --help      c\n"
            "      --version   d\n"
            "End.\n");
}

// A command's own options are checked as they are met, worded as before, with the hint.
TEST(BatchOptions, AnOwnOptionsBadValueIsAUsageError) {
  const struct {
    int (*run)(const std::vector<std::string>&);
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {RunGrepCommand, {"-m", "x", "a", "b.cla"}, "quillet grep: invalid number 'x'\n"},
      {RunGrepCommand, {"-A", "-1", "a", "b.cla"}, "quillet grep: invalid number '-1'\n"},
      {RunGrepCommand, {"--context=1x", "a", "b.cla"}, "quillet grep: invalid number '1x'\n"},
      {RunGrepCommand, {"-B", "", "a", "b.cla"}, "quillet grep: invalid number ''\n"},
      {RunDiffCommand, {"-U", "3.5", "a", "b"}, "quillet diff: invalid context length '3.5'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome o = RunCapturing(c.run, c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.substr(0, c.error.size()), c.error);
    EXPECT_NE(o.err.find("--help' for more information"), std::string::npos) << o.err;
  }
}

// Whether `text` holds `word` with no letter, digit or hyphen right after it.
bool Names(const std::string& text, const std::string& word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if (end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) ||
                                text[end] == '-' || text[end] == '\\')) {
      return true;
    }
  }
  return false;
}

// The option in the manual's roff: hyphens are "\-".
std::string Roff(const std::string& word) {
  std::string text;
  for (const char c : word) text += c == '-' ? std::string("\\-") : std::string(1, c);
  return text;
}

// Every option a command takes is described where its users look: on its --help line, in the
// command's lines of the program's --help, and in the manual (its own options in the command's
// section, a shared one anywhere).
TEST(BatchOptions, EveryOptionIsInItsHelpTheProgramsHelpAndTheManual) {
  const std::string manual = ReadWholeFile(std::string(QUILLET_SOURCE_DIR) + "/docs/quillet.1");
  const std::string program = ProgramHelp();
  // Not in the program's summary: what every command takes, and grep's -i (the default) and
  // -n (taken and ignored).
  const std::set<std::pair<std::string, std::string>> unsummarised = {{"grep", "ignore-case"},
                                                                      {"grep", "line-number"}};
  for (const BatchCommand& command : BatchCommands()) {
    const CommandDeclaration& declaration = command.declaration();
    const std::string name(command.name);
    const std::string help = HelpText(declaration);
    const std::string summary(declaration.summary);
    EXPECT_NE(program.find(summary), std::string::npos) << name;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t start = manual.find(".SH THE " + upper + " COMMAND\n");
    ASSERT_NE(start, std::string::npos) << name;
    const std::string section = manual.substr(start, manual.find("\n.SH ", start + 1) - start);
    for (const OptionDeclaration& option : declaration.options) {
      const std::string long_form = "--" + std::string(option.long_name);
      const std::string short_form =
          option.short_name != 0 ? std::string("-") + option.short_name : std::string();
      SCOPED_TRACE(name + " " + long_form);
      EXPECT_NE(help.find((short_form.empty() ? "    " : short_form + ", ") + long_form),
                std::string::npos);
      EXPECT_FALSE(option.help.empty());
      const bool everywhere = option.id == kHelpOption || option.id == kVersionOption;
      if (!everywhere && !unsummarised.contains({name, std::string(option.long_name)})) {
        EXPECT_TRUE(Names(summary, long_form) ||
                    (!short_form.empty() && Names(summary, short_form)))
            << summary;
      }
      const std::string& described = option.id >= kOwnOption ? section : manual;
      EXPECT_TRUE(Names(described, Roff(long_form)) ||
                  (!short_form.empty() && Names(described, Roff(short_form))));
    }
  }
  for (const OptionDeclaration& option : ProgramOptions()) {
    EXPECT_NE(program.find("--" + std::string(option.long_name) + "  "), std::string::npos);
  }
}

}  // namespace
}  // namespace quillet
