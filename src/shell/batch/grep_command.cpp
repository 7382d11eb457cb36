// `quillet grep`: a search inside the embed blocks that `quillet list` lists.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/run/embed_report.h"
#include "embeds/search/file_search.h"
#include "embeds/search/grep_run.h"
#include "embeds/search/line_matcher.h"
#include "embeds/text/utf8_text.h"
#include "platform/files/file_system.h"
#include "platform/files/whole_file.h"
#include "platform/os/program_start.h"
#include "platform/os/system.h"
#include "platform/output/report_service.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/batch_options.h"
#include "shell/batch/command_messages.h"
#include "shell/batch/command_output.h"
#include "shell/cli/command_line.h"

namespace quillet {
namespace {

// The command's exit statuses. They must stay 0 or above, because Settle returns -1 for "go on"
// and RunGrepCommand takes any status >= 0 as the end of the command.
constexpr int kHit = 0;
constexpr int kNoHit = 1;
constexpr int kTrouble = 2;

// The two @OPTIONS@ marks stand for the two groups of declarations: those of
// PatternOptionsDeclared first, then those of OutputOptionsDeclared, whose first option starts a
// new help section. An option moved from one function to the other also moves in the help.
constexpr const char* kGrepUsage =
    "Usage: quillet grep [OPTION]... PATTERN [--] PATH...\n"
    "  or:  quillet grep [OPTION]... -e PATTERN... [--] PATH...\n"
    "Search the lines inside the embed blocks of the Clarion source files PATH...\n"
    "(the blocks that 'quillet list' lists, a block left out for a repeated name\n"
    "too) for PATTERN, a Perl-compatible regular expression (PCRE2, as 'grep -P'),\n"
    "matched in UTF-8 against the lines decoded from code page 437. A directory\n"
    "stands for the files in it that match the mask.\n"
    "\n"
    "Patterns:\n"
    "@OPTIONS@\n"
    "\n"
    "Output, one hit a line in the order of the files:\n"
    "  FILE:LINE:COLUMN: PROCEDURE / EMBED: text  (the column of the first match,\n"
    "  in characters), for vim -q, Emacs' grep mode and editors' problem matchers.\n"
    "@OPTIONS@\n"
    "\n"
    "Exit status: 0 a hit, 1 none, 2 trouble (a bad pattern, a file that could not\n"
    "be read, a line the pattern gave up on), unless -q found a hit.\n";

// The ids start at kOwnOption to keep them apart from those of the shared options, such as
// kOutputOption, which stand in the same list.
enum GrepOption {
  kRegexp = kOwnOption,
  kPatternFile,
  kFixed,
  kWord,
  kWholeLine,
  kIgnoreCase,
  kCaseSensitive,
  kSmartCase,
  kInvert,
  kFilesWithMatches,
  kCount,
  kOnlyMatching,
  kMaxCount,
  kAfter,
  kBefore,
  kContext,
  kQuiet,
  kNull,
  kLineNumber,
};

void Say(const std::string& text) {
  SayFor("grep", text);
}

// grep's formats, in the order of its declaration's.
enum class GrepFormat { kText, kJson };

// A count of lines or hits: a whole number from 0; -1 when it is not one.
long ParseCount(const std::string& value) {
  // Nine digits at most keep the result at 999999999 or below, which fits a 32-bit long, so the
  // sum below cannot overflow. The length is what counts: "0000000001" has ten characters and is
  // refused too.
  if (value.empty() || value.size() > 9) return -1;
  long n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// What the command line gave, on top of the options the batch commands share. The setters only
// record values here; Settle then works out from them the patterns, the context and the form that
// the search uses.
struct GrepOptions : BatchOptions {
  // -e's patterns and -f's files in the order given; the files are read once the command
  // line is known to be good.
  struct Patterns {
    // True for -f, where text names a file of patterns; false for -e, where text is itself a
    // pattern.
    bool from_file;
    std::string text;  // the pattern, or the file's name
  };
  std::vector<Patterns> given;
  PatternOptions patterns;
  GrepSettings settings;
  bool count = false;
  bool files_only = false;
  bool only_matching = false;
  bool quiet = false;
  long before = -1;  // -1: as -C says
  long after = -1;
  long context = 0;
};

// An option of grep that takes no value and sets what `set` does.
template <typename Set>
OptionDeclaration Flag(int id, std::string_view long_name, char short_name, std::string_view help,
                       Set set) {
  // Wraps a `set` that returns nothing into the setter an option needs, whose result is an error
  // message. The empty string returned says the option was accepted.
  return Own<GrepOptions>(id, long_name, short_name, "", help,
                          [set](GrepOptions& options, const std::string&) {
                            set(options);
                            return std::string();
                          });
}

// An option of grep that takes a count of lines or hits into `field`.
OptionDeclaration Count(int id, std::string_view long_name, char short_name, std::string_view help,
                        long GrepOptions::*field) {
  // One setter serves -A, -B and -C, told apart by the pointer to the member it fills.
  return Own<GrepOptions>(id, long_name, short_name, "N", help,
                          [field](GrepOptions& options, const std::string& value) {
                            options.*field = ParseCount(value);
                            // The message is what stops a bad number. The -1 left in before or
                            // after would otherwise read as "not given", and -C's count would
                            // quietly take its place.
                            return options.*field < 0 ? "invalid number '" + value + "'"
                                                      : std::string();
                          });
}

OptionDeclaration OutputLongOnly() {
  // Works on a copy, so that only grep's declaration loses the short letter. With it kept, -o
  // would be declared twice in one list.
  OptionDeclaration output = Shared(kOutputOption).Help("write to FILE, replaced once done");
  output.short_name = 0;  // -o is grep's --only-matching
  return output;
}

// Reads the patterns of `path`, one a line; false with a message said.
bool ReadPatternFile(const std::string& path, std::vector<std::string>& patterns) {
  // The patterns are held whole, and all of them in the matcher: a file of them past the size
  // of any sources searched is refused.
  constexpr WholeFileLimit kPatternFileRead{kLargestSearchedFile, "read"};
  ErrorState error;
  std::string bytes;
  // Anything but a complete read counts as failure, a file over the limit included, so no pattern
  // is taken from a file read in part.
  if (ReadWhole(path, kPatternFileRead, bytes, error) != WholeFile::kRead) {
    Say(QuotedName(path) + ": " + error.message);
    return false;
  }
  std::size_t at = 0;
  // Splits at each line feed. "a\n\nb\n" gives three patterns, "a", an empty one and "b": the line
  // feed at the end adds none, and an empty file adds none at all.
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    // A last line with no line feed runs to the end of the bytes; `at` then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    // Takes off the carriage return of a CR LF line ending, which would otherwise be part of the
    // pattern.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    patterns.push_back(std::move(line));
    at = end + 1;
  }
  return true;
}

using O = GrepOptions;

// The options of what is searched for, and in which blocks.
std::vector<OptionDeclaration> PatternOptionsDeclared() {
  OptionDeclaration file =
      Own<O>(kPatternFile, "file", 'f', "FILE", "the patterns in FILE, one a line",
             [](O& options, const std::string& value) {
               options.given.push_back({true, value});
               return std::string();
             });
  file.value_words = "@file";
  // -i, -s and -S all write case_rule, so the last one given wins: "-s -i" ignores case. The other
  // flags each set a field of their own and can be combined.
  return {Own<O>(kRegexp, "regexp", 'e', "PATTERN",
                 "search for PATTERN; repeatable: a line that matches\n"
                 "any of them is a hit",
                 [](O& options, const std::string& value) {
                   options.given.push_back({false, value});
                   return std::string();
                 }),
          file,
          Flag(kFixed, "fixed-strings", 'F', "the patterns are plain strings",
               [](O& options) { options.patterns.fixed = true; }),
          Flag(kWord, "word-regexp", 'w',
               "only whole words: letters, digits, _ and : make up a\n"
               "word (as in Loc:Name, which -w Name does not hit)",
               [](O& options) { options.patterns.word = true; }),
          Flag(kWholeLine, "line-regexp", 'x', "only whole lines",
               [](O& options) { options.patterns.whole_line = true; }),
          Flag(kIgnoreCase, "ignore-case", 'i',
               "ignore the case of letters (the default, as Clarion\n"
               "ignores it)",
               [](O& options) { options.patterns.case_rule = CaseRule::kIgnore; }),
          Flag(kCaseSensitive, "case-sensitive", 's',
               "respect the case of letters (ripgrep's letter; grep's\n"
               "-s means something else)",
               [](O& options) { options.patterns.case_rule = CaseRule::kRespect; }),
          Flag(kSmartCase, "smart-case", 'S', "ignore it unless a pattern holds a capital letter",
               [](O& options) { options.patterns.case_rule = CaseRule::kSmart; }),
          Flag(kInvert, "invert-match", 'v', "the block lines that do not match",
               [](O& options) { options.settings.invert = true; }),
          Shared(kProcedureOption),
          Shared(kNameOption)};
}

// The options of what is written, and where, and of the files searched.
std::vector<OptionDeclaration> OutputOptionsDeclared() {
  // -l, -c, -o and -q only set flags here. Which of them decides the form is left to Settle, so
  // their order on the command line makes no difference.
  return {
      Flag(kFilesWithMatches, "files-with-matches", 'l', "only the names of files with a hit",
           [](O& options) { options.files_only = true; })
          .StartsHelpSection(),
      Flag(kCount, "count", 'c', "hits per block: FILE:LINE: PROCEDURE / EMBED: N",
           [](O& options) { options.count = true; }),
      Flag(kOnlyMatching, "only-matching", 'o', "only the matched parts, one a line",
           [](O& options) { options.only_matching = true; }),
      Own<O>(kMaxCount, "max-count", 'm', "N", "at most N hits in each file",
             [](O& options, const std::string& value) {
               // The count goes straight into the search's settings, where a negative value means
               // that nothing is searched. A bad number also gives -1, but its message is returned
               // before that meaning can apply.
               options.settings.most_hits = ParseCount(value);
               if (options.settings.most_hits < 0) return "invalid number '" + value + "'";
               // -m 0: nothing is searched
               if (options.settings.most_hits == 0) options.settings.most_hits = -1;
               return std::string();
             }),
      Count(kAfter, "after-context", 'A', "N lines after each hit, inside its block", &O::after),
      Count(kBefore, "before-context", 'B', "N lines before each hit, inside its block",
            &O::before),
      Count(kContext, "context", 'C', "N lines before and after", &O::context),
      Flag(kQuiet, "quiet", 'q', "write nothing; stop at the first hit",
           [](O& options) { options.quiet = true; }),
      Flag(kNull, "null", 'Z', "a NUL byte after each file name",
           [](O& options) { options.settings.null_after_name = true; }),
      OptionDeclaration("line-number", 'n', false, kLineNumber)
          .Help("taken, as grep takes it; lines are always numbered"),
      Shared(kColourOption)
          .Help("highlight matches, places and names: auto (the\n"
                "default: at a terminal, unless NO_COLOR is set),\n"
                "always or never"),
      Shared(kFormatOption)
          .Help("text (the default), or json: JSON Lines, one object\n"
                "a hit (or context line) and a summary at the end"),
      OutputLongOnly(),
      Shared(kRecursiveOption),
      Shared(kMaskOption).Help("names taken from directories (default *.cla, any\ncase)"),
      Shared(kJobsOption)
          .Help("search N files at a time (default: the processors);\n"
                "the output is the same for every N"),
      Shared(kHelpOption),
      Shared(kVersionOption)};
}

}  // namespace

const CommandDeclaration& GrepDeclaration() {
  // Built on the first call and kept for the life of the program, so the reference returned stays
  // valid and later calls build nothing.
  static const CommandDeclaration declaration = [] {
    CommandDeclaration d;
    d.name = "grep";
    d.usage = kGrepUsage;
    d.summary =
        "  grep     the lines of embed blocks that match PATTERN (PCRE2), as\n"
        "           FILE:LINE:COLUMN: PROCEDURE / EMBED: text; its options:\n"
        "           [-e PATTERN] [-f FILE] [-F] [-w] [-x] [-s|-S] [-v] [-m N]\n"
        "           [-l|-c|-o|-q] [-A|-B|-C N] [-Z] [--color[=WHEN]]\n"
        "           [--format=text|json] [--procedure=GLOB] [--name=GLOB]\n"
        "           [--output=FILE] [-r] [--mask=GLOB] [-j N]\n";
    d.help_column = 25;
    d.options = PatternOptionsDeclared();
    for (OptionDeclaration& option : OutputOptionsDeclared()) d.options.push_back(option);
    // The order must be that of GrepFormat, text then json, because Settle and RunGrepCommand read
    // the chosen format as that enum.
    d.formats = {"text", "json"};
    d.operand_words = "@sources";
    d.fewest_operands = 0;  // PATTERN or -e, then at least one PATH: checked by the command
    return d;
  }();
  return declaration;
}

namespace {

// The patterns and the form of the output, from the options given; the paths are the operands
// left. Returns -1 to go on, or the exit status.
int Settle(GrepOptions& options, std::vector<std::string>& paths) {
  // Patterns from -e and -f land in one list in the order given. A pattern file that cannot be
  // read ends the command here, before any source is opened.
  for (const GrepOptions::Patterns& given : options.given) {
    if (!given.from_file) {
      options.patterns.patterns.push_back(given.text);
    } else if (!ReadPatternFile(given.text, options.patterns.patterns)) {
      return kTrouble;
    }
  }
  paths = options.operands;
  // Tests whether -e or -f was given, not whether there are patterns, so with -f and an empty file
  // the first operand is still a path. "grep open A.CLA" takes open as the pattern and leaves
  // A.CLA; "grep -e open A.CLA" leaves A.CLA as it is.
  if (options.given.empty()) {
    if (paths.empty()) return UsageErrorFor("grep", "no PATTERN given");
    options.patterns.patterns.push_back(paths.front());
    paths.erase(paths.begin());
  }
  if (paths.empty()) return UsageErrorFor("grep", "no PATH given");
  const bool json = options.format.As<GrepFormat>() == GrepFormat::kJson;
  // Checked before the form is chosen, since the choice below would otherwise settle the conflict
  // in silence. It holds with -q too.
  if (json && (options.count || options.files_only || options.only_matching)) {
    return UsageErrorFor("grep", "--format=json writes every hit; -c, -l and -o are text forms");
  }
  GrepSettings& settings = options.settings;
  // -A and -B override -C for their own side, wherever they stand: "-A 1 -C 5" gives 5 lines
  // before and 1 after. An explicit "-A 0" counts as given and leaves no lines after.
  settings.before = options.before >= 0 ? options.before : options.context;
  settings.after = options.after >= 0 ? options.after : options.context;
  // The first that applies wins: -q over everything, then -l, -c, JSON and -o. So "-l -c" writes
  // file names only, and JSON with -q becomes kQuiet, which also drops the summary.
  settings.form = options.quiet           ? GrepForm::kQuiet
                  : options.files_only    ? GrepForm::kFilesWithHits
                  : options.count         ? GrepForm::kCountPerBlock
                  : json                  ? GrepForm::kJson
                  : options.only_matching ? GrepForm::kOnlyMatching
                                          : GrepForm::kLines;
  settings.blocks = BlockFilter(options.procedures, options.names);
  return -1;
}

// The search of the files, its hits written in the order of the files.
class GrepRun : public OutputRun {
 public:
  // Keeps references to the options, the matcher and the files, so all three must outlive the run;
  // RunGrepCommand holds them as locals. `trouble` brings in paths that already failed to expand.
  GrepRun(const GrepOptions& options, const LineMatcher& matcher,
          const std::vector<std::string>& files, bool trouble)
      : options_(options), matcher_(matcher), files_(files), trouble_(trouble) {}

