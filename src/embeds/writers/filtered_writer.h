// A report of only some blocks: a writer in front of another that passes on the blocks a
// BlockFilter takes, with their procedures' pages, the gaps between them and totals that count
// them, and nothing of the rest.
#pragma once

#include <string>
#include <string_view>

#include "embeds/writers/block_filter.h"
#include "embeds/writers/embed_report_writer.h"

namespace quillet {

class FilteredReportWriter : public EmbedReportWriter {
 public:
  // `inner` must outlive this writer. With `include_empty` a procedure that has no block taken
  // is shown with its total of 0, as a procedure without embeds is, when its name is taken.
  FilteredReportWriter(EmbedReportWriter& inner, BlockFilter filter, bool include_empty);

  bool Open(OutputSink& output) override { return inner_.Open(output); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  void StartFile(std::string_view source_name) override;
  void FileFailed(std::string_view error_line, const ErrorState& reason) override {
    inner_.FileFailed(error_line, reason);
  }
  void StartProcedure(std::string_view title) override;
  void EmbedLine(std::string_view line_text) override;
  void BlankLine() override;
  void EmbedTotal(long embed_count) override;
  void EndOfReport() override { inner_.EndOfReport(); }
  bool Close() override { return inner_.Close(); }
  const ErrorState& Error() const override { return inner_.Error(); }
  long PageNo() const override { return inner_.PageNo(); }
  long LineNo() const override { return inner_.LineNo(); }

  void FileOpened(std::string_view source_name) override { inner_.FileOpened(source_name); }
  void ProcedureHeader(long line, std::string_view title) override;
  void BlockStarted(const BlockStart& block) override;
  void BlockEnded(long line) override;
  void FileEnded(long lines) override { inner_.FileEnded(lines); }

 private:
  EmbedReportWriter& inner_;
  BlockFilter filter_;
  bool include_empty_;
  std::string title_;     // of the procedure whose page is held back
  bool held_ = false;     // its page waits for a block that is taken
  bool started_ = false;  // its page was passed on
  long taken_ = 0;        // its blocks passed on
  long gap_ = 0;          // blank lines held between blocks
  bool in_block_ = false;
  bool taking_ = false;  // the block being read is passed on
};

}  // namespace quillet
