// The headless display back end for tests: events come from a script, every presented cell
// can be read back, and Present calls and bells are counted. The program runs on it unchanged.
#pragma once

#include <chrono>
#include <csignal>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/display/backend.h"

namespace quillet {

// What the terminal back end changes on the terminal: all of it is set when it starts, the
// cursor is shown or hidden with every Present, and it is all given back when it stops (a
// terminal back end stops when destroyed or on its crash path). The default value is the
// terminal as found.
struct TerminalModes {
  bool curses = false;          // the alternate screen, raw input without echo
  bool keypad = false;          // keypad transmit mode, function keys decoded
  bool mouse = false;           // mouse press, release and wheel reports
  bool short_escape = false;    // the short Esc delay
  bool signals_caught = false;  // SIGINT, SIGTERM and SIGHUP taken as events
  bool cursor_hidden = false;
  friend bool operator==(const TerminalModes&, const TerminalModes&) = default;
};
// "curses keypad mouse cursor-hidden" (the modes that are on), or "as found".
std::string Describe(const TerminalModes& modes);

class HeadlessBackend : public DisplayBackend {
 public:
  // Starts as the terminal back end does: every mode of TerminalModes set, the cursor hidden
  // until a Present places it.
  explicit HeadlessBackend(int rows = CellGrid::kStandardRows) : rows_(rows), shown_(Clamp(rows)) {
    modes_ = {true, true, true, true, true, true};
  }

  // The script: events are handed out in order. A step runs when it is reached, with the
  // screen as last presented, and may check it or add events.
  void Key(KeyCode code);
  void Keys(std::string_view typed);  // one key per character
  void Mouse(MouseAction action, int row, int column);
  void Resize(int rows);  // the terminal's new row count (0 or less: too small)
  void Signal(int signal);
  void Step(std::function<void()> step);
  bool ScriptDone() const { return script_.empty(); }

  // The presented display.
  const CellGrid& Shown() const { return shown_; }
  std::uint8_t CharAt(int row, int column) const { return shown_.At(row, column).ch; }
  std::uint8_t AttrAt(int row, int column) const { return shown_.At(row, column).attr; }
  // `length` characters from a place of the presented display.
  std::string TextAt(int row, int column, int length) const;
  // A whole presented row, trailing blanks removed.
  std::string Line(int row) const;
  // 1-based row and column of the first place showing `text`; {0, 0} when none.
  std::pair<int, int> Find(std::string_view text) const;
  int CursorRow() const { return cursor_row_; }
  int CursorColumn() const { return cursor_column_; }
  int PresentCount() const { return presents_; }
  int BellCount() const { return bells_; }
  // True once a wait found the script empty; the wait then reports a hang-up.
  bool RanDry() const { return ran_dry_; }
  // The terminal's modes as the terminal back end would have left them so far.
  const TerminalModes& Modes() const { return modes_; }
  // What destroying the terminal back end does: the terminal given back as found; later
  // Presents and waits do nothing.
  void Stop();
  bool Stopped() const { return stopped_; }

  int AvailableRows() const override;
  void Present(const CellGrid& grid, int cursor_row, int cursor_column) override;
  bool WaitEvent(InputEvent& event, int timeout_ms) override;
  void Bell() override { ++bells_; }
  std::string Description() const override;

 private:
  static int Clamp(int rows) {
    return rows < CellGrid::kMinRows   ? CellGrid::kMinRows
           : rows > CellGrid::kMaxRows ? CellGrid::kMaxRows
                                       : rows;
  }
  struct Item {
    InputEvent event;
    std::function<void()> step;
  };
  std::deque<Item> script_;
  int rows_;
  CellGrid shown_;
  int cursor_row_ = 0, cursor_column_ = 0;
  int presents_ = 0, bells_ = 0;
  bool ran_dry_ = false;
  TerminalModes modes_;
  bool stopped_ = false;
};

}  // namespace quillet
