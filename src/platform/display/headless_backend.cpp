/*
 * Plays a scripted session in place of a terminal. Input calls append to script_, WaitEvent takes
 * items from its front, and Present stores the grid, which TextAt, Line and Find then read. Events
 * and steps share the one queue, so a step runs exactly between the events around it.
 */
#include "platform/display/headless_backend.h"

#include <csignal>

#ifdef _WIN32
#include "platform/os/signals_windows.h"
#endif

namespace quillet {
namespace {

#ifdef _WIN32
constexpr int kTerminalGone = kHangupSignal;
#else
constexpr int kTerminalGone = SIGHUP;
#endif

}  // namespace

void HeadlessBackend::Key(KeyCode code) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  event.key = code;
  script_.push_back({event, {}});
}

void HeadlessBackend::Keys(std::string_view typed) {
  // Through unsigned char, so that a byte such as 0x82 becomes key 130 and not a negative code.
  for (char c : typed) Key(static_cast<unsigned char>(c));
}

void HeadlessBackend::Mouse(MouseAction action, int row, int column) {
  InputEvent event;
  event.kind = InputEvent::Kind::kMouse;
  event.mouse = action;
  event.row = row;
  event.column = column;
  script_.push_back({event, {}});
}

// Only scripts the change: AvailableRows keeps its old value until WaitEvent delivers this event.
void HeadlessBackend::Resize(int rows) {
  InputEvent event;
  event.kind = InputEvent::Kind::kResize;
  event.row = rows;
  script_.push_back({event, {}});
}

void HeadlessBackend::Signal(int signal) {
  InputEvent event;
  event.kind = InputEvent::Kind::kSignal;
  event.signal = signal;
  script_.push_back({event, {}});
}

void HeadlessBackend::Step(std::function<void()> step) {
  // The event part stays at its default and is not delivered; WaitEvent recognises a step by its
  // function.
  script_.push_back({{}, std::move(step)});
}

int HeadlessBackend::AvailableRows() const {
  if (rows_ < CellGrid::kMinRows) return 0;
  return rows_ > CellGrid::kMaxRows ? CellGrid::kMaxRows : rows_;
}

std::string Describe(const TerminalModes& modes) {
  std::string text;
  auto add = [&text](bool on, const char* name) {
    if (!on) return;
    // The separator goes in front of every name but the first.
    if (!text.empty()) text += ' ';
    text += name;
  };
  add(modes.curses, "curses");
  add(modes.keypad, "keypad");
  add(modes.mouse, "mouse");
  add(modes.short_escape, "short-escape");
  add(modes.signals_caught, "signals-caught");
  add(modes.cursor_hidden, "cursor-hidden");
  return text.empty() ? "as found" : text;
}

// Afterwards Present changes nothing and WaitEvent returns false, even with script items left.
void HeadlessBackend::Stop() {
  stopped_ = true;
  modes_ = TerminalModes{};
}

void HeadlessBackend::Present(const CellGrid& grid, int cursor_row, int cursor_column) {
  if (stopped_) return;
  // The terminal back end hides the cursor unless it is placed on the display.
  modes_.cursor_hidden = !grid.Contains(cursor_row, cursor_column) || AvailableRows() == 0;
  shown_ = grid;
  cursor_row_ = cursor_row;
  cursor_column_ = cursor_column;
  ++presents_;
}

bool HeadlessBackend::WaitEvent(InputEvent& event, int timeout_ms) {
  if (stopped_) return false;
  while (!script_.empty()) {
    Item item = std::move(script_.front());
    // Removed before the step runs, so that the step may itself append to the script.
    script_.pop_front();
    if (item.step) {
      item.step();
      continue;
    }
    // Applied before the event is returned, so the caller already sees the new AvailableRows.
    if (item.event.kind == InputEvent::Kind::kResize) rows_ = item.event.row;
    event = item.event;
    return true;
  }
  // Returns at once instead of sleeping, which keeps scripted timeouts fast.
  if (timeout_ms >= 0) return false;
  // A blocking wait with nothing left would hang the test: report the terminal as gone.
  ran_dry_ = true;
  event = InputEvent{};
  event.kind = InputEvent::Kind::kSignal;
  event.signal = kTerminalGone;
  return true;
}

std::string HeadlessBackend::TextAt(int row, int column, int length) const {
  std::string text;
  // Stops at the grid's edge: 10 characters from column 78 give 3. A start outside the grid gives
  // an empty string.
  for (int c = column; c < column + length && shown_.Contains(row, c); ++c) {
    text.push_back(static_cast<char>(shown_.At(row, c).ch));
  }
  return text;
}

std::string HeadlessBackend::Line(int row) const {
  std::string text = TextAt(row, 1, CellGrid::kColumns);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::pair<int, int> HeadlessBackend::Find(std::string_view text) const {
  for (int row = 1; row <= shown_.Rows(); ++row) {
    const std::string line = TextAt(row, 1, CellGrid::kColumns);
    // Searches each row by itself, so text that wraps onto the next row is not found; the topmost,
    // leftmost match wins.
    const auto at = line.find(text);
    if (at != std::string::npos) return {row, static_cast<int>(at) + 1};
  }
  // Positions start at 1, so zeros cannot be mistaken for a match.
  return {0, 0};
}

std::string HeadlessBackend::Description() const {
  return "headless 80x" + std::to_string(AvailableRows());
}

}  // namespace quillet
