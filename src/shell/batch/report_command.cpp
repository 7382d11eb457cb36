// `quillet report`: the embed report of the given files without windows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "embeds/run/embed_report.h"
#include "embeds/text/utf8_text.h"
#include "embeds/writers/block_filter.h"
#include "embeds/writers/block_list.h"
#include "embeds/writers/filtered_writer.h"
#include "embeds/writers/html_writer.h"
#include "embeds/writers/silent_writer.h"
#include "platform/base/tagged_files.h"
#include "platform/files/file_system.h"
#include "platform/files/files.h"
#include "platform/os/program_start.h"
#include "platform/os/system.h"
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

constexpr int kAllRead = 0;
constexpr int kSomeUnread = 1;
constexpr int kUsageOrOutputError = 2;

constexpr const char* kReportUsage =
    "Usage: quillet report [OPTION]... [--] PATH...\n"
    "Write the embed report of the Clarion source files PATH... to standard output\n"
    "or FILE. A directory stands for the files in it that match the mask, by name.\n"
    "\n"
    "  -o, --output=FILE    write to FILE, replaced once done; \"-\": standard output\n"
    "      --include-empty  also list procedures that have no embeds\n"
    "      --repeats        also report blocks whose name the file has had before\n"
    "                       (left out by default, and named on standard error)\n"
    "      --procedure=GLOB only the blocks of procedures whose name matches GLOB\n"
    "                       (any case; repeatable)\n"
    "      --name=GLOB      only the blocks whose embed name matches GLOB\n"
    "      --format=FORMAT  text (the default): 60-line pages, CR LF line ends;\n"
    "                       html: one self-contained HTML page, in UTF-8\n"
    "      --encoding=ENC   of the text report: cp437, utf-8 or auto (the default):\n"
    "                       UTF-8 to a terminal of a UTF-8 locale, else cp437\n"
    "  -r, --recursive      search directories below directory PATHs too\n"
    "      --mask=GLOB      names taken from directories (default *.cla, any "
    "case)\n" QUILLET_JOBS_HELP
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 every file was read; 1 a file or directory could not be read,\n"
    "or a directory held no matching file (named on standard error); 2 a usage\n"
    "error or an output that cannot be written.\n";

constexpr const char* kListUsage =
    "Usage: quillet list [OPTION]... [--] PATH...\n"
    "List every embed block of the Clarion source files PATH..., one a line, in\n"
    "report order: where it stands, its procedure, its name, its lines and what the\n"
    "report makes of it. A directory stands for the files in it that match the mask.\n"
    "\n"
    "  -o, --output=FILE    write to FILE, replaced once done; \"-\": standard output\n"
    "      --format=FORMAT  text (the default): FILE:LINE: PROCEDURE: NAME (N lines)\n"
    "                       as compilers write messages, for vim -q and Emacs;\n"
    "                       tsv: tab-separated columns under a header row;\n"
    "                       json: JSON Lines, one object per block\n"
    "      --repeats        list as 'report --repeats' reports: a block whose\n"
    "                       name repeats counts as reported\n"
    "      --procedure=GLOB only the blocks of procedures whose name matches GLOB\n"
    "                       (any case; repeatable)\n"
    "      --name=GLOB      only the blocks whose embed name matches GLOB\n"
    "  -r, --recursive      search directories below directory PATHs too\n"
    "      --mask=GLOB      names taken from directories (default *.cla, any "
    "case)\n" QUILLET_JOBS_HELP
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Texts from the sources are written in UTF-8 (read as code page 437).\n"
    "Exit status: as for 'quillet report'.\n";

enum class Command { kReport, kList };

std::string_view CommandName(Command command) {
  return command == Command::kReport ? "report" : "list";
}

void Say(Command command, const std::string& text) {
  SayFor(CommandName(command), text);
}

enum class Format { kText, kHtml, kTsv, kJson };

struct Options {
  bool include_empty = false;
  bool repeats = false;
  bool recursive = false;
  std::string mask;
  Format format = Format::kText;
  TextEncoding encoding = TextEncoding::kAuto;
  std::string output;
  int jobs = 0;  // 0: the default
  BlockFilter blocks;
  std::vector<std::string> paths;
};

enum OwnOption { kIncludeEmpty = kOwnOption };

}  // namespace