  // -q writes nothing, so opens nothing.
  bool Open(OutputSink& sink, ErrorState& error) override {
    return options_.quiet || output_.Open(sink, error);
  }

  int Run() override {
    const auto started = System().SteadyNow();
    const GrepSettings& settings = options_.settings;
    // With -m 0 the search is skipped but the rest still runs: JSON writes a summary of zeros, and
    // the status is 1, or 2 if a path could not be expanded.
    if (settings.most_hits >= 0) {
      // Hits are few beside the lines read: every processor can search, where the report's
      // writer keeps up with no more than eight.
      const int jobs = options_.jobs > 0 ? options_.jobs : UsableProcessorCount();
      SearchFiles(files_, JobsWithinOpenFileLimit(jobs), matcher_, settings,
                  [&](FileSearch& file) { return Searched(file); });
    }
    // Tests the form and not the format option, because under -q the output was never opened and
    // nothing may be added to it.
    if (settings.form == GrepForm::kJson) {
      const auto elapsed = std::chrono::duration<double>(System().SteadyNow() - started).count();
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.3f", elapsed);
      output_.Add("{\"type\":\"summary\",\"files\":" + std::to_string(searched_) +
                  ",\"blocks\":" + std::to_string(blocks_) + ",\"hits\":" + std::to_string(hits_) +
                  ",\"seconds\":" + seconds + "}\n");
    }
    // The order of these tests is the rule for the status. One hit beside an unreadable file gives
    // 0 with -q but 2 without it, and trouble with no hit gives 2 either way.
    if (options_.quiet && hits_ > 0) return kHit;
    if (trouble_) return kTrouble;
    return hits_ > 0 ? kHit : kNoHit;
  }

