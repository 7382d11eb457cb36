// The batch commands: the report, the block list, the search, the diff, the extraction and
// the tags file, written without windows.
//
// batch/ owns the commands run from scripts; it may use shell/cli, the embeds' batch core
// (clarion, text, writers, scan, run, diff, extract, search) and platform's base, os, files and
// output, never a display, a window, the viewer or a dialog.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct CommandDeclaration;
struct OptionDeclaration;

// `quillet report [OPTIONS] PATH...`: writes the report without windows. `args` are the words
// after "report". Returns the exit status (0 all read, 1 a file could not be opened, 2 usage or
// output error).
int RunReportCommand(const std::vector<std::string>& args);

// `quillet list [OPTIONS] PATH...`: one row per embed block. Exit statuses as the report's.
int RunListCommand(const std::vector<std::string>& args);

// `quillet diff [OPTIONS] OLD NEW`: what happened to the embed blocks between two versions.
// Returns 0 no differences, 1 differences, 2 trouble.
int RunDiffCommand(const std::vector<std::string>& args);

// `quillet grep [OPTIONS] PATTERN PATH...`: the lines of embed blocks that match. Returns 0 a
// hit, 1 none, 2 trouble (as grep).
int RunGrepCommand(const std::vector<std::string>& args);

// `quillet extract [OPTIONS] -o DIR PATH...`: every embed block as a file of its own under
// DIR. Exit statuses as the report's; 2 also when DIR is refused or the tree cannot be written,
// DIR then being as it was.
int RunExtractCommand(const std::vector<std::string>& args);

// `quillet tags [OPTIONS] [PATH...]`: a tags file of the procedures and blocks for editors.
// Exit statuses as the report's.
int RunTagsCommand(const std::vector<std::string>& args);

// The commands' options (batch_options.h).
const CommandDeclaration& ReportDeclaration();
const CommandDeclaration& ListDeclaration();
const CommandDeclaration& DiffDeclaration();
const CommandDeclaration& GrepDeclaration();
const CommandDeclaration& ExtractDeclaration();
const CommandDeclaration& TagsDeclaration();

// A batch command: the word that names it, its options and what runs it.
struct BatchCommand {
  std::string_view name;
  const CommandDeclaration& (*declaration)();
  int (*run)(const std::vector<std::string>& args);
};
// Runs `command` with `args`. A failure that ends it by a throw (memory that ran out on one of
// its threads, say) is said as the command's error, with status 2.
int RunBatchCommand(const BatchCommand& command, const std::vector<std::string>& args);
// Every batch command, in the order the program's help lists them.
std::span<const BatchCommand> BatchCommands();
// The options of `quillet` itself, before any command: --help and --version.
const std::vector<OptionDeclaration>& ProgramOptions();
// The program's --help text: how each command is called, its summary and the program's options.
std::string ProgramHelp();

}  // namespace quillet
