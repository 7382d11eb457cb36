/*
 * Turns option declarations into the parser's forms, filled-in BatchOptions, help text and bash
 * completion tables. Shared builds the options that commands have in common, each with a take
 * function that checks a value and stores it. ParseBatchOptions runs the parser on a command's
 * forms, finds the declaration of each parsed option by its id and calls its take, which returns
 * an error text or an empty string. The help and completion functions read the same declarations
 * without parsing anything.
 */
#include "shell/batch/batch_options.h"

#include <algorithm>

#include "shell/batch/command_messages.h"
#include "shell/cli/command_line.h"
#include "shell/cli/command_options.h"

namespace quillet {

// This and the next two methods change a copy and return it, so calls can be chained on a
// temporary, and the declaration they start from stays as it was.
OptionDeclaration OptionDeclaration::Help(std::string_view text) const {
  OptionDeclaration option = *this;
  option.help = text;
  return option;
}

OptionDeclaration OptionDeclaration::Value(std::string_view name) const {
  OptionDeclaration option = *this;
  option.value_name = name;
  return option;
}

OptionDeclaration OptionDeclaration::StartsHelpSection() const {
  OptionDeclaration option = *this;
  option.starts_help_section = true;
  return option;
}

namespace {

// "a", "a or b", "a, b or c".
std::string OneOf(const std::vector<std::string_view>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

}  // namespace

std::vector<OptionForm> FormsOf(const std::vector<OptionDeclaration>& options) {
  std::vector<OptionForm> forms;
  for (const OptionDeclaration& option : options) {
    forms.push_back({option.long_name, option.short_name, option.takes_value, option.id,
                     option.optional_value});
    // The British spelling is taken too, and not offered.
    if (option.id == kColourOption) {
      // The form has the same id as "color", so ParseBatchOptions finds one declaration for both
      // spellings. Help and completion read the declarations rather than these forms, which is why
      // the second spelling doesn't appear there.
      forms.push_back({"colour", 0, option.takes_value, option.id, option.optional_value});
    }
  }
  return forms;
}

namespace {

std::string FormatValues(const CommandDeclaration& declaration) {
  std::string words;
  for (const std::string_view format : declaration.formats) {
    words += (words.empty() ? "" : " ") + std::string(format);
  }
  return words;
}

// Compares in lower case and stores the position among the command's formats. With formats text,
// csv and json, "JSONL" becomes "jsonl", then "json", and gives index 2. A command without json
// refuses both words, and the error quotes the value as it was typed.
std::string TakeFormat(const std::string& value, BatchOptions& options,
                       const CommandDeclaration& command) {
  std::string format = LowerAscii(value);
  if (format == "jsonl") format = "json";
  const auto& formats = command.formats;
  const auto found = std::find(formats.begin(), formats.end(), format);
  if (found == formats.end()) return "unknown format '" + value + "' (" + OneOf(formats) + ")";
  // The stored word is the declaration's own view, not a view of the local string, which is gone
  // once this returns.
  options.format = {static_cast<std::size_t>(found - formats.begin()), *found};
  return {};
}

std::string TakeEncoding(const std::string& value, BatchOptions& options,
                         const CommandDeclaration&) {
  const std::string encoding = LowerAscii(value);
  if (encoding == "cp437") {
    options.encoding = TextEncoding::kCp437;
  } else if (encoding == "utf-8" || encoding == "utf8") {
    options.encoding = TextEncoding::kUtf8;
  } else if (encoding == "auto") {
    options.encoding = TextEncoding::kAuto;
  } else {
    return "unknown encoding '" + value + "' (cp437, utf-8 or auto)";
  }
  // Tells an explicit "auto" from the default, which has the same encoding value. A refused value
  // returns before this point.
  options.encoding_given = true;
  return {};
}

std::string TakeColour(const std::string& value, BatchOptions& options, const CommandDeclaration&) {
  const std::string when = LowerAscii(value);
  if (when == "auto") {
    options.colour = ColourWhen::kAuto;
  } else if (when.empty() || when == "always" || when == "yes") {
    // Alone it means always, as for git and GNU diff.
    options.colour = ColourWhen::kAlways;
  } else if (when == "never" || when == "no") {
    options.colour = ColourWhen::kNever;
  } else {
    return "invalid colour '" + value + "' (auto, always or never)";
  }
  return {};
}

std::string TakeJobs(const std::string& value, BatchOptions& options, const CommandDeclaration&) {
  std::string error;
  // A result of 0 stands for failure here, and the error text filled in by ParseJobs is handed
  // back.
  options.jobs = ParseJobs(value, error);
  return options.jobs == 0 ? error : std::string();
}

std::string TakeMask(const std::string& value, BatchOptions& options, const CommandDeclaration&) {
  if (value.empty()) return "the mask is empty";
  options.mask = value;
  return {};
}

// Whether the option takes a value follows from value_name: an empty one makes it a plain flag.
// Calling Value on the result later renames the value but doesn't change that.
OptionDeclaration Declared(std::string_view long_name, char short_name, int id,
                           std::string_view value_name, std::string_view help, TakeOption take) {
  OptionDeclaration option(long_name, short_name, !value_name.empty(), id);
  option.value_name = value_name;
  option.help = help;
  option.take = std::move(take);
  return option;
}

// A word list for a bash table: blanks inside are the separators, so nothing needs quoting
// but the quotes themselves, which no option has.
std::string BashEntry(const std::string& key, const std::string& words) {
  return "  [" + key + "]=\"" + words + "\"\n";
}

// Lists the spellings to complete, separated by blanks. Output gives "-o --output=" and help gives
// "-h --help"; the trailing "=" marks a long option that takes a value.
std::string OptionWords(const std::vector<OptionDeclaration>& options, bool ends_with_dashes) {
  std::string words;
  const auto add = [&](const std::string& word) { words += (words.empty() ? "" : " ") + word; };
  for (const OptionDeclaration& option : options) {
    if (option.short_name != 0) add(std::string("-") + option.short_name);
    if (!option.long_name.empty()) {
      add("--" + std::string(option.long_name) + (option.takes_value ? "=" : ""));
    }
  }
  if (ends_with_dashes) add("--");
  return words;
}

// "  -o, --output=FILE" of an option's help line.
std::string Spelling(const OptionDeclaration& option) {
  // Both beginnings are four characters wide, and so are both joints before the long name, so long
  // names start after eight characters whether or not there is a short one.
  std::string text = option.short_name != 0 ? std::string("  -") + option.short_name : "    ";
  if (option.long_name.empty()) return text;
  text += option.short_name != 0 ? ", --" : "  --";
  text += option.long_name;
  if (!option.takes_value) return text;
  const std::string name(option.value_name);
  return text + (option.optional_value ? "[=" + name + "]" : "=" + name);
}

}  // namespace

OptionDeclaration Shared(SharedOption id) {
  // These three helpers make take functions for plain fields. Here a repeated option overwrites,
  // so the last value wins; set ignores the value, and add collects every one. The member pointer
  // is captured by value because the returned function outlives the helper's call.
  const auto keep = [](std::string BatchOptions::*field) -> TakeOption {
    return [field](const std::string& value, BatchOptions& options, const CommandDeclaration&) {
      options.*field = value;
      return std::string();
    };
  };
  const auto set = [](bool BatchOptions::*field) -> TakeOption {
    return [field](const std::string&, BatchOptions& options, const CommandDeclaration&) {
      options.*field = true;
      return std::string();
    };
  };
  const auto add = [](std::vector<std::string> BatchOptions::*field) -> TakeOption {
    return [field](const std::string& value, BatchOptions& options, const CommandDeclaration&) {
      (options.*field).push_back(value);
      return std::string();
    };
  };
  switch (id) {
    case kHelpOption:  // help and version are answered by the parser
      return Declared("help", 'h', id, "", "show this help and exit", nullptr);
    case kVersionOption:
      return Declared("version", 0, id, "", "show the version and exit", nullptr);
    case kOutputOption: {
      OptionDeclaration output = Declared(
          "output", 'o', id, "FILE", "write to FILE, replaced once done; \"-\": standard output",
          keep(&BatchOptions::output));
      output.value_words = "@file";
      return output;
    }
    case kRecursiveOption:
      return Declared("recursive", 'r', id, "", "search directories below directory PATHs too",
                      set(&BatchOptions::recursive));
    case kMaskOption:
      return Declared("mask", 0, id, "GLOB",
                      "names taken from directories (default *.cla, any case)", TakeMask);
    case kJobsOption:
      return Declared("jobs", 'j', id, "N",
                      "scan N files at a time (default: the processors, at most\n"
                      "8); the output is the same for every N",
                      TakeJobs);
    // What these mean differs by command, which describes them.
    case kRepeatsOption:
      return Declared("repeats", 0, id, "", "", set(&BatchOptions::repeats));
    case kFormatOption:  // its words are the command's formats
      return Declared("format", 0, id, "FORMAT", "", TakeFormat);
    case kEncodingOption: {
      OptionDeclaration encoding = Declared("encoding", 0, id, "ENC", "", TakeEncoding);
      encoding.value_words = "auto cp437 utf-8";
      return encoding;
    }
    case kColourOption: {
      OptionDeclaration colour = Declared("color", 0, id, "WHEN", "", TakeColour);
      colour.optional_value = true;
      colour.value_words = "auto always never";
      return colour;
    }
    case kProcedureOption:
      return Declared("procedure", 0, id, "GLOB",
                      "only the blocks of procedures whose name matches GLOB\n"
                      "(any case; repeatable)",
                      add(&BatchOptions::procedures));
    case kNameOption:
      return Declared("name", 0, id, "GLOB", "only the blocks whose embed name matches GLOB",
                      add(&BatchOptions::names));
  }
  // Every enumerator has its case above, so only some other number converted to SharedOption gets
  // here.
  return Shared(kHelpOption);
}

// The shared options go after the command's own, so in the help they fall into whichever section
// the last of those belongs to.
std::vector<OptionDeclaration> WithSourceOptions(std::vector<OptionDeclaration> options) {
  for (const SharedOption id :
       {kRecursiveOption, kMaskOption, kJobsOption, kHelpOption, kVersionOption}) {
    options.push_back(Shared(id));
  }
  return options;
}

// Errors are reported in a fixed order: the parser's, then each option's value, the check of the
// options together, the operand count and the output name. Parsed options are handled in turn, so
// a bad value met before --help is reported, while one after it is never looked at. When a status
// is returned, options may already be partly filled.
int ParseBatchOptions(const CommandDeclaration& declaration, const std::vector<std::string>& args,
                      BatchOptions& options) {
  const std::vector<OptionForm> forms = FormsOf(declaration.options);
  const ParsedOptions parsed = ParseOptions(args, forms);
  const std::string name(declaration.name);
  if (!parsed.error.empty()) return UsageErrorFor(name, parsed.error);
  // Set before the loop so that a --format given there replaces it.
  if (!declaration.formats.empty()) options.format = {0, declaration.formats.front()};
  for (const auto& [id, value] : parsed.options) {
    if (id == kHelpOption) return PrintHelp(name, HelpText(declaration));
    if (id == kVersionOption) return PrintVersion(name);
    const auto option =
        std::find_if(declaration.options.begin(), declaration.options.end(),
                     [&](const OptionDeclaration& declared) { return declared.id == id; });
    // An empty take means the option is accepted and changes nothing; calling it would throw
    // std::bad_function_call.
    if (option == declaration.options.end() || !option->take) continue;
    if (std::string error = option->take(value, options, declaration); !error.empty()) {
      return UsageErrorFor(name, error);
    }
  }
  if (declaration.check) {
    if (std::string error = declaration.check(options); !error.empty()) {
      return UsageErrorFor(name, error);
    }
  }
  const std::size_t count = parsed.operands.size();
  if (count < declaration.fewest_operands) {
    return UsageErrorFor(name, std::string(declaration.too_few_operands));
  }
  if (declaration.most_operands != 0 && count > declaration.most_operands) {
    // Names the first operand too many: with a most of 2 and three operands, index 2 is the third.
    return UsageErrorFor(name,
                         "extra operand " + QuotedName(parsed.operands[declaration.most_operands]));
  }
  // The default is "-", so this fails only when an empty name was given.
  if (options.output.empty()) return UsageErrorFor(name, "the output file name is empty");
  options.operands = parsed.operands;
  return -1;
}

std::string OptionLines(const std::vector<OptionDeclaration>& options, std::size_t column) {
  std::string lines;
  for (const OptionDeclaration& option : options) {
    // With column 23, "  -o, --output=FILE" has 19 characters and is padded to 23, while a
    // spelling of 23 characters grows to 25.
    std::string line = Spelling(option);
    // One that reaches the column is set off by two spaces, as GNU tools set it off.
    line.resize(line.size() < column ? column : line.size() + 2, ' ');
    std::string_view help = option.help;
    // An option with an empty help still gets one line, since the first search finds no line
    // break. Further help lines start at the column even when the spelling ran past it.
    for (;;) {
      const std::size_t end = help.find('\n');
      lines += line + std::string(help.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
      line.assign(column, ' ');
    }
  }
  return lines;
}

std::string HelpText(const CommandDeclaration& declaration) {
  constexpr std::string_view kMarker = "@OPTIONS@\n";
  const std::vector<OptionDeclaration>& options = declaration.options;
  std::string text;
  std::string_view usage = declaration.usage;
  auto next = options.begin();
  for (std::size_t at = usage.find(kMarker); at != std::string_view::npos;
       at = usage.find(kMarker)) {
    text += usage.substr(0, at);
    usage.remove_prefix(at + kMarker.size());
    // Steps over the section's first option before searching. From the second section on, that
    // option carries the starting flag itself, and the search would otherwise stop there and give
    // an empty section. Once the options are used up, a marker is replaced by nothing.
    auto end = next == options.end() ? next : next + 1;
    end = std::find_if(end, options.end(),
                       [](const OptionDeclaration& option) { return option.starts_help_section; });
    text += OptionLines({next, end}, declaration.help_column);
    // Options left over after the last marker don't appear in the help, so the usage needs a
    // marker for each section.
    next = end;
  }
  return text + std::string(usage);
}

// Builds four bash tables: the command names, then the option spellings, option values and operand
// kinds. The last three are keyed by text, and the program itself goes in under "quillet" for its
// options and operands.
std::string CompletionTables(const std::vector<const CommandDeclaration*>& commands,
                             const std::vector<OptionDeclaration>& top_options) {
  std::string names, options, values, arguments;
  options += BashEntry("quillet", OptionWords(top_options, false));
  arguments += BashEntry("quillet", "@directory");
  for (const CommandDeclaration* command : commands) {
    const std::string name(command->name);
    names += (names.empty() ? "" : " ") + name;
    options += BashEntry(name, OptionWords(command->options, true));
    for (const OptionDeclaration& option : command->options) {
      // The format option has no value words of its own, because they differ by command; they come
      // from the command's formats.
      const std::string words =
          option.id == kFormatOption ? FormatValues(*command) : std::string(option.value_words);
      if (words.empty()) continue;
      if (option.short_name != 0) {
        // Each spelling gets its own key. For a command "report" with the output option, the keys
        // are "report -o" and "report --output", both with "@file".
        values += BashEntry(name + " -" + std::string(1, option.short_name), words);
      }
      if (!option.long_name.empty()) {
        values += BashEntry(name + " --" + std::string(option.long_name), words);
      }
    }
    arguments += BashEntry(name, std::string(command->operand_words));
  }
  // In bash, -A makes the associative arrays that text keys need, and -g keeps the tables global
  // even if these lines are evaluated inside a function.
  return "declare -ga _quillet_commands=(" + names + ")\n" + "declare -gA _quillet_options=(\n" +
         options + ")\n" + "declare -gA _quillet_option_values=(\n" + values + ")\n" +
         "declare -gA _quillet_arguments=(\n" + arguments + ")\n";
}

}  // namespace quillet
