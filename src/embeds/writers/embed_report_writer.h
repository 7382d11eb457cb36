// The writers of an embed report run. The run scans once and tells its writer what it found, in
// report order; each writer turns that into one output format: the paginated text
// (text_report_writer.h), HTML (html_writer.h), the block list (block_list.h) or nothing
// (silent_writer.h).
//
// writers/ owns the output formats of a run; it may use clarion/, text/ and platform's base,
// files and output, never the scanner, the run or any window.
#pragma once

#include <string_view>

#include "embeds/clarion/scan_events.h"
#include "platform/base/error_state.h"
#include "platform/output/report_service.h"

namespace quillet {

// What a report run tells its writer. Per file: StartFile, then either FileFailed or, for each
// reported procedure, StartProcedure, its EmbedLine and BlankLine calls and EmbedTotal. Once at
// the end: EndOfReport (left out when the run was stopped), then Close. A writer that shows
// where blocks stand also hears the scanner's events, between those calls.
class EmbedReportWriter : public ScanEvents {
 public:
  ~EmbedReportWriter() override = default;
  // Opens `output`; false with Error() set when it cannot be opened.
  virtual bool Open(OutputSink& output) = 0;
  virtual bool IsOpen() const = 0;
  // A tagged file is about to be scanned.
  virtual void StartFile(std::string_view source_name) = 0;
  // The file could not be opened: `error_line` is the report's line for it, `reason` the error.
  virtual void FileFailed(std::string_view error_line, const ErrorState& reason) = 0;
  // A procedure with something to report begins; a blank title means lines before any header.
  virtual void StartProcedure(std::string_view title) = 0;
  // A line of an embed block, trailing blanks removed.
  virtual void EmbedLine(std::string_view line_text) = 0;
  // An empty line: an empty source line inside a block, or one of the two between blocks.
  virtual void BlankLine() = 0;
  // The procedure ends with `embed_count` embeds.
  virtual void EmbedTotal(long embed_count) = 0;
  virtual void EndOfReport() = 0;
  // Writes what is still held and closes the output; false on a write error (see Error()).
  virtual bool Close() = 0;
  // The first write or open error; once set, the writer writes nothing more.
  virtual const ErrorState& Error() const = 0;
  // Page and line of a paginated writer, for the progress display; 0 for the others.
  virtual long PageNo() const { return 0; }
  virtual long LineNo() const { return 0; }
};

}  // namespace quillet
