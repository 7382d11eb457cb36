// Helpers the fuzz targets share: invariant checks that abort, a reader that turns the input
// bytes into parameters, and a scratch directory for the files a target writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillet::fuzz {

// Aborts with `what` when `ok` is false, so libFuzzer and the replay driver both stop on it.
void Check(bool ok, std::string_view what);

// Takes parameters off the front of the input; past the end every value is 0.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A signed number, mostly small, sometimes at the ends of its range.
  long Number();
  // The next `count` bytes (fewer at the end).
  std::string_view Take(std::size_t count);
  // Everything not taken yet.
  std::string_view Rest();
  bool Empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A directory of this process, removed with everything in it at exit.
const std::filesystem::path& ScratchDirectory();

// Writes `bytes` to `path`, replacing it.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quillet::fuzz
