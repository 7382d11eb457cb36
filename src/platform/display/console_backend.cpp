// The display back end on the Windows console: the program draws into a screen buffer of its
// own, so the user's buffer, its text, modes and cursor come back as they were.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <exception>
#include <string>

#include "platform/base/windows_api.h"
#include "platform/base/windows_text.h"
#include "platform/display/backend.h"
#include "platform/display/console_input.h"
#include "platform/display/console_output.h"
#include "platform/os/signals_windows.h"

namespace quillet {
namespace {

// Start saves the console's state and switches to a separate screen buffer; Restore undoes this
// once, from the destructor or through the console guard. WaitEvent delivers from queued_, which
// ReadRecords fills, and Present sends only the rows that differ from shown_.
class ConsoleBackend final : public DisplayBackend {
 public:
  // Harmless after a failed Start, because Restore does nothing until active_ is set.
  ~ConsoleBackend() override { Restore(); }

  bool Start(ErrorState& error) {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    original_output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD output_mode = 0;
    // GetConsoleMode fails for files and pipes, so it doubles as the test for a console; the input
    // mode it reads is kept for Restore.
    if (!GetConsoleMode(input_, &saved_input_mode_) ||
        !GetConsoleMode(original_output_, &output_mode)) {
      error.Set(ENOTTY, "standard input and output must be a console");
      return false;
    }
    saved_output_cp_ = GetConsoleOutputCP();
    saved_input_cp_ = GetConsoleCP();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(original_output_, &info)) {
      SetFromWindowsError(error, GetLastError());
      return false;
    }
    output_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (output_ == INVALID_HANDLE_VALUE) {
      SetFromWindowsError(error, GetLastError());
      return false;
    }
    // As large as the window, so that there is nothing to scroll.
    const COORD window{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                       static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    SetConsoleScreenBufferSize(output_, window);
    SetConsoleActiveScreenBuffer(output_);
    SetConsoleOutputCP(CP_UTF8);
    // Keys and mouse as records; Ctrl+C as a key (Esc), as the raw terminal gives it.
    SetConsoleMode(input_, ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS);
    // Set only now: the failure returns above have changed nothing that Restore would have to
    // undo.
    active_ = true;
    CatchTerminationSignals();
    GuardConsole(&RestoreActive);
    active_backend_ = this;
    // Needed before the first AvailableRows or Present, which rely on the measured size.
    Measure();
    return true;
  }

  int AvailableRows() const override {
    // A window of 60 rows reports 50.
    return too_small_ ? 0 : std::min(rows_, CellGrid::kMaxRows);
  }

  void Present(const CellGrid& grid, int cursor_row, int cursor_column) override {
    if (!active_) return;
    if (too_small_) {
      DrawNotice();
      return;
    }
    // ChangedRows also copies the grid to shown_, so each returned row has to be written in this
    // pass.
    for (const int row : ChangedRows(grid, shown_)) {
      CHAR_INFO line[CellGrid::kColumns];
      for (int column = 1; column <= CellGrid::kColumns; ++column) {
        line[column - 1] = CharInfoFor(grid.At(row, column));
      }
      // Console coordinates start at 0 and the rectangle's edges are inclusive: grid row 3 has top
      // and bottom 2, columns 0 to 79.
      SMALL_RECT target{0, static_cast<SHORT>(row - 1), CellGrid::kColumns - 1,
                        static_cast<SHORT>(row - 1)};
      WriteConsoleOutputW(output_, line, COORD{CellGrid::kColumns, 1}, COORD{0, 0}, &target);
    }
    // The first value is the cursor's height in percent of a cell; a row or column of 0 makes it
    // invisible.
    CONSOLE_CURSOR_INFO cursor{25, cursor_row > 0 && cursor_column > 0};
    SetConsoleCursorInfo(output_, &cursor);
    if (cursor.bVisible) {
      SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(cursor_column - 1),
                                              static_cast<SHORT>(cursor_row - 1)});
    }
  }

