/*
 * Draws text and windows into a grid in memory and sends it to the back end in Present, which
 * skips the call when neither the grid nor the cursor changed. Back-end events pass through
 * HandleEvent, which deals with resizes and signals itself and lets keys and mouse events through.
 * Input fed by the program waits in fed_ and is read first. A new size, or closing a lower window,
 * lifts windows off from the top down and paints them again from the bottom up, so windows_ must
 * keep the order in which they overlap.
 */
#include "platform/screen/screen.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/screen/window_layer.h"

namespace quillet {

namespace {

class RealClock : public ScreenClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

ScreenClock& SystemClock() {
  static RealClock clock;
  return clock;
}

Screen::Screen(DisplayBackend& backend, ScreenClock& clock)
    : backend_(backend), clock_(clock), grid_(ClampLines(backend.AvailableRows())) {
  SetIdentityTranslation();
  // Set one interval back, so the first RequestRedraw is not held off.
  last_present_ = clock_.Now() - kRedrawInterval;
}

Screen::~Screen() {
  // Windows still open belong to callers that outlive nothing now; forget them.
  windows_.clear();
}

int Screen::ClampLines(int lines) const {
  // Zero rows mean the terminal is too small; the limit is then the minimum. The lower bound must
  // not exceed the limit, as std::clamp requires: on 24 rows, asking for 25 clamps to 24..24, and
  // on 40 rows, asking for 50 clamps to 25..40.
  const int available = backend_.AvailableRows();
  int limit = available > 0 ? std::min(available, CellGrid::kMaxRows) : CellGrid::kMinRows;
  limit = std::max(limit, CellGrid::kMinRows);
  // 25 lines where the terminal has them, its 24 where it has no more.
  return std::clamp(lines, std::min(CellGrid::kStandardRows, limit), limit);
}

void Screen::SetDisplayLines(int lines) {
  Relayout(ClampLines(lines));
}

void Screen::ResizeScreenArea(int rows, int /*columns: always 80*/) {
  SetDisplayLines(rows);
}

void Screen::Relayout(int lines) {
  if (lines == grid_.Rows()) return;
  // Take the windows off from the top down, resize what lies under them, then put them back
  // laid out for the new size.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) (*it)->Unpaint();
  CellGrid resized(lines);
  const int common = std::min(lines, grid_.Rows());
  for (int row = 1; row <= common; ++row) {
    for (int column = 1; column <= CellGrid::kColumns; ++column) {
      resized.At(row, column) = grid_.At(row, column);
    }
  }
  grid_ = std::move(resized);
  for (Window* window : windows_) window->Paint();
  dirty_ = true;
}

void Screen::ClearScreen(Attribute colour) {
  const Cell blank{' ', DrawnColour(colour).value};
  for (int row = 1; row <= grid_.Rows(); ++row) {
    for (int column = 1; column <= CellGrid::kColumns; ++column) grid_.At(row, column) = blank;
  }
  dirty_ = true;
}

void Screen::WriteText(int row, int column, Attribute colour, std::string_view text) {
  const std::uint8_t attr = DrawnColour(colour).value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (!grid_.Contains(row, c)) continue;
    grid_.At(row, c) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
  dirty_ = true;
}

void Screen::PlaceMouse(int row, int column) {
  mouse_row_ = row;
  mouse_column_ = column;
}

void Screen::SetIdentityTranslation() {
  for (std::size_t i = 0; i < translation_.size(); ++i)
    translation_[i] = static_cast<std::uint8_t>(i);
}

void Screen::SetForcedColour(Attribute colour) {
  forced_ = true;
  forced_colour_ = colour;
}

void Screen::CancelForcedColour() {
  forced_ = false;
}

// A forced colour skips the translation. Only cells drawn from now on are affected, since the grid
// stores the resulting value.
Attribute Screen::DrawnColour(Attribute colour) const {
  return forced_ ? forced_colour_ : Attribute(translation_[colour.value]);
}

Cell& Screen::CellAt(int row, int column) {
  // Marked in advance, because the caller writes through the reference afterwards; it must not be
  // kept past a Present or Relayout.
  dirty_ = true;
  return grid_.At(row, column);
}

void Screen::Present() {
  // Moving the cursor does not set dirty_, so its place is compared with the one last sent.
  if (dirty_ || cursor_row_ != presented_cursor_row_ ||
      cursor_column_ != presented_cursor_column_) {
    backend_.Present(grid_, cursor_row_, cursor_column_);
    dirty_ = false;
    presented_cursor_row_ = cursor_row_;
    presented_cursor_column_ = cursor_column_;
  }
  last_present_ = clock_.Now();
}

void Screen::RequestRedraw() {
  const auto now = clock_.Now();
  if (now - last_present_ < kRedrawInterval) return;
  // Polled before presenting, so a resize is laid out in the same frame; inside the interval not
  // even a signal is noticed.
  PollBackend();
  Present();
}

bool Screen::HandleEvent(InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kResize:
      // While the terminal is too small the back end shows its notice; the layout waits.
      if (backend_.AvailableRows() > 0)
        Relayout(ClampLines(kept_lines_ > 0 ? kept_lines_ : backend_.AvailableRows()));
      // Relayout returns early when the row count is the same, so the grid is marked for sending
      // here.
      dirty_ = true;
      return false;
    case InputEvent::Kind::kSignal:
      EndProgram(128 + event.signal, event.signal);
    case InputEvent::Kind::kKey:
      if (backend_.AvailableRows() == 0) {
        // Only the notice shows: nothing can be done but wait for a resize or leave.
        if (event.key == key::kCtrlC) EndProgram(128 + SIGINT, SIGINT);
        if (event.key == key::kEsc || event.key == 'q' || event.key == 'Q') EndProgram(0);
        return false;
      }
      // The terminal is in raw mode, so Ctrl+C arrives as a key, not as SIGINT.
      if (event.key == key::kCtrlC) event.key = key::kEsc;
      return true;
    case InputEvent::Kind::kMouse:
      return backend_.AvailableRows() > 0;
  }
  return false;
}

void Screen::PollBackend() {
  InputEvent event;
  while (backend_.WaitEvent(event, 0)) {
    if (HandleEvent(event)) pending_.push_back(event);
  }
}

bool Screen::KeyWaiting() {
  PollBackend();
  return !fed_.empty() || !pending_.empty();
}

InputEvent Screen::WaitInput() {
  for (;;) {
    if (!fed_.empty()) {
      InputEvent event = fed_.front();
      fed_.pop_front();
      return event;
    }
    if (!pending_.empty()) {
      InputEvent event = pending_.front();
      pending_.pop_front();
      return event;
    }
    // Reached only with both queues empty, so queued keys are taken without a draw between them.
    // After a resize the loop comes round and presents the new layout before waiting again.
    Present();
    InputEvent event;
    if (backend_.WaitEvent(event, -1) && HandleEvent(event)) return event;
  }
}

void Screen::PushBackInput(const InputEvent& event) {
  fed_.push_front(event);
}

KeyCode Screen::ReadKey() {
  for (;;) {
    const InputEvent event = WaitInput();
    if (event.kind == InputEvent::Kind::kKey) {
      last_key_ = event.key;
      return event.key;
    }
  }
}

void Screen::PressKey(KeyCode code) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  event.key = code;
  fed_.push_back(event);
}

