/*
 * Carries out file-system operations directly through POSIX calls. Functions that take an
 * ErrorState fill it from errno when they fail and clear it when they succeed, while the plain
 * tests just answer false. A directory scan reads the whole directory in First, keeps the matches
 * in memory and lets Next hand them out, so the directory is already closed when the caller works
 * on the entries.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/fixed_text.h"

namespace quillet {

std::string CurrentDirectory(ErrorState& error) {
  // Given a null buffer, getcwd allocates one of the size it needs with malloc, so free must
  // release it.
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) {
    error.SetFromErrno(errno);
    return {};
  }
  error.Clear();
  return cwd.get();
}

bool ChangeDirectory(std::string_view path, ErrorState& error) {
  // A string_view need not end in a zero byte, which chdir requires; the copy also names the path
  // in the error.
  const std::string p(path);
  if (chdir(p.c_str()) != 0) {
    error.SetFromErrno(errno, p);
    return false;
  }
  error.Clear();
  return true;
}

bool FileExists(std::string_view path) {
  struct stat st;
  // lstat looks at the link itself, so a link whose target is missing still exists.
  return lstat(std::string(path).c_str(), &st) == 0;
}

bool SameFile(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  // stat follows links, so a link and its target are the same file. Inode numbers repeat across
  // file systems, hence the device is compared as well.
  return stat(std::string(a).c_str(), &sa) == 0 && stat(std::string(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool DeleteFile(std::string_view path, ErrorState& error) {
  const std::string p(path);
  if (unlink(p.c_str()) != 0) {
    error.SetFromErrno(errno, p);
    return false;
  }
  error.Clear();
  return true;
}

std::string EnvironmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? value : "";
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
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool DirectoryScan::First(std::string_view pattern, std::uint8_t attributes, ErrorState& error,
                          DirectoryEntry& entry) {
  found_.clear();
  next_ = 0;
  directory_read_ = false;
  const std::size_t slash = pattern.rfind('/');
  std::string directory = ".";
  if (slash == 0) {
    directory = "/";
  } else if (slash != std::string_view::npos) {
    directory.assign(pattern.data(), slash);
  }
  const std::string_view mask = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);

  struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(opendir(directory.c_str()));
  if (!dir) {
    error.SetFromErrno(errno, directory);
    return false;
  }
  const int dir_fd = dirfd(dir.get());
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // reset each time round because a failed fstatat leaves it set.
    errno = 0;
    const dirent* d = readdir(dir.get());
    if (!d) break;
    const std::string_view name = d->d_name;
    if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
    if (!MatchesMask(name, mask)) continue;
    struct stat st;
    // Flag 0 follows links, so a link is judged by what it points to. The name is looked up
    // relative to the open directory.
    if (fstatat(dir_fd, d->d_name, &st, 0) != 0) continue;  // dangling link, loop, vanished
    if (S_ISREG(st.st_mode)) {
      found_.push_back({0, std::string(name)});
    } else if (S_ISDIR(st.st_mode) && (attributes & DirectoryEntry::kDirectoryAttribute)) {
      found_.push_back({DirectoryEntry::kDirectoryAttribute, std::string(name)});
    }
  }
  if (errno != 0) {  // a read error is no end of the directory
    error.SetFromErrno(errno, directory);
    found_.clear();
    return false;
  }
  directory_read_ = true;
  if (found_.empty()) {
    // directory_read_ is already true here, which tells this ENOENT from that of a missing
    // directory.
    error.SetFromErrno(ENOENT, std::string(pattern));
    return false;
  }
  error.Clear();
  return Next(entry);
}

bool DirectoryScan::Next(DirectoryEntry& entry) {
  if (next_ >= found_.size()) return false;
  entry = std::move(found_[next_++]);
  return true;
}

}  // namespace quillet
