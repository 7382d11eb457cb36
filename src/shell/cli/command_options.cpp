/*
 * Parses command lines with getopt_long and quotes file names for a shell. ParseOptions turns a
 * table of option forms into getopt's own tables, then collects option ids with their values in
 * the order met, followed by the operands. It prints nothing: the first mistake ends the parse and
 * comes back as text in the result. getopt keeps its position in global variables, so two parses
 * must not run at once. QuotedName picks the lightest quoting that keeps a name intact, using
 * Utf8Length to tell characters from stray bytes.
 */
#include "shell/cli/command_options.h"

#include <getopt.h>

#include <algorithm>

namespace quillet {
namespace {

constexpr int kLongOnly = 256;  // ids given to getopt for options without a letter start here

// One value per option id, so that getopt takes a prefix shared only by spellings of one
// option as that option.
int GetoptValue(const OptionForm& form, std::span<const OptionForm> forms) {
  for (const OptionForm& other : forms) {
    // The letter may stand on another form of the same id, so each spelling of an option gives
    // getopt the same value. The cast keeps that value from being negative.
    if (other.id == form.id && other.short_name != 0)
      return static_cast<unsigned char>(other.short_name);
  }
  // Beyond the range of a byte, so it cannot collide with a letter: id 3 without a letter becomes
  // 259.
  return kLongOnly + form.id;
}

// The words of a long option that getopt refused: unknown or ambiguous.
std::string UnknownLongOption(std::string_view arg, std::span<const OptionForm> forms) {
  // The argument must begin with "--". Of "--fo=x" the name "fo" is left.
  std::string_view name = arg.substr(2);
  name = name.substr(0, name.find('='));
  std::string candidates;
  int matches = 0;
  std::vector<int> ids;
  for (const OptionForm& form : forms) {
    if (form.long_name.empty() || !form.long_name.starts_with(name)) continue;
    // A second spelling of an option already counted does not make the prefix ambiguous.
    if (std::find(ids.begin(), ids.end(), form.id) != ids.end()) continue;
    ids.push_back(form.id);
    ++matches;
    candidates += " '--" + std::string(form.long_name) + "'";
  }
  // "--=x" leaves an empty name, which begins every long name. It is called unrecognized instead
  // of listing them all.
  if (matches > 1 && !name.empty()) {
    return "option '" + std::string(arg) + "' is ambiguous; possibilities:" + candidates;
  }
  return "unrecognized option '" + std::string(arg) + "'";
}

// Gives the first form with that value, which may be another spelling of the option than the one
// typed. Null when there is none.
const OptionForm* FormOf(int value, std::span<const OptionForm> forms) {
  for (const OptionForm& form : forms) {
    if (GetoptValue(form, forms) == value) return &form;
  }
  return nullptr;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args, std::span<const OptionForm> forms,
                           bool operand_ends_options) {
  ParsedOptions parsed;
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  // getopt takes the first word for the program's name and skips it.
  words.push_back("quillet");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken once `words` is complete, because adding a word could move the strings
  // they point into.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // "+" stops at the first operand, ":" reports a missing value apart from an unknown option.
  std::string short_options = operand_ends_options ? "+:" : ":";
  std::vector<option> long_options;
  std::vector<std::string> long_names;
  // Reserved for the same reason: long_options keeps pointers into these strings, and a growing
  // vector would move the short ones.
  long_names.reserve(forms.size());
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const OptionForm& form = forms[i];
    if (form.short_name != 0) {
      short_options += form.short_name;
      if (form.takes_value) short_options += ':';
    }
    if (!form.long_name.empty()) {
      long_names.emplace_back(form.long_name);
      long_options.push_back({long_names.back().c_str(),
                              !form.takes_value     ? no_argument
                              : form.optional_value ? optional_argument
                                                    : required_argument,
                              nullptr, GetoptValue(form, forms)});
    }
  }
  // getopt_long finds the end of the table by this zero entry.
  long_options.push_back({nullptr, 0, nullptr, 0});

