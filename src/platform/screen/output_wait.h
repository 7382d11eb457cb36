// How long an output has taken nothing, from the looks for Esc that a blocked write makes
// (about every 100 ms), so that a window can tell the user once the wait has lasted.
#pragma once

#include <chrono>
#include <optional>

namespace quillet {

class OutputWait {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // A person sees a pause this long as the program stuck, not as a slow device.
  static constexpr std::chrono::milliseconds kTellAfter{1500};

  // A look while the output takes nothing. True once, when the wait has lasted kTellAfter; a
  // look after a pause longer than the looks of one wait make starts another wait.
  bool Look(TimePoint now) {
    if (!started_ || now - last_look_ > kLookGap) started_ = now;
    last_look_ = now;
    if (told_ || now - *started_ < kTellAfter) return false;
    told_ = true;
    return true;
  }
  // The output took data again: true when the wait had been told, which is now to be undone.
  bool End() {
    started_.reset();
    const bool told = told_;
    told_ = false;
    return told;
  }

 private:
  static constexpr std::chrono::milliseconds kLookGap{1000};
  std::optional<TimePoint> started_;
  TimePoint last_look_{};
  bool told_ = false;
};

}  // namespace quillet
