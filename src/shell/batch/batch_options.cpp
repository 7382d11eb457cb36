#include "shell/batch/batch_options.h"

#include <algorithm>

#include "shell/batch/command_messages.h"
#include "shell/cli/command_line.h"
#include "shell/cli/command_options.h"

namespace quillet {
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

// Takes the value of a shared option; the error's text, or empty.
std::string TakeShared(const CommandDeclaration& declaration, int id, const std::string& value,
                       BatchOptions& options) {
  switch (id) {
    case kOutputOption:
      options.output = value;
      return {};
    case kRecursiveOption:
      options.recursive = true;
      return {};
    case kRepeatsOption:
      options.repeats = true;
      return {};
    case kMaskOption:
      if (value.empty()) return "the mask is empty";
      options.mask = value;
      return {};
    case kJobsOption: {
      std::string error;
      options.jobs = ParseJobs(value, error);
      return options.jobs == 0 ? error : std::string();
    }
    case kFormatOption: {
      std::string format = LowerAscii(value);
      if (format == "jsonl") format = "json";
      const auto& formats = declaration.formats;
      if (std::find(formats.begin(), formats.end(), format) == formats.end()) {
        return "unknown format '" + value + "' (" + OneOf(formats) + ")";
      }
      options.format = format;
      return {};
    }
    case kEncodingOption: {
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
      options.encoding_given = true;
      return {};
    }
    case kColourOption: {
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
    case kProcedureOption:
      options.procedures.push_back(value);
      return {};
    case kNameOption:
      options.names.push_back(value);
      return {};
    default:
      return {};
  }
}

// A word list for a bash table: blanks inside are the separators, so nothing needs quoting
// but the quotes themselves, which no option has.
std::string BashEntry(const std::string& key, const std::string& words) {
  return "  [" + key + "]=\"" + words + "\"\n";
}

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

}  // namespace

OptionDeclaration Shared(SharedOption id) {
  switch (id) {
    case kHelpOption:
      return {"help", 'h', false, id};
    case kVersionOption:
      return {"version", 0, false, id};
    case kOutputOption:
      return {"output", 'o', true, id, false, "@file"};
    case kRecursiveOption:
      return {"recursive", 'r', false, id};
    case kMaskOption:
      return {"mask", 0, true, id};
    case kJobsOption:
      return {"jobs", 'j', true, id};
    case kRepeatsOption:
      return {"repeats", 0, false, id};
    case kFormatOption:
      return {"format", 0, true, id};  // its words are the command's formats
    case kEncodingOption:
      return {"encoding", 0, true, id, false, "auto cp437 utf-8"};
    case kColourOption:
      return {"color", 0, true, id, true, "auto always never"};
    case kProcedureOption:
      return {"procedure", 0, true, id};
    case kNameOption:
      return {"name", 0, true, id};
  }
  return {"help", 'h', false, kHelpOption};
}

int ParseBatchOptions(const CommandDeclaration& declaration, const std::vector<std::string>& args,
                      BatchOptions& options) {
  const std::vector<OptionForm> forms = FormsOf(declaration.options);
  const ParsedOptions parsed = ParseOptions(args, forms);
  const std::string name(declaration.name);
  if (!parsed.error.empty()) return UsageErrorFor(name, parsed.error);
  if (!declaration.formats.empty()) options.format = std::string(declaration.formats.front());
  for (const auto& [id, value] : parsed.options) {
    if (id == kHelpOption) return PrintHelp(name, declaration.usage);
    if (id == kVersionOption) return PrintVersion(name);
    if (id >= kOwnOption) {
      if (declaration.check_own) {
        if (std::string error = declaration.check_own(id, value); !error.empty()) {
          return UsageErrorFor(name, error);
        }
      }
      options.own.emplace_back(id, value);
      continue;
    }
    if (std::string error = TakeShared(declaration, id, value, options); !error.empty()) {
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
    return UsageErrorFor(name,
                         "extra operand " + QuotedName(parsed.operands[declaration.most_operands]));
  }
  if (options.output.empty()) return UsageErrorFor(name, "the output file name is empty");
  options.operands = parsed.operands;
  return -1;
}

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
      const std::string words =
          option.id == kFormatOption ? FormatValues(*command) : std::string(option.value_words);
      if (words.empty()) continue;
      if (option.short_name != 0) {
        values += BashEntry(name + " -" + std::string(1, option.short_name), words);
      }
      if (!option.long_name.empty()) {
        values += BashEntry(name + " --" + std::string(option.long_name), words);
      }
    }
    arguments += BashEntry(name, std::string(command->operand_words));
  }
  return "declare -ga _quillet_commands=(" + names + ")\n" + "declare -gA _quillet_options=(\n" +
         options + ")\n" + "declare -gA _quillet_option_values=(\n" + values + ")\n" +
         "declare -gA _quillet_arguments=(\n" + arguments + ")\n";
}

}  // namespace quillet
