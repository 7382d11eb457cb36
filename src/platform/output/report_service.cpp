/*
 * Lays numbered sections of fields out as lines, collects the lines in one buffer and hands it to
 * an output sink once kFlushSize bytes are waiting. The constructor works out tables for each
 * section, so that a print can choose between a short path for one-field lines on an open page and
 * the full page rules. Both paths advance buffered_ and line_no_, which the flushes and page
 * breaks depend on. A part is printed between OpenPart and EndPart with its header page numbers
 * noted as holes; AppendPart then fills them in for the receiving report, and EndAppendedPart
 * moves that report's page and line on.
 */
#include "platform/output/report_service.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include "platform/base/windows_files.h"
#else
#include <sys/uio.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/base/fixed_text.h"
#include "platform/base/write_all.h"

namespace quillet {
namespace {

// A flush's worth and room for the section that passes it.
constexpr std::size_t kBufferSize = PagedReport::kFlushSize + 16 * 1024;
// A LineCursor writes without Reserve and may begin a line just before kFlushSize, so a whole
// cursor line must still fit behind that mark.
static_assert(kBufferSize >= PagedReport::kFlushSize + PagedReport::kCursorLine);

// The value callback is part of the test because the short paths call it unchecked. A constant
// does not qualify, so a one-constant section takes the general path in WriteSection.
bool IsSingleTextField(const ReportSection& section) {
  return section.lines == 1 && section.fields.size() == 1 &&
         section.fields[0].kind == FieldKind::kText && section.fields[0].row == 1 &&
         section.fields[0].value;
}

#ifndef _WIN32
// Writes all of `pieces` to `fd` with as few calls as it can, going on after short writes and
// interrupted ones, as WriteAll does.
bool WriteAllGathered(int fd, const std::vector<std::string_view>& pieces, const std::string& name,
                      ErrorState& error) {
  // writev accepts a limited number of pieces in one call, so a long list goes out in rounds: 300
  // non-empty pieces need at least three.
  constexpr std::size_t kBatch = 128;
  iovec batch[kBatch];
  std::size_t next = 0, written = 0;  // `written` bytes of pieces[next] are written
  for (;;) {
    // Passes over finished and empty pieces, so the batch below starts with at least one byte to
    // write and a result of 0 really means no progress.
    while (next < pieces.size() && written == pieces[next].size()) {
      ++next;
      written = 0;
    }
    if (next == pieces.size()) return true;
    std::size_t count = 0;
    for (std::size_t i = next; i < pieces.size() && count < kBatch; ++i) {
      const std::size_t skip = i == next ? written : 0;
      // iovec has no const form; writev only reads from the pointer.
      batch[count].iov_base = const_cast<char*>(pieces[i].data() + skip);
      batch[count].iov_len = pieces[i].size() - skip;
      ++count;
    }
    const ssize_t done = ::writev(fd, batch, static_cast<int>(count));
    if (done <= 0) {
      // A write of nothing without an error is a descriptor that would block.
      const int error_number = done == 0 ? EAGAIN : errno;
      if (error_number == EINTR) continue;
      error.SetFromErrno(error_number, name);
      return false;
    }
    // A short write can end inside a piece. With pieces of 5, 3 and 4 bytes and 6 written, the
    // first is used up and `written` becomes 1, so the next round starts at the second byte of the
    // second piece.
    for (auto left = static_cast<std::size_t>(done); left > 0;) {
      const std::size_t rest = pieces[next].size() - written;
      if (left < rest) {
        written += left;
        break;
      }
      left -= rest;
      ++next;
      written = 0;
    }
  }
}
#endif

// Owns its descriptor, whether opened from a path or handed in; fd_ is -1 whenever there is
// nothing to close.
class FileSink : public OutputSink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)) {}
  FileSink(int fd, std::string name) : path_(std::move(name)), fd_(fd), given_(true) {}
  ~FileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string Name() const override { return path_; }
  bool Open(ErrorState& error) override {
    if (given_) return fd_ >= 0;
#ifdef _WIN32
    fd_ = CreateOutputFile(path_, error);
    if (fd_ < 0) return false;
#else
    // O_CLOEXEC keeps the descriptor out of programs started by exec, and O_NOCTTY keeps a path
    // that names a terminal from becoming the controlling one.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
      error.SetFromErrno(errno, path_);
      return false;
    }
#endif
    return true;
  }
  bool Write(std::string_view bytes, ErrorState& error) override {
    return WriteAll(fd_, bytes, path_, error);
  }
#ifndef _WIN32
  bool WriteGathered(const std::vector<std::string_view>& pieces, ErrorState& error) override {
    return WriteAllGathered(fd_, pieces, path_, error);
  }
