// A one-line progress display on standard error, for long batch runs at a terminal.
//
// Shows nothing when standard error is not a terminal, nor during the first moment of a run,
// so quick runs and redirected runs stay silent.
#pragma once

#include <chrono>
#include <string_view>

namespace quillet {

class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  // Replaces the displayed text (once the run has lasted a moment).
  void Show(std::string_view text);
  // Removes the display, so later messages start on a clean line.
  void Clear();

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace quillet
