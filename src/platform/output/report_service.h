// platform/output/ owns where a report goes: the report service and its pages, devices and ports,
// temporary report files. It uses platform/files, os and base, never a display or a window.
//
// The report service: a layout of numbered sections of fields, printed in pages to an output.
//
// Every line written ends with CR LF; trailing blanks of a line are dropped. With a page
// length, the page header section is printed automatically before the first section of a
// page and whenever a section would not fit, the page before being filled with empty lines,
// and closing fills the last page. Write errors are kept in Error() and end the output: later
// prints do nothing and return false.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error_state.h"
#include "platform/base/fixed_text.h"

namespace quillet {

// Where the report's bytes go. The report service buffers, so an output sees few writes.
// Each operation returns false and sets `error` (errno code and message, file = the output's
// name) when it fails; a failed output is not used again.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // The name shown in messages ("standard output", a path, a device).
  virtual std::string Name() const = 0;
  // Opens the output, creating or emptying a file.
  virtual bool Open(ErrorState& error) = 0;
  // Writes all of `bytes`.
  virtual bool Write(std::string_view bytes, ErrorState& error) = 0;
  // Writes all of `pieces` in turn, as one Write of their bytes would (a file writes them with
  // one call where it can).
  virtual bool WriteGathered(const std::vector<std::string_view>& pieces, ErrorState& error) {
    for (const std::string_view piece : pieces) {
      if (!piece.empty() && !Write(piece, error)) return false;
    }
    return true;
  }
  // Ends the output; the last chance for a deferred write error to show.
  virtual bool Close(ErrorState& error) = 0;
};

// A named file, created (mode 0666 less the umask) or emptied by Open.
std::unique_ptr<OutputSink> MakeFileSink(std::string path);
// The open descriptor `fd`, which the sink owns and Close closes; `name` is shown in messages.
std::unique_ptr<OutputSink> MakeDescriptorSink(int fd, std::string name);
// The process's standard output; Close flushes but leaves it open.
std::unique_ptr<OutputSink> MakeStandardOutputSink();

// The value of a field when its section is printed.
struct FieldValue {
  std::string_view text;
  long number = 0;
};

enum class FieldKind {
  kText,      // left-aligned, cut to the width and blank-padded
  kConstant,  // a text that never changes (ConstantField): asked for once
  kNumber,    // decimal, right-aligned; a wider number is printed whole from the first column
};

struct ReportField {
  int row = 1;     // line within the section, from 1
  int column = 1;  // from 1
  int width = 0;
  FieldKind kind = FieldKind::kText;
  std::function<FieldValue()> value;
};

struct ReportSection {
  int lines = 1;
  std::vector<ReportField> fields;
};

// A field that always shows `text`.
ReportField ConstantField(int row, int column, std::string_view text);

struct ReportLayout {
  int width = 80;
  int page_length = 60;                 // 0 = no pages
  std::vector<ReportSection> sections;  // section n is sections[n - 1]
  int page_header = 0;                  // the section printed at the top of every page; 0 = none
};

// A page number of a part (pages printed apart, see PagedReport::OpenPart): `length` bytes at
// `offset` of the part's bytes show the part's page `page`, right-aligned in `width` columns.
struct PageNumberHole {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t width = 0;
  long page = 0;
};

// Where a part ended: its pages, and the line of its last page.
struct PartEnd {
  long pages = 0;
  long line_no = 0;
  bool printed = false;
};

// The page rules of a report: its sections printed in pages of its layout, headers and
// footers at the page breaks, through one buffer to an OutputSink.
class PagedReport {
 public:
  // Buffered bytes are written once there are this many.
  static constexpr std::size_t kFlushSize = 64 * 1024;
  // Part bytes are written from where they are, with their page numbers, from this many on.
  static constexpr std::size_t kDirectPart = 16 * 1024;

  explicit PagedReport(ReportLayout layout);
  ~PagedReport();

  // Opens `output`: page 0, line 1, no page open. False with Error() set when it fails.
  bool Open(OutputSink& output);
  bool IsOpen() const { return output_ != nullptr; }
  // Prints section `number` by the page rules.
  bool Print(int number);
  // Prints section `number`, one line of one text field, showing `text` in place of the field's
  // value: the common line needs no call through the field.
  bool PrintText(int number, std::string_view text) {
    const std::size_t index = static_cast<std::size_t>(number - 1);
    if (index < single_text_field_.size() && output_ && !error_.Failed() && FitsOnOpenPage(index))
      return PrintOnOpenPage(index, text);
    return PrintTextByPageRules(number, text);
  }
  // PrintText for a text without trailing blanks that fits its field, as the lines of a block
  // are: they need no cut.
  bool PrintFittingText(int number, std::string_view text) {
    const std::size_t index = static_cast<std::size_t>(number - 1);
    if (index < single_text_field_.size() && output_ && !error_.Failed() && FitsOnOpenPage(index) &&
        single_text_field_[index].column == 0 && text.size() <= single_text_field_[index].room) {
      PutLine(text);
      printed_ = true;
      return buffered_ < kFlushSize || Flush();
    }
    return PrintText(number, text);
  }
  // Lines written in place, for a caller that prints many lines of one-field sections at column
  // 1 whose texts fit: it writes `text` CR LF at `out` and counts `line_no` while
  // `line_no < page_length` and `out < end`, and otherwise gives the lines back and prints
  // through the page rules. Nothing else may print while the lines are out.
  struct LineCursor {
    char* out = nullptr;
    char* end = nullptr;  // a line of up to kCursorLine bytes fits before it, and room after it
    long line_no = 0;
    long page_length = 0;
    // Ends the line whose `size` bytes stand at `out`.
    void EndLine(std::size_t size) {
      out[size] = '\r';
      out[size + 1] = '\n';
      out += size + 2;
      ++line_no;
    }
  };
  static constexpr std::size_t kCursorLine = 256;
  // False when lines cannot be written in place now (no open page, an error, no pages).
  bool TakeLines(LineCursor& cursor) {
    if (!output_ || error_.Failed() || !page_open_ || layout_.page_length <= 0) return false;
    cursor.out = buffer_.data() + buffered_;
    cursor.end = buffer_.data() + kFlushSize;
    cursor.line_no = line_no_;
    cursor.page_length = layout_.page_length;
    return true;
  }
  void GiveBackLines(const LineCursor& cursor) {
    if (cursor.line_no != line_no_) printed_ = true;
    buffered_ = static_cast<std::size_t>(cursor.out - buffer_.data());
    line_no_ = cursor.line_no;
    if (buffered_ >= kFlushSize) Flush();
  }
  // Fills the last page when anything was printed, then closes the output.
  bool Close();