void Screen::Beep(int /*hertz: a terminal bell has one pitch*/, int hundredths) {
  if (hundredths <= 0) return;
  Present();
  backend_.Bell();
  clock_.Sleep(std::chrono::milliseconds(10L * hundredths));
}

int Screen::WindowRows() const {
  return windows_.empty() ? DisplayLines() : windows_.back()->Rows();
}

int Screen::WindowColumns() const {
  return windows_.empty() ? DisplayColumns() : windows_.back()->Columns();
}

void Screen::OpenWindow(Window& window) {
  windows_.push_back(&window);
}

void Screen::CloseWindow(Window& window) {
  auto it = std::find(windows_.begin(), windows_.end(), &window);
  if (it == windows_.end()) return;
  // Windows opened later lie over this one: lift them off, then put them back.
  std::vector<Window*> above(it + 1, windows_.end());
  for (auto up = above.rbegin(); up != above.rend(); ++up) (*up)->Unpaint();
  window.Unpaint();
  // The iterator is still valid, as the steps above leave windows_ alone. With a, b and c open,
  // closing a leaves the list empty here, and b and c are appended again in order.
  windows_.erase(it, windows_.end());
  for (Window* up : above) {
    up->Paint();
    windows_.push_back(up);
  }
  dirty_ = true;
}

int Screen::AddCleanup(std::function<void()> cleanup) {
  // Numbers are not reused, so removing a clean-up that has already run finds nothing and harms no
  // other.
  const int id = next_cleanup_id_++;
  cleanups_.push_back({id, std::move(cleanup)});
  return id;
}

void Screen::RemoveCleanup(int id) {
  std::erase_if(cleanups_, [id](const Cleanup& c) { return c.id == id; });
}

void Screen::RunCleanups() {
  while (!cleanups_.empty()) {
    Cleanup last = std::move(cleanups_.back());
    // Taken off before it runs, so one that throws is not run a second time.
    cleanups_.pop_back();
    if (last.run) last.run();
  }
}

void Screen::EndProgram(int status, int signal) {
  RunCleanups();
  if (end_handler_) end_handler_(status, signal);
  // Reached when no handler is set or it returns; static destructors and atexit functions are
  // skipped.
  std::_Exit(status);
}

}  // namespace quillet
