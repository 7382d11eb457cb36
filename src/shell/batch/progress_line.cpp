/*
 * Draws the display in place: a carriage return, the text, then an erase to the end of the line.
 * Nothing appears in the first half second, and the destructor clears what is left.
 */
#include "shell/batch/progress_line.h"

#include <unistd.h>

#include <string>

#include "platform/base/write_all.h"

namespace quillet {
namespace {

constexpr auto kMoment = std::chrono::milliseconds(500);
constexpr auto kRefresh = std::chrono::milliseconds(100);

void WriteError(std::string_view text) {
  ErrorState ignored;  // a display is not worth failing the run for
  WriteAll(STDERR_FILENO, text, "standard error", ignored);
}

}  // namespace

ProgressLine::ProgressLine()
    : enabled_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
  Clear();
}

void ProgressLine::Show(std::string_view text) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kMoment) return;
  // Text that comes within 100 ms of the last drawing is dropped, not kept for later. After Clear,
  // `shown_` is false and the next text is drawn at once.
  if (shown_ && now - last_ < kRefresh) return;
  last_ = now;
  shown_ = true;
  std::string line = "\r";
  line.append(text);
  line.append("\x1b[K");  // clear what a longer earlier text left
  WriteError(line);
}

void ProgressLine::Clear() {
  if (!shown_) return;
  shown_ = false;
  WriteError("\r\x1b[K");
}

}  // namespace quillet
