// platform/os/ owns the operating-system seam (System() and its in-memory fake), the process's
// signals and what standard output is. It uses platform/base alone.
//
// The operating system as the program uses it: files opened and read in blocks, directories
// listed, the working directory, the environment and the clocks. Everything above the platform
// reaches the system through System(); tests put an InMemorySystem in its place with
// ScopedSystem. Paths are the system's own texts (bytes, its separator); no system type shows
// here, so that another system needs only another implementation. Failures set an ErrorState
// with the system's error number and its English message.
//
// The devices, the temporary report file and the terminal have their own interfaces.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error_state.h"

namespace quillet {

// What a name leads to, links followed.
enum class FileKind : std::uint8_t {
  kRegular,
  kDirectory,
  kOther,       // a device or socket
  kFifo,        // a FIFO
  kBrokenLink,  // in a listing: a symbolic link that leads nowhere, or round in a loop
};

struct DirectoryItem {
  std::string name;
  FileKind kind = FileKind::kRegular;
  bool link = false;  // the name is a symbolic link, and `kind` what it leads to
};

// A regular file open for reading.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `size` bytes into `buffer`: the count read, 0 at the end, or -1 with `error` set.
  virtual long long Read(char* buffer, std::size_t size, ErrorState& error) = 0;
  // Moves back to the first byte; false with `error` set.
  virtual bool Rewind(ErrorState& error) = 0;
  // The file's size in bytes when it was opened.
  virtual long long Size() const = 0;
};

// A file read from bytes in memory: `view` must outlive it; `copy` keeps its own, as an open
// file keeps what it read while others change it.
std::unique_ptr<ReadableFile> ReadableBytes(std::string_view view);
std::unique_ptr<ReadableFile> ReadableCopy(std::string copy);

// A regular file newly created for writing.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all `size` bytes; false with `error` set (a full disk: ENOSPC).
  virtual bool Write(const char* data, std::size_t size, ErrorState& error) = 0;
  // Closes the file; false with `error` set when what was written may not all be kept.
  virtual bool Close(ErrorState& error) = 0;
};

class SystemInterface {
 public:
  // Whether a listed name is wanted; names not wanted are never looked at further.
  using NameFilter = std::function<bool(std::string_view name)>;

  virtual ~SystemInterface() = default;

  // Opens `path` read-only without blocking; null with `error` set when it cannot be opened
  // or is no regular file (EISDIR for a directory, EINVAL for a FIFO, device or socket).
  virtual std::unique_ptr<ReadableFile> OpenForReading(std::string_view path,
                                                       ErrorState& error) = 0;
  // Whether anything, a dangling link included, has the name `path`.
  virtual bool Exists(std::string_view path) = 0;
  // What `path` leads to; nullopt when nothing does.
  virtual std::optional<FileKind> KindOf(std::string_view path) = 0;
  // Whether two names lead to the same file; false when either leads nowhere.
  virtual bool SameFile(std::string_view a, std::string_view b) = 0;
  // Removes the file `path`.
  virtual bool DeleteFile(std::string_view path, ErrorState& error) = 0;
  // Creates the file `path`, which must not exist yet; null with `error` set (EEXIST when it
  // does).
  virtual std::unique_ptr<WritableFile> CreateNewFile(std::string_view path, ErrorState& error) = 0;
  // Creates the directory `path`; false with `error` set (EEXIST when the name is taken).
  virtual bool MakeDirectory(std::string_view path, ErrorState& error) = 0;
  // Removes the empty directory `path`.
  virtual bool RemoveDirectory(std::string_view path, ErrorState& error) = 0;
  // Gives the file or directory `from` the name `to`, which must not exist; both on one
  // volume. The name of a symbolic link is moved, not what it leads to.
  virtual bool Rename(std::string_view from, std::string_view to, ErrorState& error) = 0;
  // The permission bits of the directory `path` (0700...); nullopt where a system has none.
  virtual std::optional<unsigned> DirectoryMode(std::string_view /*path*/) { return std::nullopt; }
  // Gives the directory `path` the permission bits `mode`; false with `error` set.
  virtual bool SetDirectoryMode(std::string_view /*path*/, unsigned /*mode*/,
                                ErrorState& /*error*/) {
    return true;
  }
  // Whether the directory `path` is where a file system is mounted (its parent on another).
  virtual bool IsMountPoint(std::string_view /*path*/) { return false; }
  // Puts on the disk what was written on the volume of `path` (its files and directories), so
  // that a power cut keeps it; false with `error` set. A system that cannot (or a memory one)
  // keeps it as its own cache does.
  virtual bool SyncVolume(std::string_view /*path*/, ErrorState& /*error*/) { return true; }
  // Puts on the disk the entries of the directory `path`: a rename in it is kept.
  virtual bool SyncDirectory(std::string_view /*path*/, ErrorState& /*error*/) { return true; }
  // The entries of `directory` that `wanted` accepts, "." and ".." and names that lead nowhere
  // left out, in no set order; false with `error` set when it cannot be read to its end.
  virtual bool ListDirectory(std::string_view directory, const NameFilter& wanted,
                             std::vector<DirectoryItem>& items, ErrorState& error) = 0;
  // Every entry of `directory` as ListDirectory gives them, and those that Windows hides too:
  // for a walk that must miss nothing a user put there.
  virtual bool ListEveryEntry(std::string_view directory, std::vector<DirectoryItem>& items,
                              ErrorState& error) {
    return ListDirectory(directory, {}, items, error);
  }

  // The working directory as an absolute path without a trailing separator (the root is the
  // separator alone); empty with `error` set when it has none.
  virtual std::string CurrentDirectory(ErrorState& error) = 0;
  virtual bool ChangeDirectory(std::string_view path, ErrorState& error) = 0;

  // The value of an environment variable; nullopt when it is not set.
  virtual std::optional<std::string> Environment(std::string_view name) = 0;

  // Seconds since 1970-01-01 00:00 UTC.
  virtual std::int64_t WallClockSeconds() = 0;
  // A clock that never goes back, for paces and timeouts.
  virtual std::chrono::steady_clock::time_point SteadyNow() = 0;
};

// The operating system this program runs on.
SystemInterface& RealSystem();
// The system in use: RealSystem() unless a ScopedSystem put another in its place.
SystemInterface& System();

// The processors this process may run on (its affinity, so `taskset` counts); at least 1.
int UsableProcessorCount();

// Puts `system` in use for one scope and the one before back afterwards.
class ScopedSystem {
 public:
  explicit ScopedSystem(SystemInterface& system);
  ~ScopedSystem();
  ScopedSystem(const ScopedSystem&) = delete;
  ScopedSystem& operator=(const ScopedSystem&) = delete;

 private:
  SystemInterface* previous_;
};

// Ends the process: as signal `signal` would (status 128 + signal) when it is not 0, else with
// exit status `status`. The caller has put the terminal back first.
[[noreturn]] void EndProcess(int status, int signal);

}  // namespace quillet
