#include "platform/display/terminal_backend.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#define NCURSES_NOMACROS
#include <ncurses.h>

#include "platform/base/cp437.h"
#include "platform/display/terminal_colours.h"
#include "platform/display/terminal_keys.h"
#include "platform/os/signals.h"

namespace quillet {
namespace {

constexpr int kEscapeDelayMs = 25;
constexpr mmask_t kMouseEvents = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED |
                                 BUTTON1_DOUBLE_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED;
// Reads that find nothing although the terminal reported input: it has gone away.
constexpr int kEmptyReadsBeforeHangup = 64;
// How long a look at the terminal that found nothing stands for the next quick look.
constexpr std::chrono::microseconds kQuickLookInterval{500};

// ncurses draws non-ASCII cells blank under a locale whose codeset is not UTF-8.
void SetUpLocale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Numbers the program formats must not change with the user's locale.
  std::setlocale(LC_NUMERIC, "C");
}

// What the crash path writes to leave the alternate screen, show the cursor and stop mouse
// reports, taken from the terminal's own description.
std::string ResetBytes() {
  std::string bytes;
  for (const char* capability : {"rmcup", "cnorm", "sgr0", "rmkx"}) {
    const char* value = tigetstr(capability);
    if (value != nullptr && value != reinterpret_cast<char*>(-1)) bytes += value;
  }
  bytes += "\033[?1000l";
  return bytes;
}

class TerminalBackend;
TerminalBackend* g_active = nullptr;

class TerminalBackend final : public DisplayBackend, public TerminalInputSource {
 public:
  TerminalBackend() = default;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;
  ~TerminalBackend() override {
    // Keys typed ahead as the program ends were meant for it, not for the shell after it.
    if (!restored_ && screen_ != nullptr) flushinp();
    Restore();
    if (screen_ != nullptr) delscreen(screen_);
    if (input_ != nullptr) std::fclose(input_);
    if (output_ != nullptr) std::fclose(output_);
    ReleaseTerminationSignals();
    if (g_active == this) g_active = nullptr;
  }

  bool Start(int input_fd, int output_fd, const char* term, ErrorState& error);
  void Restore();

  int AvailableRows() const override {
    return too_small_ ? 0 : std::min(LINES, CellGrid::kMaxRows);
  }
  void Present(const CellGrid& grid, int cursor_row, int cursor_column) override;
  bool WaitEvent(InputEvent& event, int timeout_ms) override;
  void Bell() override { beep(); }
  std::string Description() const override {
    std::ostringstream text;
    text << term_name_ << ' ' << COLS << 'x' << LINES;
    return text.str();
  }

  std::optional<TerminalInput> NextWaiting() override;

 private:
  enum class Wait { kInput, kTimeout, kSignal, kHangup };

  void SetUpColours();
  void DrawCell(int row, int column, Cell cell);
  void DrawAll();
  void DrawNotice();
  void PlaceCursor(int row, int column);
  void OnResize();
  bool Translate(const TerminalInput& input, InputEvent& event);
  DoubleClickDetector double_clicks_;
  Wait WaitForInput(int timeout_ms, const sigset_t& mask);

