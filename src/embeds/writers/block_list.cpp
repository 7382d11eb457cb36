#include "embeds/writers/block_list.h"

#include <utility>

#include "embeds/text/json_text.h"
#include "embeds/text/utf8_text.h"

namespace quillet {
namespace {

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

std::string TextLine(const BlockRow& row) {
  std::string line = ShownPath(row.file) + ":" + std::to_string(row.line) + ": " +
                     (row.procedure.empty() ? std::string("(before the first procedure)")
                                            : ShownUtf8(row.procedure)) +
                     ": " + ShownUtf8(row.name) + " (" + std::to_string(row.lines) +
                     (row.lines == 1 ? " line" : " lines");
  switch (row.state) {
    case BlockState::kReported:
      break;
    case BlockState::kRepeatedName:
      line += "; left out, its name was reported at line " + std::to_string(row.name_line);
      break;
    case BlockState::kUnterminated:
      line += "; no ENDEMBED before the end of the file";
      break;
  }
  return line + ")\n";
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

void BlockList::BlockStarted(const BlockStart& block) {
  blocks_.push_back({procedure_, procedure_line_, std::string(block.name), block.line,
                     block.first_line, block.reported, 0});
}

void BlockList::BlockEnded(long line) {
  for (std::size_t i = first_open_; i < blocks_.size(); ++i) blocks_[i].end_line = line;
  first_open_ = blocks_.size();
}

void BlockList::FileEnded(long lines) {
  for (const Block& block : blocks_) {
    BlockRow row;
    row.file = file_;
    row.line = block.line;
    row.end_line = block.end_line;
    row.procedure = block.procedure;
    row.procedure_line = block.procedure_line;
    row.name = block.name;
    row.lines = BlockLineCount(block.line, block.end_line, lines);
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