  // Parts: pages printed on their own, as if the report started there, and later written into
  // the report whose pages they continue. A part starts with a page header, as a report's first
  // print is, and the page header's number fields show its page number.
  //
  // Opens `output` for a part: page 0, line 1, and the page numbers of headers noted as holes.
  bool OpenPart(OutputSink& output);
  // The holes of the bytes written to the output so far (offsets from the part's start).
  std::vector<PageNumberHole> TakeHoles() { return std::exchange(holes_, {}); }
  // Writes what is held and ends the part, without filling its last page.
  PartEnd EndPart();
  // Writes the bytes of a part that follow its first `offset` bytes, its holes filled with the
  // page numbers they have here: the part's pages follow the ones printed so far.
  void AppendPart(std::string_view bytes, std::size_t offset,
                  const std::vector<PageNumberHole>& holes);
  // The part is written; printing goes on after its last line.
  void EndAppendedPart(const PartEnd& end);

  long PageNo() const { return page_no_; }
  long LineNo() const { return line_no_; }
  const ErrorState& Error() const { return error_; }

 private:
  // Where a one-field, one-line text section puts its text.
  struct SingleTextField {
    bool single = false;
    bool quick = false;      // single, and not the page header
    std::size_t column = 0;  // 0-based
    std::size_t room = 0;    // how much of the text shows; 0 when the column is off the line
  };

  // The page rules' usual case: a one-line, one-field section other than the page header, and
  // an open page with room for it (or no pages). Such a line needs nothing else of the rules.
  bool FitsOnOpenPage(std::size_t index) const {
    return single_text_field_[index].quick &&
           (layout_.page_length <= 0 || (page_open_ && line_no_ < layout_.page_length));
  }
  bool PrintOnOpenPage(std::size_t index, std::string_view text) {
    WriteSingleTextField(single_text_field_[index], text);
    printed_ = true;
    return buffered_ < kFlushSize || Flush();
  }
  bool PrintByPageRules(std::size_t index, const std::string_view* text = nullptr);
  bool PrintTextByPageRules(int number, std::string_view text);
  void PrintPageHeader();
  void WriteSection(const ReportSection& section);
  // A section of one text field on one line, as every printed source line is.
  void WriteSingleTextField(const SingleTextField& field, std::string_view text) {
    text = Clipped(text.substr(0, std::min(text.size(), field.room)));
    const std::size_t indent = text.empty() ? 0 : field.column;
    char* out = Reserve(indent + text.size() + 2);
    if (indent > 0) std::memset(out, ' ', indent);
    out += indent;
    fixed_text_detail::Copy(out, text.data(), text.size());
    out += text.size();
    out[0] = '\r';
    out[1] = '\n';
    buffered_ += indent + text.size() + 2;
    ++line_no_;
  }
  void WriteLine(std::string_view text);
  // Buffers `text`, which needs no clipping, as a line.
  void PutLine(std::string_view text) {
    char* out = Reserve(text.size() + 2);
    fixed_text_detail::Copy(out, text.data(), text.size());
    out[text.size()] = '\r';
    out[text.size() + 1] = '\n';
    buffered_ += text.size() + 2;
    ++line_no_;
  }
  // Room for `count` more bytes after the buffered ones.
  char* Reserve(std::size_t count) {
    if (buffer_.size() - buffered_ < count) Grow(count);
    return buffer_.data() + buffered_;
  }
  void Grow(std::size_t count);
  bool Flush();

  ReportLayout layout_;
  OutputSink* output_ = nullptr;
  long page_no_ = 0;
  long line_no_ = 0;
  bool page_open_ = false;
  bool printed_ = false;
  std::vector<SingleTextField> single_text_field_;  // by section index
  // For each section, the fields of each of its lines, in layout order.
  std::vector<std::vector<std::vector<std::size_t>>> row_fields_;
  // For each section, the texts of its constant fields, by field.
  std::vector<std::vector<std::string_view>> constant_text_;
  std::string buffer_;  // its first buffered_ bytes wait to be written
  std::size_t buffered_ = 0;
  std::string line_;
  ErrorState error_;
  bool part_ = false;             // printing a part: page numbers are noted as holes
  std::size_t part_written_ = 0;  // bytes of the part handed to the output before buffer_'s
  std::vector<PageNumberHole> holes_;
  long part_base_ = -1;  // pages before the part being appended; -1 when none is
  // The pieces of the part bytes being appended, and the page numbers between them.
  std::vector<std::string_view> pieces_;
  std::string numbers_;
};

}  // namespace quillet
