// `quillet report`: the embed report of the given files without windows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/embed_report.h"
#include "embeds/html_writer.h"
#include "embeds/utf8_text.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/progress_line.h"
#include "platform/report_service.h"
#include "platform/system.h"
#include "shell/command_line.h"
#include "shell/globals.h"
#include "shell/version.h"

namespace quillet {
namespace {

// The exit statuses. ParseOptions returns them too, which is why its \"go on\" value is -1,
// outside this set.
constexpr int kAllRead = 0;
constexpr int kSomeUnread = 1;
constexpr int kUsageOrOutputError = 2;

constexpr const char* kReportUsage =
    "Usage: quillet report [--include-empty] [--format=FORMAT] [--encoding=ENCODING]\n"
    "                      [-o FILE] [--] PATH...\n"
    "\n"
    "Writes the embed report of the Clarion source files PATH... (a directory stands for the\n"
    "*.cla files in it, sorted by name) to FILE, or to standard output when FILE is absent or\n"
    "\"-\". The text report's bytes are those of the interactive report: 60-line pages, CR LF\n"
    "line ends, code page 437.\n"
    "\n"
    "  --include-empty      also list procedures that have no embeds\n"
    "  --format=FORMAT      text (the default) or html: one self-contained HTML page\n"
    "  --encoding=ENCODING  of the text report: cp437 (the default) or utf-8; the HTML\n"
    "                       page is always UTF-8\n"
    "  -o, --output=FILE    write the report to FILE (created or emptied)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 every file was read, 1 a file or directory could not be read (its error\n"
    "is in the report and on standard error), 2 a usage error or an output that cannot be\n"
    "written.\n";

// Messages go to standard error, so they never mix with a report written to standard output.
void Say(const std::string& text) {
  std::fputs(("quillet report: " + text + "\n").c_str(), stderr);
}

// Returns the exit status, so a caller can report and leave in one statement.
int UsageError(const std::string& text) {
  Say(text);
  std::fputs("Try 'quillet report --help' for more information.\n", stderr);
  return kUsageOrOutputError;
}

enum class Format { kText, kHtml };

struct Options {
  bool include_empty = false;
  Format format = Format::kText;
  bool utf8 = false;
  // Kept apart from `utf8`, where an explicit cp437 looks the same as the default. Only the
  // explicit one is refused together with HTML.
  bool encoding_given = false;
  // \"-\" stands for standard output.
  std::string output = "-";
  std::vector<std::string> paths;
};

// Changes only the ASCII letters A to Z, whatever the locale; other bytes pass through as they
// are.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// `--name VALUE` or `--name=VALUE`: true when `arg` is the option, with `value` set; a missing
// value leaves `missing` set.
bool ValueOption(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                 std::string& value, bool& missing) {
  const std::string& arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size()) {
      missing = true;
      return true;
    }
    // Moves the caller's index onto the value, so its loop does not read the value as an argument.
    // With `--format html` at index 0, `i` becomes 1 and the loop goes on at 2. The value is taken
    // even when it begins with a dash.
    value = args[++i];
    return true;
  }
  // The character after the name must be '=', so a longer word such as `--formats` does not match.
  // `--format=html` gives \"html\", and `--format=` gives an empty value, which the caller refuses
  // as unknown. The size test comes first and keeps the index in range.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

// Parses the arguments; returns -1 to go on, or the exit status.
int ParseOptions(const std::vector<std::string>& args, Options& options) {
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    bool missing = false;
    // After `--` everything is a path, even `--help`. A lone \"-\" and an empty argument are paths
    // as well, and the empty test must come before `arg[0]` is looked at.
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      options.paths.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help") {
      // Help and version act as soon as they are reached, so a wrong option before them still ends
      // in a usage error, while one after them is never looked at.
      std::fputs(kReportUsage, stdout);
      return kAllRead;
    } else if (arg == "--version") {
      std::puts(kVersionLine);
      std::fputs(kCopyrightNotice, stdout);
      return kAllRead;
    } else if (arg == "--include-empty") {
      options.include_empty = true;
    } else if (ValueOption(args, i, "--format", value, missing)) {
      if (missing) return UsageError("option '--format' requires an argument");
      const std::string format = Lower(value);
      if (format == "text") {
        options.format = Format::kText;
      } else if (format == "html") {
        options.format = Format::kHtml;
      } else {
        return UsageError("unknown format '" + value + "' (text or html)");
      }
    } else if (ValueOption(args, i, "--encoding", value, missing)) {
      if (missing) return UsageError("option '--encoding' requires an argument");
      const std::string encoding = Lower(value);
      if (encoding == "cp437") {
        options.utf8 = false;
      } else if (encoding == "utf-8" || encoding == "utf8") {
        options.utf8 = true;
      } else {
        return UsageError("unknown encoding '" + value + "' (cp437 or utf-8)");
      }
      options.encoding_given = true;
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size()) return UsageError("option '" + arg + "' requires an argument");
      // The next argument is taken as it stands, so `-o -` names standard output.
      options.output = args[++i];
    } else if (arg.starts_with("--output=")) {
      // 9 is the length of `--output=`.
      options.output = arg.substr(9);
    } else if (arg.starts_with("-o")) {
      // The attached form: `-oout.txt` gives \"out.txt\". The exact `-o` is handled earlier, so at
      // least one character follows here.
      options.output = arg.substr(2);
    } else if (arg.starts_with("--")) {
      return UsageError("unrecognized option '" + arg + "'");
    } else {
      // Only single-dash words get this far, and the message names their first letter: `-xyz` is
      // reported as 'x'.
      return UsageError("invalid option -- '" + arg.substr(1, 1) + "'");
    }
  }
  // Checked after the loop, because `--format` and `--encoding` may come in either order.
  if (options.format == Format::kHtml && options.encoding_given && !options.utf8) {
    return UsageError("the HTML report is always UTF-8; --encoding=cp437 is for the text report");
  }
  if (options.paths.empty()) return UsageError("no PATH given");
  if (options.output.empty()) return UsageError("the output file name is empty");
  return -1;
}