  // Under -q there is nothing to close, to match Open.
  bool Close(ErrorState& error) override { return options_.quiet || output_.Close(error); }
  std::string_view Work() const override { return "search the files"; }

 private:
  // Takes the search of one file; whether to go on.
  bool Searched(FileSearch& file) {
    // A file that could not be opened is reported and passed over. It is not counted in searched_,
    // so the summary's "files" holds only those that were opened.
    if (!file.opened) {
      Say(QuotedName(file.path) + ": " + SourceOpenError(file.path, file.open_error));
      trouble_ = true;
      return true;
    }
    ++searched_;
    blocks_ += file.blocks;
    hits_ += file.hits;
    // A failure concerns one line and already begins with its number, as in ":26: ...". The file's
    // hits on other lines still count and are still written.
    for (const std::string& failure : file.failures) {
      Say(ShownPath(file.path) + ":" + failure);
      trouble_ = true;
    }
    // Returning false ends the search, so -q stops at the first file with a hit. The messages
    // above have been said by then, though the status will be 0.
    if (options_.quiet) return hits_ == 0;
    if (!file.output.empty()) {
      const GrepSettings& settings = options_.settings;
      // Context groups of different files need a separator between them too. It goes before every
      // output but the first, and files without output add none, so no separator starts or ends
      // the text or stands twice in a row.
      const bool grouped =
          settings.form == GrepForm::kLines && (settings.before > 0 || settings.after > 0);
      if (grouped && any_output_) output_.Add(GroupSeparator(settings));
      output_.Add(file.output);
      any_output_ = true;
    }
    // Stops the search once the output can no longer be written, rather than reading the remaining
    // files for nothing.
    return output_.Written();
  }