#endif
  bool Close(ErrorState& error) override {
    // The descriptor is forgotten before the result is known: after a failed close the destructor
    // must not close the same number again, which may by then belong to another file.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) {
      error.SetFromErrno(errno, path_);
      return false;
    }
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool given_ = false;
};

class StandardOutputSink : public OutputSink {
 public:
  std::string Name() const override { return "standard output"; }
  bool Open(ErrorState&) override { return true; }
  bool Write(std::string_view bytes, ErrorState& error) override {
    return WriteAll(STDOUT_FILENO, bytes, Name(), error);
  }
  bool Close(ErrorState&) override { return true; }
#ifndef _WIN32
  bool WriteGathered(const std::vector<std::string_view>& pieces, ErrorState& error) override {
    return WriteAllGathered(STDOUT_FILENO, pieces, Name(), error);
  }
#endif
};

}  // namespace

std::unique_ptr<OutputSink> MakeFileSink(std::string path) {
  return std::make_unique<FileSink>(std::move(path));
}
std::unique_ptr<OutputSink> MakeDescriptorSink(int fd, std::string name) {
  return std::make_unique<FileSink>(fd, std::move(name));
}
std::unique_ptr<OutputSink> MakeStandardOutputSink() {
  return std::make_unique<StandardOutputSink>();
}

// The callback holds a view, not a copy, and PagedReport keeps that view too, so the characters of
// `text` must outlive the report.
ReportField ConstantField(int row, int column, std::string_view text) {
  return {row, column, static_cast<int>(text.size()), FieldKind::kConstant,
          [text] { return FieldValue{text}; }};
}

// The three tables run parallel to layout_.sections by index, so the sections must not be added
// to, removed or reordered afterwards.
PagedReport::PagedReport(ReportLayout layout) : layout_(std::move(layout)) {
  const std::size_t line_width = static_cast<std::size_t>(layout_.width);
  for (const ReportSection& section : layout_.sections) {
    SingleTextField single;
    if (IsSingleTextField(section)) {
      const ReportField& field = section.fields[0];
      single.single = true;
      // This section's entry is not pushed yet, so size() + 1 is its number counted from 1. The
      // page header is never quick, because printing it has to start a page.
      single.quick = layout_.page_header != static_cast<int>(single_text_field_.size() + 1);
      single.column = static_cast<std::size_t>(field.column - 1);
      // A column off the line leaves room at 0, and no text shows. On a line of 12, column 10 with
      // width 5 gives column 9 and room 3.
      if (single.column < line_width)
        single.room = std::min(static_cast<std::size_t>(field.width), line_width - single.column);
    }
    single_text_field_.push_back(single);
    std::vector<std::vector<std::size_t>> rows(
        static_cast<std::size_t>(std::max(section.lines, 0)));
    for (std::size_t i = 0; i < section.fields.size(); ++i) {
      const ReportField& field = section.fields[i];
      // Fields outside the section's lines or without a callback are dropped here, which lets
      // WriteSection call value() unchecked. A row left without fields prints as an empty line.
      if (field.row >= 1 && field.row <= section.lines && field.value)
        rows[static_cast<std::size_t>(field.row - 1)].push_back(i);
    }
    row_fields_.push_back(std::move(rows));
    std::vector<std::string_view> constants(section.fields.size());
    for (std::size_t i = 0; i < section.fields.size(); ++i) {
      const ReportField& field = section.fields[i];
      if (field.kind == FieldKind::kConstant && field.value) constants[i] = field.value().text;
    }
    constant_text_.push_back(std::move(constants));
  }
}

// A report still open is closed here, last page filled, so its sink must outlive it. An error at
// this point is lost; call Close first to learn of it.
PagedReport::~PagedReport() {
  // Reached while a throw (memory run out) ends the run, a failing write must not throw again:
  // that would end the program before anything is cleaned up.
  try {
    if (IsOpen()) Close();
  } catch (...) {
  }
}

bool PagedReport::Open(OutputSink& output) {
  part_ = false;
  part_base_ = -1;
  error_.Clear();
  page_no_ = 0;
  line_no_ = 1;
  page_open_ = false;
  printed_ = false;
  buffered_ = 0;
  if (buffer_.size() < kBufferSize) buffer_.resize(kBufferSize);
  if (!output.Open(error_)) return false;
  output_ = &output;
  return true;
}

// Open clears part_, so the part's state can only be set after it.
bool PagedReport::OpenPart(OutputSink& output) {
  if (!Open(output)) return false;
  part_ = true;
  part_written_ = 0;
  holes_.clear();
  return true;
}

// The sink is not closed, and clearing output_ keeps the destructor from filling the last page,
// which the receiving report goes on with.
PartEnd PagedReport::EndPart() {
  Flush();
  PartEnd end{page_no_, line_no_, printed_};
  output_ = nullptr;
  return end;
}

