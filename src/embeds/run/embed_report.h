// embeds/run/ owns the run over the tagged files without windows (one thread or several). It
// uses embeds/scan and below, never a window; the EmbedReport procedure itself, with its
// progress window, is in embeds/interactive/interactive_report.h.
//
// The embed report run: the tagged files, scanned in queue order, become a paginated report
// of 60-line, 80-column pages with a header per procedure, the embed lines, per-procedure
// totals and an end line.
//
// The run is a set of steps that the interactive procedure and the batch command both call:
// construct (set-up), Open, ReportFile or RunQueue, EndReport, Close. A stop asked for through
// ReportProgress comes back as a value; the caller then closes the report (its last page is
// filled) and skips the rest.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "embeds/clarion/text_functions.h"
#include "embeds/scan/scanner.h"
#include "embeds/writers/text_report_writer.h"
#include "platform/base/queues.h"
#include "platform/output/report_service.h"

namespace quillet {

// What a run shows while it works. The batch run shows nothing; the interactive run shows the
// status line, the progress window and polls Esc.
class ReportProgress {
 public:
  virtual ~ReportProgress() = default;
  // "Processing " and the file name, for the bottom screen row.
  virtual void ShowStatus(std::string_view /*status_text*/) {}
  // The spinner character (SpinnerState::SpinnerChar) changed.
  virtual void SpinnerTurned() {}
  // A line of the report was printed; refresh the page and line numbers.
  virtual void LinePrinted(long /*page_no*/, long /*line_no*/) {}
  // Polled after each printed embed line: true stops the whole report.
  virtual bool StopRequested() { return false; }
};

enum class RunStatus {
  kDone,
  kStopped,       // the progress asked to stop
  kOutputFailed,  // the report output could not be written; see OutputError()
};

// The shared parts a report run works on; they belong to the caller and outlive the run.
struct ReportParts {
  ScanState& Scan;
  SpinnerState& Spinner;
  std::uint8_t SkipEmpty = 0;  // "Skip procedures with no embeds"
};

// The shared parts that a run without windows owns: the batch commands' share of the globals.
struct ReportState {
  Queue<std::string> TaggedFiles;  // whole paths, reported in queue order
  std::uint8_t SkipEmpty = 0;
  ScanState Scan;
  SpinnerState Spinner;

  ReportParts Parts() { return {.Scan = Scan, .Spinner = Spinner, .SkipEmpty = SkipEmpty}; }
};

// `jobs` cut to the files that may be open at once now, one a job, with as many descriptors and
// a few more left spare: under a low limit a run opens fewer files at a time instead of failing to
// open some. At least 1.
int JobsWithinOpenFileLimit(int jobs);

class EmbedReportRun : private ScanHost {
 public:
  // Set-up: the run's variables get their start values; the report is the paginated text.
  EmbedReportRun(const ReportParts& parts, ReportProgress& progress);
  // The same run written by `writer`, which must outlive the run.
  EmbedReportRun(const ReportParts& parts, ReportProgress& progress, EmbedReportWriter& writer);
  ~EmbedReportRun() override;
  EmbedReportRun(const EmbedReportRun&) = delete;
  EmbedReportRun& operator=(const EmbedReportRun&) = delete;

  // Opens the report output (page 0, line 1) and starts the run; false when it cannot be opened.
  bool Open(OutputSink& output);
  // Scans the file `path` (the next queue entry) into the report.
  ScanResult ReportFile(std::string_view path);
  // Every entry of the tagged-file queue (whole paths) in order, fetched through its buffer;
  // entries that cannot be fetched are skipped. `file_done` (optional) hears of each file
  // scanned: position, queue size, result. With more than one job, files are scanned on that
  // many threads and written in queue order: the same bytes and calls as one job.
  RunStatus RunQueue(Queue<std::string>& tagged_files,
                     const std::function<void(long, long, ScanResult)>& file_done = {});
  // The number of threads that RunQueue scans on; 1 (the default) scans on the caller's.
  void SetJobs(int jobs) { jobs_ = jobs < 1 ? 1 : jobs; }
  // Why the file scanned last could not be opened, after a result of kOpenFailed.
  const ErrorState& OpenError() const { return open_error_; }
  // Prints the end line.
  RunStatus EndReport();
  // Closes the report output, filling its last page, and the source file. False on a write error.
  bool Close();

  const ErrorState& OutputError() const { return writer_.Error(); }
  long PageNo() const { return writer_.PageNo(); }
  long LineNo() const { return writer_.LineNo(); }
  const EmbedScanner& Scanner() const { return scanner_; }
  // `events` hears the scanner's events too, after the writer; it must outlive the run.
  void AddEvents(ScanEvents& events) { events_.Add(events); }
  // Reports a block whose name repeats in its file as any other block.
  void ReportRepeats(bool on) { scanner_.SetReportRepeats(on); }
  // Prints the lines of blocks straight on `report` (null: through the writer), which must be
  // where the writer prints them: the writer itself, or the printer of a recording writer. The
  // progress then hears of printed lines once for each 64 KiB of a file read.
  void PrintDirectlyOn(TextReportWriter* report) { direct_ = report; }
  // Only locates the blocks, printing none of their lines, for a writer that prints nothing and
  // consumers that hear the events alone (list, extract); the workers of a parallel run too.
  void LocateOnly() { locate_only_ = true; }
  // Scans each file with `scan` in place of the program's scanner; the tests check a plain twin
  // of the scanner against it through the same report this way.
  void ScanWith(std::function<ScanResult(ScanHost&)> scan) { scan_with_ = std::move(scan); }

 private:
  // ScanHost
  void ShowStatus(std::string_view status_text) override;
  void SpinnerTurned() override;
  void StartProcedurePage() override;
  void PrintLineDetail(std::string_view line_text) override;
  void PrintBlankLine() override;
  void PrintEmbedTotal(long embed_count) override;
  bool EmbedLinePrinted() override;
  bool PrintEmbedLine(std::string_view line_text) override;

  RunStatus RunQueueInParallel(Queue<std::string>& tagged_files,
                               const std::function<void(long, long, ScanResult)>& file_done);
  // Plays back calls recorded by a RecordingWriter; false when the progress asked to stop.
  // `printed`: the writer, when the files were printed as parts for it.
  bool Replay(std::string_view recorded, TextReportWriter* printed);

  ScanState& scan_;
  ReportProgress& progress_;
  EmbedScanner scanner_;
  std::unique_ptr<EmbedReportWriter> own_writer_;  // the text writer, when none was given
  EmbedReportWriter& writer_;
  ScanEventStream events_;
  std::function<ScanResult(ScanHost&)> scan_with_;  // empty: the program's scanner
  bool open_failed_ = false;  // the next line is the error line of a file that did not open
  std::uint8_t skip_empty_ = 0;
  int jobs_ = 1;
  TextReportWriter* direct_ = nullptr;
  bool locate_only_ = false;
  ErrorState open_error_;
  std::vector<PageNumberHole> holes_;  // of the part bytes being replayed
};

}  // namespace quillet
