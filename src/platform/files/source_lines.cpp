/*
 * Reads a source file block by block into one buffer and puts together the lines that a block's
 * end cuts in two. ReadBlock fills the buffer and prepares the search for line feeds and tabs; a
 * tail without its line feed is carried over until the rest arrives or the file ends. Each read
 * overwrites the buffer, so text that must outlive it has to go through Keep.
 */
#include "platform/files/source_lines.h"

#include <algorithm>
#include <functional>
#include <new>

namespace quillet {
namespace {

constexpr std::align_val_t kPage{4096};

}  // namespace

SourceLineReader::SourceLineReader()
    : block_(static_cast<char*>(::operator new(kBlockSize + kScanWidth, kPage))) {
  // The line-feed scan may load past the bytes read; they are never counted.
  std::memset(block_, 0, kBlockSize + kScanWidth);
}

// Memory from the aligned operator new must be released with the same alignment.
SourceLineReader::~SourceLineReader() {
  ::operator delete(block_, kPage);
}

const char* SourceLineReader::Keep(const char* data, std::size_t size) {
  // std::less gives an order for pointers into different objects, which a plain < does not
  // promise.
  const std::less<const char*> before;
  if (size == 0 || before(data, block_) || !before(data, block_ + kBlockSize + kScanWidth))
    return data;
  // Text inside the block would be lost at the next read, so it is copied; the next such copy
  // replaces this one.
  std::memcpy(kept_, data, size);
  return kept_;
}

bool SourceLineReader::ReadBlock(Block& block) {
  if (done_ || file_ == nullptr) return false;
  const long long got = file_->ReadBytes(block_, kBlockSize);
  if (got < 0) {
    done_ = true;
    return false;
  }
  std::size_t end = static_cast<std::size_t>(got);
  // Only a read of 0 bytes is the end, not a short one. That last block is empty but lets a
  // carried line come out.
  block.at_end = got == 0;
  // The byte 0x1A ends the text: it and all that follows are left out, and no further block is
  // read.
  if (const void* mark = std::memchr(block_, 0x1A, end)) {
    end = static_cast<std::size_t>(static_cast<const char*>(mark) - block_);
    block.at_end = true;
  }
  done_ = block.at_end;
  block.data = block_;
  block.end = end;
  block.begin = 0;
  block.at = 0;
  block.bits = end > 0 ? LineFeedBits(block_, end) : 0;
  block.tab = NextTab(0, end);
  block.carrying = carried_size_ != 0;
  block.finished = false;
  return true;
}

std::string_view SourceLineReader::EndOfBlock(const char* p, std::size_t size, bool at_end) {
  Carry(p, size);
  // Before the end of the file the rest of the line may still come. Nothing carried at the end
  // means the last line had its line feed.
  if (!at_end || carried_size_ == 0) return {};
  return CarriedRecord(true);
}

std::string_view SourceLineReader::Expanded(const char* p, std::size_t size) {
  return {record_, AppendExpanded(record_, 0, kWidth, p, size)};
}

void SourceLineReader::Carry(const char* p, std::size_t size) {
  if (size == 0) return;
  if (carried_size_ < kWidth) {
    const std::size_t kept = std::min(size, kWidth - carried_size_);
    std::memcpy(carried_ + carried_size_, p, kept);
  }
  // Counts bytes beyond kWidth that were not stored, and the last byte is noted apart, so a CR at
  // the end of an overlong line is still seen.
  carried_size_ += size;
  carried_last_ = p[size - 1];
}

std::string_view SourceLineReader::CarriedRecord(bool at_end) {
  // A CR before the line feed is the line's end; one that ends the file is a character.
  const std::size_t content = carried_size_ - (!at_end && carried_last_ == '\r');
  // With "abc" and a CR carried, content is 3 before a line feed and 4 at the end of the file.
  const std::size_t kept = std::min({content, carried_size_, kWidth});
  carried_size_ = 0;
  return {record_, AppendExpanded(record_, 0, kWidth, carried_, kept)};
}

}  // namespace quillet
