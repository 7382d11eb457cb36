/*
 * Cuts a file into lines from one block buffer, which Fill replaces as a whole. ReadInBlock serves
 * a line where it stands when its line feed is in the block and no tab comes before it; otherwise
 * ReadAcross builds the line in line_, refilling as needed. Both advance block_begin_, and the
 * line feed bits and the tab index must stay in step with it. A view into the block dies with the
 * next Fill, so KeepLine rescues the last line first.
 */
#include "platform/files/text_file.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>

namespace quillet {
namespace {

constexpr char kEndOfFileMark = 0x1A;

}  // namespace

// line_ takes its size from width_, so width_ must stay declared before it.
TextFile::TextFile(LineMode mode)
    : mode_(mode), width_(mode == LineMode::kSource ? 200 : 255), line_(width_) {}

TextFile::~TextFile() {
  Close();
}

bool TextFile::Open(std::string_view name) {
  Close();
  name_ = std::string(name);
  file_ = opener_ ? opener_(name_, error_) : System().OpenForReading(name_, error_);
  if (!file_) return false;
  file_size_ = file_->Size();
  // Kept from one opening to the next, old bytes included, which is why LineFeedBits masks what
  // lies past block_end_. The extra kScanWidth bytes keep a 64-byte load that starts near the end
  // inside the buffer.
  if (!block_) block_ = std::make_unique<char[]>(kBlockSize + kScanWidth);
  ForgetReading();
  error_.Clear();
  return true;
}

// Back to before the first read: nothing in the block, no line.
void TextFile::ForgetReading() {
  block_begin_ = block_end_ = 0;
  block_offset_ = 0;
  at_end_ = false;
  // Turns off ReadNext's short path, so the next read goes through ReadInBlock and, with the block
  // empty, on to Fill.
  lf_valid_ = false;
  read_any_ = false;
  line_size_ = 0;
  line_view_ = {};
  line_bytes_ = 0;
  line_start_ = 0;
}

bool TextFile::SetToStart() {
  if (!IsOpen()) {
    error_.SetFromErrno(EBADF, name_);
    return false;
  }
  // Rewound before anything is forgotten: when this fails, the block and the last line stay as
  // they were.
  if (!file_->Rewind(error_)) {
    error_.file = name_;
    return false;
  }
  ForgetReading();
  error_.Clear();
  return true;
}

long long TextFile::ReadBytes(char* into, std::size_t size) {
  if (!IsOpen()) {
    error_.SetFromErrno(EBADF, name_);
    return -1;
  }
  const long long got = file_->Read(into, size, error_);
  if (got < 0) error_.file = name_;
  return got;
}

// Reads the next block; false at the end of the data, with error_ set on a read error.
bool TextFile::Fill() {
  // Also stops after a 1Ah: the block that held it still gave its lines, but nothing after it is
  // read.
  if (at_end_) return false;
  // Must come before block_end_ is zeroed, as it adds the length of the block being replaced.
  block_offset_ += static_cast<long long>(block_end_);
  block_begin_ = block_end_ = 0;
  lf_valid_ = false;
  const long long got = file_->Read(block_.get(), kBlockSize, error_);
  if (got < 0) {
    error_.file = name_;
    at_end_ = true;
    return false;
  }
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  block_end_ = static_cast<std::size_t>(got);
  tab_at_ = 0;
  if (const void* mark = std::memchr(block_.get(), kEndOfFileMark, block_end_)) {
    // For "ab", 1Ah, "cd" the block now ends at 2, and "ab" is left as a last line without a line
    // end.
    block_end_ = static_cast<std::size_t>(static_cast<const char*>(mark) - block_.get());
    at_end_ = true;
  }
  FindTab();
  return block_end_ > 0;  // a block that starts with 1Ah holds no line
}

// Moves a line that lies in the block into the record, so a read at the end keeps it.
void TextFile::KeepLine() {
  const char* data = line_view_.data();
  // The view may point into line_ or be null, and a plain < between pointers into different arrays
  // has no specified result; std::less gives a total order.
  const std::less<const char*> before;
  if (data == nullptr || before(data, block_.get()) || !before(data, block_.get() + kBlockSize))
    return;
  std::memmove(line_.data(), data, line_view_.size());
  line_view_ = std::string_view(line_.data(), line_view_.size());
}

// Index of the first line feed at or after block_begin_, or block_end_ when the block has none.
inline std::size_t TextFile::NextLineFeed() {
  if (!lf_valid_) {
    // The search starts at the next unread byte, not at a multiple of 64, so no line feed of an
    // earlier line can show up in the bits.
    lf_at_ = block_begin_;
    lf_bits_ = LineFeedBits(lf_at_);
    lf_valid_ = true;
  }
  while (lf_bits_ == 0) {
    lf_at_ += kScanWidth;
    if (lf_at_ >= block_end_) {
      lf_valid_ = false;
      return block_end_;
    }
    lf_bits_ = LineFeedBits(lf_at_);
  }
  return lf_at_ + static_cast<std::size_t>(std::countr_zero(lf_bits_));
}

void TextFile::FindTab() {
  const char* from = block_.get() + block_begin_;
  const void* tab = std::memchr(from, '\t', block_end_ - block_begin_);
  tab_at_ =
      tab ? static_cast<std::size_t>(static_cast<const char*>(tab) - block_.get()) : block_end_;
}

std::size_t AppendExpanded(char* out, std::size_t filled, std::size_t width, const char* bytes,
                           std::size_t count) {
  while (count > 0 && filled < width) {
    // A tab beyond the room left cannot change the record, so it is not looked for.
    const std::size_t room = width - filled;
    const std::size_t span = count < room ? count : room;
    const char* tab = static_cast<const char*>(std::memchr(bytes, '\t', span));
    const std::size_t take = tab ? static_cast<std::size_t>(tab - bytes) : span;
    std::memcpy(out + filled, bytes, take);
    filled += take;
    bytes += take;
    count -= take;
    if (!tab) continue;
    std::size_t spaces = 8 - filled % 8;
    // Matters for width 255: at 250 characters a tab asks for 6 spaces and gets 5. At width 200, a
    // multiple of 8, the spaces always fit.
    if (spaces > width - filled) spaces = width - filled;
    std::memset(out + filled, ' ', spaces);
    filled += spaces;
    ++bytes;
    --count;
  }
  return filled;
}

// Adds line bytes to the record: tabs expanded, everything past the width dropped.
void TextFile::Append(const char* bytes, std::size_t count) {
  line_size_ = AppendExpanded(line_.data(), line_size_, width_, bytes, count);
}

bool TextFile::ReadInBlock() {
  if (!IsOpen()) {
    error_.SetFromErrno(EBADF, name_);
    return false;
  }
  if (block_begin_ < block_end_) {
    const std::size_t lf = NextLineFeed();
    if (lf < block_end_) {
      const char* p = block_.get() + block_begin_;
      const std::size_t segment = lf - block_begin_;
      const bool cr_before = segment > 0 && p[segment - 1] == '\r';
      // The tab found last was in a line already read, so the index is out of date. Until
      // block_begin_ passes it, no new search is needed.
      if (tab_at_ < block_begin_) FindTab();
      if ((cr_before || mode_ == LineMode::kSource) && tab_at_ > lf) {
        UseLine(p, segment, cr_before, lf);
        return true;
      }
    }
  }
  return ReadAcross();
}

// A line with a tab, one that reaches past the block, or the end of the file.
bool TextFile::ReadAcross() {
  // The loop below passes line feeds without clearing their bits, so the next search must start
  // afresh from block_begin_.
  lf_valid_ = false;
  line_size_ = 0;
  long long bytes = 0;
  long long start = block_offset_ + static_cast<long long>(block_begin_);
  bool got_any = false;
  bool pending_cr = false;  // a CR that ended the previous block
  for (;;) {
    if (block_begin_ == block_end_) {
      // Fill overwrites the block, where the previous line may still stand. Once got_any is set,
      // line_ holds the new line's start and must not be overwritten.
      if (!got_any) KeepLine();
      const bool more = Fill();
      if (!more) {
        // A read error drops what was gathered of the line, while a plain end of file below still
        // hands it over.
        if (error_.Failed()) return false;
        if (!got_any) {
          error_.Set(kEndOfFile, "End of file", name_);
          return false;
        }
        if (pending_cr) Append("\r", 1);
        break;
      }
      if (!got_any) start = block_offset_;
    }
    got_any = true;
    const char* p = block_.get() + block_begin_;
    const std::size_t n = block_end_ - block_begin_;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
    const std::size_t segment = lf ? static_cast<std::size_t>(lf - p) : n;
    const std::size_t used = lf ? segment + 1 : segment;
    // Counts cut-off bytes too: 300 characters with CR LF give 302, though the record stops at its
    // width.
    bytes += static_cast<long long>(used);
    block_begin_ += used;

    // With "ab", CR at a block's end and LF starting the next, segment is 0 and pending_cr tells
    // that the CR came before. The held CR is never appended, so the line is "ab" and counts 4
    // bytes.
    const bool cr_before = segment > 0 ? p[segment - 1] == '\r' : pending_cr;
    // Something other than a line feed follows the held CR, so it was an ordinary character and
    // goes in ahead of these bytes.
    if (pending_cr && segment > 0) {
      Append("\r", 1);
      pending_cr = false;
    }
    if (lf && (cr_before || mode_ == LineMode::kSource)) {
      Append(p, cr_before && segment > 0 ? segment - 1 : segment);
      break;
    }
    if (lf) {  // a lone LF inside a viewer line is an ordinary character
      pending_cr = false;
      Append(p, segment + 1);
      continue;
    }
    pending_cr = segment > 0 && p[segment - 1] == '\r';
    Append(p, pending_cr ? segment - 1 : segment);
  }
  read_any_ = true;
  line_view_ = std::string_view(line_.data(), line_size_);
  line_bytes_ = bytes;
  line_start_ = start + 1;
  error_.Clear();
  return true;
}

void TextFile::Close() {
  // The block and lf_valid_ are left alone, so ReadNext has to test file_ as well before it uses
  // the found line feeds.
  file_.reset();
  error_.Clear();
}

bool IsDirectory(std::string_view path) {
  return System().KindOf(path) == FileKind::kDirectory;
}

}  // namespace quillet
