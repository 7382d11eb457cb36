// `quillet report`: the embed report of the given files without windows.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/embed_report.h"
#include "platform/files.h"
#include "platform/progress_line.h"
#include "platform/report_service.h"
#include "shell/command_line.h"
#include "shell/globals.h"

namespace quillet {
namespace {

constexpr int kAllRead = 0;
constexpr int kSomeUnread = 1;
constexpr int kUsageOrOutputError = 2;

constexpr const char* kReportUsage =
    "Usage: quillet report [--include-empty] [-o FILE] [--] PATH...\n"
    "\n"
    "Writes the embed report of the Clarion source files PATH... (a directory stands for the\n"
    "*.cla files in it, sorted by name) to FILE, or to standard output when FILE is absent or\n"
    "\"-\". The bytes are those of the interactive report: 60-line pages, CR LF line ends.\n"
    "\n"
    "  --include-empty    also list procedures that have no embeds\n"
    "  -o, --output=FILE  write the report to FILE (created or emptied)\n"
    "      --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Exit status: 0 every file was read, 1 a file or directory could not be read (its error\n"
    "is in the report and on standard error), 2 a usage error or an output that cannot be\n"
    "written.\n";

void Say(const std::string& text) {
  std::fputs(("quillet report: " + text + "\n").c_str(), stderr);
}

int UsageError(const std::string& text) {
  Say(text);
  std::fputs("Try 'quillet report --help' for more information.\n", stderr);
  return kUsageOrOutputError;
}

struct Options {
  bool include_empty = false;
  std::string output = "-";
  std::vector<std::string> paths;
};

// Parses the arguments; returns -1 to go on, or the exit status.
int ParseOptions(const std::vector<std::string>& args, Options& options) {
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      options.paths.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help") {
      std::fputs(kReportUsage, stdout);
      return kAllRead;
    } else if (arg == "--version") {
      std::puts("quillet 1.0.0");
      return kAllRead;
    } else if (arg == "--include-empty") {
      options.include_empty = true;
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size()) return UsageError("option '" + arg + "' requires an argument");
      options.output = args[++i];
    } else if (arg.starts_with("--output=")) {
      options.output = arg.substr(9);
    } else if (arg.starts_with("-o")) {
      options.output = arg.substr(2);
    } else if (arg.starts_with("--")) {
      return UsageError("unrecognized option '" + arg + "'");
    } else {
      return UsageError("invalid option -- '" + arg.substr(1, 1) + "'");
    }
  }
  if (options.paths.empty()) return UsageError("no PATH given");
  if (options.output.empty()) return UsageError("the output file name is empty");
  return -1;
}

// The files a path stands for: itself, or a directory's *.cla files sorted by name.
bool ExpandPath(const std::string& path, std::vector<std::string>& files) {
  if (!IsDirectory(path)) {
    files.push_back(path);
    return true;
  }
  const std::string prefix = path.ends_with('/') ? path : path + "/";
  DirectoryScan scan;
  DirectoryEntry entry;
  ErrorState error;
  std::vector<std::string> names;
  for (bool more = scan.First(prefix + "*.cla", kNormalFiles, error, entry); more;
       more = scan.Next(entry)) {
    names.push_back(entry.name);
  }
  if (names.empty()) {
    Say(path + ": " +
        (scan.DirectoryRead() ? std::string("no *.cla files in the directory") : error.message));
    return false;
  }
  std::sort(names.begin(), names.end());  // byte order
  for (const std::string& name : names) files.push_back(prefix + name);
  return true;
}

}  // namespace

int RunReportCommand(const std::vector<std::string>& args) {
  Options options;
  if (const int status = ParseOptions(args, options); status >= 0) return status;

  int status = kAllRead;
  std::vector<std::string> files;
  for (const std::string& path : options.paths) {
    if (!ExpandPath(path, files)) status = kSomeUnread;
  }
  const bool to_stdout = options.output == "-";
  if (!to_stdout) {
    for (const std::string& file : files) {
      if (SameFile(file, options.output)) {
        Say("'" + options.output +
            "' is also an input file; it would be emptied before it is read");
        return kUsageOrOutputError;
      }
    }
  }

  auto globals = std::make_unique<GlobalState>();
  InitialiseGlobals(*globals);
  globals->SkipEmpty = options.include_empty ? 0 : 1;
  for (const std::string& file : files) {
    globals->TaggedFiles.buffer = file;
    if (!globals->TaggedFiles.Append()) {
      Say("too many files: at most " + std::to_string(Queue<std::string>::kMaxEntries) +
          " in one report");
      return kUsageOrOutputError;
    }
  }

  std::unique_ptr<OutputSink> output =
      to_stdout ? MakeStandardOutputSink() : MakeFileSink(options.output);
  ReportProgress progress;  // nothing to show or poll without windows
  EmbedReportRun run(*globals, progress);
  if (!run.Open(*output)) {
    Say("cannot create '" + output->Name() + "': " + run.OutputError().message);
    return kUsageOrOutputError;
  }
  ProgressLine progress_line;
  RunStatus result = run.RunQueue([&](long position, long count, ScanResult scanned) {
    if (scanned == ScanResult::kOpenFailed) {
      progress_line.Clear();
      Say(globals->SourceName + ": " + globals->SourceFile.Error().message);
      status = kSomeUnread;
    }
    progress_line.Show(std::to_string(position) + " of " + std::to_string(count) + " files");
  });
  progress_line.Clear();
  if (result == RunStatus::kDone) result = run.EndReport();
  if (!run.Close() || result == RunStatus::kOutputFailed) {
    Say("cannot write '" + output->Name() + "': " + run.OutputError().message);
    return kUsageOrOutputError;
  }
  return status;
}

}  // namespace quillet
