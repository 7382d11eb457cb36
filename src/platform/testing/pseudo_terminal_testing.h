// For benchmarks: a pseudo-terminal whose other side a thread keeps reading, as a terminal
// would, so that a back end drawing on it never waits for a reader.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace quillet {

class DrainedPseudoTerminal {
 public:
  DrainedPseudoTerminal() {
    winsize size{25, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    reader_ = std::thread([this] {
      char buffer[16384];
      pollfd fd{master_, POLLIN, 0};
      while (!stop_) {
        if (poll(&fd, 1, 20) > 0 && read(master_, buffer, sizeof buffer) > 0) {
          ++reads_;
        }
      }
    });
  }
  ~DrainedPseudoTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    close(master_);
    close(slave_);
  }
  DrainedPseudoTerminal(const DrainedPseudoTerminal&) = delete;
  DrainedPseudoTerminal& operator=(const DrainedPseudoTerminal&) = delete;
  // The side a back end draws on; -1 when no pseudo-terminal could be opened.
  int Slave() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long> reads_{0};
  std::thread reader_;
};

}  // namespace quillet
