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

constexpr int kHit = 0;
constexpr int kNoHit = 1;
constexpr int kTrouble = 2;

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
    "  -e, --regexp=PATTERN   search for PATTERN; repeatable: a line that matches\n"
    "                         any of them is a hit\n"
    "  -f, --file=FILE        the patterns in FILE, one a line\n"
    "  -F, --fixed-strings    the patterns are plain strings\n"
    "  -w, --word-regexp      only whole words: letters, digits, _ and : make up a\n"
    "                         word (as in Loc:Name, which -w Name does not hit)\n"
    "  -x, --line-regexp      only whole lines\n"
    "  -i, --ignore-case      ignore the case of letters (the default, as Clarion\n"
    "                         ignores it)\n"
    "  -s, --case-sensitive   respect the case of letters (ripgrep's letter; grep's\n"
    "                         -s means something else)\n"
    "  -S, --smart-case       ignore it unless a pattern holds a capital letter\n"
    "  -v, --invert-match     the block lines that do not match\n"
    "      --procedure=GLOB   only the blocks of procedures whose name matches GLOB\n"
    "                         (any case; repeatable)\n"
    "      --name=GLOB        only the blocks whose embed name matches GLOB\n"
    "\n"
    "Output, one hit a line in the order of the files:\n"
    "  FILE:LINE:COLUMN: PROCEDURE / EMBED: text  (the column of the first match,\n"
    "  in characters), for vim -q, Emacs' grep mode and editors' problem matchers.\n"
    "  -l, --files-with-matches  only the names of files with a hit\n"
    "  -c, --count            hits per block: FILE:LINE: PROCEDURE / EMBED: N\n"
    "  -o, --only-matching    only the matched parts, one a line\n"
    "  -m, --max-count=N      at most N hits in each file\n"
    "  -A, --after-context=N  N lines after each hit, inside its block\n"
    "  -B, --before-context=N N lines before each hit, inside its block\n"
    "  -C, --context=N        N lines before and after\n"
    "  -q, --quiet            write nothing; stop at the first hit\n"
    "  -Z, --null             a NUL byte after each file name\n"
    "  -n, --line-number      taken, as grep takes it; lines are always numbered\n"
    "      --color[=WHEN]     highlight matches, places and names: auto (the\n"
    "                         default: at a terminal, unless NO_COLOR is set),\n"
    "                         always or never\n"
    "      --format=FORMAT    text (the default), or json: JSON Lines, one object\n"
    "                         a hit (or context line) and a summary at the end\n"
    "      --output=FILE      write to FILE, replaced once done\n"
    "  -r, --recursive        search directories below directory PATHs too\n"
    "      --mask=GLOB        names taken from directories (default *.cla, any\n"
    "                         case)\n"
    "  -j, --jobs=N           search N files at a time (default: the processors);\n"
    "                         the output is the same for every N\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 a hit, 1 none, 2 trouble (a bad pattern, a file that could not\n"
    "be read, a line the pattern gave up on), unless -q found a hit.\n";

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

// A count of lines or hits: a whole number from 0; -1 when it is not one.
long ParseCount(const std::string& value) {
  if (value.empty() || value.size() > 9) return -1;
  long n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

OptionDeclaration OutputLongOnly() {
  OptionDeclaration output = Shared(kOutputOption);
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
  if (ReadWhole(path, kPatternFileRead, bytes, error) != WholeFile::kRead) {
    Say(QuotedName(path) + ": " + error.message);
    return false;
  }
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    patterns.push_back(std::move(line));
    at = end + 1;
  }
  return true;
}

}  // namespace

