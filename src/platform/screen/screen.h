// platform/screen/ owns the screen runtime and the window toolkit (window_layer.h and one file per
// field kind). It uses platform/display, files and base, never output.
//
// The screen runtime: the display of 80 columns by 24 to 50 rows, keyboard and mouse input,
// colours, the tone, coalesced drawing, the stack of open windows, the clean-up registry and
// the stop window. Every window of the program runs on one Screen over one DisplayBackend.
//
// Drawing is coalesced: windows change the grid freely, and the back end is brought up to date
// when the program waits for input, or by RequestRedraw at most every kRedrawInterval.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/backend.h"
#include "platform/screen/window_table.h"

namespace quillet {

class Window;

// Time as the runtime sees it; tests pass a manual clock (headless_backend.h).
class ScreenClock {
 public:
  virtual ~ScreenClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The real clock.
ScreenClock& SystemClock();

// A table that maps every colour the windows ask for to the colour drawn.
using ColourTranslation = std::array<std::uint8_t, 256>;

class Screen {
 public:
  static constexpr std::chrono::milliseconds kRedrawInterval{30};

  explicit Screen(DisplayBackend& backend, ScreenClock& clock = SystemClock());
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  DisplayBackend& Backend() { return backend_; }
  ScreenClock& Clock() { return clock_; }
  const CellGrid& Grid() const { return grid_; }

  // Display control. The display has 80 columns and 24 to min(50, the terminal's) rows.
  int DisplayLines() const { return grid_.Rows(); }
  int DisplayColumns() const { return CellGrid::kColumns; }
  // 25 gives min(25, the terminal's rows) lines; more gives min(lines, 50, the terminal's rows).
  // Open windows are laid out again.
  void SetDisplayLines(int lines);
  // While `lines` > 0 the display keeps that many lines when the terminal is resized, as far
  // as the terminal shows them; 0 follows the terminal's rows again.
  void KeepDisplayLines(int lines) { kept_lines_ = lines; }
  // The most lines the display can have on this terminal now.
  int MostDisplayLines() const { return ClampLines(CellGrid::kMaxRows); }
  void ResizeScreenArea(int rows, int columns);
  void ResetFont() {}
  bool TextMode() const { return true; }
  // Fills the display with blanks in `colour` (or the forced colour).
  void ClearScreen(Attribute colour);
  // Writes `text` at a 1-based display place; what falls outside the display is dropped.
  void WriteText(int row, int column, Attribute colour, std::string_view text);
  // Only the runtime's idea of the mouse position.
  void PlaceMouse(int row, int column);
  int MouseRow() const { return mouse_row_; }
  int MouseColumn() const { return mouse_column_; }

  // Colours. Every colour a window or WriteText draws goes through the translation; a forced
  // colour replaces them all while it is set.
  ColourTranslation SaveColourTranslation() const { return translation_; }
  void SetIdentityTranslation();
  void RestoreColourTranslation(const ColourTranslation& saved) { translation_ = saved; }
  void SetForcedColour(Attribute colour);
  void CancelForcedColour();
  Attribute DrawnColour(Attribute colour) const;

  // Keyboard state and input. Keys fed by PressKey come before keys typed but not yet read.
  KeyCode LastKey() const { return last_key_; }
  void SetLastKey(KeyCode code) { last_key_ = code; }
  bool KeyWaiting();
  KeyCode ReadKey();  // waits; mouse events met on the way are dropped
  void PressKey(KeyCode code);

  // The bell, then a wait of `hundredths` of a second; 0 makes no sound.
  void Beep(int hertz, int hundredths);

  // Long work asks for the screen to be shown; within kRedrawInterval of the last Present this
  // only keeps the grid marked. Typed keys are kept for the next wait; a resize or a signal
  // is handled at once.
  void RequestRedraw();

  // The current window (the last opened), or null; its rows and columns, else the display's.
  Window* CurrentWindow() const { return windows_.empty() ? nullptr : windows_.back(); }
  int WindowRows() const;
  int WindowColumns() const;

  // Clean-up registry: work that must run before the program ends on a signal or Halt (e.g.
  // removing a temporary report file). Runs newest first, each once.
  int AddCleanup(std::function<void()> cleanup);
  void RemoveCleanup(int id);
  void RunCleanups();

  // Ends the program: runs the clean-ups, then the end handler, which must not return (the
  // program's handler restores the terminal and exits; a test's handler throws). `signal` is
  // the signal that ended it, or 0.
  using EndHandler = std::function<void(int status, int signal)>;
  void SetEndHandler(EndHandler handler) { end_handler_ = std::move(handler); }
  [[noreturn]] void EndProgram(int status, int signal = 0);

  // The modal stop window: `text` split into lines at LF or CR, with Continue (also Esc),
  // Halt (ends the program with status 1) and System (version, directory, terminal).
  void StopWindow(std::string_view text);
  void SetProgramVersion(std::string version) { version_ = std::move(version); }
  const std::string& ProgramVersion() const { return version_; }

  // For the window layer.
  InputEvent WaitInput();                       // presents, then the next key or mouse event
  void PushBackInput(const InputEvent& event);  // read again first by the next WaitInput
  Cell& CellAt(int row, int column);            // marks the grid changed
  void SetCursor(int row, int column) { cursor_row_ = row, cursor_column_ = column; }
  void OpenWindow(Window& window);
  void CloseWindow(Window& window);
  void Present();

 private:
  void PollBackend();
  // True for key and mouse events; Ctrl+C becomes Esc. While the terminal is too small, Esc and
  // q end the program as Cancel would, Ctrl+C as its signal would, and other input is dropped.
  bool HandleEvent(InputEvent& event);
  void Relayout(int lines);
  int ClampLines(int lines) const;

  DisplayBackend& backend_;
  ScreenClock& clock_;
  int kept_lines_ = 0;  // KeepDisplayLines
  CellGrid grid_;
  bool dirty_ = true;
  int cursor_row_ = 0, cursor_column_ = 0;
  int presented_cursor_row_ = -1, presented_cursor_column_ = -1;
  std::chrono::steady_clock::time_point last_present_{};
  std::deque<InputEvent> fed_;      // PressKey and pushed-back events
  std::deque<InputEvent> pending_;  // read from the back end, not yet taken
  KeyCode last_key_ = key::kNone;
  ColourTranslation translation_{};
  bool forced_ = false;
  Attribute forced_colour_{};
  int mouse_row_ = 1, mouse_column_ = 1;
  std::vector<Window*> windows_;
  struct Cleanup {
    int id;
    std::function<void()> run;
  };
  std::vector<Cleanup> cleanups_;
  int next_cleanup_id_ = 1;
  EndHandler end_handler_;
  std::string version_ = "Quillet";
};

// Removes its clean-up from the registry when the work it guards has ended normally.
class ScopedCleanup {
 public:
  ScopedCleanup(Screen& screen, std::function<void()> cleanup)
      : screen_(screen), id_(screen.AddCleanup(std::move(cleanup))) {}
  ~ScopedCleanup() { screen_.RemoveCleanup(id_); }
  ScopedCleanup(const ScopedCleanup&) = delete;
  ScopedCleanup& operator=(const ScopedCleanup&) = delete;

 private:
  Screen& screen_;
  int id_;
};

}  // namespace quillet
