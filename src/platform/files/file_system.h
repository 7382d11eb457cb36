// File-system operations: the current directory, directory scans by pattern, existence
// tests, deletion and environment variables, on the system in use (System()). Failures set the
// caller's ErrorState with the errno number and the C library's English message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error_state.h"
#include "platform/os/system.h"

namespace quillet {

// The current directory as an absolute path, without a trailing "/" (the root is "/").
// On failure returns an empty text and sets `error`.
std::string CurrentDirectory(ErrorState& error);

// Makes `path` the current directory.
bool ChangeDirectory(std::string_view path, ErrorState& error);

// Whether anything, a dangling symbolic link included, has the name `path`.
bool FileExists(std::string_view path);

// Whether two names lead to the same file (same device and inode); false when either is missing.
bool SameFile(std::string_view a, std::string_view b);

// Removes the file `path`.
bool DeleteFile(std::string_view path, ErrorState& error);

// The value of an environment variable; empty when it is not set.
std::string EnvironmentVariable(std::string_view name);

// Wildcard match of a file name against a mask, ignoring the case of a to z: "*" matches any
// run of characters, "?" one character. "*.*" matches every name.
bool MatchesMask(std::string_view name, std::string_view mask);

// What a directory scan asks for.
enum ScanAttributes : std::uint8_t {
  kNormalFiles = 0x00,          // regular files (a link counts as what it points to)
  kFilesAndDirectories = 0x10,  // regular files and directories
};

struct DirectoryEntry {
  static constexpr std::uint8_t kDirectoryAttribute = 0x10;
  std::uint8_t attributes = 0;  // kDirectoryAttribute for a directory
  std::string name;

  bool IsDirectory() const { return (attributes & kDirectoryAttribute) != 0; }
};

// A scan of one directory for a pattern such as "/home/me/src/*.cla" or "/home/me/*.*".
// Hidden names (starting with ".") are left out, and so are devices, FIFOs, sockets and
// links that lead nowhere; "." and ".." are left out too. Entries come in no set order.
class DirectoryScan {
 public:
  // Starts the scan; false (with `error` set) when the directory cannot be read or nothing
  // matches (code 2, "No such file or directory").
  bool First(std::string_view pattern, std::uint8_t attributes, ErrorState& error,
             DirectoryEntry& entry);
  // The next entry; false when there is none left.
  bool Next(DirectoryEntry& entry);
  // Whether the last First read the whole directory; false when it could not open or read it
  // (as opposed to a directory read in full where nothing matched).
  bool DirectoryRead() const { return directory_read_; }

 private:
  bool directory_read_ = false;
  std::vector<DirectoryItem> found_;  // as listed: no second copy of the names
  std::size_t next_ = 0;
};

// The source files a directory argument stands for.
struct SourceFiles {
  std::vector<std::string> files;
  std::vector<ErrorState> unreadable;  // each directory that could not be read (file = its path)
  // Each name that matched but is no file to read: a FIFO, a device, a broken link (file = its
  // path, message = what it is). No source, so no trouble.
  std::vector<ErrorState> skipped;
};

// The regular files of directory `path` whose names match `mask` (a link counts as what it
// points to), in byte order, and the other names that match, skipped; with `recursive` then each
// subdirectory's, in byte order, the same way. Hidden entries are left out and links to directories
// are not followed, so a walk always ends. Names are `path` joined to the names found with the
// separator.
SourceFiles FindSourceFiles(std::string_view path, std::string_view mask, bool recursive);

}  // namespace quillet