  SCREEN* screen_ = nullptr;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  int input_fd_ = -1;
  std::string term_name_;
  bool restored_ = false;
  bool too_small_ = false;
  int colours_ = 0;
  std::array<TerminalStyle, 256> styles_{};
  // What the terminal shows (or would show, while it is too small).
  CellGrid shown_{CellGrid::kMinRows};
  bool shown_on_screen_ = false;
  bool have_grid_ = false;
  int cursor_row_ = 0, cursor_column_ = 0;
  int cursor_visibility_ = -1;
  int empty_reads_ = 0;
  std::chrono::steady_clock::time_point last_quick_look_{};
  KeyDecoder decoder_{*this};
};

namespace {
// Whether the current terminal's entry says how to move the cursor to a place.
bool CanPlaceCursor() {
  const char* cup = tigetstr("cup");
  return cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != '\0';
}
}  // namespace

bool TerminalBackend::Start(int input_fd, int output_fd, const char* term, ErrorState& error) {
  input_fd_ = input_fd;
  termios modes{};
  if (tcgetattr(output_fd, &modes) != 0) {
    error.SetFromErrno(errno);
    return false;
  }
  input_ = fdopen(dup(input_fd), "r");
  output_ = fdopen(dup(output_fd), "w");
  if (input_ == nullptr || output_ == nullptr) {
    error.SetFromErrno(errno);
    return false;
  }
  SetUpLocale();
  CatchTerminationSignals();
  const char* name = term != nullptr ? term : std::getenv("TERM");
  screen_ = newterm(term, output_, input_);
  if (screen_ == nullptr) {
    if (name == nullptr || *name == '\0') {
      error.Set(ENOTTY, "the terminal type is not set (TERM)");
    } else {
      error.Set(ENOTTY, std::string("cannot use the terminal type '") + name + "'");
    }
    return false;
  }
  set_term(screen_);
  term_name_ = name != nullptr ? name : termname();
  if (!CanPlaceCursor()) {
    // A dumb terminal would print the windows as a stream of garbage.
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    error.Set(ENOTTY, "the terminal type '" + term_name_ + "' cannot place the cursor");
    return false;
  }
  g_active = this;
  GuardTerminal(
      [] {
        if (g_active != nullptr) g_active->Restore();
      },
      ResetBytes(), output_fd, modes);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  for (const KeypadSequence& keypad : KeypadSequences()) define_key(keypad.bytes, keypad.code);
  mousemask(kMouseEvents, nullptr);
  mouseinterval(0);  // presses at once; double clicks are told apart by DoubleClickDetector
  SetUpColours();
  PlaceCursor(0, 0);
  OnResize();
  return true;
}

void TerminalBackend::SetUpColours() {
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= PairCount(16)) {
      colours_ = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= PairCount(8)) {
      colours_ = 8;
    }
  }
  for (int pair = 1; pair < PairCount(colours_); ++pair) {
    short foreground = 0, background = 0;
    PairColours(pair, colours_, foreground, background);
    init_pair(static_cast<short>(pair), foreground, background);
  }
  for (int attr = 0; attr < 256; ++attr) {
    styles_[static_cast<std::size_t>(attr)] = StyleFor(static_cast<std::uint8_t>(attr), colours_);
  }
}

void TerminalBackend::Restore() {
  if (restored_ || screen_ == nullptr) return;
  restored_ = true;
  UnguardTerminal();
  endwin();
}

void TerminalBackend::DrawCell(int row, int column, Cell cell) {
  const TerminalStyle& style = styles_[cell.attr];
  const wchar_t text[2] = {static_cast<wchar_t>(GlyphFor(cell.ch)), L'\0'};
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.reverse) attrs |= A_REVERSE;
  cchar_t drawn;
  setcchar(&drawn, text, attrs, style.pair, nullptr);
  // The bottom right cell reports an error (the cursor cannot move on) but is drawn.
  mvwadd_wch(stdscr, row - 1, column - 1, &drawn);
}

void TerminalBackend::DrawAll() {
  werase(stdscr);
  const int rows = std::min(shown_.Rows(), LINES);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= CellGrid::kColumns; ++column) {
      DrawCell(row, column, shown_.At(row, column));
    }
  }
  shown_on_screen_ = true;
}

void TerminalBackend::DrawNotice() {
  werase(stdscr);
  const std::vector<std::string> notice = SmallTerminalNotice(COLS, LINES);
  // On a terminal too short for all of it, its end stays: the size asked for and the way out.
  const int skipped = std::max(0, static_cast<int>(notice.size()) - LINES);
  for (int i = skipped; i < static_cast<int>(notice.size()); ++i) {
    mvwaddnstr(stdscr, i - skipped, 0, notice[static_cast<std::size_t>(i)].c_str(), COLS);
  }
  shown_on_screen_ = false;
}

