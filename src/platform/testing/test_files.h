// platform/testing/ holds helpers for tests, fuzz targets and benchmarks only (fakes, clocks,
// scratch files, screen dumps); no program code includes it.
//
// Files for tests on Linux: scratch directories (scratch_directory.h), root and "nobody", FIFOs.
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

#include "platform/testing/scratch_directory.h"

namespace quillet {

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
