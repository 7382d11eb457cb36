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
#include <string_view>

#include "embeds/scanner.h"
#include "platform/report_service.h"
#include "shell/globals.h"

namespace quillet {

// What a run shows while it works. The batch run shows nothing; the interactive run shows the
// status line, the progress window and polls Esc.
class ReportProgress {
 public:
  virtual ~ReportProgress() = default;
  // "Processing " and the file name, for the bottom screen row.
  virtual void ShowStatus(std::string_view /*status_text*/) {}
  // The spinner character (GlobalState::SpinnerChar) changed.
  virtual void SpinnerTurned() {}
  // A line of the report was printed; refresh the page and line numbers.
  virtual void LinePrinted(long /*page_no*/, long /*line_no*/) {}
  // Polled after each printed embed line: true stops the whole report.
  virtual bool StopRequested() { return false; }
};

// The report's sections, by number.
enum ReportSectionNumber : int {
  kPageHeader = 1,
  kLineDetail = 2,
  kEndOfReport = 3,
  kEmbedTotal = 4,
  kBlankLine = 5,
};

enum class RunStatus {
  kDone,
  kStopped,       // the progress asked to stop
  kOutputFailed,  // the report output could not be written; see OutputError()
};

class EmbedReportRun : private ScanHost {
 public:
  // Set-up: the run's variables get their start values and the layout is bound to them.
  EmbedReportRun(GlobalState& globals, ReportProgress& progress);
  ~EmbedReportRun() override;
  EmbedReportRun(const EmbedReportRun&) = delete;
  EmbedReportRun& operator=(const EmbedReportRun&) = delete;

  // Opens the report output (page 0, line 1) and starts the run; false when it cannot be opened.
  bool Open(OutputSink& output);
  // Scans the file `path` (the next queue entry) into the report.
  ScanResult ReportFile(std::string_view path);
  // Every entry of the tagged-file queue in order; entries that cannot be fetched are skipped.
  // `file_done` (optional) hears of each file scanned: position, queue size, result.
  RunStatus RunQueue(const std::function<void(long, long, ScanResult)>& file_done = {});
  // Prints the end line.
  RunStatus EndReport();
  // Closes the report output, filling its last page, and the source file. False on a write error.
  bool Close();

  const ErrorState& OutputError() const { return report_.Error(); }
  long PageNo() const { return report_.PageNo(); }
  long LineNo() const { return report_.LineNo(); }
  const EmbedScanner& Scanner() const { return scanner_; }

 private:
  static ReportLayout MakeLayout(EmbedReportRun& run);

  // ScanHost
  void ShowStatus(std::string_view status_text) override;
  void SpinnerTurned() override;
  void StartProcedurePage() override;
  void PrintLineDetail(std::string_view line_text) override;
  void PrintBlankLine() override;
  void PrintEmbedTotal(long embed_count) override;
  bool EmbedLinePrinted() override;

  GlobalState& globals_;
  ReportProgress& progress_;
  EmbedScanner scanner_;
  FixedText<1> PageEject;
  FixedText<1> GapChar;
  std::string_view line_text_;
  long total_count_ = 0;
  ReportWriter report_;
};

}  // namespace quillet
