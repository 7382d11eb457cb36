// The command line's options, parsed as GNU tools parse theirs: unique prefixes of long
// options, `--name=value` and `--name value`, clustered short options (`-ofile`, `-o file`),
// options after operands, `--` to end them; usage errors worded as those tools word them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

// One option: its long name (without "--"; empty for none), its short letter (0 for none),
// whether it takes a value, the number the caller knows it by (spellings of one option share
// it, and so their prefixes), and whether the value may be left out ("--color" alone; then
// only "--color=WHEN" gives one, and the value is empty).
struct OptionForm {
  std::string_view long_name;
  char short_name = 0;
  bool takes_value = false;
  int id = 0;
  bool optional_value = false;
};

struct ParsedOptions {
  std::vector<std::pair<int, std::string>> options;  // id and value, in command-line order
  std::vector<std::string> operands;
  std::string error;  // "unrecognized option '--bogus'" and the like; empty when all is well
};

// Parses `args` (the words after the program or command name). With `operand_ends_options`
// the first operand ends the options, for a command word that takes options of its own.
ParsedOptions ParseOptions(const std::vector<std::string>& args, std::span<const OptionForm> forms,
                           bool operand_ends_options = false);

}  // namespace quillet

namespace quillet {

// A file name for a message, quoted as GNU core utilities quote one: as it is when it holds
// only characters that are safe in a shell word (unless `always`, for a name inside a
// sentence), else in single quotes (double quotes when it
// holds a single quote and nothing a double quote would change), each control byte or byte
// that is not UTF-8 written as $'\n' or $'\ooo' outside the quotes.
std::string QuotedName(std::string_view name, bool always = false);

}  // namespace quillet
