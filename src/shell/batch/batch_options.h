// The options of the batch commands, declared once: the ones several commands share are
// spelled, checked and completed alike everywhere, and each command adds its own. The parser,
// the usage errors, --help, --version and the bash completion's tables all come from a
// command's declaration.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/cli/command_options.h"

namespace quillet {

// The shared options, by id; a command's own options are numbered from kOwnOption.
enum SharedOption : int {
  kHelpOption,
  kVersionOption,
  kOutputOption,
  kRecursiveOption,
  kMaskOption,
  kJobsOption,
  kRepeatsOption,
  kFormatOption,
  kEncodingOption,
  kColourOption,
  kProcedureOption,  // --procedure=GLOB, repeatable
  kNameOption,       // --name=GLOB, repeatable
};
inline constexpr int kOwnOption = 100;

// One option of a command. `value_words` tells the completion what its value is: "@file" for
// any file name, else the words it takes, separated by blanks (empty: nothing to offer).
struct OptionDeclaration {
  constexpr OptionDeclaration(std::string_view long_form, char short_form, bool with_value,
                              int option_id, bool value_optional = false,
                              std::string_view words = {})
      : long_name(long_form),
        short_name(short_form),
        takes_value(with_value),
        id(option_id),
        optional_value(value_optional),
        value_words(words) {}

  std::string_view long_name;
  char short_name;
  bool takes_value;
  int id;
  bool optional_value;  // "--color" alone; a value only as "--color=WHEN"
  std::string_view value_words;
};

enum class TextEncoding { kAuto, kCp437, kUtf8 };
enum class ColourWhen { kAuto, kAlways, kNever };

// What the shared options set, and the rest of the command line in order.
struct BatchOptions {
  std::string output = "-";
  bool recursive = false;
  std::string mask = "*.cla";
  int jobs = 0;  // 0: the default
  bool repeats = false;
  std::string format;  // one of the command's formats; its first by default
  TextEncoding encoding = TextEncoding::kAuto;
  bool encoding_given = false;
  ColourWhen colour = ColourWhen::kAuto;
  // The blocks taken: by their procedure's name and by their own name (globs, any case).
  std::vector<std::string> procedures;
  std::vector<std::string> names;
  std::vector<std::pair<int, std::string>> own;  // the command's own options: id and value
  std::vector<std::string> operands;
};

struct CommandDeclaration {
  std::string_view name;   // "report"
  std::string_view usage;  // the --help text
  std::vector<OptionDeclaration> options;
  // The values of --format, the default first; "json" also takes "jsonl".
  std::vector<std::string_view> formats;
  // What its operands are, for the completion: "@sources" (directories and sources), "@file".
  std::string_view operand_words = "@sources";
  // How many operands it takes (`most` 0: any number), and the error when there are fewer.
  std::size_t fewest_operands = 1;
  std::size_t most_operands = 0;
  std::string_view too_few_operands = "no PATH given";
  // A check of one of the command's own options as it is met: the error's text, or empty.
  std::function<std::string(int id, const std::string& value)> check_own;
  // A check of the options together, run before the operands are counted: the error's text,
  // or empty.
  std::function<std::string(const BatchOptions&)> check;
};

// The shared option `id` as every command spells it, for a command's list of options.
OptionDeclaration Shared(SharedOption id);

// Parses `args` (the words after the command's name) by `declaration` into `options`. Returns
// -1 to go on, or the exit status: 0 after --help or --version, 2 after a usage error (said
// on standard error with the hint to try --help).
int ParseBatchOptions(const CommandDeclaration& declaration, const std::vector<std::string>& args,
                      BatchOptions& options);

// The parser's forms of `options`.
std::vector<OptionForm> FormsOf(const std::vector<OptionDeclaration>& options);

// The bash completion's tables for the commands given, and for the program itself with
// `top_options` (as bash `declare` lines that quillet.bash reads).
std::string CompletionTables(const std::vector<const CommandDeclaration*>& commands,
                             const std::vector<OptionDeclaration>& top_options);

}  // namespace quillet
