// Files for tests: a private scratch directory and a whole file's bytes.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace quillet {

// Creates a new directory under the system's temporary directory whose name starts with `prefix`.
// mkdtemp makes it unique, so runs of one test at the same time (two checkouts, two users) never
// share it. Throws std::filesystem::filesystem_error when it cannot.
inline std::filesystem::path MakeScratchDirectory(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / std::string(prefix)).string() + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                            std::error_code(errno, std::generic_category()));
  return pattern;
}

// Every byte of the file `path`; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quillet
