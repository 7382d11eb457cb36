// Files for tests: a private scratch directory and a whole file's bytes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace quillet {

// Creates a new directory under `parent` (the system's temporary directory unless given) whose
// name starts with `prefix`. mkdtemp makes it unique, so runs of one test at the same time (two
// checkouts, two users) never share it. Throws std::filesystem::filesystem_error when it cannot.
inline std::filesystem::path MakeScratchDirectory(
    std::string_view prefix,
    const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
  std::string pattern = (parent / std::string(prefix)).string() + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                            std::error_code(errno, std::generic_category()));
  return pattern;
}

// A scratch directory (see MakeScratchDirectory) removed with everything in it when it goes.
class ScopedScratchDirectory {
 public:
  explicit ScopedScratchDirectory(
      std::string_view prefix,
      const std::filesystem::path& parent = std::filesystem::temp_directory_path())
      : path_(MakeScratchDirectory(prefix, parent)) {}
  ~ScopedScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedScratchDirectory(const ScopedScratchDirectory&) = delete;
  ScopedScratchDirectory& operator=(const ScopedScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` inside the directory.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Every byte of the file `path`; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the test runs as root, whom permission bits do not stop.
inline bool RunningAsRoot() {
  return geteuid() == 0;
}

// Runs `body` in a child process as the unprivileged user "nobody" (65534), for checks that
// permission bits must stop, which they don't for root. The child's exit status is `body`'s
// result: true when the child ran and `body` returned true. Only root can switch users; for
// anyone else this returns false at once.
inline bool RunAsNobody(const std::function<bool()>& body) {
  if (!RunningAsRoot()) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A FIFO made at `path` with a reader that takes, on its own thread, whatever is written to it,
// past what the pipe itself holds, until Finish.
class FifoReader {
 public:
  explicit FifoReader(const std::filesystem::path& path) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader_ < 0) return;
    reading_ = std::thread([this] {
      char block[4096];
      for (;;) {
        pollfd p{reader_, POLLIN, 0};
        poll(&p, 1, 10);
        const ssize_t got = read(reader_, block, sizeof block);
        if (got > 0) {
          received_.append(block, static_cast<std::size_t>(got));
        } else if (writer_done_) {
          break;
        }
      }
    });
  }
  ~FifoReader() { Finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Whether the FIFO was made and is being read.
  bool Ready() const { return reader_ >= 0; }
  // Once the writer is done: reads what is left and returns everything received.
  const std::string& Finish() {
    writer_done_ = true;
    if (reading_.joinable()) reading_.join();
    if (reader_ >= 0) close(reader_);
    reader_ = -1;
    return received_;
  }

 private:
  int reader_ = -1;
  std::atomic<bool> writer_done_{false};
  std::string received_;
  std::thread reading_;
};

// A FIFO made at `path` whose reader never reads: a printer that takes nothing once its pipe
// is full.
class StuckFifo {
 public:
  explicit StuckFifo(const std::filesystem::path& path) {
    if (mkfifo(path.c_str(), 0600) == 0) reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~StuckFifo() {
    if (reader_ >= 0) close(reader_);
  }
  StuckFifo(const StuckFifo&) = delete;
  StuckFifo& operator=(const StuckFifo&) = delete;

  bool Ready() const { return reader_ >= 0; }
  // Whether the pipe holds all it can: a writer now waits.
  bool Full() const {
    int queued = 0;
    const int capacity = fcntl(reader_, F_GETPIPE_SZ);
    return capacity > 0 && ioctl(reader_, FIONREAD, &queued) == 0 && queued >= capacity;
  }

 private:
  int reader_ = -1;
};

}  // namespace quillet