// The files a path stands for: itself, or a directory's *.cla files sorted by name.
bool ExpandPath(const std::string& path, std::vector<std::string>& files) {
  // A path that does not exist is no directory either, so it is passed on as a file. Its failure
  // then shows up when the run tries to open it.
  if (!IsDirectory(path)) {
    files.push_back(path);
    return true;
  }
  // \"src\" becomes \"src/\", while \"src/\" stays as it is. The prefix serves for the search
  // pattern and later for the full names, since the scan's entries are joined to it.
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
    // An empty list has two causes: the directory was read and holds no match, or it could not be
    // read, and then the scan's error gives the reason.
    Say(path + ": " +
        (scan.DirectoryRead() ? std::string("no *.cla files in the directory") : error.message));
    return false;
  }
  // Fixes the order of the report whatever order the scan gives. Upper case sorts before lower
  // case, so \"Z.cla\" comes before \"a.cla\".
  std::sort(names.begin(), names.end());  // byte order
  for (const std::string& name : names) files.push_back(prefix + name);
  return true;
}

// The run's date and time for the HTML page: local time, or UTC from SOURCE_DATE_EPOCH when it
// is set, so that build jobs can make the same page twice.
std::string RunDate() {
  auto now = static_cast<std::time_t>(System().WallClockSeconds());
  bool utc = false;
  const std::string epoch = EnvironmentVariable("SOURCE_DATE_EPOCH");
  if (!epoch.empty()) {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch.c_str(), &end, 10);
    // The variable counts only when the whole text is a number of zero or more. With \"12x\" the
    // parse stops at 'x', so the clock's time and the local zone stay in use.
    if (end != nullptr && *end == '\0' && seconds >= 0) {
      now = static_cast<std::time_t>(seconds);
      utc = true;
    }
  }
  // Both functions return a pointer to storage owned by the C library, which a later call may
  // overwrite, so the result is formatted at once.
  const std::tm* parts = utc ? std::gmtime(&now) : std::localtime(&now);
  char text[64];
  // strftime returns 0 when the result does not fit, and the buffer's contents are then not to be
  // used.
  if (parts == nullptr ||
      std::strftime(text, sizeof text, utc ? "%Y-%m-%d %H:%M UTC" : "%Y-%m-%d %H:%M %Z", parts) ==
          0) {
    return "an unknown date";
  }
  return text;
}

}  // namespace

