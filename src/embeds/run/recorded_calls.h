// A report run's calls to its writer and the scanner's events, kept as bytes: a file scanned on
// another thread records them, and the run replays them in file order into its own writer, so
// the report holds the same bytes whatever thread scanned the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "embeds/writers/text_report_writer.h"

namespace quillet {

enum class RecordedCall : std::uint8_t {
  kStartFile,
  kFileFailed,
  kStartProcedure,
  kEmbedLine,
  kBlankLine,
  kEmbedTotal,
  kFileOpened,
  kProcedureHeader,
  kBlockStarted,
  kBlockEnded,
  kFileEnded,
  kReportBytes,  // bytes of a file's pages printed as a part, with their page-number holes
  kPartEnd,
};

// Records what a writer hears. Every kHandOverSize bytes recorded, and at HandOver, the bytes
// are offered to `hand_over`, which may take them (leaving `bytes` empty, or holding a spare
// buffer's allocation for the next ones) or leave them to grow; it may wait until they can be
// taken. `file_end` tells HandOver's offer, which must be taken.
//
// With a text writer to print on (SetPrinter), the report's calls are printed there as a part
// and its bytes recorded (see PrintedBytes); the file's start and open error are recorded too,
// for the run's messages.
class RecordingWriter : public EmbedReportWriter {
 public:
  static constexpr std::size_t kHandOverSize = 64 * 1024;

  explicit RecordingWriter(std::function<void(std::string& bytes, bool file_end)> hand_over)
      : hand_over_(std::move(hand_over)) {}

  void SetPrinter(TextReportWriter* printer) { printer_ = printer; }

  bool Open(OutputSink&) override { return true; }
  bool IsOpen() const override { return false; }
  void StartFile(std::string_view source_name) override {
    Call(RecordedCall::kStartFile);
    Text(source_name);
  }
  void FileFailed(std::string_view error_line, const ErrorState& reason) override {
    Call(RecordedCall::kFileFailed);
    Text(error_line);
    Number(reason.code);
    Text(reason.message);
    Text(reason.file);
    if (printer_ != nullptr) printer_->FileFailed(error_line, reason);
  }
  void StartProcedure(std::string_view title) override {
    if (printer_ != nullptr) return printer_->StartProcedure(title);
    Call(RecordedCall::kStartProcedure);
    Text(title);
  }
  // The usual call: a line of at most 80 characters, so its length takes one byte.
  void EmbedLine(std::string_view line_text) override {
    if (printer_ != nullptr) return printer_->EmbedLine(line_text);
    if (line_text.size() > 255) line_text = line_text.substr(0, 255);
    const std::size_t at = bytes_.size();
    bytes_.resize(at + 2 + line_text.size());
    bytes_[at] = static_cast<char>(RecordedCall::kEmbedLine);
    bytes_[at + 1] = static_cast<char>(line_text.size());
    if (!line_text.empty()) std::memcpy(bytes_.data() + at + 2, line_text.data(), line_text.size());
    if (bytes_.size() >= offer_at_) Offer(false);
  }
  void BlankLine() override {
    if (printer_ != nullptr) return printer_->BlankLine();
    Call(RecordedCall::kBlankLine);
  }
  void EmbedTotal(long embed_count) override {
    if (printer_ != nullptr) return printer_->EmbedTotal(embed_count);
    Call(RecordedCall::kEmbedTotal);
    Number(embed_count);
  }
  void EndOfReport() override {}
  bool Close() override { return true; }
  const ErrorState& Error() const override { return error_; }

  void FileOpened(std::string_view source_name) override {
    Call(RecordedCall::kFileOpened);
    Text(source_name);
  }
  void ProcedureHeader(long line, std::string_view title) override {
    Call(RecordedCall::kProcedureHeader);
    Number(line);
    Text(title);
  }
  void BlockStarted(const BlockStart& block) override {
    Call(RecordedCall::kBlockStarted);
    Number(block.line);
    Number(block.first_line);
    Number(block.reported ? 1 : 0);
    Text(block.name);
  }
  void BlockEnded(long line) override {
    Call(RecordedCall::kBlockEnded);
    Number(line);
  }
  void FileEnded(long lines) override {
    Call(RecordedCall::kFileEnded);
    Number(lines);
  }

  // Bytes of the part printed on the printer, `offset` bytes into it, with their holes.
  void PrintedBytes(std::string_view bytes, std::size_t offset,
                    const std::vector<PageNumberHole>& holes) {
    Call(RecordedCall::kReportBytes);
    Number(static_cast<long>(offset));
    Text(bytes);
    Number(static_cast<long>(holes.size()));
    for (const PageNumberHole& hole : holes) {
      Number(static_cast<long>(hole.offset));
      Number(static_cast<long>(hole.length));
      Number(static_cast<long>(hole.width));
      Number(hole.page);
    }
  }
  void PartEnded(const PartEnd& end) {
    Call(RecordedCall::kPartEnd);
    Number(end.pages);
    Number(end.line_no);
    Number(end.printed ? 1 : 0);
  }

  // Room for `size` bytes before the first offer's buffer grows.
  void Reserve(std::size_t size) { bytes_.reserve(size); }
  // Hands over what is recorded, if anything.
  void HandOver() {
    if (!bytes_.empty()) Offer(true);
  }

 private:
  void Offer(bool file_end) {
    hand_over_(bytes_, file_end);
    offer_at_ = bytes_.size() + kHandOverSize;
  }
  void Call(RecordedCall call) {
    if (bytes_.size() >= offer_at_) Offer(false);
    bytes_.push_back(static_cast<char>(call));
  }
  void Number(long value) {
    const std::int64_t wide = value;
    bytes_.append(reinterpret_cast<const char*>(&wide), sizeof wide);
  }
  void Text(std::string_view text) {
    Number(static_cast<long>(text.size()));
    bytes_.append(text);
  }

  std::function<void(std::string&, bool)> hand_over_;
  TextReportWriter* printer_ = nullptr;
  std::string bytes_;
  std::size_t offer_at_ = kHandOverSize;
  ErrorState error_;
};

// Reads recorded calls back in order.
class RecordedCallReader {
 public:
  explicit RecordedCallReader(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() const { return at_ >= bytes_.size(); }
  RecordedCall Call() { return static_cast<RecordedCall>(bytes_[at_++]); }
  std::string_view ShortText() {
    const std::size_t size = static_cast<unsigned char>(bytes_[at_]);
    const std::string_view text = bytes_.substr(at_ + 1, size);
    at_ += 1 + size;
    return text;
  }
  long Number() {
    std::int64_t wide = 0;
    std::memcpy(&wide, bytes_.data() + at_, sizeof wide);
    at_ += sizeof wide;
    return static_cast<long>(wide);
  }
  std::string_view Text() {
    const auto size = static_cast<std::size_t>(Number());
    const std::string_view text = bytes_.substr(at_, size);
    at_ += size;
    return text;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace quillet