// May be called block by block with the same list of holes: those not wholly inside the block are
// passed over. The holes must be in rising order of offset, as each one filled moves `offset` past
// itself.
void PagedReport::AppendPart(std::string_view bytes, std::size_t offset,
                             const std::vector<PageNumberHole>& holes) {
  if (!IsOpen() || error_.Failed()) return;
  // page_no_ stays put until EndAppendedPart, so later blocks of the part count from the same
  // base.
  if (part_base_ < 0) part_base_ = page_no_;
  // A block of bytes is written from where it is, its page numbers between its pieces: copying
  // it into the buffer would gain nothing.
  const bool direct = bytes.size() >= kDirectPart;
  if (direct) {
    // Lines still in the buffer come before the part and must go out first, since its bytes bypass
    // the buffer.
    if (!Flush()) return;
    pieces_.clear();
    numbers_.clear();
    std::size_t room = 0;  // the numbers' views stay valid: numbers_ does not grow past it
    for (const PageNumberHole& hole : holes) room += hole.width + 24;
    numbers_.reserve(room);
  }
  const std::size_t end = offset + bytes.size();
  for (const PageNumberHole& hole : holes) {
    if (hole.offset < offset || hole.offset + hole.length > end) continue;
    const std::size_t before = hole.offset - offset;
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, part_base_ + hole.page);
    const auto count = static_cast<std::size_t>(result.ptr - digits);
    // With 3 pages before it, the part's page 9 becomes 12: one blank and two digits in width 3.
    // In width 1 it takes two bytes where one stood, and the line grows.
    const std::size_t pad = count < hole.width ? hole.width - count : 0;
    if (direct) {
      pieces_.push_back(bytes.substr(0, before));
      const std::size_t at = numbers_.size();
      numbers_.append(pad, ' ');
      numbers_.append(digits, count);
      pieces_.push_back(std::string_view(numbers_).substr(at));
    } else {
      if (before > 0) std::memcpy(Reserve(before), bytes.data(), before);
      buffered_ += before;
      char* out = Reserve(pad + count);
      std::memset(out, ' ', pad);
      std::memcpy(out + pad, digits, count);
      buffered_ += pad + count;
    }
    // Keeps `offset` at the part position of the first byte left. For a block from 40 and a hole
    // at 100 of length 3, `before` is 60 and `offset` becomes 103.
    bytes.remove_prefix(before + hole.length);
    offset = hole.offset + hole.length;
  }
  if (direct) {
    pieces_.push_back(bytes);
    output_->WriteGathered(pieces_, error_);
    return;
  }
  if (!bytes.empty()) std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
  buffered_ += bytes.size();
  if (buffered_ >= kFlushSize) Flush();
}

void PagedReport::EndAppendedPart(const PartEnd& end) {
  if (end.printed) {
    // Without any appended bytes no base was taken, and the current page serves instead. A base of
    // 3 and a part of 2 pages give page 5.
    page_no_ = (part_base_ < 0 ? page_no_ : part_base_) + end.pages;
    line_no_ = end.line_no;
    page_open_ = true;
    printed_ = true;
  }
  part_base_ = -1;
}

bool PagedReport::Print(int number) {
  if (!IsOpen() || error_.Failed()) return false;
  if (number < 1 || number > static_cast<int>(layout_.sections.size())) return false;
  const std::size_t index = static_cast<std::size_t>(number - 1);
  // Most prints are one line of one field on a page that has room for it.
  if (FitsOnOpenPage(index))
    return PrintOnOpenPage(index, layout_.sections[index].fields[0].value().text);
  return PrintByPageRules(index);
}

bool PagedReport::PrintTextByPageRules(int number, std::string_view text) {
  if (!IsOpen() || error_.Failed()) return false;
  // PrintText passes numbers out of range on to here: 0 wraps to a huge index there, fails its
  // bound check and is refused by this line.
  if (number < 1 || number > static_cast<int>(layout_.sections.size())) return false;
  const std::size_t index = static_cast<std::size_t>(number - 1);
  if (!single_text_field_[index].single) return Print(number);
  if (FitsOnOpenPage(index)) return PrintOnOpenPage(index, text);
  return PrintByPageRules(index, &text);
}

// A null `text` means the field's own value is asked for.
bool PagedReport::PrintByPageRules(std::size_t index, const std::string_view* text) {
  const int number = static_cast<int>(index + 1);
  const ReportSection& section = layout_.sections[index];
  if (number == layout_.page_header) {
    PrintPageHeader();
  } else {
    if (layout_.page_length > 0) {
      if (!page_open_) PrintPageHeader();
      if (line_no_ + section.lines > layout_.page_length) {
        while (line_no_ < layout_.page_length) WriteLine({});
        PrintPageHeader();
      }
    }
    if (single_text_field_[index].single) {
      WriteSingleTextField(single_text_field_[index],
                           text ? *text : section.fields[0].value().text);
    } else {
      WriteSection(section);
    }
  }
  printed_ = true;
  if (buffered_ >= kFlushSize) Flush();
  return !error_.Failed();
}