const CommandDeclaration& ReportDeclaration() {
  static const CommandDeclaration declaration = [] {
    CommandDeclaration d;
    d.name = "report";
    d.usage = kReportUsage;
    d.options = {Shared(kHelpOption),
                 Shared(kVersionOption),
                 {"include-empty", 0, false, kIncludeEmpty},
                 Shared(kRepeatsOption),
                 Shared(kProcedureOption),
                 Shared(kNameOption),
                 Shared(kFormatOption),
                 Shared(kEncodingOption),
                 Shared(kOutputOption),
                 Shared(kRecursiveOption),
                 Shared(kMaskOption),
                 Shared(kJobsOption)};
    d.formats = {"text", "html"};
    d.check = [](const BatchOptions& options) -> std::string {
      if (options.format == "html" && options.encoding_given &&
          options.encoding == TextEncoding::kCp437) {
        return "the HTML report is always UTF-8; --encoding=cp437 is for the text report";
      }
      return {};
    };
    return d;
  }();
  return declaration;
}

const CommandDeclaration& ListDeclaration() {
  static const CommandDeclaration declaration = [] {
    CommandDeclaration d;
    d.name = "list";
    d.usage = kListUsage;
    d.options = {Shared(kHelpOption),      Shared(kVersionOption),   Shared(kRepeatsOption),
                 Shared(kProcedureOption), Shared(kNameOption),      Shared(kFormatOption),
                 Shared(kOutputOption),    Shared(kRecursiveOption), Shared(kMaskOption),
                 Shared(kJobsOption)};
    d.formats = {"text", "tsv", "json"};
    return d;
  }();
  return declaration;
}

namespace {

// Parses the arguments; returns -1 to go on, or the exit status.
int ParseCommandOptions(Command command, const std::vector<std::string>& args, Options& options) {
  BatchOptions parsed;
  const int status = ParseBatchOptions(
      command == Command::kReport ? ReportDeclaration() : ListDeclaration(), args, parsed);
  if (status >= 0) return status;
  for (const auto& own : parsed.own) {
    if (own.first == kIncludeEmpty) options.include_empty = true;
  }
  options.repeats = parsed.repeats;
  options.recursive = parsed.recursive;
  options.mask = parsed.mask;
  options.format = parsed.format == "html"   ? Format::kHtml
                   : parsed.format == "tsv"  ? Format::kTsv
                   : parsed.format == "json" ? Format::kJson
                                             : Format::kText;
  options.encoding = parsed.encoding;
  options.output = parsed.output;
  options.jobs = parsed.jobs;
  options.blocks = BlockFilter(parsed.procedures, parsed.names);
  options.paths = parsed.operands;
  return -1;
}

// The lines shown of the blocks left out of one file; past them, their number.
constexpr std::size_t kRepeatLinesShown = 5;

// "FILE: N blocks left out ... at lines A, B; --repeats reports them": every line for a few
// blocks, the first few and how many more for many, where 'quillet list' names each.
std::string RepeatNote(const std::string& file, const std::vector<long>& lines) {
  std::string text = QuotedName(file) + ": " + std::to_string(lines.size()) +
                     (lines.size() == 1 ? " block" : " blocks") +
                     " left out for a name reported before in the file, at line" +
                     (lines.size() == 1 ? " " : "s ");
  const std::size_t shown = std::min(lines.size(), kRepeatLinesShown);
  for (std::size_t i = 0; i < shown; ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
  }
  if (shown == lines.size()) return text + "; --repeats reports them";
  return text + " and " + std::to_string(lines.size() - shown) +
         " more; --repeats reports them, 'quillet list' names each";
}

// Blocks left out of a file for a repeated name, said once per file when the run is over. It
// hears only the scanner's events, and does next to nothing for a block that is reported.
class RepeatNotes : public ScanEvents {
 public:
  void FileOpened(std::string_view source_name) override { file_ = source_name; }
  void BlockStarted(const BlockStart& block) override {
    if (block.reported) return;
    if (notes_.empty() || notes_.back().first != file_) notes_.push_back({std::string(file_), {}});
    notes_.back().second.push_back(block.line);
  }
  void Say() const {
    for (const auto& [file, lines] : notes_)
      quillet::Say(Command::kReport, RepeatNote(file, lines));
  }

