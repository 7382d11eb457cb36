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

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_state.h"

namespace quillet {

enum class LineMode {
  kSource,  // CR LF or LF, 200 characters
  kViewer,  // CR LF only, 255 characters
};

class TextFile {
 public:
  // Bytes read at a time; small enough to stay in the processor's cache.
  static constexpr std::size_t kBlockSize = 64 * 1024;

  explicit TextFile(LineMode mode = LineMode::kSource);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  std::size_t Width() const { return width_; }

  // Opens `name` for reading; false with Error() set when it cannot be opened or is not a
  // regular file. An open file is closed first.
  bool Open(std::string_view name);
  bool IsOpen() const { return fd_ >= 0; }
  // Rewinds to the first line.
  bool SetToStart();
  // Reads the next line; false at the end (code 33) or on a read error.
  bool ReadNext();
  // The last line read: tabs expanded, at most Width() characters, no line end. Valid until
  // the next operation on the file.
  std::string_view Line() const { return line_view_; }
  // Before the first read the file's size; after a read the bytes of that line in the file,
  // its line end and cut-off rest included.
  long long Size() const { return read_any_ ? line_bytes_ : file_size_; }
  // 1-based offset of the last line's first byte in the file; 0 before a read.
  long long Position() const { return line_start_; }
  void Close();

  const ErrorState& Error() const { return error_; }

 private:
  bool Fill();
  void FindTab();
  void Append(const char* bytes, std::size_t count);

  LineMode mode_;
  std::size_t width_;
  int fd_ = -1;
  std::string name_;
  std::unique_ptr<char[]> block_;
  std::size_t block_begin_ = 0;  // next unread byte of block_
  std::size_t block_end_ = 0;
  long long block_offset_ = 0;  // file offset of block_[0]
  bool at_end_ = false;         // no more bytes: end of file or 1Ah
  std::size_t tab_at_ =
      0;  // index of the next tab in block_ at or after block_begin_, or block_end_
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
