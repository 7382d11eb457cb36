/*
 * Checks the option parser and the file-name quoting through tables of input and expected text.
 * Parsed flattens a ParsedOptions into one string, so that a single comparison covers ids, values,
 * order, operands and errors. The tables share kForms, whose ids appear in the expected strings as
 * plain numbers.
 */
#include "shell/cli/command_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

// The numbers run from 0 in this order and the expected strings spell them out, so "1=f" is
// kOutput with the value "f". Reordering the names breaks the tables.
enum { kAll, kOutput, kRepeats, kRecursive, kFormat, kColour };

// "repeats" and "recursive" share "re" under different ids, which makes "--re" ambiguous while
// "--rep" is not. The two spellings of colour share one id, so "--colo" matches both and still
// resolves.
constexpr OptionForm kForms[] = {
    {"all", 'a', false, kAll},          {"output", 'o', true, kOutput},
    {"repeats", 0, false, kRepeats},    {"recursive", 'r', false, kRecursive},
    {"format", 0, true, kFormat},       {"color", 0, true, kColour, true},
    {"colour", 0, true, kColour, true},
};

// The options as "id=value" words, then "|" and the operands, or the error.
std::string Parsed(const std::vector<std::string>& args, bool operand_ends_options = false) {
  const ParsedOptions parsed = ParseOptions(args, kForms, operand_ends_options);
  // An error hides whatever was parsed before it: "-ax" gives just the message, though 'a' is a
  // known letter.
  if (!parsed.error.empty()) return "error: " + parsed.error;
  std::string out;
  // A space follows each option, hence "0= 3= | x". An option without a value and one with an
  // empty value look alike, as "5= " does for both "--colour" and "--color=".
  for (const auto& [id, value] : parsed.options) out += std::to_string(id) + "=" + value + " ";
  out += "|";
  for (const std::string& operand : parsed.operands) out += " " + operand;
  return out;
}

TEST(CommandOptionsTest, TheFormsOfAnOption) {
  const struct {
    std::vector<std::string> args;
    std::string parsed;
  } cases[] = {
      {{"-o", "f", "x"}, "1=f | x"},
      {{"-of", "x"}, "1=f | x"},
      {{"--output=f", "x"}, "1=f | x"},
      {{"--output", "f", "x"}, "1=f | x"},
      {{"--out=f", "x"}, "1=f | x"},  // a unique prefix
      {{"--output="}, "1= |"},
      {{"-ar", "x"}, "0= 3= | x"},  // clustered letters
      {{"-aof", "x"}, "0= 1=f | x"},
      {{"x", "-a", "y"}, "0= | x y"},  // options after operands
      {{"--", "-a", "--all"}, "| -a --all"},
      {{"-", "--all"}, "0= | -"},  // "-" is an operand
      {{"--rep"}, "2= |"},
      {{"--format", "--all"}, "4=--all |"},  // a value may look like an option
      {{"-o", "-", "x"}, "1=- | x"},
      {{"--all", "--all"}, "0= 0= |"},
      // Two spellings of one option share their prefixes; its value may be left out.
      {{"--colo"}, "5= |"},
      {{"--col=never", "x"}, "5=never | x"},
      {{"--colour", "x"}, "5= | x"},
      {{"--color=", "x"}, "5= | x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.args), c.parsed) << c.args.front();
}

TEST(CommandOptionsTest, ErrorsAreWordedAsGnuToolsWordThem) {
  // A missing value is reported under the full name even when "--out" was typed, but an ambiguous
  // prefix is quoted as typed.
  const struct {
    std::vector<std::string> args;
    std::string parsed;
  } cases[] = {
      {{"--bogus"}, "error: unrecognized option '--bogus'"},
      {{"--bogus=1"}, "error: unrecognized option '--bogus=1'"},
      {{"-x"}, "error: invalid option -- 'x'"},
      {{"-ax"}, "error: invalid option -- 'x'"},
      {{"x", "-o"}, "error: option requires an argument -- 'o'"},
      {{"--output"}, "error: option '--output' requires an argument"},
      {{"--out"}, "error: option '--output' requires an argument"},
      {{"--all=yes"}, "error: option '--all' doesn't allow an argument"},
      {{"--re"}, "error: option '--re' is ambiguous; possibilities: '--repeats' '--recursive'"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.args), c.parsed) << c.args.front();
}

TEST(CommandOptionsTest, AnOperandCanEndTheOptions) {
  // Here "-r" comes after the first operand and stays an operand; without the flag the same words
  // give option 3.
  EXPECT_EQ(Parsed({"-a", "dir", "-r"}, true), "0= | dir -r");
  EXPECT_EQ(Parsed({"--bogus", "dir"}, true), "error: unrecognized option '--bogus'");
  // A second parse starts afresh.
  EXPECT_EQ(Parsed({"-a", "dir", "-r"}), "0= 3= | dir");
}

TEST(CommandOptionsTest, NamesAreQuotedWhereAShellWouldNeedIt) {
  // In "it's $x" double quotes would let the shell expand $x, so the single quotes close, an
  // escaped quote follows and they open again. The byte 0xFF is 377 in octal.
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"examples/ORDERS.CLA", "examples/ORDERS.CLA"},
      {"a b.cla", "'a b.cla'"},
      {"", "''"},
      {"it's.cla", "\"it's.cla\""},
      {"it's $x", "'it'\\''s $x'"},
      {"a\nb", "'a'$'\\n''b'"},
      {"\tx", "$'\\t''x'"},
      {"caf\xC3\xA9.cla", "caf\xC3\xA9.cla"},  // UTF-8 shows as it is
      {"x\xFF", "'x'$'\\377'"},
      {"*.cla", "'*.cla'"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedName(c.name), c.shown) << c.name;
  EXPECT_EQ(QuotedName("r.txt", true), "'r.txt'");
}

}  // namespace
}  // namespace quillet
