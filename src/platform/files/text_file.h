// The text-file service: a file read line by line into a fixed-width record.
//
// Two line modes. Source files: a line ends at CR LF or a lone LF, the record is 200 wide.
// The viewer's files: only CR LF ends a line, the record is 255 wide. In both, tabs expand to
// the next multiple of 8 columns, 1Ah ends the file wherever it stands (the text before it on
// its line is the last line), the line is cut at the width and the rest of it is skipped, and
// a last line without a line end is still a line.
//
// Every operation sets Error(): the errno number with the C library's English message, or
// code 33 for a read past the last line. Files are opened read-only and never block: FIFOs,
// devices and directories are refused.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error_state.h"
#include "platform/os/system.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

// Adds `count` bytes at `bytes` to the `filled` characters of a record `width` wide at `out`:
// tabs to the next multiple of 8, everything past the width dropped. The record's new length.
std::size_t AppendExpanded(char* out, std::size_t filled, std::size_t width, const char* bytes,
                           std::size_t count);

enum class LineMode {
  kSource,  // CR LF or LF, 200 characters
  kViewer,  // CR LF only, 255 characters
};

class TextFile {
 public:
  // Bytes read at a time; small enough to stay in the processor's cache.
  static constexpr std::size_t kBlockSize = 64 * 1024;
  // Line feeds are looked for 64 bytes at a time; the block has room for a last full load.
  static constexpr std::size_t kScanWidth = 64;

  explicit TextFile(LineMode mode = LineMode::kSource);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  std::size_t Width() const { return width_; }

  // Opens `name` for reading; false with Error() set when it cannot be opened or is not a
  // regular file. An open file is closed first.
  bool Open(std::string_view name);
  // What Open opens a name with in place of System(): for a caller that holds the file's bytes
  // already. Null, the default, for System().
  using Opener =
      std::function<std::unique_ptr<ReadableFile>(const std::string& name, ErrorState& error)>;
  void OpenWith(Opener opener) { opener_ = std::move(opener); }
  bool IsOpen() const { return file_ != nullptr; }
  // Rewinds to the first line.
  bool SetToStart();
  // Reads up to `size` of the file's next bytes as they stand into `into`, for a reader that
  // splits the lines itself (SourceLineReader): the count, 0 at the end, -1 on a read error with
  // Error() set. Not to be mixed with ReadNext on one opening.
  long long ReadBytes(char* into, std::size_t size);
  // Reads the next line; false at the end (code 33) or on a read error.
  bool ReadNext() {
    // Most lines lie inside the block, after a line feed already found, and hold no tab: they
    // are used where they stand, without a call.
    if (lf_valid_ && file_ && (lf_bits_ != 0 || NextLineFeeds())) {
      const std::size_t lf = lf_at_ + static_cast<std::size_t>(std::countr_zero(lf_bits_));
      const char* p = block_.get() + block_begin_;
      const std::size_t segment = lf - block_begin_;
      const bool cr_before = segment > 0 && p[segment - 1] == '\r';
      if ((cr_before || mode_ == LineMode::kSource) && tab_at_ > lf && tab_at_ >= block_begin_) {
        UseLine(p, segment, cr_before, lf);
        return true;
      }
    }
    return ReadInBlock();
  }
  // The last line read: tabs expanded, at most Width() characters, no line end. Valid until
  // the next operation on the file; a read at the end of the file leaves it in place.
  std::string_view Line() const { return line_view_; }
  // Before the first read the file's size; after a read the bytes of that line in the file,
  // its line end and cut-off rest included.
  long long Size() const { return read_any_ ? line_bytes_ : file_size_; }
  // 1-based offset of the last line's first byte in the file; 0 before a read.
  long long Position() const { return line_start_; }
  void Close();

  const ErrorState& Error() const { return error_; }

 private:
  bool ReadInBlock();
  // Moves lf_at_ on to the next 64 bytes that hold a line feed; false when the block has none.
  bool NextLineFeeds() {
    for (;;) {
      lf_at_ += kScanWidth;
      if (lf_at_ >= block_end_) return false;
      lf_bits_ = LineFeedBits(lf_at_);
      if (lf_bits_ != 0) return true;
    }
  }
  // Out of line: saves the common fallback, ReadInBlock, from carrying the rare case's loop.
  [[gnu::noinline]] bool ReadAcross();
  // The line of `segment` bytes at p, ended by the line feed at block_[lf], becomes Line().
  void UseLine(const char* p, std::size_t segment, bool cr_before, std::size_t lf) {
    const std::size_t content = cr_before ? segment - 1 : segment;
    line_view_ = std::string_view(p, content < width_ ? content : width_);
    line_start_ = block_offset_ + static_cast<long long>(block_begin_) + 1;
    line_bytes_ = static_cast<long long>(segment + 1);
    block_begin_ = lf + 1;
    lf_bits_ &= lf_bits_ - 1;
    read_any_ = true;
    // Only a failed operation fills the message and file name.
    if (error_.Failed()) error_.Clear();
  }
  bool Fill();
  void FindTab();
  void ForgetReading();
  void KeepLine();
  std::size_t NextLineFeed();
  // One bit for each line feed of block_[at, at + 64) before block_end_.
  std::uint64_t LineFeedBits(std::size_t at) const {
    std::uint64_t bits = LineFeedMask(block_.get() + at);
    const std::size_t available = block_end_ - at;  // the bytes past block_end_ are stale
    if (available < kScanWidth) bits &= (std::uint64_t{1} << available) - 1;
    return bits;
  }
  // One bit for each line feed of p[0, 64); sixteen bytes to a compare save a test and a branch
  // for each byte of the file.
  static std::uint64_t LineFeedMask(const char* p) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
      mask |= static_cast<std::uint64_t>(bits) << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kScanWidth; ++i)
      mask |= static_cast<std::uint64_t>(p[i] == '\n') << i;
    return mask;
#endif
  }
  void Append(const char* bytes, std::size_t count);

  LineMode mode_;
  std::size_t width_;
  Opener opener_;
  std::unique_ptr<ReadableFile> file_;  // read a block at a time, never a line at a time
  std::string name_;
  std::unique_ptr<char[]> block_;
  std::size_t block_begin_ = 0;  // next unread byte of block_
  std::size_t block_end_ = 0;
  long long block_offset_ = 0;  // file offset of block_[0]
  bool at_end_ = false;         // no more bytes: end of file or 1Ah
  // Index of the next tab in block_ at or after block_begin_, or block_end_: one search for a
  // block saves looking for tabs line by line.
  std::size_t tab_at_ = 0;
  // The line feeds of block_[lf_at_, lf_at_ + 64) at or after block_begin_, one bit each;
  // valid while lf_valid_.
  std::size_t lf_at_ = 0;
  std::uint64_t lf_bits_ = 0;
  bool lf_valid_ = false;
  std::vector<char> line_;
  std::size_t line_size_ = 0;
  std::string_view line_view_;
  long long file_size_ = 0;
  long long line_bytes_ = 0;
  long long line_start_ = 0;
  bool read_any_ = false;
  ErrorState error_;
};

// Whether `path` names a directory (a link counts as what it points to).
bool IsDirectory(std::string_view path);

}  // namespace quillet
