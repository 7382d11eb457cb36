// platform/display/ owns the back ends (terminal, Windows console, headless) and key decoding.
// It uses platform/os and base, never files, output or a window; only it sees curses.
//
// The display back end: a virtual display of 80 columns by 24 to 50 rows of cells (a code
// page 437 byte and a PC text attribute), shown on a terminal or kept in memory for tests.
// The window layer draws into a CellGrid and asks the back end to present it; the back end
// delivers keys, mouse events, resizes and termination signals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/error_state.h"
#include "platform/display/keys.h"

namespace quillet {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class CellGrid {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kMinRows = 24;
  // The rows the windows are drawn for; a stretched window grows on more and, where it would
  // reach below the display, shrinks on fewer.
  static constexpr int kStandardRows = 25;
  static constexpr int kMaxRows = 50;

  explicit CellGrid(int rows = kMinRows) { Resize(rows); }
  int Rows() const { return rows_; }
  int Columns() const { return kColumns; }
  // Changes the row count; cells are cleared to blanks in 0x07.
  void Resize(int rows) {
    rows_ = rows;
    cells_.assign(static_cast<std::size_t>(rows) * kColumns, Cell{});
  }
  // Cell at 1-based `row`, `column`; both must be in range.
  Cell& At(int row, int column) { return cells_[Index(row, column)]; }
  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  bool Contains(int row, int column) const {
    return row >= 1 && row <= rows_ && column >= 1 && column <= kColumns;
  }

 private:
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1);
  }
  int rows_ = 0;
  std::vector<Cell> cells_;
};

enum class MouseAction { kPress, kRelease, kClick, kDoubleClick, kWheelUp, kWheelDown };

struct InputEvent {
  enum class Kind { kKey, kMouse, kResize, kSignal };
  Kind kind = Kind::kKey;
  KeyCode key = key::kNone;                 // kKey
  MouseAction mouse = MouseAction::kClick;  // kMouse
  int row = 0, column = 0;                  // kMouse: 1-based display position
  int signal = 0;                           // kSignal: SIGINT, SIGTERM or SIGHUP
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Rows the display may have now: the terminal's rows limited to 50, or 0 while the terminal
  // is smaller than 80 by 24 and shows the notice that asks for a larger one. Keys still come
  // then, for the notice's way out.
  virtual int AvailableRows() const = 0;
  // Brings the terminal up to date with `grid` (only changed cells need be sent).
  // `cursor_row`/`cursor_column` place a visible cursor; 0 hides it.
  virtual void Present(const CellGrid& grid, int cursor_row, int cursor_column) = 0;
  // Waits up to `timeout_ms` (-1 = no limit) for the next event; false on timeout.
  virtual bool WaitEvent(InputEvent& event, int timeout_ms) = 0;
  // The terminal bell.
  virtual void Bell() = 0;
  // Terminal type and size, for the stop window's System information, e.g. "tmux-256color 80x50".
  virtual std::string Description() const = 0;
};

// The terminal back end on ncursesw; null (with `error` set) when standard input and output are
// not a terminal or the terminal cannot be set up. It restores the terminal when destroyed.
std::unique_ptr<DisplayBackend> MakeTerminalBackend(ErrorState& error);

}  // namespace quillet
