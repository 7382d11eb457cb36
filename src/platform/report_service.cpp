/*
 * Turns report sections into CR LF lines, breaks them into pages and sends them to an output sink.
 * ReportWriter goes through Open, any number of Print calls and Close; Print collects lines in
 * buffer_, and Flush passes them to the sink in large pieces. line_no_ counts the lines used on
 * the current page and decides when a new one starts. The first failure stays in error_ and stops
 * further output until the next Open.
 */
#include "platform/report_service.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/fixed_text.h"

namespace quillet {
namespace {

// Checked after a whole section has been added, so the buffer can grow somewhat past this.
constexpr std::size_t kFlushSize = 64 * 1024;

// One write may take only part of the bytes: if 4096 of 10000 are taken, the loop goes on with the
// other 5904. An interrupted call is simply repeated.
bool WriteAll(int fd, std::string_view bytes, const std::string& name, ErrorState& error) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      error.SetFromErrno(errno, name);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

// Owns its descriptor from Open to Close. The destructor closes one that is still open but cannot
// report a failure, so callers who need to know must call Close.
class FileSink : public OutputSink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)) {}
  ~FileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string Name() const override { return path_; }
  bool Open(ErrorState& error) override {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
      error.SetFromErrno(errno, path_);
      return false;
    }
    return true;
  }
  bool Write(std::string_view bytes, ErrorState& error) override {
    return WriteAll(fd_, bytes, path_, error);
  }
  bool Close(ErrorState& error) override {
    // The member is emptied first, so neither a second Close nor the destructor closes the same
    // number again, even after a failure.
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
};

// Opening and closing do nothing, so the process keeps its standard output after a report ends.
class StandardOutputSink : public OutputSink {
 public:
  std::string Name() const override { return "standard output"; }
  bool Open(ErrorState&) override { return true; }
  bool Write(std::string_view bytes, ErrorState& error) override {
    return WriteAll(STDOUT_FILENO, bytes, Name(), error);
  }
  bool Close(ErrorState&) override { return true; }
};

}  // namespace

std::unique_ptr<OutputSink> MakeFileSink(std::string path) {
  return std::make_unique<FileSink>(std::move(path));
}
std::unique_ptr<OutputSink> MakeStandardOutputSink() {
  return std::make_unique<StandardOutputSink>();
}

ReportField ConstantField(int row, int column, std::string_view text) {
  // The lambda keeps a view, not a copy: the characters must live as long as the field does.
  return {row, column, static_cast<int>(text.size()), FieldKind::kText,
          [text] { return FieldValue{text}; }};
}

ReportWriter::ReportWriter(ReportLayout layout) : layout_(std::move(layout)) {}

ReportWriter::~ReportWriter() {
  // Closing may still write the rest of the last page, so the sink has to outlive an open writer.
  // Call Close directly to learn whether that worked.
  if (IsOpen()) Close();
}

bool ReportWriter::Open(OutputSink& output) {
  error_.Clear();
  page_no_ = 0;
  line_no_ = 1;
  page_open_ = false;
  printed_ = false;
  buffer_.clear();
  if (!output.Open(error_)) return false;
  // Not owned. Set only once the sink has opened, so a failed Open leaves nothing to close.
  output_ = &output;
  return true;
}

bool ReportWriter::Print(int number) {
  if (!IsOpen() || error_.Failed()) return false;
  // Sections are numbered from 1. A number out of range returns false without setting error_, so
  // later calls still work.
  if (number < 1 || number > static_cast<int>(layout_.sections.size())) return false;
  const ReportSection& section = layout_.sections[static_cast<std::size_t>(number - 1)];
  // Printing the header section itself starts a new page at once, without filling up the old one.
  if (number == layout_.page_header) {
    PrintPageHeader();
  } else {
    if (layout_.page_length > 0) {
      if (!page_open_) PrintPageHeader();
      // With a page length of 60 and 58 lines used, a section of 2 still fits; one of 3 makes 61,
      // so two blank lines fill the page and the header opens the next.
      if (line_no_ + section.lines > layout_.page_length) {
        while (line_no_ < layout_.page_length) WriteLine({});
        PrintPageHeader();
      }
    }
    WriteSection(section);
  }
  printed_ = true;
  if (buffer_.size() >= kFlushSize) Flush();
  return !error_.Failed();
}

