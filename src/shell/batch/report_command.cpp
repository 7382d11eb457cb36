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
    "@OPTIONS@\n"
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
    "@OPTIONS@\n"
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

// The report's formats, in the order of its declaration's.
enum class ReportFormat { kText, kHtml };

struct ReportOptions : BatchOptions {
  bool include_empty = false;
};

enum OwnOption { kIncludeEmpty = kOwnOption };

}  // namespace

const CommandDeclaration& ReportDeclaration() {
  static const CommandDeclaration declaration = [] {
    CommandDeclaration d;
    d.name = "report";
    d.usage = kReportUsage;
    d.summary =
        "  report   write the report without windows; its options:\n"
        "           [-o FILE] [--include-empty] [--repeats] [--procedure=GLOB]\n"
        "           [--name=GLOB] [--format=text|html] [--encoding=auto|cp437|utf-8]\n"
        "           [-r] [--mask=GLOB] [-j N]\n";
    d.options = WithSourceOptions(
        {Shared(kOutputOption),
         OwnFlag(kIncludeEmpty, "include-empty", "also list procedures that have no embeds",
                 &ReportOptions::include_empty),
         Shared(kRepeatsOption)
             .Help("also report blocks whose name the file has had before\n"
                   "(left out by default, and named on standard error)"),
         Shared(kProcedureOption), Shared(kNameOption),
         Shared(kFormatOption)
             .Help("text (the default): 60-line pages, CR LF line ends;\n"
                   "html: one self-contained HTML page, in UTF-8"),
         Shared(kEncodingOption)
             .Help("of the text report: cp437, utf-8 or auto (the default):\n"
                   "UTF-8 to a terminal of a UTF-8 locale, else cp437")});
    d.formats = {"text", "html"};
    d.check = [](const BatchOptions& options) -> std::string {
      if (options.format.As<ReportFormat>() == ReportFormat::kHtml && options.encoding_given &&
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
    d.summary =
        "  list     one line per embed block: file, line, procedure, name, lines, state;\n"
        "           its options: [-o FILE] [--format=text|tsv|json] [--repeats] [-r]\n"
        "           [--procedure=GLOB] [--name=GLOB] [--mask=GLOB] [-j N]\n";
    d.options =
        WithSourceOptions({Shared(kOutputOption),
                           Shared(kFormatOption)
                               .Help("text (the default): FILE:LINE: PROCEDURE: NAME (N lines)\n"
                                     "as compilers write messages, for vim -q and Emacs;\n"
                                     "tsv: tab-separated columns under a header row;\n"
                                     "json: JSON Lines, one object per block"),
                           Shared(kRepeatsOption)
                               .Help("list as 'report --repeats' reports: a block whose\n"
                                     "name repeats counts as reported"),
                           Shared(kProcedureOption), Shared(kNameOption)});
    // In the order of ListFormat.
    d.formats = {"text", "tsv", "json"};
    return d;
  }();
  return declaration;
}

namespace {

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
bool CollectFiles(Command command, const BatchOptions& options, std::vector<std::string>& files,
                  int& status) {
  for (const std::string& path : options.operands) {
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
          Say(command, QuotedName(state.Scan.SourceName) + ": " +
                           SourceOpenError(state.Scan.SourceName, run.OpenError().message));
          status = kSomeUnread;
        } else {
          ++read;
        }
        progress_line.Show(std::to_string(position) + " of " + std::to_string(count) + " files");
      });
  progress_line.Clear();
  return result;
}

// The report of the queued files, by its writer: the text pages or the HTML page, through the
// block filter when blocks are chosen.
class ReportRun : public OutputRun {
 public:
  // `html_date` is the HTML page's date; none for the text report.
  ReportRun(const ReportOptions& options, ReportState& state,
            const std::optional<std::string>& html_date, int status)
      : options_(options),
        state_(state),
        blocks_(options.procedures, options.names),
        status_(status) {
    TextReportWriter* text_writer = nullptr;
    if (html_date) {
      writer_ = std::make_unique<HtmlReportWriter>(*html_date);
    } else {
      auto text = std::make_unique<TextReportWriter>(state.Scan);
      text_writer = text.get();
      writer_ = std::move(text);
    }
    if (!blocks_.TakesAll()) {
      // The scanner's lines then go through the filter, not straight on the pages.
      filtered_ = std::make_unique<FilteredReportWriter>(*writer_, blocks_, options.include_empty);
      text_writer = nullptr;
    }
    run_ = std::make_unique<EmbedReportRun>(state.Parts(), progress_,
                                            filtered_ ? *filtered_ : *writer_);
    run_->PrintDirectlyOn(text_writer);
    run_->ReportRepeats(options.repeats);
    run_->SetJobs(options.jobs > 0 ? options.jobs : DefaultJobs());
    run_->AddEvents(notes_);
  }

  bool Open(OutputSink& sink, ErrorState& error) override {
    const bool to_stdout = options_.output == "-";
    const bool text = options_.format.As<ReportFormat>() == ReportFormat::kText;
    const bool utf8 =
        options_.encoding == TextEncoding::kUtf8 ||
        (options_.encoding == TextEncoding::kAuto && to_stdout && StandardOutputIsUtf8Terminal());
    if (utf8 && text) sink_ = MakeUtf8Sink(sink);
    // A terminal is sent no control byte of a source, whatever the encoding.
    if (!utf8 && text && to_stdout && StandardOutputIsTerminal()) sink_ = MakeCaretSink(sink);
    if (run_->Open(sink_ ? *sink_ : sink)) return true;
    error = run_->OutputError();
    return false;
  }

  int Run() override {
    result_ = RunFiles(Command::kReport, *run_, state_, status_, read_);
    if (result_ == RunStatus::kDone) result_ = run_->EndReport();
    return status_;
  }

  bool Close(ErrorState& error) override {
    if (run_->Close() && result_ != RunStatus::kOutputFailed) return true;
    error = run_->OutputError();
    return false;
  }

  void Done() override { notes_.Say(); }
  bool ReadNothing() const override { return read_ == 0; }
  std::string_view Work() const override { return "make the report"; }

 private:
  const ReportOptions& options_;
  ReportState& state_;
  BlockFilter blocks_;
  std::unique_ptr<EmbedReportWriter> writer_;
  std::unique_ptr<EmbedReportWriter> filtered_;
  ReportProgress progress_;  // nothing to show or poll without windows
  RepeatNotes notes_;
  std::unique_ptr<OutputSink> sink_;  // the output in UTF-8, or with control bytes shown
  std::unique_ptr<EmbedReportRun> run_;
  int status_;
  RunStatus result_ = RunStatus::kDone;
  long read_ = 0;
};

// The block list: a row per block taken, gathered into writes of some size.
class ListRun : public OutputRun {
 public:
  ListRun(const BatchOptions& options, ReportState& state, int status)
      : options_(options),
        state_(state),
        format_(options.format.As<ListFormat>()),
        filter_(options.procedures, options.names),
        status_(status) {}

  bool Open(OutputSink& sink, ErrorState& error) override { return output_.Open(sink, error); }

  int Run() override {
    output_.Add(ListHeader(format_));
    BlockList blocks([&](const BlockRow& row) {
      if (filter_.Takes(row.procedure, row.name)) output_.Add(FormatBlockRow(row, format_));
    });
    SilentReportWriter writer;  // the list hears only the scanner's events
    NoOutput nothing;
    ReportProgress progress;
    EmbedReportRun run(state_.Parts(), progress, writer);
    run.ReportRepeats(options_.repeats);
    run.LocateOnly();
    run.SetJobs(options_.jobs > 0 ? options_.jobs : DefaultJobs());
    run.AddEvents(blocks);
    run.Open(nothing);
    RunFiles(Command::kList, run, state_, status_, read_);
    run.Close();
    return status_;
  }

  bool Close(ErrorState& error) override { return output_.Close(error); }
  bool ReadNothing() const override { return read_ == 0; }
  std::string_view Work() const override { return "list the blocks"; }

 private:
  const BatchOptions& options_;
  ReportState& state_;
  ListFormat format_;
  BlockFilter filter_;
  HeldOutput output_;
  int status_;
  long read_ = 0;
};

// The options, the files and their queue of a report or a list; false when the command is to
// end with `status`.
bool Prepare(Command command, const std::vector<std::string>& args, ReportOptions& options,
             ReportState& state, int& status) {
  status = ParseBatchOptions(command == Command::kReport ? ReportDeclaration() : ListDeclaration(),
                             args, options);
  if (status >= 0) return false;
  status = kAllRead;
  std::vector<std::string> files;
  if (!CollectFiles(command, options, files, status)) return false;
  if (!QueueFiles(command, files, state)) {
    status = kUsageOrOutputError;
    return false;
  }
  return true;
}

}  // namespace

int RunReportCommand(const std::vector<std::string>& args) {
  ReportOptions options;
  auto state = std::make_unique<ReportState>();
  int status = 0;
  if (!Prepare(Command::kReport, args, options, *state, status)) return status;
  state->SkipEmpty = options.include_empty ? 0 : 1;
  std::optional<std::string> html_date;
  if (options.format.As<ReportFormat>() == ReportFormat::kHtml) {
    std::string date;
    if (!RunDate(date)) {
      Say(Command::kReport, date);
      return kUsageOrOutputError;
    }
    html_date = date;
  }
  CommandOutput destination(CommandName(Command::kReport), options.output);
  ReportRun run(options, *state, html_date, status);
  return RunToOutput(destination, run);
}

int RunListCommand(const std::vector<std::string>& args) {
  ReportOptions options;
  auto state = std::make_unique<ReportState>();
  int status = 0;
  if (!Prepare(Command::kList, args, options, *state, status)) return status;
  CommandOutput destination(CommandName(Command::kList), options.output);
  ListRun run(options, *state, status);
  return RunToOutput(destination, run);
}

}  // namespace quillet
