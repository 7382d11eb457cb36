// Source lines read a block at a time and handed to a caller in one loop: the same lines as
// TextFile::ReadNext gives in LineMode::kSource (CR LF or LF ends a line, tabs to the next
// multiple of 8, cut at 200 columns, 1Ah ends the file, a last line without its end still a
// line), for a scan that reads every line of a file once.
//
// The block is read into a page-aligned buffer, always at its start: the kernel copies into an
// aligned destination at twice the speed. Most lines are handed over where they stand; only a
// line with a tab or one that runs over a block is copied.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/text_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

class SourceLineReader {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  static constexpr std::size_t kWidth = 200;

  SourceLineReader();
  ~SourceLineReader();
  SourceLineReader(const SourceLineReader&) = delete;
  SourceLineReader& operator=(const SourceLineReader&) = delete;

  // Reads the open `file` from where it stands to its end, calling on_line(std::string_view)
  // for every line and then on_block() after the lines of each block read. Either returns false
  // to stop: Run then returns false at once. A read error ends the file as the text-file
  // service does: the line it cut short is lost.
  template <class OnLine, class OnBlock>
  bool Run(TextFile& file, OnLine&& on_line, OnBlock&& on_block);
  // The last line handed over, still valid when Run has returned; empty before the first.
  std::string_view LastLine() const { return last_; }

 private:
  static constexpr std::size_t kScanWidth = 64;

  // One bit for each line feed of block_[at, at + 64) before `end`.
  std::uint64_t LineFeedBits(std::size_t at, std::size_t end) const {
    const char* p = block_ + at;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    auto bits = [&](int i) {
      const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      return static_cast<std::uint64_t>(
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))));
    };
    std::uint64_t mask = bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kScanWidth; ++i)
      mask |= static_cast<std::uint64_t>(p[i] == '\n') << i;
#endif
    const std::size_t available = end - at;  // the bytes past the end are stale
    if (available < kScanWidth) mask &= (std::uint64_t{1} << available) - 1;
    return mask;
  }
  // Index of the first tab at or after `from` in block_[0, end), or `end`.
  std::size_t NextTab(std::size_t from, std::size_t end) const {
    const void* tab = std::memchr(block_ + from, '\t', end - from);
    return tab ? static_cast<std::size_t>(static_cast<const char*>(tab) - block_) : end;
  }
  // The record of a line of `size` bytes at p that holds a tab: expanded into record_.
  std::string_view Expanded(const char* p, std::size_t size);
  // Adds bytes of a line that runs over the block to the carried line.
  void Carry(const char* p, std::size_t size);
  // The carried line ended by a line feed (or by the end of the file, `at_end`).
  std::string_view CarriedLine(bool at_end);

  char* block_;  // kBlockSize + kScanWidth bytes, page-aligned
  char record_[kWidth];
  // Moves the last line out of the block before the block is read over.
  void KeepLastLine();

  // A line that runs over a block: its first bytes (enough for the 200 columns), its size in the
  // file and its last byte, for the CR that a line feed at the next block's start ends.
  char carried_[kWidth];
  std::size_t carried_size_ = 0;
  char carried_last_ = 0;
  std::string_view last_;
  char kept_[kWidth];
};

template <class OnLine, class OnBlock>
bool SourceLineReader::Run(TextFile& file, OnLine&& on_line, OnBlock&& on_block) {
  carried_size_ = 0;
  last_ = {};
  // The lines' state in locals: the caller's stores through char pointers could change any
  // member, which would then be loaded again for every line.
  std::string_view last;
  auto hand_over = [&](std::string_view line) __attribute__((always_inline)) {
    last = line;
    if (on_line(line)) return true;
    last_ = last;
    return false;
  };
  for (bool at_end = false; !at_end;) {
    last_ = last;
    KeepLastLine();
    last = last_;
    const long long got = file.ReadBytes(block_, kBlockSize);
    if (got < 0) break;
    std::size_t end = static_cast<std::size_t>(got);
    if (const void* mark = std::memchr(block_, 0x1A, end)) {
      end = static_cast<std::size_t>(static_cast<const char*>(mark) - block_);
      at_end = true;
    }
    if (got == 0) at_end = true;
    std::size_t begin = 0;  // of the next line
    std::size_t tab = NextTab(0, end);
    bool carrying = carried_size_ != 0;
    const char* const block = block_;
    for (std::size_t at = 0; at < end; at += kScanWidth) {
      for (std::uint64_t bits = LineFeedBits(at, end); bits != 0; bits &= bits - 1) {
        const std::size_t lf = at + static_cast<std::size_t>(std::countr_zero(bits));
        const char* p = block + begin;
        const std::size_t segment = lf - begin;
        std::string_view line;
        if (carrying) [[unlikely]] {
          Carry(p, segment);
          line = CarriedLine(false);
          carrying = false;
        } else {
          const std::size_t content = segment - (segment > 0 && p[segment - 1] == '\r');
          if (tab < lf) [[unlikely]] {
            line = Expanded(p, content);
          } else {
            line = std::string_view(p, content < kWidth ? content : kWidth);
          }
        }
        if (tab < lf) tab = NextTab(lf + 1, end);
        begin = lf + 1;
        if (!hand_over(line)) return false;
      }
    }
    if (begin < end) Carry(block + begin, end - begin);
    if (at_end && carried_size_ != 0 && !hand_over(CarriedLine(true))) return false;
    last_ = last;
    if (!on_block()) return false;
  }
  last_ = last;
  return true;
}

}  // namespace quillet
