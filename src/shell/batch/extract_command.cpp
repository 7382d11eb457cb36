// `quillet extract`: every embed block as a file of its own, under a directory that reads like
// the program.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/extract/extract_tree.h"
#include "embeds/run/embed_report.h"
#include "embeds/text/json_text.h"
#include "embeds/writers/silent_writer.h"
#include "platform/base/ordered_jobs.h"
#include "platform/base/path_names.h"
#include "platform/base/tagged_files.h"
#include "platform/files/text_file.h"
#include "platform/os/signals.h"
#include "platform/os/system.h"
#include "platform/output/report_service.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/batch_options.h"
#include "shell/batch/command_messages.h"
#include "shell/batch/progress_line.h"
#include "shell/cli/command_options.h"

namespace quillet {
namespace {

constexpr int kAllRead = 0;
constexpr int kSomeUnread = 1;
constexpr int kTrouble = 2;

constexpr const char* kExtractUsage =
    "Usage: quillet extract [OPTION]... -o DIR [--] PATH...\n"
    "Write every embed block of the Clarion source files PATH... as a file of its own,\n"
    "DIR/SOURCE/PROCEDURE/NAME.clw, with DIR/index.json telling where each came from.\n"
    "SOURCE is the file's path below the directory PATH it was found in, or its name.\n"
    "Names are made safe for every system (see the manual page); a name that repeats\n"
    "in a procedure gets \" (2)\", \" (3)\".\n"
    "\n"
    "@OPTIONS@\n"
    "\n"
    "Exit status: 0 every file was read; 1 a directory held no matching file or a\n"
    "file was too large (named on standard error); 2 a usage error, a source that\n"
    "could not be read, a DIR refused or a tree that could not be written (DIR is\n"
    "then as it was).\n";

struct ExtractOptions : BatchOptions {
  bool force = false;
  bool dry_run = false;
  bool no_repeats = false;
  bool discard_edits = false;
};

enum OwnOption { kForce = kOwnOption, kDryRun, kNoRepeats, kDiscardEdits };

void Say(const std::string& text) {
  SayFor("extract", text);
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : path) {
    if (IsPathSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The files of the operands, each with its place below DIR; false when the run is to end.
// `unread` counts the directories that could not be read. The operands are taken in the order
// of their paths from DIR, so that the tree does not hang on the order they were typed in: of
// two sources of one name, the first so gets the name, the next " (2)".
bool CollectSources(const BatchOptions& options, std::vector<ExtractSource>& sources, int& status,
                    long& unread) {
  std::vector<std::pair<std::string, std::string>> operands;  // from DIR, as typed
  for (const std::string& path : options.operands) {
    operands.emplace_back(PathFromDirectory(options.output, path), path);
  }
  std::stable_sort(operands.begin(), operands.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::set<std::string> seen;
  for (const auto& [key, path] : operands) {
    std::vector<std::string> files;
    if (!ExpandPath("extract", path, options.mask, options.recursive, files, &unread))
      status = kSomeUnread;
    const bool directory = IsDirectory(path);
    const std::size_t prefix =
        !directory ? 0 : path.size() + (!path.empty() && IsPathSeparator(path.back()) ? 0 : 1);
    for (std::string& file : files) {
      // Given twice, or by two names: extracted once.
      if (!seen.insert(PathFromDirectory(options.output, file)).second) continue;
      ExtractSource source;
      if (directory && file.size() > prefix) {
        source.place = SplitPath(std::string_view(file).substr(prefix));
      } else {
        std::vector<std::string> parts = SplitPath(file.substr(RootLength(file)));
        source.place = {parts.empty() ? file : parts.back()};
      }
      source.path = std::move(file);
      sources.push_back(std::move(source));
    }
  }
  if (sources.size() > TaggedFileQueue::kMaxEntries) {
    Say("too many files: at most " + std::to_string(TaggedFileQueue::kMaxEntries) + " in one run");
    status = kTrouble;
    return false;
  }
  return true;
}

std::string Described(const ErrorState& error) {
  return error.file.empty() ? error.message : QuotedName(error.file, true) + ": " + error.message;
}

std::string ShownDirectoryPath(const std::string& directory, const std::string& relative) {
  std::string path = directory;
  if (!path.empty() && !IsPathSeparator(path.back())) path += kPathSeparator;
  for (const char c : relative) path += c == '/' ? kPathSeparator : c;
  return path;
}

}  // namespace

const CommandDeclaration& ExtractDeclaration() {
  static const CommandDeclaration declaration = [] {
    CommandDeclaration d;
    d.name = "extract";
    d.usage = kExtractUsage;
    d.summary =
        "  extract  every block as a file of its own under DIR, with DIR/index.json;\n"
        "           its options: -o DIR [--force] [--discard-edits] [--dry-run]\n"
        "           [--encoding=cp437|utf-8]\n"
        "           [--repeats] [--no-repeats] [--procedure=GLOB] [--name=GLOB]\n"
        "           [-r] [--mask=GLOB] [-j N]\n";
    OptionDeclaration output = Shared(kOutputOption)
                                   .Value("DIR")
                                   .Help(
                                       "the directory to write: new, empty, or an earlier\n"
                                       "extraction (with --force); written beside it and\n"
                                       "swapped in when whole");
    output.value_words = "@directory";  // completed as a directory, not any file
    d.options = WithSourceOptions(
        {output,
         OwnFlag(kForce, "force",
                 "replace an earlier extraction in DIR; files it did not\n"
                 "write stay",
                 &ExtractOptions::force),
         OwnFlag(kDiscardEdits, "discard-edits",
                 "with --force, replace the files edited since the\n"
                 "extraction wrote them too",
                 &ExtractOptions::discard_edits),
         OwnFlag(kDryRun, "dry-run", "write nothing; show the files that would be written",
                 &ExtractOptions::dry_run),
         Shared(kEncodingOption)
             .Help("cp437 (the default, also auto): the block's bytes as they\n"
                   "stand, line ends included; utf-8: UTF-8 with LF line ends"),
         // Every block is written: a repeated name's file is told apart by its " (2)".
         Shared(kRepeatsOption).Help("accepted; every block is written without it too"),
         OwnFlag(kNoRepeats, "no-repeats",
                 "leave out the blocks whose name the file has had before,\n"
                 "as the report does; how many is said on standard error",
                 &ExtractOptions::no_repeats),
         Shared(kProcedureOption), Shared(kNameOption)});
    d.check = [](const BatchOptions& options) -> std::string {
      if (options.output == "-") return "no directory given: -o DIR says where to write";
      return {};
    };
    return d;
  }();
  return declaration;
}

namespace {

ExtractSettings SettingsOf(const ExtractOptions& options) {
  ExtractSettings settings;
  settings.directory = options.output;
  settings.utf8 = options.encoding == TextEncoding::kUtf8;
  settings.repeats = !options.no_repeats;
  settings.force = options.force;
  settings.discard_edits = options.discard_edits;
  settings.dry_run = options.dry_run;
  settings.blocks = BlockFilter(options.procedures, options.names);
  // The filters are part of what the tree holds, so the index names them when given.
  const auto globs = [](const char* key, const std::vector<std::string>& list) {
    if (list.empty()) return std::string();
    std::string json = std::string(", \"") + key + "\": [";
    for (std::size_t i = 0; i < list.size(); ++i) json += (i > 0 ? ", " : "") + JsonString(list[i]);
    return json + "]";
  };
  settings.options_json =
      std::string("{\"encoding\": ") + (settings.utf8 ? "\"utf-8\"" : "\"cp437\"") +
      ", \"repeats\": " + (settings.repeats ? "true" : "false") +
      globs("procedures", options.procedures) + globs("names", options.names) + "}";
  return settings;
}

// What a thread scans with: each file's blocks located and cut from it, as the tree writes them.
struct CuttingRun {
  explicit CuttingRun(const ExtractSettings& settings) : cutter(settings) {
    run.ReportRepeats(settings.repeats);
    run.LocateOnly();
    run.AddEvents(cutter);
    run.Open(nothing);
  }

  ReportState state;
  SilentReportWriter writer;  // the cutter hears only the scanner's events
  NoOutput nothing;
  ReportProgress progress;
  SourceCutter cutter;
  EmbedReportRun run{state.Parts(), progress, writer};
};

struct FileCut {
  ScanResult scanned = ScanResult::kFileDone;
  std::string open_error;
  bool fifo = false;  // named as a source: said, and skipped
  SourceCut cut;
};

// Scans and cuts the sources on the threads of -j and writes them into `tree` in their order,
// naming each that cannot be opened or is left out (`status` becomes 1 then). The sources
// that could not be opened are counted in `unread`: the tree is then not to be swapped in,
// and nothing more is written.
void ScanInto(ExtractTree& tree, const ExtractOptions& options,
              const std::vector<ExtractSource>& sources, int& status, long& unread) {
  const int jobs = JobsWithinOpenFileLimit(options.jobs > 0 ? options.jobs : DefaultJobs());
  ProgressLine progress_line;
  long repeats_left_out = 0;
  RunOrderedJobs<FileCut>(
      sources.size(), LimitsForJobs(jobs),
      [&] {
        return [cutting = std::make_unique<CuttingRun>(tree.Settings()), &tree,
                &sources](std::size_t i) {
          FileCut file;
          file.scanned = cutting->run.ReportFile(sources[i].path);
          if (file.scanned == ScanResult::kOpenFailed) {
            file.open_error = SourceOpenError(sources[i].path, cutting->run.OpenError().message);
            // A FIFO never had blocks in the tree: skipping it drops none.
            file.fifo = System().KindOf(sources[i].path) == FileKind::kFifo;
          }
          file.cut = cutting->cutter.Cut(sources[i], tree.Place(i));
          return file;
        };
      },
      [&](std::size_t i, FileCut&& file) {
        if (file.scanned == ScanResult::kOpenFailed) {
          progress_line.Clear();
          Say(QuotedName(sources[i].path) + ": " + file.open_error);
          if (file.fifo) {
            status = kSomeUnread;
          } else {
            ++unread;
          }
        }
        if (unread > 0) return true;  // every source unread is still named
        tree.Write(file.cut);
        repeats_left_out += file.cut.repeats_left_out;
        if (const ErrorState left_out = tree.TakeLeftOut(); left_out.Failed()) {
          progress_line.Clear();
          Say(QuotedName(left_out.file) + ": " + left_out.message);
          status = kSomeUnread;
        }
        progress_line.Show(std::to_string(i + 1) + " of " + std::to_string(sources.size()) +
                           " files");
        return true;
      });
  progress_line.Clear();
  if (repeats_left_out > 0) {
    Say(std::to_string(repeats_left_out) + (repeats_left_out == 1 ? " block was" : " blocks were") +
        " left out for a name its file had before (--no-repeats)");
  }
}

// A tree without the blocks of a source that could not be read would drop them from DIR: the
// run ends with DIR as it was.
int RefuseUnread(const ExtractSettings& settings, long unread) {
  Say(std::string(unread == 1 ? "a source" : std::to_string(unread) + " sources") +
      " could not be read, so " + QuotedName(settings.directory, true) + " is as it was; make " +
      (unread == 1 ? "it readable, or leave it" : "them readable, or leave them") +
      " out of the PATHs");
  return kTrouble;
}

// Puts the tree in place and shows a dry run's files; the command's status.
int FinishTree(ExtractTree& tree, const ExtractSettings& settings, int status) {
  if (const int signal = PendingTerminationSignal(); signal != 0) {
    tree.Abandon();  // the signal came before the swap: DIR stays as it was
    EndWithSignal(signal);
  }
  if (!tree.Finish()) {
    if (const int signal = PendingTerminationSignal(); signal != 0) EndWithSignal(signal);
    Say(Described(tree.Error()) + "; " + QuotedName(settings.directory, true) + " is as it was");
    return kTrouble;
  }
  if (!tree.Warning().empty()) Say(tree.Warning());
  if (settings.dry_run) {
    std::string shown;
    for (const std::string& path : tree.Paths()) {
      shown += ShownDirectoryPath(settings.directory, path) + "\n";
    }
    for (const std::string& path : tree.Removed()) {
      shown += "removes " + ShownDirectoryPath(settings.directory, path) + "\n";
    }
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    if (std::fflush(stdout) != 0) return kTrouble;
  }
  // A signal during the swap waited for it; the run still ends as the signal asked.
  if (const int signal = PendingTerminationSignal(); signal != 0) EndWithSignal(signal);
  return status;
}

}  // namespace

int RunExtractCommand(const std::vector<std::string>& args) {
  ExtractOptions options;
  if (const int status = ParseBatchOptions(ExtractDeclaration(), args, options); status >= 0) {
    return status;
  }
  const ExtractSettings settings = SettingsOf(options);
  int status = kAllRead;
  std::vector<ExtractSource> sources;
  long unread = 0;
  if (!CollectSources(options, sources, status, unread)) return status;
  if (unread > 0) return RefuseUnread(settings, unread);

  CatchTerminationSignals();
  ExtractTree tree(settings, sources, [] { return PendingTerminationSignal() != 0; });
  const bool begun = tree.Begin();
  for (const std::string& note : tree.Recovered()) Say(note);
  if (!begun) {
    Say(Described(tree.Error()) + "; nothing written");
    return kTrouble;
  }
  try {
    ScanInto(tree, options, sources, status, unread);
  } catch (const std::bad_alloc&) {
    tree.Abandon();
    Say("not enough memory to extract the blocks; " + QuotedName(settings.directory, true) +
        " is as it was");
    return kTrouble;
  }
  if (unread > 0) {
    tree.Abandon();
    if (const int signal = PendingTerminationSignal(); signal != 0) EndWithSignal(signal);
    return RefuseUnread(settings, unread);
  }
  return FinishTree(tree, settings, status);
}

}  // namespace quillet