 private:
  std::string_view file_;  // the run's SourceName, valid while the file is scanned
  std::vector<std::pair<std::string, std::vector<long>>> notes_;
};

// The run's date and time for the HTML page: local time with its offset from UTC as a number
// (a zone's name may be long, translated or in another code page), or UTC from
// SOURCE_DATE_EPOCH when it is set, so that build jobs can make the same page twice. False,
// with `date` the reason, for a SOURCE_DATE_EPOCH that is no number of seconds.
bool RunDate(std::string& date) {
  auto now = static_cast<std::time_t>(System().WallClockSeconds());
  const std::optional<std::string> epoch = System().Environment("SOURCE_DATE_EPOCH");
  const bool utc = epoch.has_value() && !epoch->empty();
  if (utc) {
    const bool digits =
        epoch->size() <= 18 && epoch->find_first_not_of("0123456789") == std::string::npos;
    if (!digits) {
      date = "SOURCE_DATE_EPOCH " + QuotedName(*epoch, true) +
             " is not a number of seconds since 1970-01-01 00:00 UTC";
      return false;
    }
    now = static_cast<std::time_t>(std::stoll(*epoch));
  }
  const std::tm* parts = std::gmtime(&now);
  if (parts == nullptr) {
    date = "an unknown date";
    return true;
  }
  const std::tm universal = *parts;
  std::tm shown = universal;
  std::string zone = "UTC";
  if (!utc) {
    parts = std::localtime(&now);
    if (parts != nullptr) shown = *parts;
    int day = shown.tm_yday - universal.tm_yday;
    if (shown.tm_year != universal.tm_year) day = shown.tm_year > universal.tm_year ? 1 : -1;
    const int minutes =
        (day * 24 + shown.tm_hour - universal.tm_hour) * 60 + shown.tm_min - universal.tm_min;
    char offset[16];
    std::snprintf(offset, sizeof offset, "%c%02d%02d", minutes < 0 ? '-' : '+',
                  std::abs(minutes) / 60, std::abs(minutes) % 60);
    zone = offset;
  }
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M ", &shown) == 0) {
    date = "an unknown date";
    return true;
  }
  date = text + zone;
  return true;
}

// The files of the paths, in order; false when the command is to end with `status`.
bool CollectFiles(Command command, const Options& options, std::vector<std::string>& files,
                  int& status) {
  for (const std::string& path : options.paths) {
    if (!ExpandPath(CommandName(command), path, options.mask, options.recursive, files)) {
      status = kSomeUnread;
    }
  }
  if (OutputIsAnInput(CommandName(command), options.output, files)) {
    status = kUsageOrOutputError;
    return false;
  }
  return true;
}

bool QueueFiles(Command command, const std::vector<std::string>& files, ReportState& state) {
  for (const std::string& file : files) {
    state.TaggedFiles.buffer = file;
    if (!state.TaggedFiles.Append()) {
      Say(command, "too many files: at most " + std::to_string(TaggedFileQueue::kMaxEntries) +
                       " in one run");
      return false;
    }
  }
  return true;
}

// Scans the queued files, naming each that cannot be opened, with a progress line at a terminal.
// `read` counts the files that were.
RunStatus RunFiles(Command command, EmbedReportRun& run, ReportState& state, int& status,
                   long& read) {
  ProgressLine progress_line;
  read = 0;
  const RunStatus result =
      run.RunQueue(state.TaggedFiles, [&](long position, long count, ScanResult scanned) {
        if (scanned == ScanResult::kOpenFailed) {
          progress_line.Clear();
          Say(command, QuotedName(state.Scan.SourceName) + ": " + run.OpenError().message);
          status = kSomeUnread;
        } else {
          ++read;
        }
        progress_line.Show(std::to_string(position) + " of " + std::to_string(count) + " files");
      });
  progress_line.Clear();
  return result;
}

}  // namespace

