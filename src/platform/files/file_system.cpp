/*
 * Passes the simple file operations on to the system in use and builds name matching, directory
 * scans and the search for source files on its ListDirectory. A scan lists and filters everything
 * in First, then Next hands the kept items out. The search walks a directory tree and adds what it
 * finds to one SourceFiles, where a directory that cannot be read is recorded without ending the
 * walk.
 */
#include "platform/files/file_system.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/base/fixed_text.h"
#include "platform/base/path_names.h"
#include "platform/os/system.h"

namespace quillet {

std::string CurrentDirectory(ErrorState& error) {
  return System().CurrentDirectory(error);
}

bool ChangeDirectory(std::string_view path, ErrorState& error) {
  return System().ChangeDirectory(path, error);
}

bool FileExists(std::string_view path) {
  return System().Exists(path);
}

bool SameFile(std::string_view a, std::string_view b) {
  return System().SameFile(a, b);
}

bool DeleteFile(std::string_view path, ErrorState& error) {
  return System().DeleteFile(path, error);
}

std::string EnvironmentVariable(std::string_view name) {
  // A variable that is not set and one set to nothing look the same to the caller.
  return System().Environment(name).value_or("");
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*") return true;
  // Iterative match with one backtrack point: linear enough for file names.
  std::size_t n = 0, m = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || UpperAscii(mask[m]) == UpperAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and tries the rest of the mask again. With
      // "aab" and "*ab" the star first takes nothing and the b fails against the second a; resume
      // becomes 1 and "ab" then matches.
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Anything but stars left in the mask means that the name ended too soon, as "cla" does against
  // "*.cla".
  return m == mask.size();
}

bool DirectoryScan::First(std::string_view pattern, std::uint8_t attributes, ErrorState& error,
                          DirectoryEntry& entry) {
  found_.clear();
  next_ = 0;
  directory_read_ = false;
  // The directory keeps a root's separator ("/", "C:\"); a Windows drive alone ("C:") is
  // that drive's current directory.
  const std::size_t root = RootLength(pattern);
  const std::size_t slash = LastSeparator(pattern);
  std::string directory = ".";
  std::size_t mask_start = 0;
  // A separator inside the root does not split the pattern. "/x.cla" has root length 1 and its
  // separator at 0, giving directory "/" and mask "x.cla"; "a/x.cla" has no root and is split at 1
  // into "a" and "x.cla"; "x.cla" alone leaves the directory as ".".
  if (slash == std::string_view::npos || slash < root) {
    if (root > 0) directory.assign(pattern.data(), root);
    mask_start = root;
  } else {
    directory.assign(pattern.data(), slash);
    mask_start = slash + 1;
  }
  const std::string_view mask = pattern.substr(mask_start);

  const auto wanted = [mask](std::string_view name) {
    return !name.empty() && name[0] != '.' && MatchesMask(name, mask);  // hidden names stay out
  };
  // Names are filtered while the directory is listed, so those that do not match are never stored.
  // On failure directory_read_ stays false.
  if (!System().ListDirectory(directory, wanted, found_, error)) return false;
  const bool directories = (attributes & DirectoryEntry::kDirectoryAttribute) != 0;
  // The listing filter sees names only, so the kind is checked afterwards: directories stay if
  // asked for, and FIFOs, devices and broken links go.
  std::erase_if(found_, [directories](const DirectoryItem& item) {
    if (item.kind == FileKind::kDirectory) return !directories;
    return item.kind != FileKind::kRegular;
  });
  directory_read_ = true;
  if (found_.empty()) {
    error.SetFromErrno(ENOENT, std::string(pattern));
    return false;
  }
  error.Clear();
  return Next(entry);
}

bool DirectoryScan::Next(DirectoryEntry& entry) {
  if (next_ >= found_.size()) return false;
  DirectoryItem& item = found_[next_++];
  entry.attributes = item.kind == FileKind::kDirectory ? DirectoryEntry::kDirectoryAttribute : 0;
  // The name is moved out of found_, so an entry can be handed out only once; going back takes a
  // new First.
  entry.name = std::move(item.name);
  return true;
}

namespace {

std::string SkippedReason(FileKind kind) {
  if (kind == FileKind::kFifo) return "a FIFO, not a source file";
  if (kind == FileKind::kBrokenLink) return "a broken symbolic link";
  return "not a regular file";
}

// Adds one directory's files, then its skipped names, then goes down into its subdirectories. The
// mask is not applied to directory names: with "*.cla" a directory "lib" is still entered.
void WalkDirectory(const std::string& path, std::string_view mask, bool recursive,
                   SourceFiles& found) {
  std::vector<DirectoryItem> items;
  ErrorState error;
  const auto visible = [](std::string_view name) { return !name.starts_with('.'); };
  if (!System().ListDirectory(path, visible, items, error)) {
    found.unreadable.push_back(error);
    return;
  }
  std::vector<std::string> files;
  std::vector<std::string> directories;
  std::vector<DirectoryItem> skipped;
  for (DirectoryItem& item : items) {
    if (item.kind == FileKind::kDirectory) {
      // A link to a directory is not followed: no walk can come round to where it was.
      if (recursive && !item.link) directories.push_back(std::move(item.name));
    } else if (MatchesMask(item.name, mask)) {
      if (item.kind == FileKind::kRegular) {
        files.push_back(std::move(item.name));
      } else {
        skipped.push_back(std::move(item));
      }
    }
  }
  // The names still needed have been moved out; the others need not be held while the walk goes
  // deeper.
  items.clear();
  // The system's separator before each name, even after a directory given with "/" at its end:
  // on Windows the path then shows "\" throughout, as it does without that "/".
  const std::string prefix =
      (!path.empty() && IsPathSeparator(path.back()) ? path.substr(0, path.size() - 1) : path) +
      kPathSeparator;
  // A listing has no order to rely on; sorting makes the result the same on each run, with "A.CLA"
  // before "b.cla" because capitals have the lower byte values.
  std::sort(files.begin(), files.end());
  // For the root "/" the prefix is an empty text plus the separator, so its files do not begin
  // with a doubled "/".
  for (const std::string& name : files) found.files.push_back(prefix + name);
  std::sort(skipped.begin(), skipped.end(),
            [](const DirectoryItem& a, const DirectoryItem& b) { return a.name < b.name; });
  for (const DirectoryItem& item : skipped) {
    // Code 0, because a skipped name is a notice and not a failed operation.
    found.skipped.push_back({0, SkippedReason(item.kind), prefix + item.name});
  }
  std::sort(directories.begin(), directories.end());
  for (const std::string& name : directories) {
    WalkDirectory(prefix + name, mask, recursive, found);
  }
}

}  // namespace

SourceFiles FindSourceFiles(std::string_view path, std::string_view mask, bool recursive) {
  SourceFiles found;
  WalkDirectory(std::string(path), mask, recursive, found);
  return found;
}

}  // namespace quillet
