// Test helpers of the tag-files dialog.
#pragma once

#include <string>

#include "select/tag_lists.h"

namespace quillet {

// Reads directories as the platform does, except that `directory` (with its trailing "/")
// fails to read with "Permission denied", whoever runs the test.
inline TagLists::DirectoryLister ListerFailingFor(std::string directory) {
  return
      [directory = std::move(directory)](std::string_view pattern, std::uint8_t attributes,
                                         std::vector<DirectoryEntry>& entries, ErrorState& error) {
        if (pattern.starts_with(directory)) {
          error.SetFromErrno(13, directory);
          return false;
        }
        return TagLists::ListDirectory(pattern, attributes, entries, error);
      };
}

}  // namespace quillet
