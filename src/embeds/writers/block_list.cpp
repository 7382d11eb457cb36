/*
 * Collects the blocks of one file from the scan events, hands them on as rows once the file has
 * been read, and formats a row as text, TSV or JSON. FileOpened resets the state, ProcedureHeader
 * sets the procedure that later blocks are filed under, BlockEnded fills in end lines, and
 * FileEnded derives the state and runs the callback for each block. Rows wait until then because a
 * block's end line and the file's length come after its start.
 */
#include "embeds/writers/block_list.h"

#include <string>
#include <utility>

#include "embeds/text/json_text.h"
#include "embeds/text/utf8_text.h"

namespace quillet {
namespace {

// For TSV, where 0, meaning none, leaves the cell empty.
std::string Number(long n) {
  return n == 0 ? std::string() : std::to_string(n);
}

// Tab, line ends and the backslash written as escapes, so a field never splits its row.
std::string TsvField(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string JsonNumber(long n) {
  return n == 0 ? std::string("null") : std::to_string(n);
}

// The file's name as shown, kept from the row before: the rows of a file come together, and
// a tree's list has a row for each of hundreds of thousands of blocks.
const std::string& ShownFile(std::string_view file) {
  thread_local std::string last_file;
  thread_local std::string last_shown;
  // An empty name equals the initial last_file, so it is converted on each call; otherwise a first
  // row with an empty name would get a last_shown that was never filled.
  if (file != last_file || last_file.empty()) {
    last_file = file;
    last_shown = ShownPath(file);
  }
  return last_shown;
}

// Built in one string: a row is short, and its pieces as strings of their own cost more than
// writing it.
std::string TextLine(const BlockRow& row) {
  std::string line;
  line.reserve(160);
  line += ShownFile(row.file);
  line += ':';
  line += std::to_string(row.line);
  line += ": ";
  if (row.procedure.empty()) {
    line += "(before the first procedure)";
  } else {
    // kAllShown turns a tab or line end in the title into its picture, so the row stays on one
    // line.
    AppendUtf8(line, row.procedure, ControlBytes::kAllShown);
  }
  line += ": ";
  AppendUtf8(line, row.name, ControlBytes::kAllShown);
  line += " (";
  line += std::to_string(row.lines);
  line += row.lines == 1 ? " line" : " lines";
  switch (row.state) {
    case BlockState::kReported:
      break;
    case BlockState::kRepeatedName:
      line += "; left out, its name was reported at line ";
      line += std::to_string(row.name_line);
      break;
    case BlockState::kUnterminated:
      line += "; no ENDEMBED before the end of the file";
      break;
  }
  line += ")\n";
  return line;
}

}  // namespace

std::string_view StateWord(BlockState state) {
  switch (state) {
    case BlockState::kReported:
      return "reported";
    case BlockState::kRepeatedName:
      return "repeated";
    case BlockState::kUnterminated:
      return "unterminated";
  }
  return "reported";
}

BlockList::BlockList(std::function<void(const BlockRow&)> row_done)
    : row_done_(std::move(row_done)) {}

void BlockList::FileOpened(std::string_view source_name) {
  file_ = source_name;
  procedure_.clear();
  procedure_line_ = 0;
  blocks_.clear();
  first_open_ = 0;
}

void BlockList::ProcedureHeader(long line, std::string_view title) {
  procedure_ = title;
  procedure_line_ = line;
}

// The procedure and the block's name are copied, since the rows are made later, when procedure_
// may have changed. end_line starts at 0 and stays so if no ENDEMBED follows.
void BlockList::BlockStarted(const BlockStart& block) {
  blocks_.push_back({procedure_, procedure_line_, std::string(block.name), block.line,
                     block.first_line, block.reported, 0});
}

void BlockList::BlockEnded(long line) {
  // One ENDEMBED line goes to all blocks still waiting, so it may close several. With blocks 0 to
  // 3 stored and first_open_ at 2, blocks 2 and 3 get this line and first_open_ becomes 4.
  for (std::size_t i = first_open_; i < blocks_.size(); ++i) blocks_[i].end_line = line;
  first_open_ = blocks_.size();
}

void BlockList::FileEnded(long lines) {
  for (const Block& block : blocks_) {
    // The row's views point into file_ and blocks_, so a callback that keeps a row has to copy the
    // texts: blocks_ is cleared after the loop.
    BlockRow row;
    row.file = file_;
    row.line = block.line;
    row.end_line = block.end_line;
    row.procedure = block.procedure;
    row.procedure_line = block.procedure_line;
    row.name = block.name;
    row.lines = BlockLineCount(block.line, block.end_line, lines);
    // Left out is tested first: such a block counts as repeated even when it has no end line.
    row.state = !block.reported       ? BlockState::kRepeatedName
                : block.end_line == 0 ? BlockState::kUnterminated
                                      : BlockState::kReported;
    row.name_line = block.name_line;
    row_done_(row);
  }
  blocks_.clear();
  first_open_ = 0;
}

std::string BlockRowJsonFields(const BlockRow& row) {
  return "\"file\":" + JsonString(IsUtf8(row.file) ? std::string(row.file) : ShownUtf8(row.file)) +
         ",\"line\":" + std::to_string(row.line) + ",\"end_line\":" + JsonNumber(row.end_line) +
         ",\"procedure\":" + JsonString(ShownUtf8(row.procedure)) +
         ",\"procedure_line\":" + JsonNumber(row.procedure_line) +
         ",\"name\":" + JsonString(ShownUtf8(row.name)) +
         ",\"lines\":" + std::to_string(row.lines) + ",\"state\":\"" +
         std::string(StateWord(row.state)) + "\",\"name_line\":" + std::to_string(row.name_line);
}

std::string_view ListHeader(ListFormat format) {
  return format == ListFormat::kTsv
             ? "file\tline\tend_line\tprocedure\tprocedure_line\tname\tlines\tstate\tname_line\n"
             : "";
}

std::string FormatBlockRow(const BlockRow& row, ListFormat format) {
  switch (format) {
    case ListFormat::kText:
      return TextLine(row);
    case ListFormat::kTsv:
      // The order of the fields has to follow ListHeader. Here name_line is written even when it
      // is 0, unlike end_line and procedure_line.
      return TsvField(ShownPath(row.file)) + "\t" + std::to_string(row.line) + "\t" +
             Number(row.end_line) + "\t" + TsvField(ShownUtf8(row.procedure)) + "\t" +
             Number(row.procedure_line) + "\t" + TsvField(ShownUtf8(row.name)) + "\t" +
             std::to_string(row.lines) + "\t" + std::string(StateWord(row.state)) + "\t" +
             std::to_string(row.name_line) + "\n";
    case ListFormat::kJson:
      return "{" + BlockRowJsonFields(row) + "}\n";
  }
  return {};
}

}  // namespace quillet
