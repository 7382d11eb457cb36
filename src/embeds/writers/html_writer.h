// The embed report as one self-contained HTML page: a title with the run's date and totals, a
// table of contents by file, procedure and block, each procedure's embed blocks in its own
// section, each block under its name with its place in the source and a gutter of source line
// numbers. Blocks left out for a repeated name are listed under their procedure.
//
// The page needs nothing from outside (no script, fonts or images; a content security policy
// forbids them) and follows the reader's light or dark preference; printed, every procedure
// starts a new page. Every byte taken from a source file is escaped.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/writers/embed_report_writer.h"

namespace quillet {

class HtmlReportWriter : public EmbedReportWriter {
 public:
  // `run_date` is shown as given, in the title and the heading.
  explicit HtmlReportWriter(std::string run_date);
  ~HtmlReportWriter() override;

  bool Open(OutputSink& output) override;
  bool IsOpen() const override { return output_ != nullptr; }
  void StartFile(std::string_view source_name) override;
  void FileFailed(std::string_view error_line, const ErrorState& reason) override;
  void StartProcedure(std::string_view title) override;
  void EmbedLine(std::string_view line_text) override;
  void BlankLine() override;
  void EmbedTotal(long embed_count) override;
  void EndOfReport() override;
  // ScanEvents: where blocks stand.
  void ProcedureHeader(long line, std::string_view title) override;
  void BlockStarted(const BlockStart& block) override;
  void BlockEnded(long line) override;
  void FileEnded(long lines) override;
  // The page is written here, when its totals are known.
  bool Close() override;
  const ErrorState& Error() const override { return error_; }

 private:
  struct Block {
    std::string name;  // as read, code page 437
    long line = 0;
    long first_line = 0;  // of the block reported under this name
    bool reported = true;
    long id = 0;
  };
  struct Procedure {
    std::string title;  // as read, code page 437
    long embeds = 0;
    std::vector<Block> blocks;
  };
  struct File {
    std::string name;
    std::string failure;  // why it could not be opened; empty when it was read
    std::vector<Procedure> procedures;
  };

  File& CurrentFile();
  void OpenFileSection(std::string_view classes, std::string_view heading_class);
  void OpenBlockLines();
  void CloseBlockLines();
  void WriteLeftOut();
  // A procedure that has only blocks left out gets a section for them.
  void ShowLeftOutOnly();
  void EndProcedure();
  void EndFile();
  void HoldBody();
  void ScratchFailed();
  bool WriteHeldBody();
  std::string Head() const;
  bool WriteContents();

  std::string run_date_;
  OutputSink* output_ = nullptr;
  ErrorState error_;
  std::vector<File> files_;
  long procedure_count_ = 0;
  // The sections wait until the totals for the title are known: the last part in memory, the
  // rest in an unnamed scratch file, so that a large report takes little memory.
  std::string body_;
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, CloseFile> scratch_;
  bool scratch_failed_ = false;
  bool in_file_ = false;
  bool file_section_open_ = false;
  bool in_procedure_ = false;
  bool in_lines_ = false;
  bool ended_ = false;
  // Blocks left out since the last procedure section opened, waiting for it.
  std::vector<Block> left_out_;
  std::string header_title_;  // of the last procedure header read
  long block_count_ = 0;
  bool in_block_ = false;      // a reported block's lines are coming
  long block_first_line_ = 0;  // of the reported block whose lines are shown; 0 for none
  long next_line_ = 0;         // the source line of the block's next line
};

}  // namespace quillet