  // Silences getopt's own messages, as the wording is done below.
  opterr = 0;
  optind = 0;  // 0, not 1: getopt forgets all of an earlier parse
  const int argc = static_cast<int>(words.size());
  for (;;) {
    const int got =
        getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
    if (got == -1) break;
    const std::string_view arg = argv[optind - 1] != nullptr ? argv[optind - 1] : "";
    if (got == '?' || got == ':') {
      // getopt leaves optopt at 0 for a long name it does not know. For a known option used
      // wrongly it holds that option's value, which leads back to the form.
      const OptionForm* form = optopt != 0 ? FormOf(optopt, forms) : nullptr;
      const bool long_form = arg.starts_with("--");
      // MinGW's getopt_long also gives ':' for a value after an option that takes none.
      const bool value_missing =
          got == ':' && !(long_form && form != nullptr && !form->takes_value);
      if (value_missing) {
        parsed.error = long_form && form != nullptr
                           ? "option '--" + std::string(form->long_name) + "' requires an argument"
                           : "option requires an argument -- '" +
                                 std::string(1, static_cast<char>(optopt)) + "'";
      } else if (long_form) {
        // A known form here was given a value it does not take, as in "--etags=x". Without a form
        // the name itself is unknown or ambiguous.
        parsed.error = form != nullptr ? "option '--" + std::string(form->long_name) +
                                             "' doesn't allow an argument"
                                       : UnknownLongOption(arg, forms);
      } else {
        parsed.error = "invalid option -- '" + std::string(1, static_cast<char>(optopt)) + "'";
      }
      return parsed;
    }
    const OptionForm* form = FormOf(got, forms);
    if (form == nullptr) continue;
    // An option without a value and one given an empty value both come out as an empty string.
    parsed.options.emplace_back(form->id, optarg != nullptr ? std::string(optarg) : std::string());
  }
  // Unless "+" stopped it at the first operand, getopt_long has moved the operands behind the
  // options: "a.cla -o r.txt" leaves a.cla here.
  for (int i = optind; i < argc; ++i)
    parsed.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  return parsed;
}

}  // namespace quillet

namespace quillet {
namespace {

// What may stand in a name without quotes. Blanks, quotes, $, *, ~ and the backslash are missing
// from the list, so one of them anywhere gets the whole name quoted.
bool IsSafeInWord(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("%+,-./:=@_^").find(static_cast<char>(c)) != std::string_view::npos ||
         c >= 0x80;
}

// The length of the well-formed UTF-8 character at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  unsigned min = 0;
  // C0 and C1 are left out because they could only begin overlong forms, and F5 and up because
  // they would pass 10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  // The shift leaves the lead byte's payload: 1F, 0F or 07 for lengths 2, 3 and 4. E2 94 80 gives
  // 2, then 94h, then 2500h.
  unsigned value = c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // The minimum refuses overlong forms, such as E0 80 80, which decodes to 0. Surrogates are
  // refused too, as UTF-8 does not encode them.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

// One byte as a complete $'...' word of its own, to be set between quoted runs. Bytes without a
// letter get three octal digits, so ESC, 1Bh, becomes $'\033'.
std::string Escape(unsigned char c) {
  switch (c) {
    case '\a':
      return "$'\\a'";
    case '\b':
      return "$'\\b'";
    case '\f':
      return "$'\\f'";
    case '\n':
      return "$'\\n'";
    case '\r':
      return "$'\\r'";
    case '\t':
      return "$'\\t'";
    case '\v':
      return "$'\\v'";
    default: {
      const char octal[] = {'$',
                            '\'',
                            '\\',
                            static_cast<char>('0' + (c >> 6)),
                            static_cast<char>('0' + ((c >> 3) & 7)),
                            static_cast<char>('0' + (c & 7)),
                            '\''};
      // The length is passed because the array has no terminating zero.
      return std::string(octal, sizeof octal);
    }
  }
}

}  // namespace

// Goes over the name twice: first to learn which quoting will do, then, if neither the bare nor
// the double-quoted form fits, to build single-quoted runs with escapes between them. `always`
// rules out the bare form only.
std::string QuotedName(std::string_view name, bool always) {
  bool plain = !name.empty() && !always;
  bool escapes = false;
  bool single_quote = false;
  bool double_quote_changes = false;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(name, i);
      if (length == 0) {
        // Steps over a single byte, so that a well-formed character right after a stray one is
        // still recognized.
        escapes = true, plain = false, ++i;
      } else {
        i += length;
      }
      continue;
    }
    if (c < 0x20 || c == 0x7F) escapes = true;
    if (c == '\'') single_quote = true;
    if (std::string_view("$`\\\"!").find(static_cast<char>(c)) != std::string_view::npos)
      double_quote_changes = true;
    if (!IsSafeInWord(c)) plain = false;
    ++i;
  }
  if (plain) return std::string(name);
  // it's becomes "it's". A name that also holds $, a backquote, a backslash, a double quote or !
  // cannot take this way, since those can change meaning between double quotes.
  if (!escapes && single_quote && !double_quote_changes) return "\"" + std::string(name) + "\"";
  // Runs of printable characters in single quotes, escapes between them.
  std::string out;
  std::string run;
  bool in_run = false;
  // Writes nothing when no run is open, so neighbouring escapes get no empty quotes between them.
  // A name of a, tab, b comes out as 'a'$'\t''b'.
  const auto end_run = [&] {
    if (in_run) out += "'" + run + "'";
    run.clear();
    in_run = false;
  };
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const std::size_t length = c >= 0x80 ? Utf8Length(name, i) : 1;
    if (c < 0x20 || c == 0x7F || length == 0) {
      end_run();
      out += Escape(c);
      ++i;
      continue;
    }
    in_run = true;
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes them, adds an escaped quote
      // and opens them again.
      run += "'\\''";
    } else {
      run.append(name.substr(i, length));
    }
    i += length;
  }
  end_run();
  // Only an empty name leaves nothing here, and it must still show as a word.
  return out.empty() ? "''" : out;
}

}  // namespace quillet
