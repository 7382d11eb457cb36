#include "embeds/writers/filtered_writer.h"

#include <utility>

namespace quillet {

FilteredReportWriter::FilteredReportWriter(EmbedReportWriter& inner, BlockFilter filter,
                                           bool include_empty)
    : inner_(inner), filter_(std::move(filter)), include_empty_(include_empty) {}

void FilteredReportWriter::StartFile(std::string_view source_name) {
  held_ = started_ = in_block_ = taking_ = false;
  taken_ = gap_ = 0;
  title_.clear();
  inner_.StartFile(source_name);
}

void FilteredReportWriter::ProcedureHeader(long line, std::string_view title) {
  // The scanner's title of the procedure, for a block before its page (one left out for its
  // name has none).
  title_ = title;
  inner_.ProcedureHeader(line, title);
}

void FilteredReportWriter::StartProcedure(std::string_view title) {
  title_ = title;
  held_ = true;
  started_ = false;
  taken_ = gap_ = 0;
}

void FilteredReportWriter::BlockStarted(const BlockStart& block) {
  const bool taken = filter_.Takes(title_, block.name);
  if (!block.reported) {
    // Left out for its name: no lines of it are printed, and the scanner reads on as outside
    // any block.
    if (taken) inner_.BlockStarted(block);
    return;
  }
  in_block_ = true;
  taking_ = taken;
  if (!taking_) {
    gap_ = 0;
    return;
  }
  if (held_ && !started_) {
    inner_.StartProcedure(title_);
    started_ = true;
    gap_ = 0;  // the page stands in place of the gap
  }
  for (; gap_ > 0; --gap_) inner_.BlankLine();
  ++taken_;
  inner_.BlockStarted(block);
}

void FilteredReportWriter::EmbedLine(std::string_view line_text) {
  if (taking_) inner_.EmbedLine(line_text);
}

void FilteredReportWriter::BlankLine() {
  if (in_block_) {
    if (taking_) inner_.BlankLine();
  } else {
    ++gap_;
  }
}

void FilteredReportWriter::BlockEnded(long line) {
  inner_.BlockEnded(line);
  in_block_ = taking_ = false;
}

void FilteredReportWriter::EmbedTotal(long) {
  in_block_ = taking_ = false;
  if (started_) {
    inner_.EmbedTotal(taken_);
  } else if (held_ && include_empty_ && filter_.TakesProcedure(title_)) {
    inner_.StartProcedure(title_);
    inner_.EmbedTotal(0);
  }
  held_ = started_ = false;
  taken_ = gap_ = 0;
}

}  // namespace quillet
