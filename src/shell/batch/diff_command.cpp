// `quillet diff`: what happened to the embed blocks between two versions of an application.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/diff/diff_writer.h"
#include "embeds/diff/embed_diff.h"
#include "embeds/run/embed_report.h"
#include "platform/base/ordered_jobs.h"
#include "platform/base/path_names.h"
#include "platform/files/file_system.h"
#include "platform/files/text_file.h"
#include "platform/os/program_start.h"
#include "platform/output/report_service.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/batch_options.h"
#include "shell/batch/command_messages.h"
#include "shell/batch/command_output.h"
#include "shell/batch/progress_line.h"
#include "shell/cli/command_line.h"
#include "shell/cli/command_options.h"

namespace quillet {
namespace {

constexpr int kNoDifference = 0;
constexpr int kDifferent = 1;
constexpr int kTrouble = 2;

constexpr const char* kDiffUsage =
    "Usage: quillet diff [OPTION]... [--] OLD NEW\n"
    "Show what happened to the embed blocks between two versions of Clarion source\n"
    "files: which changed, which were added or removed, which moved to another\n"
    "procedure. OLD and NEW are two files, or two directories whose files are paired\n"
    "by their path below them, without regard to letter case.\n"
    "\n"
    "  -o, --output=FILE    write to FILE, replaced once done; \"-\": standard output\n"
    "      --format=FORMAT  text (the default): unified hunks in source line numbers;\n"
    "                       html: one self-contained HTML page, side by side;\n"
    "                       json: JSON Lines, one object per block that differs\n"
    "      --all            json: also a line for each unchanged block\n"
    "  -U, --unified=N      N lines of context around a change (default 3)\n"
    "      --color[=WHEN]   colour the text: auto (the default: on a terminal),\n"
    "                       always or never\n"
    "      --repeats        compare blocks whose name the file has had before too\n"
    "                       (as 'report --repeats'; left out by default)\n"
    "  -r, --recursive      search directories below directory PATHs too\n"
    "      --mask=GLOB      names taken from directories (default *.cla, any "
    "case)\n" QUILLET_JOBS_HELP
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "A block is known by its file, its procedure's label and its embed name.\n"
    "Exit status: 0 no differences; 1 differences; 2 trouble (a file that cannot be\n"
    "read, named on standard error, or a usage error).\n";

void Say(const std::string& text) {
  SayFor("diff", text);
}

enum class Format { kText, kHtml, kJson };

struct Options {
  Format format = Format::kText;
  bool all = false;
  bool repeats = false;
  bool recursive = false;
  std::string mask;
  std::size_t context = 3;
  ColourWhen colour = ColourWhen::kAuto;
  std::string output;
  int jobs = 0;  // 0: the default
  std::string old_path;
  std::string new_path;
};

enum OwnOption { kAll = kOwnOption, kUnified };

}  // namespace

const CommandDeclaration& DiffDeclaration() {
  static const CommandDeclaration declaration = [] {
    CommandDeclaration d;
    d.name = "diff";
    d.usage = kDiffUsage;
    d.options = {Shared(kHelpOption),
                 Shared(kVersionOption),
                 Shared(kFormatOption),
                 {"all", 0, false, kAll},
                 {"unified", 'U', true, kUnified},
                 Shared(kColourOption),
                 Shared(kRepeatsOption),
                 Shared(kRecursiveOption),
                 Shared(kMaskOption),
                 Shared(kOutputOption),
                 Shared(kJobsOption)};
    d.formats = {"text", "html", "json"};
    d.fewest_operands = 2;
    d.most_operands = 2;
    d.too_few_operands = "OLD and NEW are needed";
    d.check_own = [](int id, const std::string& value) -> std::string {
      const bool number =
          !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
      return id == kUnified && !number ? "invalid context length '" + value + "'" : std::string();
    };
    return d;
  }();
  return declaration;
}

namespace {

// Parses the arguments; returns -1 to go on, or the exit status.
int ParseDiffOptions(const std::vector<std::string>& args, Options& options) {
  BatchOptions parsed;
  if (const int status = ParseBatchOptions(DiffDeclaration(), args, parsed); status >= 0) {
    return status;
  }
  for (const auto& [id, value] : parsed.own) {
    if (id == kAll) options.all = true;
    if (id != kUnified) continue;
    // Past any block's length more context changes nothing; the cap keeps the sums small.
    options.context = value.size() > 9 ? 999'999'999 : std::stoul(value);
  }
  options.format = parsed.format == "html"   ? Format::kHtml
                   : parsed.format == "json" ? Format::kJson
                                             : Format::kText;
  options.repeats = parsed.repeats;
  options.recursive = parsed.recursive;
  options.mask = parsed.mask;
  options.colour = parsed.colour;
  options.output = parsed.output;
  options.jobs = parsed.jobs;
  options.old_path = parsed.operands[0];
  options.new_path = parsed.operands[1];
  return -1;
}

// A name below `directory` as FindSourceFiles gives it, with the system's separators, so
// that "tree/" and "tree" give the same names.
std::string Below(const std::string& directory, const std::string& path) {
  std::size_t skip = directory.size();
  if (skip < path.size() && IsPathSeparator(path[skip])) ++skip;
  return WithSystemSeparators(path.substr(skip));
}

std::string BaseName(const std::string& path) {
  const std::size_t separator = LastSeparator(path);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

struct PathPair {
  std::string old_path;  // empty: no file on this side
  std::string new_path;
};

// The files of a directory side, named below it; false when some could not be read. A
// directory without a matching file is a side without blocks: a commit that adds or deletes
// every source has such a side.
bool DirectoryFiles(const Options& options, const std::string& directory,
                    std::vector<std::string>& files, std::vector<std::string>& relative) {
  const SourceFiles found = FindSourceFiles(directory, options.mask, options.recursive);
  for (const ErrorState& error : found.unreadable) {
    Say(QuotedName(UnmixedSeparators(error.file)) + ": " + error.message);
  }
  for (const std::string& file : found.files) {
    files.push_back(UnmixedSeparators(file));
    relative.push_back(Below(directory, file));
  }
  return found.unreadable.empty();
}

// The pairs OLD and NEW stand for; false when a directory could not be read.
bool PairPaths(const Options& options, std::vector<PathPair>& pairs) {
  const bool old_directory = IsDirectory(options.old_path);
  const bool new_directory = IsDirectory(options.new_path);
  if (!old_directory && !new_directory) {
    // /dev/null is no file, as git difftool passes it for a file that one revision lacks.
    const auto file = [](const std::string& path) {
      return path == "/dev/null" ? std::string() : UnmixedSeparators(path);
    };
    pairs.push_back({file(options.old_path), file(options.new_path)});
    return true;
  }
  bool readable = true;
  std::vector<std::string> old_files, old_relative, new_files, new_relative;
  // A file against a directory stands for the directory's file of the same name, as for diff.
  if (old_directory) {
    readable = DirectoryFiles(options, options.old_path, old_files, old_relative) && readable;
  } else {
    old_files.push_back(UnmixedSeparators(options.old_path));
    old_relative.push_back(BaseName(options.old_path));
  }
  if (new_directory) {
    readable = DirectoryFiles(options, options.new_path, new_files, new_relative) && readable;
  } else {
    new_files.push_back(UnmixedSeparators(options.new_path));
    new_relative.push_back(BaseName(options.new_path));
  }
  for (const FilePair& pair : PairFiles(old_relative, new_relative)) {
    const bool one_file_side = !old_directory || !new_directory;
    // Against a single file only its namesake matters.
    if (one_file_side && (pair.old_file == kNoBlock || pair.new_file == kNoBlock)) {
      const bool from_file_side =
          old_directory ? pair.new_file != kNoBlock : pair.old_file != kNoBlock;
      if (!from_file_side) continue;
    }
    pairs.push_back({pair.old_file == kNoBlock ? std::string()
                                               : old_files[static_cast<std::size_t>(pair.old_file)],
                     pair.new_file == kNoBlock
                         ? std::string()
                         : new_files[static_cast<std::size_t>(pair.new_file)]});
  }
  return readable;
}

// A change in a block whose name repeats would go unseen: say how many were left out.
void SayRepeatsNotCompared(long repeated) {
  if (repeated == 0) return;
  Say(std::to_string(repeated) +
      (repeated == 1 ? " block was not compared because its name repeats in its file"
                     : " blocks were not compared because their name repeats in their file") +
      "; --repeats compares them");
}

}  // namespace

int RunDiffCommand(const std::vector<std::string>& args) {
  Options options;
  if (const int status = ParseDiffOptions(args, options); status >= 0) return status;

  std::vector<PathPair> pairs;
  bool trouble = !PairPaths(options, pairs);
  std::vector<std::string> inputs;
  for (const PathPair& pair : pairs) {
    inputs.push_back(pair.old_path);
    inputs.push_back(pair.new_path);
  }
  if (OutputIsAnInput("diff", options.output, inputs)) return kTrouble;

  const bool to_stdout = options.output == "-";
  CommandOutput destination("diff", options.output);
  OutputSink* const output = &destination.Sink();
  std::unique_ptr<DiffWriter> writer;
  switch (options.format) {
    case Format::kText: {
      TextDiffStyle style;
      style.colour =
          options.colour == ColourWhen::kAlways ||
          (options.colour == ColourWhen::kAuto && to_stdout && StandardOutputIsColourTerminal());
      writer = MakeTextDiffWriter(*output, style);
      break;
    }
    case Format::kJson:
      writer = MakeJsonDiffWriter(*output, options.all);
      break;
    case Format::kHtml:
      writer = MakeHtmlDiffWriter(*output, UnmixedSeparators(options.old_path),
                                  UnmixedSeparators(options.new_path));
      break;
  }
  if (!writer->Open()) {
    Say("cannot create " + ShownOutput(options.output) + ": " + writer->Error().message);
    return kTrouble;
  }

  DiffSettings settings;
  settings.repeats = options.repeats;
  settings.context = options.context;
  DiffTotals totals;
  FileMoves moves;
  long compared = 0;
  long repeated = 0;
  ProgressLine progress_line;
  // Pairs are read and compared on several threads and written in their order.
  const int jobs = JobsWithinOpenFileLimit(options.jobs > 0 ? options.jobs : DefaultJobs());
  RunOrderedJobs<PairDiff>(
      pairs.size(), LimitsForJobs(jobs),
      [&] {
        return [&](std::size_t i) {
          return DiffFilePair(pairs[i].old_path, pairs[i].new_path, settings);
        };
      },
      [&](std::size_t i, PairDiff&& pair) {
        bool readable = true;
        for (const FileBlocks* side : {&pair.old_file, &pair.new_file}) {
          if (!side->error.Failed()) continue;
          progress_line.Clear();
          Say(QuotedName(side->path) + ": " + side->error.message);
          readable = false;
        }
        if (!readable) {
          trouble = true;
          ++totals.not_compared;
          return true;
        }
        ++compared;
        // A block left out on both sides is one block not compared.
        repeated += std::max(pair.old_file.repeated, pair.new_file.repeated);
        totals.Add(pair);
        moves.Note(pair);
        writer->WritePair(pair);
        progress_line.Show(std::to_string(i + 1) + " of " + std::to_string(pairs.size()) +
                           " file pairs");
        return true;
      });
  progress_line.Clear();
  const long moved = moves.Resolve();
  totals[ChangeState::kAdded] -= moved;
  totals[ChangeState::kRemoved] -= moved;
  totals[ChangeState::kMoved] += moved;
  // Nothing compared: no totals to give, only the trouble said above.
  if (compared == 0 && trouble) return destination.Finish(kTrouble);
  if (!writer->Finish(totals, moves)) {
    Say("cannot write " + ShownOutput(options.output) + ": " + writer->Error().message);
    return destination.Finish(kTrouble);
  }
  SayRepeatsNotCompared(repeated);
  if (trouble) return destination.Finish(kTrouble);
  return destination.Finish(totals.Differs() ? kDifferent : kNoDifference);
}

}  // namespace quillet