const CommandDeclaration& GrepDeclaration() {
  static const CommandDeclaration declaration = [] {
    CommandDeclaration d;
    d.name = "grep";
    d.usage = kGrepUsage;
    d.options = {Shared(kHelpOption),
                 Shared(kVersionOption),
                 {"regexp", 'e', true, kRegexp},
                 {"file", 'f', true, kPatternFile, false, "@file"},
                 {"fixed-strings", 'F', false, kFixed},
                 {"word-regexp", 'w', false, kWord},
                 {"line-regexp", 'x', false, kWholeLine},
                 {"ignore-case", 'i', false, kIgnoreCase},
                 {"case-sensitive", 's', false, kCaseSensitive},
                 {"smart-case", 'S', false, kSmartCase},
                 {"invert-match", 'v', false, kInvert},
                 Shared(kProcedureOption),
                 Shared(kNameOption),
                 {"files-with-matches", 'l', false, kFilesWithMatches},
                 {"count", 'c', false, kCount},
                 {"only-matching", 'o', false, kOnlyMatching},
                 {"max-count", 'm', true, kMaxCount},
                 {"after-context", 'A', true, kAfter},
                 {"before-context", 'B', true, kBefore},
                 {"context", 'C', true, kContext},
                 {"quiet", 'q', false, kQuiet},
                 {"null", 'Z', false, kNull},
                 {"line-number", 'n', false, kLineNumber},
                 Shared(kColourOption),
                 Shared(kFormatOption),
                 OutputLongOnly(),
                 Shared(kRecursiveOption),
                 Shared(kMaskOption),
                 Shared(kJobsOption)};
    d.formats = {"text", "json"};
    d.operand_words = "@sources";
    d.fewest_operands = 0;  // PATTERN or -e, then at least one PATH: checked by the command
    d.check_own = [](int id, const std::string& value) -> std::string {
      if (id == kMaxCount || id == kAfter || id == kBefore || id == kContext) {
        if (ParseCount(value) < 0) return "invalid number '" + value + "'";
      }
      return {};
    };
    return d;
  }();
  return declaration;
}

