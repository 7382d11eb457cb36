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
    "@OPTIONS@\n"
    "\n"
    "A block is known by its file, its procedure's label and its embed name.\n"
    "Exit status: 0 no differences; 1 differences; 2 trouble (a file that cannot be\n"
    "read, named on standard error, or a usage error).\n";

void Say(const std::string& text) {
  SayFor("diff", text);
}

// The diff's formats, in the order of its declaration's.
enum class Format { kText, kHtml, kJson };

struct DiffOptions : BatchOptions {
  bool all = false;
  std::size_t context = 3;
};

enum OwnOption { kAll = kOwnOption, kUnified };

std::string TakeContext(DiffOptions& options, const std::string& value) {
  const bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
  if (!number) return "invalid context length '" + value + "'";
  // Past any block's length more context changes nothing; the cap keeps the sums small.
  options.context = value.size() > 9 ? 999'999'999 : std::stoul(value);
  return {};
}

}  // namespace

const CommandDeclaration& DiffDeclaration() {
  static const CommandDeclaration declaration = [] {
    CommandDeclaration d;
    d.name = "diff";
    d.usage = kDiffUsage;
    d.summary =
        "  diff     what happened to each block between two versions, OLD and NEW;\n"
        "           its options: [-o FILE] [--format=text|html|json] [--all] [-U N]\n"
        "           [--color[=WHEN]] [--repeats] [-r] [--mask=GLOB] [-j N]\n";
    d.options = WithSourceOptions(
        {Shared(kOutputOption),
         Shared(kFormatOption)
             .Help("text (the default): unified hunks in source line numbers;\n"
                   "html: one self-contained HTML page, side by side;\n"
                   "json: JSON Lines, one object per block that differs"),
         OwnFlag(kAll, "all", "json: also a line for each unchanged block", &DiffOptions::all),
         Own<DiffOptions>(kUnified, "unified", 'U', "N",
                          "N lines of context around a change (default 3)", TakeContext),
         Shared(kColourOption)
             .Help("colour the text: auto (the default: on a terminal),\n"
                   "always or never"),
         Shared(kRepeatsOption)
             .Help("compare blocks whose name the file has had before too\n"
                   "(as 'report --repeats'; left out by default)")});
    d.formats = {"text", "html", "json"};
    d.fewest_operands = 2;
    d.most_operands = 2;
    d.too_few_operands = "OLD and NEW are needed";
    return d;
  }();
  return declaration;
}

