/*
 * Drives the scanner over source files and passes what it finds to a report writer. ReportFile
 * starts a scan, through scan_with_ if that is set; the scanner calls back into this object, whose
 * callbacks print through writer_ and keep the progress display up to date. RunQueue checks for
 * writer errors between files, and a stop asked for by the progress comes back from the scan as
 * kStopped.
 */
#include "embeds/embed_report.h"

#include <string>

namespace quillet {

EmbedReportRun::EmbedReportRun(const ReportParts& parts, ReportProgress& progress)
    : scan_(parts.Scan),
      progress_(progress),
      scanner_(parts.Scan, parts.Spinner, parts.SkipEmpty, *this),
      own_writer_(std::make_unique<TextReportWriter>(parts.Scan)),
      writer_(*own_writer_) {
  events_.Add(writer_);
  scanner_.SetEvents(&events_);
}

// The writer belongs to the caller and must outlive the run, as the destructor still uses it.
EmbedReportRun::EmbedReportRun(const ReportParts& parts, ReportProgress& progress,
                               EmbedReportWriter& writer)
    : scan_(parts.Scan),
      progress_(progress),
      scanner_(parts.Scan, parts.Spinner, parts.SkipEmpty, *this),
      writer_(writer) {
  events_.Add(writer_);
  scanner_.SetEvents(&events_);
}

EmbedReportRun::~EmbedReportRun() {
  if (writer_.IsOpen()) Close();
}

bool EmbedReportRun::Open(OutputSink& output) {
  if (!writer_.Open(output)) return false;
  // Reset only once the output is open; a failed Open leaves the title and the count as they were.
  scan_.ProcedureTitle.Clear();
  scanner_.EmbedCount = 0;
  return true;
}

ScanResult EmbedReportRun::ReportFile(std::string_view path) {
  scan_.SourceName = std::string(path);
  open_failed_ = false;
  writer_.StartFile(scan_.SourceName);
  return scan_with_ ? scan_with_(*this) : scanner_.ScanFile();
}

RunStatus EmbedReportRun::RunQueue(Queue<std::string>& queue,
                                   const std::function<void(long, long, ScanResult)>& file_done) {
  const long size = queue.Count();
  for (long position = 1; position <= size; ++position) {
    if (!queue.Fetch(position)) continue;
    const ScanResult result = ReportFile(queue.buffer);
    // Called before the two checks, so the file in which a stop or an output error came is
    // reported too. Entries that cannot be fetched are not.
    if (file_done) file_done(position, size, result);
    if (result == ScanResult::kStopped) return RunStatus::kStopped;
    if (writer_.Error().Failed()) return RunStatus::kOutputFailed;
  }
  return RunStatus::kDone;
}

RunStatus EmbedReportRun::EndReport() {
  writer_.EndOfReport();
  progress_.LinePrinted(writer_.PageNo(), writer_.LineNo());
  return writer_.Error().Failed() ? RunStatus::kOutputFailed : RunStatus::kDone;
}

bool EmbedReportRun::Close() {
  scan_.SourceFile.Close();
  return writer_.Close();
}

void EmbedReportRun::ShowStatus(std::string_view status_text) {
  progress_.ShowStatus(status_text);
}

void EmbedReportRun::SpinnerTurned() {
  progress_.SpinnerTurned();
}

void EmbedReportRun::StartProcedurePage() {
  // The scanner prints the error page of a file it could not open as a page and one line; only
  // then is the source file closed while a page starts.
  if (!scan_.SourceFile.IsOpen()) {
    // Remembered for the next PrintLineDetail, which then prints its line as the failure message
    // instead of an embed line.
    open_failed_ = true;
    return;
  }
  writer_.StartProcedure(scan_.ProcedureTitle.Clip());
}

void EmbedReportRun::PrintLineDetail(std::string_view line_text) {
  if (open_failed_) {
    // Cleared so that it applies to one line only.
    open_failed_ = false;
    writer_.FileFailed(line_text, scan_.SourceFile.Error());
    return;
  }
  writer_.EmbedLine(line_text);
}

void EmbedReportRun::PrintBlankLine() {
  writer_.BlankLine();
}

void EmbedReportRun::PrintEmbedTotal(long embed_count) {
  writer_.EmbedTotal(embed_count);
}

bool EmbedReportRun::EmbedLinePrinted() {
  progress_.LinePrinted(writer_.PageNo(), writer_.LineNo());
  return progress_.StopRequested();
}

}  // namespace quillet
