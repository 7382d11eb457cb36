// A private scratch directory for a test, and a whole file's bytes.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace quillet {

// Creates a new directory under `parent` (the system's temporary directory unless given) whose
// name starts with `prefix`. mkdtemp (on Windows an exclusive create) makes it unique, so runs
// of one test at the same time (two checkouts, two users) never share it. Throws
// std::filesystem::filesystem_error when it cannot.
inline std::filesystem::path MakeScratchDirectory(
    std::string_view prefix,
    const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
#ifdef _WIN32
  // No mkdtemp: a new name from the clock and a counter, taken only if it did not exist.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path path =
        parent / (std::string(prefix) + std::to_string(stamp % 1000000007) + "-" +
                  std::to_string(counter++));
    if (std::filesystem::create_directory(path)) return path;
  }
  throw std::filesystem::filesystem_error("create_directory", parent,
                                          std::make_error_code(std::errc::file_exists));
#else
  std::string pattern = (parent / std::string(prefix)).string() + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                            std::error_code(errno, std::generic_category()));
  return pattern;
#endif
}

// A scratch directory (see MakeScratchDirectory) removed with everything in it when it goes.
class ScopedScratchDirectory {
 public:
  explicit ScopedScratchDirectory(
      std::string_view prefix,
      const std::filesystem::path& parent = std::filesystem::temp_directory_path())
      : path_(MakeScratchDirectory(prefix, parent)) {}
  ~ScopedScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedScratchDirectory(const ScopedScratchDirectory&) = delete;
  ScopedScratchDirectory& operator=(const ScopedScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` inside the directory.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Every byte of the file `path`; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quillet