int RunGrepCommand(const std::vector<std::string>& args) {
  BatchOptions parsed;
  if (const int status = ParseBatchOptions(GrepDeclaration(), args, parsed); status >= 0) {
    return status;
  }
  PatternOptions patterns;
  bool patterns_given = false;
  GrepSettings settings;
  bool count = false, files_only = false, only_matching = false, quiet = false;
  long before = -1, after = -1, context = 0;
  for (const auto& [id, value] : parsed.own) {
    switch (id) {
      case kRegexp:
        patterns.patterns.push_back(value);
        patterns_given = true;
        break;
      case kPatternFile:
        if (!ReadPatternFile(value, patterns.patterns)) return kTrouble;
        patterns_given = true;
        break;
      case kFixed:
        patterns.fixed = true;
        break;
      case kWord:
        patterns.word = true;
        break;
      case kWholeLine:
        patterns.whole_line = true;
        break;
      case kIgnoreCase:
        patterns.case_rule = CaseRule::kIgnore;
        break;
      case kCaseSensitive:
        patterns.case_rule = CaseRule::kRespect;
        break;
      case kSmartCase:
        patterns.case_rule = CaseRule::kSmart;
        break;
      case kInvert:
        settings.invert = true;
        break;
      case kFilesWithMatches:
        files_only = true;
        break;
      case kCount:
        count = true;
        break;
      case kOnlyMatching:
        only_matching = true;
        break;
      case kMaxCount:
        settings.most_hits = ParseCount(value);
        if (settings.most_hits == 0) settings.most_hits = -1;  // -m 0: nothing is searched
        break;
      case kAfter:
        after = ParseCount(value);
        break;
      case kBefore:
        before = ParseCount(value);
        break;
      case kContext:
        context = ParseCount(value);
        break;
      case kQuiet:
        quiet = true;
        break;
      case kNull:
        settings.null_after_name = true;
        break;
      default:
        break;
    }
  }
  std::vector<std::string> paths = parsed.operands;
  if (!patterns_given) {
    if (paths.empty()) return UsageErrorFor("grep", "no PATTERN given");
    patterns.patterns.push_back(paths.front());
    paths.erase(paths.begin());
  }
  if (paths.empty()) return UsageErrorFor("grep", "no PATH given");
  const bool json = parsed.format == "json";
  if (json && (count || files_only || only_matching)) {
    return UsageErrorFor("grep", "--format=json writes every hit; -c, -l and -o are text forms");
  }
  settings.before = before >= 0 ? before : context;
  settings.after = after >= 0 ? after : context;
  settings.form = quiet           ? GrepForm::kQuiet
                  : files_only    ? GrepForm::kFilesWithHits
                  : count         ? GrepForm::kCountPerBlock
                  : json          ? GrepForm::kJson
                  : only_matching ? GrepForm::kOnlyMatching
                                  : GrepForm::kLines;
  settings.blocks = BlockFilter(parsed.procedures, parsed.names);

  std::string error;
  std::unique_ptr<LineMatcher> matcher = LineMatcher::Compile(patterns, error);
  if (!matcher) {
    Say(error);
    return kTrouble;
  }

  bool trouble = false;
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (!ExpandPath("grep", path, parsed.mask, parsed.recursive, files)) trouble = true;
  }
  const bool to_stdout = parsed.output == "-";
  if (OutputIsAnInput("grep", parsed.output, files)) return kTrouble;
  settings.colour =
      !json && (parsed.colour == ColourWhen::kAlways ||
                (parsed.colour == ColourWhen::kAuto && to_stdout &&
                 StandardOutputIsColourTerminal() && EnvironmentVariable("NO_COLOR").empty()));

  CommandOutput destination("grep", parsed.output);
  OutputSink* const output = &destination.Sink();
  ErrorState output_error;
  if (!quiet && !output->Open(output_error)) {
    Say("cannot create " + ShownOutput(parsed.output) + ": " + output_error.message);
    return kTrouble;
  }
  const auto started = System().SteadyNow();
  std::string held;
  bool written = true;
  const auto write_held = [&] {
    if (written && !held.empty()) written = output->Write(held, output_error);
    held.clear();
  };
  long hits = 0, blocks = 0, searched = 0;
  const bool grouped =
      settings.form == GrepForm::kLines && (settings.before > 0 || settings.after > 0);
  bool any_output = false;
  if (settings.most_hits >= 0) {
    // Hits are few beside the lines read: every processor can search, where the report's writer
    // keeps up with no more than eight.
    SearchFiles(files,
                JobsWithinOpenFileLimit(parsed.jobs > 0 ? parsed.jobs : UsableProcessorCount()),
                *matcher, settings, [&](FileSearch& file) {
                  if (!file.opened) {
                    Say(QuotedName(file.path) + ": " + file.open_error);
                    trouble = true;
                    return true;
                  }
                  ++searched;
                  blocks += file.blocks;
                  hits += file.hits;
                  for (const std::string& failure : file.failures) {
                    Say(ShownPath(file.path) + ":" + failure);
                    trouble = true;
                  }
                  if (quiet) return hits == 0;
                  if (!file.output.empty()) {
                    if (grouped && any_output) held += GroupSeparator(settings);
                    held += file.output;
                    any_output = true;
                    if (held.size() >= 64 * 1024) write_held();
                  }
                  return written;
                });
  }
  if (json) {
    const auto elapsed = std::chrono::duration<double>(System().SteadyNow() - started).count();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", elapsed);
    held += "{\"type\":\"summary\",\"files\":" + std::to_string(searched) +
            ",\"blocks\":" + std::to_string(blocks) + ",\"hits\":" + std::to_string(hits) +
            ",\"seconds\":" + seconds + "}\n";
  }
  if (!quiet) {
    write_held();
    ErrorState close_error;
    if (!output->Close(close_error) && written) {
      output_error = close_error;
      written = false;
    }
    if (!written) {
      Say("cannot write " + ShownOutput(parsed.output) + ": " + output_error.message);
      return destination.Finish(kTrouble);
    }
  }
  if (quiet && hits > 0) return destination.Finish(kHit);
  if (trouble) return destination.Finish(kTrouble);
  return destination.Finish(hits > 0 ? kHit : kNoHit);
}

}  // namespace quillet