int RunReportCommand(const std::vector<std::string>& args) {
  Options options;
  if (const int status = ParseCommandOptions(Command::kReport, args, options); status >= 0)
    return status;

  int status = kAllRead;
  std::vector<std::string> files;
  if (!CollectFiles(Command::kReport, options, files, status)) return status;
  const bool to_stdout = options.output == "-";

  auto state = std::make_unique<ReportState>();
  state->SkipEmpty = options.include_empty ? 0 : 1;
  if (!QueueFiles(Command::kReport, files, *state)) return kUsageOrOutputError;

  const bool utf8 =
      options.encoding == TextEncoding::kUtf8 ||
      (options.encoding == TextEncoding::kAuto && to_stdout && StandardOutputIsUtf8Terminal());
  CommandOutput destination(CommandName(Command::kReport), options.output);
  std::unique_ptr<OutputSink> utf8_sink;
  if (utf8 && options.format == Format::kText) utf8_sink = MakeUtf8Sink(destination.Sink());
  // A terminal is sent no control byte of a source, whatever the encoding.
  if (!utf8 && options.format == Format::kText && to_stdout && StandardOutputIsTerminal())
    utf8_sink = MakeCaretSink(destination.Sink());
  OutputSink* output = utf8_sink ? utf8_sink.get() : &destination.Sink();
  std::unique_ptr<EmbedReportWriter> writer;
  TextReportWriter* text_writer = nullptr;
  if (options.format == Format::kHtml) {
    std::string date;
    if (!RunDate(date)) {
      Say(Command::kReport, date);
      return kUsageOrOutputError;
    }
    writer = std::make_unique<HtmlReportWriter>(date);
  } else {
    writer = std::make_unique<TextReportWriter>(state->Scan);
    text_writer = static_cast<TextReportWriter*>(writer.get());
  }
  std::unique_ptr<EmbedReportWriter> filtered;
  if (!options.blocks.TakesAll()) {
    // The scanner's lines then go through the filter, not straight on the pages.
    filtered =
        std::make_unique<FilteredReportWriter>(*writer, options.blocks, options.include_empty);
    text_writer = nullptr;
  }
  ReportProgress progress;  // nothing to show or poll without windows
  EmbedReportRun run(state->Parts(), progress, filtered ? *filtered : *writer);
  run.PrintDirectlyOn(text_writer);
  run.ReportRepeats(options.repeats);
  run.SetJobs(options.jobs > 0 ? options.jobs : DefaultJobs());
  RepeatNotes notes;
  run.AddEvents(notes);
  if (!run.Open(*output)) {
    Say(Command::kReport,
        "cannot create " + ShownOutput(options.output) + ": " + run.OutputError().message);
    return kUsageOrOutputError;
  }
  long read = 0;
  RunStatus result = RunFiles(Command::kReport, run, *state, status, read);
  if (result == RunStatus::kDone) result = run.EndReport();
  if (!run.Close() || result == RunStatus::kOutputFailed) {
    Say(Command::kReport,
        "cannot write " + ShownOutput(options.output) + ": " + run.OutputError().message);
    return destination.Finish(kUsageOrOutputError);
  }
  notes.Say();
  return destination.Finish(status, read == 0);
}

int RunListCommand(const std::vector<std::string>& args) {
  Options options;
  if (const int status = ParseCommandOptions(Command::kList, args, options); status >= 0)
    return status;

  int status = kAllRead;
  std::vector<std::string> files;
  if (!CollectFiles(Command::kList, options, files, status)) return status;

  auto state = std::make_unique<ReportState>();
  if (!QueueFiles(Command::kList, files, *state)) return kUsageOrOutputError;

  const ListFormat format = options.format == Format::kTsv    ? ListFormat::kTsv
                            : options.format == Format::kJson ? ListFormat::kJson
                                                              : ListFormat::kText;
  CommandOutput destination(CommandName(Command::kList), options.output);
  OutputSink* const output = &destination.Sink();
  ErrorState error;
  if (!output->Open(error)) {
    Say(Command::kList, "cannot create " + ShownOutput(options.output) + ": " + error.message);
    return kUsageOrOutputError;
  }
  // Rows are gathered into writes of some size: one write per row would cost more than the scan.
  std::string held(ListHeader(format));
  bool written = true;
  const auto write_held = [&] {
    if (written && !held.empty()) written = output->Write(held, error);
    held.clear();
  };
  BlockList blocks([&](const BlockRow& row) {
    if (!options.blocks.Takes(row.procedure, row.name)) return;
    held += FormatBlockRow(row, format);
    if (held.size() >= 64 * 1024) write_held();
  });
  SilentReportWriter writer;  // the list hears only the scanner's events
  NoOutput nothing;
  ReportProgress progress;
  EmbedReportRun run(state->Parts(), progress, writer);
  run.ReportRepeats(options.repeats);
  run.LocateOnly();
  run.SetJobs(options.jobs > 0 ? options.jobs : DefaultJobs());
  run.AddEvents(blocks);
  run.Open(nothing);
  long read = 0;
  RunFiles(Command::kList, run, *state, status, read);
  run.Close();
  write_held();
  ErrorState close_error;
  if (!output->Close(close_error) && written) {
    error = close_error;
    written = false;
  }
  if (!written) {
    Say(Command::kList, "cannot write " + ShownOutput(options.output) + ": " + error.message);
    return destination.Finish(kUsageOrOutputError);
  }
  return destination.Finish(status, read == 0);
}

}  // namespace quillet
