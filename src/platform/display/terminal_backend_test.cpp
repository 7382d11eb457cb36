/*
 * Runs the ncurses back end on the slave side of a pseudo-terminal while the test acts as the
 * terminal on the master side. Bytes typed at the master come back as decoded events from
 * WaitEvent, and what the back end draws is read from the master and searched for escape sequences
 * and UTF-8 glyphs. Reading drains the output, so a check sees only what was written since the
 * previous read. Only one back end may be alive in the process, so a test must let go of one
 * before it opens the next. The last test checks the wrapping of the small-terminal notice without
 * a terminal.
 */
#include "platform/display/terminal_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/os/signals.h"
#include "platform/testing/scoped_environment.h"

namespace quillet {
namespace {

// A pseudo-terminal the back end draws on; the test plays the terminal at the master side.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(int columns = 80, int rows = 25) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    // ADD_FAILURE is used because the fatal ASSERT macros return from the function, which a
    // constructor does not allow.
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty";
  }
  ~PseudoTerminal() {
    close(master_);
    close(slave_);
  }
  int Slave() const { return slave_; }
  void Type(std::string_view bytes) const {
    // A failed ASSERT leaves only this method; the calling test goes on.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the back end has written so far.
  std::string Output() const {
    std::string output;
    pollfd fd{master_, POLLIN, 0};
    char buffer[4096];
    // The output counts as complete once the master has been quiet for 100 ms, so each call that
    // ends this way costs at least that long, even when nothing was written.
    while (poll(&fd, 1, 100) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
    return output;
  }
  // Makes the terminal `columns` by `rows` and tells the program, as a terminal window would.
  void Resize(int columns, int rows) const {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    // openpty does not make the slave this process's controlling terminal, so the size change
    // alone would not signal the test. The raised SIGWINCH lets curses report KEY_RESIZE at the
    // next read.
    raise(SIGWINCH);
  }

 private:
  int master_ = -1, slave_ = -1;
};

// Names the terminal type so that the expected sequences do not depend on the TERM of whoever runs
// the tests. On failure it records the message and returns null, so callers check the result
// before using it.
std::unique_ptr<DisplayBackend> Open(const PseudoTerminal& pty) {
  ErrorState error;
  auto backend = MakeTerminalBackendOn(pty.Slave(), pty.Slave(), "tmux-256color", error);
  EXPECT_TRUE(backend) << error.message;
  return backend;
}

// Waits at most two seconds, so a lost event fails the test instead of hanging it; the event
// returned then is not meaningful.
InputEvent NextEvent(DisplayBackend& backend) {
  InputEvent event;
  EXPECT_TRUE(backend.WaitEvent(event, 2000));
  return event;
}

TEST(TerminalBackend, RefusesWhatIsNotATerminal) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ErrorState error;
  EXPECT_EQ(MakeTerminalBackendOn(pipe_fds[0], pipe_fds[1], "tmux-256color", error), nullptr);
  EXPECT_EQ(error.code, ENOTTY);
  EXPECT_EQ(error.message, "standard input and output must be a terminal");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(TerminalBackend, RefusesAnUnknownTerminalType) {
  PseudoTerminal pty;
  ErrorState error;
  EXPECT_EQ(MakeTerminalBackendOn(pty.Slave(), pty.Slave(), "no-such-terminal", error), nullptr);
  EXPECT_EQ(error.message, "cannot use the terminal type 'no-such-terminal'");
  // With no type passed and TERM unset there is no name to quote, which selects the other message.
  const ScopedEnv no_term("TERM", std::nullopt);
  EXPECT_EQ(MakeTerminalBackendOn(pty.Slave(), pty.Slave(), nullptr, error), nullptr);
  EXPECT_EQ(error.message, "the terminal type is not set (TERM)");
}

TEST(TerminalBackend, RefusesATerminalThatCannotPlaceTheCursor) {
  PseudoTerminal pty;
  ErrorState error;
  // This type is known to curses but has no cursor addressing. Start gives up before it registers
  // itself as the active back end, so the next Open on the same terminal succeeds.
  EXPECT_EQ(MakeTerminalBackendOn(pty.Slave(), pty.Slave(), "dumb", error), nullptr);
  EXPECT_EQ(error.message, "the terminal type 'dumb' cannot place the cursor");
  EXPECT_TRUE(Open(pty)) << "the refusal leaves the terminal free";
}

TEST(TerminalBackend, OnlyOneAtATime) {
  PseudoTerminal pty;
  auto first = Open(pty);
  ErrorState error;
  EXPECT_EQ(MakeTerminalBackendOn(pty.Slave(), pty.Slave(), "tmux-256color", error), nullptr);
  EXPECT_EQ(error.code, EBUSY);
  // The destructor clears the active back end, which is what lets the next Open through.
  first.reset();
  EXPECT_TRUE(Open(pty));
}

TEST(TerminalBackend, PresentSendsOnlyChangedCells) {
  PseudoTerminal pty;
  auto backend = Open(pty);
  ASSERT_TRUE(backend);
  EXPECT_EQ(backend->AvailableRows(), 25);
  EXPECT_EQ(backend->Description(), "tmux-256color 80x25");
  CellGrid grid;
  for (int column = 1; column <= 80; ++column) grid.At(1, column) = Cell{0xDB, 0x1E};
  backend->Present(grid, 0, 0);
  const std::string first = pty.Output();
  EXPECT_NE(first.find("\u2588\u2588\u2588"), std::string::npos);

  grid.At(10, 40) = Cell{0x10, 0x4F};
  backend->Present(grid, 0, 0);
  const std::string second = pty.Output();
  EXPECT_NE(second.find("\u25BA"), std::string::npos);
  EXPECT_EQ(second.find("\u2588"), std::string::npos);
  // Row 1 holds 80 blocks of 3 UTF-8 bytes each, 240 in all, before any escape sequence. The
  // second Present needs little more than a cursor move, a colour change and one glyph.
  EXPECT_GT(first.size(), 240u);
  EXPECT_LT(second.size(), 64u) << testing::PrintToString(second);

  // With the same cells and the same cursor, Present returns without refreshing.
  backend->Present(grid, 0, 0);
  EXPECT_EQ(pty.Output(), "");
}

TEST(TerminalBackend, CursorShowsOnlyWhereAsked) {
  PseudoTerminal pty;
  auto backend = Open(pty);
  ASSERT_TRUE(backend);
  CellGrid grid;
  backend->Present(grid, 0, 0);
  // The hiding sequence dates from Start, which places the cursor at 0, 0; the Present above
  // changes no visibility.
  EXPECT_NE(pty.Output().find("\x1b[?25l"), std::string::npos);
  // No cell differs here, so the moved cursor alone causes the refresh.
  backend->Present(grid, 5, 10);
  const std::string shown = pty.Output();
  EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[5;10H"), std::string::npos);
  backend->Present(grid, 26, 10);  // below the display: hidden
  EXPECT_NE(pty.Output().find("\x1b[?25l"), std::string::npos);
}

TEST(TerminalBackend, DecodesTypedKeys) {
  PseudoTerminal pty;
  auto backend = Open(pty);
  ASSERT_TRUE(backend);
  // The table mixes keypad sequences, Alt as an Esc prefix, a lone Esc and a UTF-8 character: C3
  // A9 is é, which becomes its code page 437 byte 0x82.
  const struct {
    const char* bytes;
    KeyCode key;
  } kCases[] = {
      {"\x1bOk", key::kGreyPlus}, {"\x1bOm", key::kGreyMinus}, {"\x1bO2k", key::kShiftGreyPlus},
      {"\x1bOM", key::kEnter},    {"\r", key::kEnter},         {"\x1bx", key::Alt('X')},
      {"\x1b[A", key::kUp},       {"\x1bOB", key::kDown},      {"\x1b[5~", key::kPageUp},
      {"\x1b[Z", key::kShiftTab}, {"\x1b", key::kEsc},         {"\xc3\xa9", 0x82},
  };
  for (const auto& c : kCases) {
    // Each key is read before the next is typed; otherwise the lone Esc would run together with
    // the bytes after it.
    pty.Type(c.bytes);
    const InputEvent event = NextEvent(*backend);
    EXPECT_EQ(event.kind, InputEvent::Kind::kKey) << testing::PrintToString(c.bytes);
    EXPECT_EQ(event.key, c.key) << testing::PrintToString(c.bytes);
  }
  InputEvent event;
  // Nothing may be left over from the sequences. The earlier waits had a timeout, so this first
  // quick look really reads the terminal.
  EXPECT_FALSE(backend->WaitEvent(event, 0));
}

TEST(TerminalBackend, ReportsMouseEventsOnTheDisplay) {
  PseudoTerminal pty;
  auto backend = Open(pty);
  ASSERT_TRUE(backend);
  backend->Present(CellGrid(), 0, 0);
  // Each report carries button, column and row as bytes offset by 32: '+' is 43, so column 11, and
  // '&' is 38, so row 6. A space is button 1 pressed and '#' is a release.
  pty.Type("\x1b[M +&\x1b[M#+&");  // press and release at column 11, row 6
  const InputEvent event = NextEvent(*backend);
  EXPECT_EQ(event.kind, InputEvent::Kind::kMouse);
  EXPECT_EQ(event.mouse, MouseAction::kClick);
  EXPECT_EQ(event.row, 6);
  EXPECT_EQ(event.column, 11);
}

TEST(TerminalBackend, TerminationSignalEndsTheWait) {
  PseudoTerminal pty;
  auto backend = Open(pty);
  ASSERT_TRUE(backend);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // The back end must already be open, since Start catches these signals; uncaught, they would
    // end the test process. The signal is pending before the wait begins, and WaitEvent takes it
    // before it looks at the input.
    raise(signal);
    const InputEvent event = NextEvent(*backend);
    EXPECT_EQ(event.kind, InputEvent::Kind::kSignal);
    EXPECT_EQ(event.signal, signal);
  }
}

TEST(TerminalBackend, SmallTerminalShowsTheNoticeUntilItGrows) {
  PseudoTerminal pty;
  auto backend = Open(pty);
  ASSERT_TRUE(backend);
  CellGrid grid;
  grid.At(1, 1) = Cell{'Q', 0x07};
  backend->Present(grid, 0, 0);
  // Drops the start-up bytes and the first drawing, so that the 'Q' found at the end can only come
  // from the redraw.
  pty.Output();

  pty.Resize(60, 20);
  EXPECT_EQ(NextEvent(*backend).kind, InputEvent::Kind::kResize);
  EXPECT_EQ(backend->AvailableRows(), 0);
  EXPECT_NE(pty.Output().find("This terminal is 60x20."), std::string::npos);
  pty.Type("q");  // typed at the notice: it comes, for the notice's way out
  const InputEvent typed = NextEvent(*backend);
  EXPECT_EQ(typed.kind, InputEvent::Kind::kKey);
  EXPECT_EQ(typed.key, 'q');

  pty.Resize(100, 60);
  EXPECT_EQ(NextEvent(*backend).kind, InputEvent::Kind::kResize);
  // The terminal has 60 rows, but the display stops at 50.
  EXPECT_EQ(backend->AvailableRows(), 50);
  EXPECT_NE(pty.Output().find('Q'), std::string::npos);  // drawn again at once
}

TEST(TerminalBackend, RowsBelowAShrunkenTerminalAreDrawnWhenItGrows) {
  PseudoTerminal pty(80, 50);
  auto backend = Open(pty);
  ASSERT_TRUE(backend);
  CellGrid grid(50);
  backend->Present(grid, 0, 0);
  pty.Resize(80, 30);
  EXPECT_EQ(NextEvent(*backend).kind, InputEvent::Kind::kResize);
  EXPECT_EQ(backend->AvailableRows(), 30);
  pty.Output();

  grid.At(45, 10) = Cell{0x03, 0x0C};  // a heart the terminal has no row for yet
  // Row 45 lies below the 30 visible lines: Present stores the cell without drawing it, and the
  // resize to 50 rows draws it from that stored copy.
  backend->Present(grid, 0, 0);
  EXPECT_EQ(pty.Output().find("\u2665"), std::string::npos);
  pty.Resize(80, 50);
  EXPECT_EQ(NextEvent(*backend).kind, InputEvent::Kind::kResize);
  EXPECT_NE(pty.Output().find("\u2665"), std::string::npos);
}

TEST(TerminalBackend, TerminalModesAreSetAtOnceAndRestoreEndsThem) {
  PseudoTerminal pty;
  auto backend = Open(pty);
  ASSERT_TRUE(backend);
  const std::string started = pty.Output();
  for (const char* mode : {"\x1b[?1049h", "\x1b[?1h\x1b=", "\x1b[?1000h"}) {
    EXPECT_NE(started.find(mode), std::string::npos) << testing::PrintToString(mode);
  }
  // Ends the modes while the back end object is still alive, so the calls after it exercise a
  // restored back end.
  RestoreTerminal();
  const std::string ended = pty.Output();
  for (const char* mode : {"\x1b[?1049l", "\x1b[?1l\x1b>", "\x1b[?1000l"}) {
    EXPECT_NE(ended.find(mode), std::string::npos) << testing::PrintToString(mode);
  }
  CellGrid grid;
  grid.At(1, 1) = Cell{'Z', 0x07};
  backend->Present(grid, 1, 1);
  InputEvent event;
  EXPECT_FALSE(backend->WaitEvent(event, 0));
  // Destruction after a restore must not send the ending sequences a second time.
  backend.reset();
  EXPECT_EQ(pty.Output(), "");
}

TEST(SmallTerminalNotice, WrapsToTheColumnsAndSaysHowToLeave) {
  // The first line is 78 characters long; a space and "q" would make 80, one more than the width.
  EXPECT_EQ(SmallTerminalNotice(79, 25),
            (std::vector<std::string>{"This terminal is 79x25. Please make it at least 80 columns "
                                      "by 24 lines. Esc or",
                                      "q ends the program."}));
  // "20x5. Please make it" is exactly 20 characters, so a line may fill the width.
  EXPECT_EQ(
      SmallTerminalNotice(20, 5),
      (std::vector<std::string>{"This terminal is", "20x5. Please make it", "at least 80 columns",
                                "by 24 lines. Esc or", "q ends the program."}));
  // Words longer than the width are cut, and the remainder can share a line with the next word:
  // "least" leaves "t", which joins "80". All 24 lines are returned although the terminal has 2;
  // the line count appears only in the text.
  EXPECT_EQ(
      SmallTerminalNotice(4, 2),
      (std::vector<std::string>{"This", "term", "inal", "is",   "4x2.", "Plea", "se",   "make",
                                "it",   "at",   "leas", "t 80", "colu", "mns",  "by",   "24",
                                "line", "s.",   "Esc",  "or q", "ends", "the",  "prog", "ram."}));
}

}  // namespace
}  // namespace quillet
