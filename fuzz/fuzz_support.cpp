#include "fuzz_support.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/testing/test_files.h"

namespace quillet::fuzz {

void Check(bool ok, std::string_view what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// Two bytes are spent whichever case is taken. Selector 3 with low byte 5 gives 261, selector 4
// gives 5.
long ByteReader::Number() {
  const std::uint8_t selector = Byte();
  const std::uint8_t low = Byte();
  switch (selector % 8) {
    case 0:
      return LONG_MIN + low;
    case 1:
      return LONG_MAX - low;
    case 2:
      return -static_cast<long>(low);
    default:
      return static_cast<long>(low) + 256L * (selector % 2);
  }
}

std::string_view ByteReader::Take(std::size_t count) {
  const std::size_t n = count < size_ - std::min(at_, size_) ? count : size_ - std::min(at_, size_);
  std::string_view taken(reinterpret_cast<const char*>(data_) + std::min(at_, size_), n);
  at_ += n;
  return taken;
}

std::string_view ByteReader::Rest() {
  // Take cuts the count to what is left; the view points into the input, not a copy.
  return Take(size_);
}

namespace {

// tmpfs keeps the many small writes of a fuzzing run off the disk.
std::filesystem::path ScratchParent() {
  namespace fs = std::filesystem;
  return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
}

}  // namespace

const std::filesystem::path& ScratchDirectory() {
  static const ScopedScratchDirectory scratch("quillet-fuzz-", ScratchParent());
  return scratch.Path();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(static_cast<bool>(out), "the scratch file could not be written");
}

}  // namespace quillet::fuzz
