// Every embed block of a run, one row each, with where it stands and what the report made of
// it: the consumer of the scanner's events behind `quillet list` and the note on blocks left
// out for a repeated name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/clarion/scan_events.h"

namespace quillet {

enum class BlockState {
  kReported,
  kRepeatedName,  // left out: the file reported a block of this name before
  kUnterminated,  // reported, but the file ended inside it
};

// The state's word in the listings: "reported", "repeated" or "unterminated".
std::string_view StateWord(BlockState state);

// One block. Lines are 1-based; 0 means none.
struct BlockRow {
  std::string_view file;
  long line = 0;      // of its EMBED(
  long end_line = 0;  // of its ENDEMBED; 0 when the file ends inside the block
  std::string_view
      procedure;  // code page 437, as the report's header shows it; empty before the first
  long procedure_line = 0;
  std::string_view name;  // code page 437
  long lines = 0;         // the lines the report prints (or would print) for the block
  BlockState state = BlockState::kReported;
  long name_line = 0;  // the EMBED( line of the file's first block of this name
};

// The fields of `row`'s JSON object, without its braces: "file" to "name_line".
std::string BlockRowJsonFields(const BlockRow& row);

// Collects the rows of a file and hands them on, in report order, when the file has been read.
class BlockList : public ScanEvents {
 public:
  explicit BlockList(std::function<void(const BlockRow&)> row_done);

  void FileOpened(std::string_view source_name) override;
  void ProcedureHeader(long line, std::string_view title) override;
  void BlockStarted(const BlockStart& block) override;
  void BlockEnded(long line) override;
  void FileEnded(long lines) override;

 private:
  struct Block {
    std::string procedure;
    long procedure_line;
    std::string name;
    long line;
    long name_line;
    bool reported;
    long end_line;
  };

  std::function<void(const BlockRow&)> row_done_;
  std::string file_;
  std::string procedure_;
  long procedure_line_ = 0;
  std::vector<Block> blocks_;
  std::size_t first_open_ = 0;  // blocks_ from here on wait for their ENDEMBED
};

enum class ListFormat { kText, kTsv, kJson };

// The header line of a format ("" for none), with its line end.
std::string_view ListHeader(ListFormat format);
// `row` as a line of `format`, with its line end. Texts from the source become UTF-8; the
// file name stays as given in text and tsv (editors open it by those bytes), and in JSON is
// shown as UTF-8 when it is, as code page 437 otherwise.
std::string FormatBlockRow(const BlockRow& row, ListFormat format);

}  // namespace quillet