void TerminalBackend::PlaceCursor(int row, int column) {
  const bool visible = row >= 1 && column >= 1 && row <= std::min(shown_.Rows(), LINES) &&
                       column <= CellGrid::kColumns && !too_small_;
  const int visibility = visible ? 1 : 0;
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
  }
  if (visible) wmove(stdscr, row - 1, column - 1);
  cursor_row_ = row;
  cursor_column_ = column;
}

void TerminalBackend::OnResize() {
  too_small_ = COLS < CellGrid::kColumns || LINES < CellGrid::kMinRows;
  clearok(curscr, TRUE);
  if (too_small_) {
    DrawNotice();
  } else if (have_grid_) {
    DrawAll();
  } else {
    werase(stdscr);
  }
  PlaceCursor(cursor_row_, cursor_column_);
  wrefresh(stdscr);
}

void TerminalBackend::Present(const CellGrid& grid, int cursor_row, int cursor_column) {
  if (restored_) return;
  bool changed = false;
  if (!have_grid_ || grid.Rows() != shown_.Rows() || !shown_on_screen_ || too_small_) {
    shown_ = grid;
    have_grid_ = true;
    if (too_small_) return;
    DrawAll();
    changed = true;
  } else {
    // Rows below a shrunken terminal are kept too, for the redraw when it grows again.
    for (int row = 1; row <= grid.Rows(); ++row) {
      for (int column = 1; column <= CellGrid::kColumns; ++column) {
        const Cell cell = grid.At(row, column);
        Cell& shown = shown_.At(row, column);
        if (cell == shown) continue;
        shown = cell;
        if (row <= LINES) {
          DrawCell(row, column, cell);
          changed = true;
        }
      }
    }
  }
  if (changed || cursor_row != cursor_row_ || cursor_column != cursor_column_) {
    PlaceCursor(cursor_row, cursor_column);
    wrefresh(stdscr);
  }
}

std::optional<TerminalInput> TerminalBackend::NextWaiting() {
  wtimeout(stdscr, 0);
  wint_t character = 0;
  const int result = wget_wch(stdscr, &character);
  if (result == ERR) return std::nullopt;
  empty_reads_ = 0;
  TerminalInput input;
  input.code = static_cast<int>(character);
  if (result == KEY_CODE_YES) {
    input.function_key = true;
    const char* name = keyname(input.code);
    if (name != nullptr) input.name = name;
  }
  return input;
}

bool TerminalBackend::Translate(const TerminalInput& input, InputEvent& event) {
  if (input.function_key && input.code == KEY_RESIZE) {
    OnResize();
    event = InputEvent{};
    event.kind = InputEvent::Kind::kResize;
    return true;
  }
  if (input.function_key && input.code == KEY_MOUSE) {
    MEVENT mouse{};
    if (getmouse(&mouse) != OK || too_small_) return false;
    const std::optional<MouseAction> action = MouseActionFor(mouse.bstate);
    if (!action || !shown_.Contains(mouse.y + 1, mouse.x + 1)) return false;
    event = InputEvent{};
    event.kind = InputEvent::Kind::kMouse;
    event.row = mouse.y + 1;
    event.column = mouse.x + 1;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    event.mouse =
        double_clicks_.Classify(*action, event.row, event.column, static_cast<long>(now.count()));
    return true;
  }
  const KeyCode code = decoder_.Decode(input);
  // Keys typed at the notice go on too: the screen takes from them only the way out.
  if (code == key::kNone) return false;
  event = InputEvent{};
  event.key = code;
  return true;
}

// Holds back the termination signals and SIGWINCH from a look at the input until the wait
// that follows it, which lets them in atomically: one arriving in between still ends the wait.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held = TerminationSignals();
    sigaddset(&held, SIGWINCH);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldSignals() { Release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  void Release() {
    if (held_) sigprocmask(SIG_SETMASK, &previous_, nullptr);
    held_ = false;
  }
  const sigset_t& Previous() const { return previous_; }

 private:
  sigset_t previous_;
  bool held_ = true;
};

