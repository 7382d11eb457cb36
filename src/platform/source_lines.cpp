#include "platform/source_lines.h"

#include <algorithm>
#include <functional>
#include <new>

namespace quillet {
namespace {

constexpr std::align_val_t kPage{4096};

// Expands the tabs of `size` bytes at p into `out` (`width` wide): the length of the record.
std::size_t ExpandTabs(const char* p, std::size_t size, char* out, std::size_t width) {
  std::size_t filled = 0;
  for (std::size_t i = 0; i < size && filled < width; ++i) {
    if (p[i] != '\t') {
      out[filled++] = p[i];
      continue;
    }
    const std::size_t spaces = std::min(8 - filled % 8, width - filled);
    std::memset(out + filled, ' ', spaces);
    filled += spaces;
  }
  return filled;
}

}  // namespace

SourceLineReader::SourceLineReader()
    : block_(static_cast<char*>(::operator new(kBlockSize + kScanWidth, kPage))) {
  // The line-feed scan may load past the bytes read; they are never counted.
  std::memset(block_, 0, kBlockSize + kScanWidth);
}

SourceLineReader::~SourceLineReader() {
  ::operator delete(block_, kPage);
}

void SourceLineReader::KeepLastLine() {
  const std::less<const char*> before;
  if (last_.empty() || before(last_.data(), block_) ||
      !before(last_.data(), block_ + kBlockSize + kScanWidth))
    return;
  std::memcpy(kept_, last_.data(), last_.size());
  last_ = std::string_view(kept_, last_.size());
}

std::string_view SourceLineReader::Expanded(const char* p, std::size_t size) {
  return {record_, ExpandTabs(p, size, record_, kWidth)};
}

void SourceLineReader::Carry(const char* p, std::size_t size) {
  if (size == 0) return;
  if (carried_size_ < kWidth) {
    const std::size_t kept = std::min(size, kWidth - carried_size_);
    std::memcpy(carried_ + carried_size_, p, kept);
  }
  // Counts the whole line, beyond the 200 bytes stored.
  carried_size_ += size;
  carried_last_ = p[size - 1];
}

std::string_view SourceLineReader::CarriedLine(bool at_end) {
  // A CR before the line feed is the line's end; one that ends the file is a character.
  const std::size_t content = carried_size_ - (!at_end && carried_last_ == '\r');
  const std::size_t kept = std::min({content, carried_size_, kWidth});
  carried_size_ = 0;
  return {record_, ExpandTabs(carried_, kept, record_, kWidth)};
}

}  // namespace quillet
