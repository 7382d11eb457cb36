// Test helpers of the tag-files dialog.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/in_memory_system.h"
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

// A directory tree in memory under /home/user/proj, current for the test.
class InMemoryTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeCurrent(root_); }

  // Creates `dir` below the root and the files `names` in it, each holding one line.
  void MakeFiles(const std::filesystem::path& dir, const std::vector<std::string>& names) {
    system_.AddDirectory((root_ / dir).string());
    for (const std::string& name : names) system_.AddFile((root_ / dir / name).string(), "x\r\n");
  }
  std::string Root() const { return root_.string() + "/"; }
  std::filesystem::path CurrentPath() {
    ErrorState error;
    return system_.CurrentDirectory(error);
  }
  void MakeCurrent(const std::filesystem::path& dir) {
    ErrorState error;
    system_.AddDirectory(root_.string());
    ASSERT_TRUE(system_.ChangeDirectory(dir.string(), error)) << dir;
  }

  InMemorySystem system_;
  ScopedSystem in_use_{system_};
  const std::filesystem::path root_ = "/home/user/proj";
};

}  // namespace quillet
