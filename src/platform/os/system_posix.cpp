/*
 * Implements the system interface with POSIX calls. Paths are copied from their string_view into a
 * std::string first, because the calls need a terminating null. When a call fails, its errno goes
 * into the caller's ErrorState before a clean-up call can overwrite it. PosixSystem itself holds
 * no state: an open file lives in a reader or writer object that owns the descriptor and closes it
 * when destroyed, and RealSystem hands out one shared PosixSystem.
 */
#include "platform/os/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/base/write_all.h"
#include "platform/os/signals.h"

namespace quillet {
namespace {

class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(int fd, long long size) : fd_(fd), size_(size) {}
  ~PosixReadableFile() override { ::close(fd_); }
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;

  long long Read(char* buffer, std::size_t size, ErrorState& error) override {
    ssize_t got;
    // The termination handlers are installed without SA_RESTART, so a signal may interrupt a read
    // before it has any byte; that is no error of the file, and the read starts again.
    do {
      got = ::read(fd_, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) error.SetFromErrno(errno);
    return got;
  }
  bool Rewind(ErrorState& error) override {
    if (lseek(fd_, 0, SEEK_SET) < 0) {
      error.SetFromErrno(errno);
      return false;
    }
    return true;
  }
  long long Size() const override { return size_; }

 private:
  int fd_;
  long long size_;
};

class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;

  bool Write(const char* data, std::size_t size, ErrorState& error) override {
    return WriteAll(fd_, std::string_view(data, size), name_, error);
  }
  bool Close(ErrorState& error) override {
    // The descriptor is given up before the close, so that the destructor cannot close the same
    // number again when it may already belong to another file. For the same reason EINTR is not
    // retried: Linux has released the descriptor by then, and the close counts as done.
    const int fd = fd_;
    fd_ = -1;
    // A network file system may say only now that the data could not be kept.
    if (::close(fd) != 0 && errno != EINTR) {
      error.SetFromErrno(errno, name_);
      return false;
    }
    return true;
  }

 private:
  int fd_;
  std::string name_;
};

// Callers pass the mode from a stat that follows links, so kBrokenLink never comes from here;
// ListDirectory sets it itself.
FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  return FileKind::kOther;
}

