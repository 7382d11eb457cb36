// The options of the batch commands, declared once: the ones several commands share are
// spelled, checked, described and completed alike everywhere, and each command adds its own.
// The parser, the usage errors, --help, --version and the bash completion's tables all come
// from a command's declaration.
#pragma once

#include <functional>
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

struct BatchOptions;
struct CommandDeclaration;

// Sets what an option's value (empty for an option that takes none) says in the command's
// options: the error's text, or empty.
using TakeOption = std::function<std::string(const std::string& value, BatchOptions& options,
                                             const CommandDeclaration& command)>;

// One option of a command. `value_words` tells the completion what its value is: "@file" for
// any file name, else the words it takes, separated by blanks (empty: nothing to offer).
struct OptionDeclaration {
  OptionDeclaration(std::string_view long_form, char short_form, bool with_value, int option_id,
                    bool value_optional = false, std::string_view words = {})
      : long_name(long_form),
        short_name(short_form),
        takes_value(with_value),
        id(option_id),
        optional_value(value_optional),
        value_words(words) {}

  // The same option described by other lines in --help, or with its value named otherwise.
  OptionDeclaration Help(std::string_view text) const;
  OptionDeclaration Value(std::string_view name) const;
  // The same option, its --help lines put at the usage's next "@OPTIONS@" line.
  OptionDeclaration StartsHelpSection() const;

  std::string_view long_name;
  char short_name;
  bool takes_value;
  int id;
  bool optional_value;  // "--color" alone; a value only as "--color=WHEN"
  std::string_view value_words;
  std::string_view value_name;  // "FILE" of "--output=FILE"
  std::string_view help;        // what --help says of it, '\n' between its lines
  bool starts_help_section = false;
  TakeOption take;  // none: the option changes nothing (grep's -n)
};

enum class TextEncoding { kAuto, kCp437, kUtf8 };
enum class ColourWhen { kAuto, kAlways, kNever };

// The value of --format: one of the command's formats, by its place among them, which the
// command reads as its own enumeration of them (in the same order).
struct FormatChoice {
  std::size_t index = 0;
  std::string_view word;

  template <typename Format>
  Format As() const {
    return static_cast<Format>(index);
  }
  bool operator==(std::string_view other) const { return word == other; }
};

// What the shared options set, and the operands in order. A command with options of its own
// derives its options from it, and is parsed into them.
struct BatchOptions {
  std::string output = "-";
  bool recursive = false;
  std::string mask = "*.cla";
  int jobs = 0;  // 0: the default
  bool repeats = false;
  FormatChoice format;  // the command's first format by default
  TextEncoding encoding = TextEncoding::kAuto;
  bool encoding_given = false;
  ColourWhen colour = ColourWhen::kAuto;
  // The blocks taken: by their procedure's name and by their own name (globs, any case).
  std::vector<std::string> procedures;
  std::vector<std::string> names;
  std::vector<std::string> operands;
};

struct CommandDeclaration {
  std::string_view name;  // "report"
  // The --help text, each line "@OPTIONS@" standing for the lines of the options of a section
  // (the first, then each begun by an option that starts one), in their order.
  std::string_view usage;
  // The command's lines in the program's --help.
  std::string_view summary;
  // Where the options' descriptions start in --help, from the line's start.
  std::size_t help_column = 23;
  std::vector<OptionDeclaration> options;
  // The values of --format, the default first; "json" also takes "jsonl".
  std::vector<std::string_view> formats;
  // What its operands are, for the completion: "@sources" (directories and sources), "@file".
  std::string_view operand_words = "@sources";
  // How many operands it takes (`most` 0: any number), and the error when there are fewer.
  std::size_t fewest_operands = 1;
  std::size_t most_operands = 0;
  std::string_view too_few_operands = "no PATH given";
  // A check of the options together, run before the operands are counted: the error's text,
  // or empty.
  std::function<std::string(const BatchOptions&)> check;
};

// The shared option `id` as every command spells it, checks it and, unless the command says
// otherwise, describes it.
OptionDeclaration Shared(SharedOption id);

// `options`, then those every command lists last, as it describes them: -r, --mask, -j,
// --help and --version.
std::vector<OptionDeclaration> WithSourceOptions(std::vector<OptionDeclaration> options);

// One of a command's own options, of a command whose options are `Options` (a BatchOptions
// and more): `value_name` empty for one that takes no value; `take(options, value)` sets what
// it says, giving the error's text or empty.
template <typename Options, typename Take>
OptionDeclaration Own(int id, std::string_view long_name, char short_name,
                      std::string_view value_name, std::string_view help, Take take) {
  OptionDeclaration option(long_name, short_name, !value_name.empty(), id);
  option.value_name = value_name;
  option.help = help;
  option.take = [take](const std::string& value, BatchOptions& options,
                       const CommandDeclaration&) -> std::string {
    return take(static_cast<Options&>(options), value);
  };
  return option;
}

// One of a command's own options that takes no value and sets `field`.
template <typename Options>
OptionDeclaration OwnFlag(int id, std::string_view long_name, std::string_view help,
                          bool Options::*field) {
  return Own<Options>(id, long_name, 0, "", help, [field](Options& options, const std::string&) {
    options.*field = true;
    return std::string();
  });
}

// Parses `args` (the words after the command's name) by `declaration` into `options`, which
// are of the type its own options were declared for. Returns -1 to go on, or the exit status:
// 0 after --help or --version, 2 after a usage error (said on standard error with the hint to
// try --help).
int ParseBatchOptions(const CommandDeclaration& declaration, const std::vector<std::string>& args,
                      BatchOptions& options);

// The command's --help text: its usage with the options' lines in place.
std::string HelpText(const CommandDeclaration& declaration);
// The --help lines of `options`, their descriptions from `column`.
std::string OptionLines(const std::vector<OptionDeclaration>& options, std::size_t column);

// The parser's forms of `options`.
std::vector<OptionForm> FormsOf(const std::vector<OptionDeclaration>& options);

// The bash completion's tables for the commands given, and for the program itself with
// `top_options` (as bash `declare` lines that quillet.bash reads).
std::string CompletionTables(const std::vector<const CommandDeclaration*>& commands,
                             const std::vector<OptionDeclaration>& top_options);

}  // namespace quillet