namespace {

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
bool DirectoryFiles(const DiffOptions& options, const std::string& directory,
                    std::vector<std::string>& files, std::vector<std::string>& relative) {
  const SourceFiles found = FindSourceFiles(directory, options.mask, options.recursive);
  SaySkipped("diff", found);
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
bool PairPaths(const DiffOptions& options, std::vector<PathPair>& pairs) {
  const std::string& old_path = options.operands[0];
  const std::string& new_path = options.operands[1];
  const bool old_directory = IsDirectory(old_path);
  const bool new_directory = IsDirectory(new_path);
  if (!old_directory && !new_directory) {
    // /dev/null is no file, as git difftool passes it for a file that one revision lacks.
    const auto file = [](const std::string& path) {
      return path == "/dev/null" ? std::string() : UnmixedSeparators(path);
    };
    pairs.push_back({file(old_path), file(new_path)});
    return true;
  }
  bool readable = true;
  std::vector<std::string> old_files, old_relative, new_files, new_relative;
  // A file against a directory stands for the directory's file of the same name, as for diff.
  if (old_directory) {
    readable = DirectoryFiles(options, old_path, old_files, old_relative) && readable;
  } else {
    old_files.push_back(UnmixedSeparators(old_path));
    old_relative.push_back(BaseName(old_path));
  }
  if (new_directory) {
    readable = DirectoryFiles(options, new_path, new_files, new_relative) && readable;
  } else {
    new_files.push_back(UnmixedSeparators(new_path));
    new_relative.push_back(BaseName(new_path));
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

// The comparison of the pairs, on several threads, written in their order.
class DiffRun : public OutputRun {
 public:
  DiffRun(const DiffOptions& options, const std::vector<PathPair>& pairs, bool trouble)
      : options_(options), pairs_(pairs), trouble_(trouble) {
    settings_.repeats = options.repeats;
    settings_.context = options.context;
  }

  bool Open(OutputSink& sink, ErrorState& error) override {
    switch (options_.format.As<Format>()) {
      case Format::kText: {
        TextDiffStyle style;
        style.colour = options_.colour == ColourWhen::kAlways ||
                       (options_.colour == ColourWhen::kAuto && options_.output == "-" &&
                        StandardOutputIsColourTerminal());
        writer_ = MakeTextDiffWriter(sink, style);
        break;
      }
      case Format::kJson:
        writer_ = MakeJsonDiffWriter(sink, options_.all);
        break;
      case Format::kHtml:
        writer_ = MakeHtmlDiffWriter(sink, UnmixedSeparators(options_.operands[0]),
                                     UnmixedSeparators(options_.operands[1]));
        break;
    }
    if (writer_->Open()) return true;
    error = writer_->Error();
    return false;
  }

  int Run() override {
    ProgressLine progress_line;
    const int jobs = JobsWithinOpenFileLimit(options_.jobs > 0 ? options_.jobs : DefaultJobs());
    RunOrderedJobs<PairDiff>(
        pairs_.size(), LimitsForJobs(jobs),
        [&] {
          return [&](std::size_t i) {
            return DiffFilePair(pairs_[i].old_path, pairs_[i].new_path, settings_);
          };
        },
        [&](std::size_t i, PairDiff&& pair) {
          if (!Readable(pair, progress_line)) return true;
          Write(pair);
          progress_line.Show(std::to_string(i + 1) + " of " + std::to_string(pairs_.size()) +
                             " file pairs");
          return true;
        });
    progress_line.Clear();
    const long moved = moves_.Resolve();
    totals_[ChangeState::kAdded] -= moved;
    totals_[ChangeState::kRemoved] -= moved;
    totals_[ChangeState::kMoved] += moved;
    if (trouble_) return kTrouble;
    return totals_.Differs() ? kDifferent : kNoDifference;
  }

  std::string_view Work() const override { return "compare the files"; }
  bool Close(ErrorState& error) override {
    // Nothing compared: no totals to give, only the trouble said.
    if (compared_ == 0 && trouble_) return true;
    if (writer_->Finish(totals_, moves_)) return true;
    error = writer_->Error();
    return false;
  }

  void Done() override { SayRepeatsNotCompared(repeated_); }

 private:
  // Whether both sides were read; says each that was not.
  bool Readable(const PairDiff& pair, ProgressLine& progress_line) {
    bool readable = true;
    for (const FileBlocks* side : {&pair.old_file, &pair.new_file}) {
      if (!side->error.Failed()) continue;
      progress_line.Clear();
      Say(QuotedName(side->path) + ": " + SourceOpenError(side->path, side->error.message));
      readable = false;
    }
    if (!readable) {
      trouble_ = true;
      ++totals_.not_compared;
    }
    return readable;
  }

  void Write(PairDiff& pair) {
    ++compared_;
    // A block left out on both sides is one block not compared.
    repeated_ += std::max(pair.old_file.repeated, pair.new_file.repeated);
    totals_.Add(pair);
    moves_.Note(pair);
    writer_->WritePair(pair);
  }

  const DiffOptions& options_;
  const std::vector<PathPair>& pairs_;
  bool trouble_;
  DiffSettings settings_;
  std::unique_ptr<DiffWriter> writer_;
  DiffTotals totals_;
  FileMoves moves_;
  long compared_ = 0;
  long repeated_ = 0;
};

}  // namespace

int RunDiffCommand(const std::vector<std::string>& args) {
  DiffOptions options;
  if (const int status = ParseBatchOptions(DiffDeclaration(), args, options); status >= 0) {
    return status;
  }
  std::vector<PathPair> pairs;
  const bool trouble = !PairPaths(options, pairs);
  std::vector<std::string> inputs;
  for (const PathPair& pair : pairs) {
    inputs.push_back(pair.old_path);
    inputs.push_back(pair.new_path);
  }
  if (OutputIsAnInput("diff", options.output, inputs)) return kTrouble;
  CommandOutput destination("diff", options.output);
  DiffRun run(options, pairs, trouble);
  return RunToOutput(destination, run);
}

}  // namespace quillet
