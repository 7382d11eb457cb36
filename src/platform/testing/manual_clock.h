// A clock for tests of the screen runtime: time moves only when a test says so.
#pragma once

#include <chrono>

#include "platform/screen/screen.h"

namespace quillet {

// A clock that moves only when told to, or by Sleep.
class ManualClock : public ScreenClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now_; }
  void Sleep(std::chrono::milliseconds duration) override {
    now_ += duration;
    slept_ += duration;
  }
  void Advance(std::chrono::milliseconds duration) { now_ += duration; }
  std::chrono::milliseconds Slept() const { return slept_; }

 private:
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  std::chrono::milliseconds slept_{0};
};

}  // namespace quillet