void ReportWriter::PrintPageHeader() {
  ++page_no_;
  // Reset before the header is written, so that the header's own lines count towards the page.
  line_no_ = 0;
  page_open_ = true;
  if (layout_.page_header > 0)
    WriteSection(layout_.sections[static_cast<std::size_t>(layout_.page_header - 1)]);
}

void ReportWriter::WriteSection(const ReportSection& section) {
  const std::size_t line_width = static_cast<std::size_t>(layout_.width);
  // One text field on one line, as every printed source line is: no need to lay out a line.
  if (section.lines == 1 && section.fields.size() == 1 &&
      section.fields[0].kind == FieldKind::kText && section.fields[0].row == 1 &&
      section.fields[0].value) {
    const ReportField& field = section.fields[0];
    const std::size_t column = static_cast<std::size_t>(field.column - 1);
    std::string_view text;
    // A field that starts beyond the line width prints nothing, and its value is not even asked
    // for.
    if (column < line_width) {
      text = field.value().text;
      text = Clipped(
          text.substr(0, std::min(static_cast<std::size_t>(field.width), line_width - column)));
    }
    // Blank text gets no leading spaces either, so the line stays free of trailing blanks.
    if (!text.empty()) {
      buffer_.append(column, ' ');
      buffer_.append(text);
    }
    buffer_.append("\r\n");
    ++line_no_;
    return;
  }
  for (int row = 1; row <= section.lines; ++row) {
    line_.assign(line_width, ' ');
    std::size_t used = 0;  // the line ends with the last field's last non-blank character
    for (const ReportField& field : section.fields) {
      if (field.row != row || !field.value) continue;
      const FieldValue value = field.value();
      const std::size_t column = static_cast<std::size_t>(field.column - 1);
      const std::size_t width = static_cast<std::size_t>(field.width);
      std::string_view text = value.text;
      char digits[24];
      std::size_t at = column;
      // Numbers are set to the right: 42 in a field at column 10 of width 5 lands at index 9 + 5 -
      // 2 = 12, filling columns 13 and 14.
      if (field.kind == FieldKind::kNumber) {
        const auto result = std::to_chars(digits, digits + sizeof digits, value.number);
        text = std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
        // A number too wide for its field starts at the field's first column.
        if (text.size() < width) at = column + width - text.size();
        // A number is never cut; the line grows past the layout width if it must. Text, below, is
        // cut at the field and at the line width.
        if (line_.size() < at + text.size()) line_.resize(at + text.size(), ' ');
      } else {
        if (column >= line_width) continue;
        text = text.substr(0, std::min(width, line_width - column));
      }
      line_.replace(at, text.size(), text);
      const std::size_t shown = ClippedSize(text);
      // The maximum is needed because fields need not come in column order.
      if (shown > 0) used = std::max(used, at + shown);
    }
    WriteLine(std::string_view(line_).substr(0, used));
  }
}

void ReportWriter::WriteLine(std::string_view text) {
  buffer_.append(Clipped(text));
  buffer_.append("\r\n");
  ++line_no_;
}

bool ReportWriter::Flush() {
  if (error_.Failed() || buffer_.empty()) return !error_.Failed();
  output_->Write(buffer_, error_);
  // Dropped after a failure too; error_ then keeps anything further from being sent.
  buffer_.clear();
  return !error_.Failed();
}

bool ReportWriter::Close() {
  if (!IsOpen()) return !error_.Failed();
  // Fills the last page to its full length, but only if something was printed: 12 lines used of 60
  // give 48 blank ones. This must come before Flush, which sends them.
  if (printed_ && layout_.page_length > 0 && !error_.Failed()) {
    while (line_no_ < layout_.page_length) WriteLine({});
  }
  Flush();
  // Kept apart so that a failing close does not replace an earlier write error, which is the one
  // to report.
  ErrorState close_error;
  if (!output_->Close(close_error) && !error_.Failed()) error_ = close_error;
  output_ = nullptr;
  return !error_.Failed();
}

}  // namespace quillet