  const GrepOptions& options_;
  const LineMatcher& matcher_;
  const std::vector<std::string>& files_;
  // Once true it stays true. This flag and the totals below are changed without a lock, so calls
  // of Searched must not overlap, whatever the number of jobs.
  bool trouble_;
  HeldOutput output_;
  long hits_ = 0;
  long blocks_ = 0;
  long searched_ = 0;
  bool any_output_ = false;
};

}  // namespace

int RunGrepCommand(const std::vector<std::string>& args) {
  GrepOptions options;
  if (const int status = ParseBatchOptions(GrepDeclaration(), args, options); status >= 0) {
    return status;
  }
  std::vector<std::string> paths;
  if (const int status = Settle(options, paths); status >= 0) return status;
  std::string error;
  // Compiled before the paths are expanded, so a bad pattern is reported without walking any
  // directory.
  const std::unique_ptr<LineMatcher> matcher = LineMatcher::Compile(options.patterns, error);
  if (!matcher) {
    Say(error);
    return kTrouble;
  }
  bool trouble = false;
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    // A path that fails is remembered and the others are still searched; the run then ends with
    // status 2, unless -q finds a hit.
    if (!ExpandPath("grep", path, options.mask, options.recursive, files)) trouble = true;
  }
  // Needs the expanded list, as the output may be a file that was found in a directory. It must
  // come before the run opens the output, which could replace a source about to be searched.
  if (OutputIsAnInput("grep", options.output, files)) return kTrouble;
  // JSON is never coloured, even with "always". "auto" needs standard output at a colour terminal
  // and NO_COLOR unset or empty, while "always" also colours a file named by --output.
  options.settings.colour =
      options.format.As<GrepFormat>() != GrepFormat::kJson &&
      (options.colour == ColourWhen::kAlways ||
       (options.colour == ColourWhen::kAuto && options.output == "-" &&
        StandardOutputIsColourTerminal() && EnvironmentVariable("NO_COLOR").empty()));
  CommandOutput destination("grep", options.output);
  GrepRun run(options, *matcher, files, trouble);
  return RunToOutput(destination, run);
}

}  // namespace quillet