void PagedReport::PrintPageHeader() {
  // Counted up before the header is written, so a header field that reads PageNo() shows the new
  // page.
  ++page_no_;
  line_no_ = 0;
  page_open_ = true;
  if (layout_.page_header > 0)
    WriteSection(layout_.sections[static_cast<std::size_t>(layout_.page_header - 1)]);
}

// The buffer may move, which ends the use of pointers taken from it earlier, a LineCursor's among
// them.
void PagedReport::Grow(std::size_t count) {
  buffer_.resize(buffered_ + count + kBufferSize);
}

void PagedReport::WriteSection(const ReportSection& section) {
  if (IsSingleTextField(section)) {
    // The index comes from the address, so `section` must be an element of layout_.sections and
    // not a copy.
    const auto index = static_cast<std::size_t>(&section - layout_.sections.data());
    WriteSingleTextField(single_text_field_[index], section.fields[0].value().text);
    return;
  }
  const std::size_t line_width = static_cast<std::size_t>(layout_.width);
  const bool note_holes =
      part_ && layout_.page_header > 0 &&
      &section == &layout_.sections[static_cast<std::size_t>(layout_.page_header - 1)];
  const auto number = static_cast<std::size_t>(&section - layout_.sections.data());
  const auto& rows = row_fields_[number];
  const auto& constants = constant_text_[number];
  for (const std::vector<std::size_t>& fields : rows) {
    if (fields.empty()) {
      WriteLine({});
      continue;
    }
    line_.assign(line_width, ' ');
    const std::size_t holes_before = holes_.size();
    std::size_t used = 0;  // the line ends with the last field's last character
    for (const std::size_t index : fields) {
      const ReportField* field = &section.fields[index];
      const FieldValue value =
          field->kind == FieldKind::kConstant ? FieldValue{constants[index]} : field->value();
      const std::size_t column = static_cast<std::size_t>(field->column - 1);
      const std::size_t width = static_cast<std::size_t>(field->width);
      std::string_view text = value.text;
      char digits[24];
      std::size_t at = column;
      if (field->kind == FieldKind::kNumber) {
        const auto result = std::to_chars(digits, digits + sizeof digits, value.number);
        text = std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
        // A number too wide for its field starts at the field's first column.
        if (text.size() < width) at = column + width - text.size();
        // Numbers are not cut at the line's width: six digits in column 10, width 3, stretch a
        // line of 12 to 15.
        if (line_.size() < at + text.size()) line_.resize(at + text.size(), ' ');
        // Offsets within the line for now; made the part's once the line is written.
        if (note_holes) holes_.push_back({column, at - column + text.size(), width, page_no_});
      } else {
        if (column >= line_width) continue;
        text = text.substr(0, std::min(width, line_width - column));
      }
      fixed_text_detail::Copy(line_.data() + at, text.data(), text.size());
      // A field's trailing blanks are left to WriteLine, which drops the line's in one walk.
      if (!text.empty()) used = std::max(used, at + text.size());
    }
    // Taken before WriteLine moves buffered_. With 65540 bytes written and 30 buffered, a hole at
    // 0-based column 2 ends up at offset 65572.
    const std::size_t line_start = part_written_ + buffered_;
    WriteLine(std::string_view(line_).substr(0, used));
    for (std::size_t i = holes_before; i < holes_.size(); ++i) holes_[i].offset += line_start;
  }
}

void PagedReport::WriteLine(std::string_view text) {
  PutLine(Clipped(text));
}

bool PagedReport::Flush() {
  if (error_.Failed() || buffered_ == 0) return !error_.Failed();
  output_->Write(std::string_view(buffer_.data(), buffered_), error_);
  // The buffer counts as handed over even when the write fails; moving both counts together keeps
  // hole offsets measured from the part's start.
  part_written_ += buffered_;
  buffered_ = 0;
  return !error_.Failed();
}

bool PagedReport::Close() {
  if (!IsOpen()) return !error_.Failed();
  if (printed_ && layout_.page_length > 0 && !error_.Failed()) {
    while (line_no_ < layout_.page_length) WriteLine({});
  }
  Flush();
  // The sink is closed even after a failed write, with an error state of its own, so that the
  // first error is the one kept.
  ErrorState close_error;
  if (!output_->Close(close_error) && !error_.Failed()) error_ = close_error;
  output_ = nullptr;
  return !error_.Failed();
}

}  // namespace quillet