  bool WaitEvent(InputEvent& event, int timeout_ms) override {
    // Taken once, so that wakes which yield no event do not extend the caller's timeout.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      // One read can queue several events; they are handed out one per call before anything else
      // is looked at.
      if (!queued_.empty()) {
        event = queued_.front();
        queued_.pop_front();
        return true;
      }
      if (const int signal = TakeTerminationSignal(); signal != 0) {
        event = InputEvent{};
        event.kind = InputEvent::Kind::kSignal;
        event.signal = signal;
        return true;
      }
      DWORD wait = INFINITE;
      if (timeout_ms >= 0) {
        // With a timeout of 100 ms and 30 ms passed, the wait is 70 ms; a timeout of 0 just polls.
        const ULONGLONG passed = GetTickCount64() - start;
        if (passed >= static_cast<ULONGLONG>(timeout_ms))
          wait = 0;
        else
          wait = static_cast<DWORD>(timeout_ms - passed);
      }
      const HANDLE handles[2] = {input_, static_cast<HANDLE>(TerminationEvent())};
      const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, wait);
      // The termination event only wakes the wait; the signal itself is taken at the top of the
      // loop.
      if (woke == WAIT_OBJECT_0 + 1) continue;
      if (woke != WAIT_OBJECT_0) {
        if (timeout_ms >= 0) return false;
        continue;
      }
      // May queue nothing, for example for a key release or a mouse move; the loop then waits for
      // the time that is left.
      ReadRecords();
    }
  }

  void Bell() override { MessageBeep(MB_OK); }

  std::string Description() const override {
    // The measured window size, not limited to 50 rows as AvailableRows is.
    return "Windows console " + std::to_string(columns_) + "x" + std::to_string(rows_);
  }

 private:
  static void RestoreActive() {
    // Static because GuardConsole is given a plain function pointer. The pointer is still null
    // between the GuardConsole call in Start and the assignment after it.
    if (active_backend_ != nullptr) active_backend_->Restore();
  }

  void Restore() {
    // Makes a second call, such as the destructor's after the guard's, do nothing.
    if (!active_) return;
    active_ = false;
    active_backend_ = nullptr;
    GuardConsole(nullptr);
    // The user's buffer is shown again before the program's own is closed.
    SetConsoleActiveScreenBuffer(original_output_);
    CloseHandle(output_);
    SetConsoleMode(input_, saved_input_mode_);
    SetConsoleOutputCP(saved_output_cp_);
    SetConsoleCP(saved_input_cp_);
  }

  void Measure() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    // On failure the previous measurements stay in force.
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    // The window's edges are inclusive, hence the 1: left 0 and right 79 are 80 columns.
    columns_ = info.srWindow.Right - info.srWindow.Left + 1;
    rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    too_small_ = columns_ < CellGrid::kColumns || rows_ < CellGrid::kMinRows;
    // Clamped so that shown_ has a valid size even for a window that is too small: 20 rows give
    // 24.
    shown_.Resize(std::clamp(rows_, CellGrid::kMinRows, CellGrid::kMaxRows));
    shown_.At(1, 1).attr = 0xFF;  // nothing is known to be shown: the next Present sends all
  }

  void DrawNotice() {
    const std::wstring notice =
        L"Please make the console at least 80 columns by 24 lines. Esc or q ends the program.";
    DWORD written = 0;
    const DWORD cells = static_cast<DWORD>(std::max(columns_, 1) * std::max(rows_, 1));
    FillConsoleOutputCharacterW(output_, L' ', cells, COORD{0, 0}, &written);
    FillConsoleOutputAttribute(output_, 0x07, cells, COORD{0, 0}, &written);
    // Cut to the window's width, as longer text would run on into the next row.
    WriteConsoleOutputCharacterW(
        output_, notice.data(),
        static_cast<DWORD>(
            std::min<std::size_t>(notice.size(), static_cast<std::size_t>(std::max(columns_, 1)))),
        COORD{0, 0}, &written);
  }

  void ReadRecords() {
    INPUT_RECORD records[32];
    DWORD count = 0;
    // Takes at most 32 records; further ones stay in the console's input buffer for the next call.
    if (!ReadConsoleInputW(input_, records, 32, &count)) return;
    for (DWORD i = 0; i < count; ++i) {
      const INPUT_RECORD& record = records[i];
      InputEvent event;
      switch (record.EventType) {
        case KEY_EVENT: {
          event.key = KeyForConsoleKey(record.Event.KeyEvent);
          if (event.key == key::kNone) break;
          // A held key may arrive as one record with a count, so a count of 3 queues three events;
          // a count of 0 still queues one.
          for (WORD n = 0; n < std::max<WORD>(record.Event.KeyEvent.wRepeatCount, 1); ++n) {
            queued_.push_back(event);
          }
          break;
        }
        case MOUSE_EVENT:
          // left_down_ carries the button's state from one record to the next, even when no event
          // results.
          if (auto mouse = MouseEventFor(record.Event.MouseEvent, left_down_)) {
            queued_.push_back(*mouse);
          }
          break;
        case WINDOW_BUFFER_SIZE_EVENT:
          // Measured first, so that the event carries the new row count, or 0 when the window is
          // now too small.
          Measure();
          event.kind = InputEvent::Kind::kResize;
          event.row = AvailableRows();
          queued_.push_back(event);
          break;
        default:
          break;
      }
    }
  }

  // Set only between a successful Start and Restore; it gives the static RestoreActive its object.
  static inline ConsoleBackend* active_backend_ = nullptr;
  HANDLE input_ = nullptr;
  HANDLE original_output_ = nullptr;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  DWORD saved_input_mode_ = 0;
  UINT saved_output_cp_ = 0;
  UINT saved_input_cp_ = 0;
  bool active_ = false;
  // While true, AvailableRows is 0 and Present draws the notice instead of the grid.
  bool too_small_ = false;
  bool left_down_ = false;
  int columns_ = 0;
  int rows_ = 0;
  // The grid as last presented, against which the next one is compared; Measure resets it.
  CellGrid shown_;
  // Events already decoded but not yet delivered, oldest first.
  std::deque<InputEvent> queued_;
};

}  // namespace

std::unique_ptr<DisplayBackend> MakeTerminalBackend(ErrorState& error) {
  error.Clear();
  auto backend = std::make_unique<ConsoleBackend>();
  if (!backend->Start(error)) return nullptr;
  return backend;
}

}  // namespace quillet
