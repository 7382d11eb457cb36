// An operating system kept in memory, for tests whose files and directories are only
// scaffolding: a tree of directories and files under "/", a working directory, an environment
// and clocks that move only when told (the steady clock a millisecond at each look, so that
// paces still come due). Paths are "/"-separated; "." and ".." are resolved by name. Safe to use
// from several threads, as the commands' jobs do.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/system.h"

namespace quillet {

class InMemorySystem final : public SystemInterface {
 public:
  InMemorySystem();

  // Creates the file `path` (its directories too) holding `bytes`, or replaces its bytes.
  void AddFile(std::string_view path, std::string bytes);
  // Makes the file `path` say, when opened, that it holds `size` bytes, as a file that grows
  // while it is read does, or one larger than a test could hold; it still reads as its bytes.
  void SetShownSize(std::string_view path, long long size);
  // Creates the directory `path` and the directories above it.
  void AddDirectory(std::string_view path);
  // Creates a name that is neither a file nor a directory, as a FIFO or a device is.
  void AddOther(std::string_view path);
  // Makes `directory` fail to list with error `code`, as an unreadable directory does.
  void FailListing(std::string_view directory, int code);
  // The bytes of the file `path`; nullopt when there is no such file.
  std::optional<std::string> FileBytes(std::string_view path) const;
  void SetEnvironment(std::string_view name, std::optional<std::string> value);
  void SetWallClock(std::int64_t seconds) {
    const std::lock_guard lock(mutex_);
    wall_clock_ = seconds;
  }
  // From now on writes fail with ENOSPC once `bytes` more have been written, as on a full disk.
  void SetSpaceLeft(std::optional<long long> bytes) {
    const std::lock_guard lock(mutex_);
    space_left_ = bytes;
  }
  // The absolute form of `path` with "." and ".." resolved.
  std::string Absolute(std::string_view path) const;

  std::unique_ptr<ReadableFile> OpenForReading(std::string_view path, ErrorState& error) override;
  bool Exists(std::string_view path) override;
  std::optional<FileKind> KindOf(std::string_view path) override;
  bool SameFile(std::string_view a, std::string_view b) override;
  bool DeleteFile(std::string_view path, ErrorState& error) override;
  std::unique_ptr<WritableFile> CreateNewFile(std::string_view path, ErrorState& error) override;
  bool MakeDirectory(std::string_view path, ErrorState& error) override;
  bool RemoveDirectory(std::string_view path, ErrorState& error) override;
  bool Rename(std::string_view from, std::string_view to, ErrorState& error) override;
  bool ListDirectory(std::string_view directory, const NameFilter& wanted,
                     std::vector<DirectoryItem>& items, ErrorState& error) override;
  std::string CurrentDirectory(ErrorState& error) override;
  bool ChangeDirectory(std::string_view path, ErrorState& error) override;
  std::optional<std::string> Environment(std::string_view name) override;
  std::int64_t WallClockSeconds() override {
    const std::lock_guard lock(mutex_);
    return wall_clock_;
  }
  std::chrono::steady_clock::time_point SteadyNow() override;

 private:
  struct Node {
    FileKind kind = FileKind::kDirectory;
    std::string bytes;
    int list_error = 0;
    long long shown_size = -1;  // the size of `bytes` when negative
  };
  class Writer;
  const Node* Find(const std::string& absolute) const;
  // The error code of a new name `absolute`: 0, or why it cannot be made.
  int NewNameError(const std::string& absolute) const;

  // Recursive: a listing's name filter, called with it held, may ask the system again.
  mutable std::recursive_mutex mutex_;
  std::map<std::string, Node> nodes_;  // by absolute path; "/" is the root
  std::string current_ = "/";
  std::map<std::string, std::string, std::less<>> environment_;
  std::int64_t wall_clock_ = 0;
  std::optional<long long> space_left_;
  std::chrono::steady_clock::time_point steady_{std::chrono::hours(1)};
};

}  // namespace quillet
