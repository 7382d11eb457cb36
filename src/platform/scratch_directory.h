// A fresh, private directory for a test's files, made with mkdtemp so that runs of the same test
// at the same time (two checkouts, two users) never share one.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace quillet {

// Creates a new directory under the system's temporary directory whose name starts with
// `prefix`; throws std::filesystem::filesystem_error when it cannot.
inline std::filesystem::path MakeScratchDirectory(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / std::string(prefix)).string() + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
  return pattern;
}

}  // namespace quillet