// Opens the directory `path` and calls `sync` on it; false with `error` set.
template <class Sync>
bool SyncOpened(std::string_view path, ErrorState& error, Sync sync) {
  const std::string p(path);
  // O_DIRECTORY makes a path to anything but a directory fail with ENOTDIR, so `sync` runs only on
  // an open directory.
  const int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || sync(fd) != 0) {
    // Both failures, of the open and of the sync, are read from errno here, ahead of the close
    // that might change it.
    error.SetFromErrno(errno, p);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

class PosixSystem final : public SystemInterface {
 public:
  std::unique_ptr<ReadableFile> OpenForReading(std::string_view path, ErrorState& error) override {
    const std::string name(path);
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait before its kind could be
    // checked. O_NOCTTY keeps a terminal device from becoming the controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error.SetFromErrno(errno, name);
      return nullptr;
    }
    struct stat st;
    int refused = 0;
    // The open descriptor is examined, not the path, so the answer holds for the very file that
    // will be read even if the name is replaced meanwhile.
    if (fstat(fd, &st) != 0) {
      refused = errno;
    } else if (S_ISDIR(st.st_mode)) {
      refused = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
      refused = EINVAL;  // a FIFO, socket or device could block or never end
    }
    if (refused != 0) {
      ::close(fd);
      error.SetFromErrno(refused, name);
      return nullptr;
    }
    // O_NONBLOCK served only the open; the reader gets a descriptor in the ordinary blocking mode.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<PosixReadableFile>(fd, static_cast<long long>(st.st_size));
  }

  bool Exists(std::string_view path) override {
    struct stat st;
    return lstat(std::string(path).c_str(), &st) == 0;
  }

  std::optional<FileKind> KindOf(std::string_view path) override {
    struct stat st;
    if (stat(std::string(path).c_str(), &st) != 0) return std::nullopt;
    return KindOfMode(st.st_mode);
  }

  bool SameFile(std::string_view a, std::string_view b) override {
    struct stat sa, sb;
    // Inode numbers are unique only within one file system, so the device must match as well.
    return stat(std::string(a).c_str(), &sa) == 0 && stat(std::string(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }

  bool DeleteFile(std::string_view path, ErrorState& error) override {
    const std::string p(path);
    if (unlink(p.c_str()) != 0) {
      error.SetFromErrno(errno, p);
      return false;
    }
    error.Clear();
    return true;
  }

  std::unique_ptr<WritableFile> CreateNewFile(std::string_view path, ErrorState& error) override {
    std::string name(path);
    // O_EXCL makes the check and the creation one step, and refuses a symbolic link at the name
    // even if it dangles. The umask takes its bits from 0666: with 022 the file gets 0644.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      error.SetFromErrno(errno, name);
      return nullptr;
    }
    return std::make_unique<PosixWritableFile>(fd, std::move(name));
  }

  bool MakeDirectory(std::string_view path, ErrorState& error) override {
    const std::string p(path);
    if (mkdir(p.c_str(), 0777) != 0) {
      error.SetFromErrno(errno, p);
      return false;
    }
    return true;
  }

  bool RemoveDirectory(std::string_view path, ErrorState& error) override {
    const std::string p(path);
    if (rmdir(p.c_str()) != 0) {
      error.SetFromErrno(errno, p);
      return false;
    }
    return true;
  }

  bool Rename(std::string_view from, std::string_view to, ErrorState& error) override {
    const std::string a(from), b(to);
#ifdef RENAME_NOREPLACE
    // The kernel refuses a taken `to` with EEXIST in the same step as the rename, so nothing can
    // be replaced in between.
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL and ENOSYS can mean that the file system or kernel lacks this form, so they go on to
    // the plain rename below; other errors are final. An EINVAL with another cause, such as moving
    // a directory into itself, comes up again there.
    if (errno != EINVAL && errno != ENOSYS) {
      error.SetFromErrno(errno, a);
      return false;
    }
#endif
    // A file system without the exclusive form: looked at first, then renamed.
    struct stat st;
    // lstat also finds a dangling link at `to`, which rename would silently replace.
    if (lstat(b.c_str(), &st) == 0) {
      error.SetFromErrno(EEXIST, b);
      return false;
    }
    if (rename(a.c_str(), b.c_str()) != 0) {
      error.SetFromErrno(errno, a);
      return false;
    }
    return true;
  }

  std::optional<unsigned> DirectoryMode(std::string_view path) override {
    struct stat st;
    if (stat(std::string(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 040755 becomes 0755.
    return static_cast<unsigned>(st.st_mode & 07777);
  }

  bool SetDirectoryMode(std::string_view path, unsigned mode, ErrorState& error) override {
    const std::string p(path);
    if (chmod(p.c_str(), static_cast<mode_t>(mode)) != 0) {
      error.SetFromErrno(errno, p);
      return false;
    }
    return true;
  }

  bool IsMountPoint(std::string_view path) override {
    const std::string p(path);
    struct stat here, above;
    if (stat(p.c_str(), &here) != 0 || stat((p + "/..").c_str(), &above) != 0) return false;
    // A mounted directory lies on another device than its parent. The root is its own parent, so
    // device and inode are both equal there, and the second test catches it.
    return here.st_dev != above.st_dev || here.st_ino == above.st_ino;
  }

  bool SyncVolume(std::string_view path, ErrorState& error) override {
    return SyncOpened(path, error, [](int fd) {
#ifdef __linux__
      return syncfs(fd);
#else
      sync();
      return fd >= 0 ? 0 : -1;
#endif
    });
  }

  bool SyncDirectory(std::string_view path, ErrorState& error) override {
    // fsync on a directory's descriptor writes its entries, not the contents of the files they
    // name.
    return SyncOpened(path, error, [](int fd) { return fsync(fd); });
  }

  bool ListDirectory(std::string_view directory, const NameFilter& wanted,
                     std::vector<DirectoryItem>& items, ErrorState& error) override {
    items.clear();
    const std::string name(directory);
    struct CloseDir {
      void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(opendir(name.c_str()));
    if (!dir) {
      error.SetFromErrno(errno, name);
      return false;
    }
    // The descriptor still belongs to `dir` and must not be closed separately. Looking names up
    // relative to it keeps them in the directory that was opened, even if its path is renamed
    // during the listing.
    const int dir_fd = dirfd(dir.get());
    for (;;) {
      // readdir returns null both at the end and on an error, and only errno tells them apart. It
      // is cleared on each round because the filter and the fstatat calls may have set it.
      errno = 0;
      const dirent* d = readdir(dir.get());
      if (!d) break;
      // This view points into readdir's own entry, which the next readdir may overwrite, so names
      // that are kept are copied.
      const std::string_view entry = d->d_name;
      if (entry == "." || entry == "..") continue;
      if (wanted && !wanted(entry)) continue;  // only wanted names cost a look at the inode
      struct stat st;
      struct stat own;
      if (fstatat(dir_fd, d->d_name, &st, 0) != 0) {
        // A link that leads nowhere is listed as such, so that a walk can name it; a name
        // that vanished is left out.
        if (fstatat(dir_fd, d->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(own.st_mode)) {
          continue;
        }
        items.push_back({std::string(entry), FileKind::kBrokenLink, true});
        continue;
      }
      DirectoryItem& item = items.emplace_back();  // the name copied once
      item.name.assign(entry);
      item.kind = KindOfMode(st.st_mode);
      // d_type usually answers without another system call; only file systems that report
      // DT_UNKNOWN cost a second fstatat. `kind` already describes the link's target.
      item.link =
          d->d_type == DT_LNK ||
          (d->d_type == DT_UNKNOWN && fstatat(dir_fd, d->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(own.st_mode));
    }
    if (errno != 0) {  // a read error is no end of the directory
      error.SetFromErrno(errno, name);
      // A partial listing is dropped, so that it cannot pass for the whole directory.
      items.clear();
      return false;
    }
    error.Clear();
    return true;
  }

  std::string CurrentDirectory(ErrorState& error) override {
    // With a null buffer and size 0, getcwd allocates as much as the path needs, so no length
    // limit applies here; the memory comes from malloc and has to go back through free.
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) {
      error.SetFromErrno(errno);
      return {};
    }
    error.Clear();
    return cwd.get();
  }

  bool ChangeDirectory(std::string_view path, ErrorState& error) override {
    const std::string p(path);
    if (chdir(p.c_str()) != 0) {
      error.SetFromErrno(errno, p);
      return false;
    }
    error.Clear();
    return true;
  }

  std::optional<std::string> Environment(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    // A variable set to an empty text is still set and comes back as an empty string, not as
    // nullopt.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::int64_t WallClockSeconds() override {
    return static_cast<std::int64_t>(std::time(nullptr));
  }

  std::chrono::steady_clock::time_point SteadyNow() override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace

SystemInterface& RealSystem() {
  // Built on the first call, so it is ready even when another static object's constructor asks for
  // it.
  static PosixSystem system;
  return system;
}

int UsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the kernel's processor mask is larger than cpu_set_t; the count of
  // processors online then stands in, without regard to affinity.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

void EndProcess(int status, int signal) {
  // EndWithSignal does not return, so std::exit is reached only when `signal` is 0. Only std::exit
  // runs the atexit functions and the destructors of static objects.
  if (signal != 0) EndWithSignal(signal);
  std::exit(status);
}

}  // namespace quillet