// Works in a fixed order: parse, expand the paths, check them, fill the queue, and only then open
// the output. A run refused by one of the checks therefore leaves an existing output file as it
// was. Unreadable input only changes the exit status; a failed output ends the run.
int RunReportCommand(const std::vector<std::string>& args) {
  Options options;
  if (const int status = ParseOptions(args, options); status >= 0) return status;

  int status = kAllRead;
  std::vector<std::string> files;
  for (const std::string& path : options.paths) {
    // A path that yields nothing marks the status, but the run goes on with the other paths, even
    // if no file is left at all.
    if (!ExpandPath(path, files)) status = kSomeUnread;
  }
  const bool to_stdout = options.output == "-";
  if (!to_stdout) {
    // Compares each input with the output by SameFile rather than by text, so this must stay ahead
    // of the opening, which empties the file.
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
  // The option and the flag have opposite senses: `--include-empty` gives 0, and the default is 1.
  globals->SkipEmpty = options.include_empty ? 0 : 1;
  for (const std::string& file : files) {
    // The queue takes an entry through its buffer, so the name is set first and then appended. A
    // refused append is reported as a full queue.
    globals->TaggedFiles.buffer = file;
    if (!globals->TaggedFiles.Append()) {
      Say("too many files: at most " + std::to_string(TaggedFileQueue::kMaxEntries) +
          " in one report");
      return kUsageOrOutputError;
    }
  }

  std::unique_ptr<OutputSink> destination =
      to_stdout ? MakeStandardOutputSink() : MakeFileSink(options.output);
  std::unique_ptr<OutputSink> utf8;
  // Wraps the destination only for the text report; an HTML page goes to the destination directly.
  // The wrapper is built on `*destination`, which is declared first and so is destroyed after it.
  // `output` points to whichever sink the writer's bytes enter first.
  if (options.utf8 && options.format == Format::kText) utf8 = MakeUtf8Sink(*destination);
  OutputSink* output = utf8 ? utf8.get() : destination.get();
  std::unique_ptr<EmbedReportWriter> writer;
  if (options.format == Format::kHtml) {
    writer = std::make_unique<HtmlReportWriter>(RunDate());
  } else {
    writer = std::make_unique<TextReportWriter>(globals->Scan);
  }
  ReportProgress progress;  // nothing to show or poll without windows
  // The run is given the progress object and the writer by reference, so both are declared before
  // it and outlive it.
  EmbedReportRun run(globals->ForReportRun(), progress, *writer);
  if (!run.Open(*output)) {
    Say("cannot create '" + output->Name() + "': " + run.OutputError().message);
    return kUsageOrOutputError;
  }
  ProgressLine progress_line;
  RunStatus result =
      run.RunQueue(globals->TaggedFiles, [&](long position, long count, ScanResult scanned) {
        // The progress line is cleared first, so the message does not land behind its text. The
        // failure is only noted in `status`: the callback returns nothing and so cannot stop the
        // queue.
        if (scanned == ScanResult::kOpenFailed) {
          progress_line.Clear();
          Say(globals->Scan.SourceName + ": " + globals->Scan.SourceFile.Error().message);
          status = kSomeUnread;
        }
        progress_line.Show(std::to_string(position) + " of " + std::to_string(count) + " files");
      });
  progress_line.Clear();
  // The report's end is written only when the whole queue went through.
  if (result == RunStatus::kDone) result = run.EndReport();
  // Close stands first in the condition, so it runs whatever the result was, and a failure that
  // appears only on closing still counts. An output failure returns 2 even when some input was
  // unread as well.
  if (!run.Close() || result == RunStatus::kOutputFailed) {
    Say("cannot write '" + output->Name() + "': " + run.OutputError().message);
    return kUsageOrOutputError;
  }
  // 0 or 1 at this point, since each failure with status 2 has already returned.
  return status;
}

}  // namespace quillet