InputEvent SignalEvent(int signal) {
  InputEvent event;
  event.kind = InputEvent::Kind::kSignal;
  event.signal = signal;
  return event;
}

TerminalBackend::Wait TerminalBackend::WaitForInput(int timeout_ms, const sigset_t& mask) {
  pollfd poll_fd{input_fd_, POLLIN, 0};
  timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
  const int result = ppoll(&poll_fd, 1, timeout_ms < 0 ? nullptr : &limit, &mask);
  if (result == 0) return Wait::kTimeout;
  if (result < 0) return Wait::kSignal;  // a signal (termination or resize): look again
  if (poll_fd.revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::kHangup;
  return Wait::kInput;
}

bool TerminalBackend::WaitEvent(InputEvent& event, int timeout_ms) {
  if (restored_) return false;
  using Clock = std::chrono::steady_clock;
  // Long work asks "is a key waiting?" after every line; looking at the terminal costs several
  // system calls, so a quick look is answered from the last one for a short while.
  if (timeout_ms == 0 && !decoder_.HasReadAhead() && PendingTerminationSignal() == 0) {
    const Clock::time_point now = Clock::now();
    if (now - last_quick_look_ < kQuickLookInterval) return false;
    last_quick_look_ = now;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    HeldSignals held;
    if (const int signal = TakeTerminationSignal(); signal != 0) {
      event = SignalEvent(signal);
      return true;
    }
    // A resize that came before the signals were held shows here as KEY_RESIZE.
    if (std::optional<TerminalInput> input = decoder_.Next()) {
      held.Release();
      if (Translate(*input, event)) return true;
      continue;
    }
    int remaining = -1;
    if (timeout_ms >= 0) {
      remaining = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (remaining <= 0) return false;
    }
    switch (WaitForInput(remaining, held.Previous())) {
      case Wait::kTimeout:
        if (PendingTerminationSignal() == 0) return false;
        break;
      case Wait::kHangup:
        event = SignalEvent(SIGHUP);
        return true;
      case Wait::kInput:
        // Readable, yet curses finds nothing, again and again: the terminal is gone.
        if (++empty_reads_ >= kEmptyReadsBeforeHangup) {
          event = SignalEvent(SIGHUP);
          return true;
        }
        break;
      case Wait::kSignal:
        break;
    }
  }
}

}  // namespace

std::vector<std::string> SmallTerminalNotice(int columns, int lines) {
  std::ostringstream text;
  text << "This terminal is " << columns << "x" << lines
       << ". Please make it at least 80 columns by 24 lines. Esc or q ends the program.";
  std::vector<std::string> result;
  std::istringstream words(text.str());
  std::string word, line;
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  while (words >> word) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      result.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    while (line.size() > width) {
      result.push_back(line.substr(0, width));
      line.erase(0, width);
    }
  }
  if (!line.empty()) result.push_back(line);
  return result;
}

std::unique_ptr<DisplayBackend> MakeTerminalBackendOn(int input_fd, int output_fd, const char* term,
                                                      ErrorState& error) {
  error.Clear();
  if (!isatty(input_fd) || !isatty(output_fd)) {
    error.Set(ENOTTY, "standard input and output must be a terminal");
    return nullptr;
  }
  if (g_active != nullptr) {
    error.Set(EBUSY, "the terminal is already in use");
    return nullptr;
  }
  auto backend = std::make_unique<TerminalBackend>();
  if (!backend->Start(input_fd, output_fd, term, error)) return nullptr;
  return backend;
}

std::unique_ptr<DisplayBackend> MakeTerminalBackend(ErrorState& error) {
  return MakeTerminalBackendOn(STDIN_FILENO, STDOUT_FILENO, nullptr, error);
}

}  // namespace quillet
