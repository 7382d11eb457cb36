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

#include "platform/files/text_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

class SourceLineReader {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  static constexpr std::size_t kWidth = 200;

  // Where the lines of the block read last stand. A caller copies it into a local of its own
  // whose address it never hands out: its fields then stay in registers while it walks the
  // lines.
  struct Block {
    const char* data = nullptr;
    std::size_t end = 0;    // bytes of the block that hold lines (up to a 1Ah)
    std::size_t begin = 0;  // of the next line
    std::size_t at = 0;     // of the 64 bytes whose line feeds are `bits`
    std::uint64_t bits = 0;
    std::size_t tab = 0;    // the first tab at or after `begin`, or `end`
    bool carrying = false;  // the first line started in the block before
    bool at_end = false;    // the file ends with this block
    bool finished = false;  // the block's lines are handed over
  };

  SourceLineReader();
  ~SourceLineReader();
  SourceLineReader(const SourceLineReader&) = delete;
  SourceLineReader& operator=(const SourceLineReader&) = delete;

  // Makes ready to read the open `file` from where it stands.
  void Start(TextFile& file) {
    file_ = &file;
    carried_size_ = 0;
    done_ = false;
  }
  // Reads the next block into `block`; false at the end of the file. A read error ends the file
  // as the text-file service does: the line it cut short is lost.
  bool ReadBlock(Block& block);
  // A line handed over (`size` bytes at `data`) moved out of the block, so that it stays valid
  // when the next block is read: its new place.
  const char* Keep(const char* data, std::size_t size);
  // The next line of the block: tabs expanded, cut at 200 columns, no line end; false when the
  // block has no more. A line is valid until the next block is read.
  bool Next(Block& block, std::string_view& line) {
    for (;;) {
      if (block.bits != 0) [[likely]] {
        const std::size_t lf = block.at + static_cast<std::size_t>(std::countr_zero(block.bits));
        block.bits &= block.bits - 1;
        const char* p = block.data + block.begin;
        const std::size_t segment = lf - block.begin;
        if (block.carrying) [[unlikely]] {
          line = CarriedLine(p, segment);
          block.carrying = false;
        } else {
          const std::size_t content = segment - (segment > 0 && p[segment - 1] == '\r');
          if (block.tab < lf) [[unlikely]] {
            line = Expanded(p, content);
          } else {
            line = std::string_view(p, content < kWidth ? content : kWidth);
          }
        }
        if (block.tab < lf) block.tab = NextTab(lf + 1, block.end);
        block.begin = lf + 1;
        return true;
      }
      block.at += kScanWidth;
      if (block.at < block.end) {
        block.bits = LineFeedBits(block.data + block.at, block.end - block.at);
        continue;
      }
      if (block.finished) return false;
      block.finished = true;
      line = EndOfBlock(block.data + block.begin, block.end - block.begin, block.at_end);
      return line.data() != nullptr;
    }
  }

  // Reads the open `file` from where it stands to its end, calling on_line(std::string_view)
  // for every line and then on_block() after the lines of each block read. Either returns false
  // to stop: Run then returns false at once.
  template <class OnLine, class OnBlock>
  bool Run(TextFile& file, OnLine&& on_line, OnBlock&& on_block) {
    Start(file);
    last_ = {};
    Block read;
    while (ReadBlock(read)) {
      Block block = read;
      std::string_view line;
      while (Next(block, line)) {
        last_ = line;
        if (!on_line(line)) return false;
      }
      last_ = std::string_view(Keep(last_.data(), last_.size()), last_.size());
      if (!on_block()) return false;
    }
    return true;
  }
  // The last line Run handed over, still valid when it has returned; empty before the first.
  std::string_view LastLine() const { return last_; }

 private:
  static constexpr std::size_t kScanWidth = 64;

  // One bit for each line feed of the 64 bytes at p, of which `available` are the block's.
  static std::uint64_t LineFeedBits(const char* p, std::size_t available) {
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
    // The bytes past the block's end are stale.
    if (available < kScanWidth) mask &= (std::uint64_t{1} << available) - 1;
    return mask;
  }
  // Index of the first tab at or after `from` in block_[0, end), or `end`.
  std::size_t NextTab(std::size_t from, std::size_t end) const {
    const void* tab = std::memchr(block_ + from, '\t', end - from);
    return tab ? static_cast<std::size_t>(static_cast<const char*>(tab) - block_) : end;
  }
  // The block's lines are handed over: its last `size` bytes at p are carried into the next,
  // or, `at_end`, they end the file's last line: that line, or a null view.
  std::string_view EndOfBlock(const char* p, std::size_t size, bool at_end);
  // The record of a line of `size` bytes at p that holds a tab: expanded into record_.
  std::string_view Expanded(const char* p, std::size_t size);
  // Adds bytes of a line that runs over the block to the carried line.
  void Carry(const char* p, std::size_t size);
  // The carried line, ended by a line feed after `size` more bytes at p.
  std::string_view CarriedLine(const char* p, std::size_t size) {
    Carry(p, size);
    return CarriedRecord(false);
  }
  // The carried line's record; `at_end`: the end of the file ends it.
  std::string_view CarriedRecord(bool at_end);

  TextFile* file_ = nullptr;
  bool done_ = false;
  char* block_;  // kBlockSize + kScanWidth bytes, page-aligned
  char record_[kWidth];
  // A line that runs over a block: its first bytes (enough for the 200 columns), its size in the
  // file and its last byte, for the CR that a line feed at the next block's start ends.
  char carried_[kWidth];
  std::size_t carried_size_ = 0;
  char carried_last_ = 0;
  std::string_view last_;
  char kept_[kWidth];
};

}  // namespace quillet
