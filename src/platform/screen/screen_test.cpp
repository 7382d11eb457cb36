/*
 * Runs the screen runtime and the stop window against a scripted back end and a clock moved by
 * hand, so timing and input are exact and nothing waits in real time. Tests of input queue keys,
 * clicks, resizes or signals first, then make a call that reads them; checks placed in Step run at
 * their turn in the script, while the screen waits for input. An end of the program arrives as a
 * thrown exception, so a test can look at the status and at which clean-ups ran.
 */
#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include <csignal>

#include "platform/files/file_system.h"
#include "platform/screen/screen_stop_window.h"
#include "platform/screen/window_layer.h"
#include "platform/testing/screen_testing.h"

namespace quillet {
namespace {

using std::chrono::milliseconds;

TEST(ScreenTest, RedrawRequestsArePresentedAtMostOncePerInterval) {
  HeadlessScreen h;
  // Starts the interval at the clock's present time, so the million requests below all fall at 0
  // ms of it.
  h.screen.Present();
  const int before = h.backend.PresentCount();
  for (int i = 0; i < 1'000'000; ++i) {
    h.screen.WriteText(1, 1, 0x07, i % 2 ? "a" : "b");
    h.screen.RequestRedraw();
  }
  EXPECT_EQ(h.backend.PresentCount(), before);  // the clock has not moved
  // 29 ms is still inside the interval of 30; one more is not, because the comparison is a strict
  // less-than. The last of the million writes has an odd i, so the cell shows a.
  h.clock.Advance(milliseconds(29));
  h.screen.RequestRedraw();
  EXPECT_EQ(h.backend.PresentCount(), before);
  h.clock.Advance(milliseconds(1));
  h.screen.RequestRedraw();
  EXPECT_EQ(h.backend.PresentCount(), before + 1);
  EXPECT_EQ(h.backend.CharAt(1, 1), 'a');
  // Every third request is 30 ms after the last Present and gets through, but with the grid and
  // cursor unchanged it sends nothing.
  for (int i = 0; i < 100; ++i) {
    h.clock.Advance(milliseconds(10));
    h.screen.RequestRedraw();
  }
  EXPECT_EQ(h.backend.PresentCount(), before + 1);  // nothing changed: nothing to send
}

TEST(ScreenTest, KeysTypedDuringLongWorkWaitForTheNextRead) {
  HeadlessScreen h;
  h.backend.Keys("ab");
  h.clock.Advance(milliseconds(40));
  h.screen.RequestRedraw();  // polls the back end: the keys are taken and kept
  EXPECT_TRUE(h.backend.ScriptDone());
  h.screen.PressKey(key::kEnter);  // a fed key comes before keys typed earlier
  EXPECT_TRUE(h.screen.KeyWaiting());
  EXPECT_EQ(h.screen.ReadKey(), key::kEnter);
  EXPECT_EQ(h.screen.ReadKey(), 'a');
  EXPECT_EQ(h.screen.LastKey(), 'a');
  EXPECT_EQ(h.screen.ReadKey(), 'b');
  EXPECT_FALSE(h.screen.KeyWaiting());
}

TEST(ScreenTest, CtrlCIsReadAsEsc) {
  HeadlessScreen h;
  h.backend.Key(key::kCtrlC);
  EXPECT_EQ(h.screen.ReadKey(), key::kEsc);
  EXPECT_EQ(h.screen.LastKey(), key::kEsc);
}

TEST(ScreenTest, ReadKeyPresentsBeforeWaiting) {
  HeadlessScreen h;
  h.screen.WriteText(2, 3, 0x1E, "Hello");
  // Runs inside the wait, so it passes only if WaitInput presented the text before blocking.
  h.backend.Step([&] { EXPECT_EQ(h.backend.TextAt(2, 3, 5), "Hello"); });
  h.backend.Mouse(MouseAction::kClick, 1, 1);  // dropped by ReadKey
  h.backend.Key('x');
  EXPECT_EQ(h.screen.ReadKey(), 'x');
  EXPECT_EQ(h.backend.AttrAt(2, 3), 0x1E);
}

TEST(ScreenTest, DisplayLinesStayWithin25AndTheTerminalLimitedTo50) {
  // The lower bound is 25 or the terminal's rows, whichever is less: asking for 10 on 50 rows
  // gives 25, and asking for 25 on 24 rows gives 24.
  struct Case {
    int terminal, asked, lines;
  } cases[] = {{25, 50, 25}, {40, 50, 40}, {60, 50, 50}, {60, 25, 25},
               {50, 10, 25}, {50, 99, 50}, {24, 25, 24}, {24, 50, 24}};
  for (const Case& c : cases) {
    HeadlessScreen h(c.terminal);
    h.screen.SetDisplayLines(c.asked);
    EXPECT_EQ(h.screen.DisplayLines(), c.lines) << c.terminal << " " << c.asked;
    EXPECT_TRUE(h.screen.TextMode());
  }
}

TEST(ScreenTest, ResizeLaysOpenWindowsOutAgain) {
  HeadlessScreen h;
  h.screen.ClearScreen(0x07);
  h.screen.WriteText(25, 1, 0x4F, "bottom");
  WindowTable table;
  table.rows = 9;
  table.columns = 53;
  table.colour = 0x70;
  table.items = {item::Button(7, 24, "  &Ok  |", {0x17, 0x47})};
  Window w(h.screen, table);
  w.Open();
  h.backend.Resize(50);
  h.backend.Step([&] {
    EXPECT_EQ(h.backend.Shown().Rows(), 50);
    // The left edge is (80 - 53) / 2 + 1 = 14 and the top (50 - 9) / 2 + 1 = 21 in whole numbers,
    // so the button at 7, 24 of the window lands at 27, 37.
    EXPECT_EQ(h.backend.TextAt(27, 37, 6), "  Ok  ");  // centred on 50 lines: top 21
  });
  h.backend.Resize(10);  // too small: the back end shows its notice, the layout stays
  h.backend.Step([&] { EXPECT_EQ(h.screen.DisplayLines(), 50); });
  h.backend.Resize(30);
  h.backend.Key(key::kEnter);
  EXPECT_EQ(w.Accept().field, 1);
  EXPECT_EQ(h.screen.DisplayLines(), 30);
  EXPECT_EQ(w.Top(), 11);
  w.Close();
  h.screen.Present();
  // Row 25 exists at each of the sizes laid out, 25, 50 and 30, so its text survives the copying.
  // Row 12 lay under the window and must be blank again.
  EXPECT_EQ(h.backend.TextAt(25, 1, 6), "bottom");
  EXPECT_EQ(h.backend.Line(12), "");
  EXPECT_EQ(h.backend.AttrAt(12, 20), 0x07);
}

TEST(ScreenTest, TheTooSmallNoticeIsLeftWithEscQOrCtrlCAndOtherKeysWaitForTheResize) {
  struct Case {
    KeyCode key;
    int status, signal;
  } cases[] = {{key::kEsc, 0, 0}, {'q', 0, 0}, {'Q', 0, 0}, {key::kCtrlC, 128 + SIGINT, SIGINT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    HeadlessScreen h;
    bool cleaned = false;
    h.screen.AddCleanup([&] { cleaned = true; });
    h.backend.Resize(20);
    h.backend.Keys("x");
    h.backend.Mouse(MouseAction::kClick, 1, 1);
    h.backend.Key(c.key);
    try {
      h.screen.ReadKey();
      FAIL() << "the notice was not left";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, c.status);
      EXPECT_EQ(ended.signal, c.signal);
    }
    EXPECT_TRUE(cleaned);
  }
  // Keys typed at the notice act on nothing; once it is large enough the program goes on.
  HeadlessScreen h;
  h.backend.Resize(23);
  h.backend.Keys("x");
  h.backend.Resize(24);
  h.backend.Keys("y");
  EXPECT_EQ(h.screen.ReadKey(), 'y');
  EXPECT_EQ(h.screen.DisplayLines(), 24);
}

TEST(ScreenTest, SignalRunsTheCleanUpsNewestFirstThenEndsWith128PlusTheSignal) {
  HeadlessScreen h;
  std::string order;
  h.screen.AddCleanup([&] { order += "first "; });
  {
    // Leaves the registry at the closing brace, before the signal comes, so its text must not
    // appear in order.
    ScopedCleanup gone(h.screen, [&] { order += "removed "; });
  }
  h.screen.AddCleanup([&] { order += "second "; });
  h.backend.Signal(SIGTERM);
  try {
    h.screen.ReadKey();
    FAIL() << "the signal did not end the program";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 128 + SIGTERM);
    EXPECT_EQ(ended.signal, SIGTERM);
  }
  EXPECT_EQ(order, "second first ");
  h.screen.RunCleanups();
  EXPECT_EQ(order, "second first ");  // each runs once
}

TEST(ScreenTest, SignalDuringLongWorkIsHandledAtTheNextRedraw) {
  HeadlessScreen h;
  h.backend.Signal(SIGHUP);
  // Exactly the interval, which is enough for the request to poll; the end handler's exception
  // then comes out of RequestRedraw.
  h.clock.Advance(milliseconds(30));
  EXPECT_THROW(h.screen.RequestRedraw(), ProgramEnded);
}

TEST(ScreenTest, ColourTranslationAndForcedColour) {
  HeadlessScreen h;
  ColourTranslation grey{};
  grey.fill(0x70);
  h.screen.RestoreColourTranslation(grey);
  h.screen.WriteText(1, 1, 0x1E, "a");
  const ColourTranslation saved = h.screen.SaveColourTranslation();
  h.screen.SetIdentityTranslation();
  h.screen.WriteText(1, 2, 0x1E, "b");
  h.screen.RestoreColourTranslation(saved);
  h.screen.WriteText(1, 3, 0x1E, "c");
  h.screen.SetForcedColour(0x07);
  h.screen.WriteText(1, 4, 0x1E, "d");
  // Overwrites the cells a to d, and draws in 0x07 although asked for 0x1F, as the colour is still
  // forced.
  h.screen.ClearScreen(0x1F);
  h.screen.CancelForcedColour();
  h.screen.WriteText(1, 5, 0x1E, "e");
  h.screen.Present();
  EXPECT_EQ(h.backend.AttrAt(1, 4), 0x07);  // cleared in the forced colour
  EXPECT_EQ(h.backend.AttrAt(20, 40), 0x07);
  EXPECT_EQ(h.backend.AttrAt(1, 5), 0x70);  // the saved translation is back
  h.screen.SetIdentityTranslation();
  h.screen.WriteText(1, 1, 0x1E, "a");
  h.screen.WriteText(2, 79, 0x1E, "xyz");  // cut at the edge
  h.screen.Present();
  EXPECT_EQ(h.backend.AttrAt(1, 1), 0x1E);
  EXPECT_EQ(h.backend.TextAt(2, 79, 2), "xy");
}

TEST(ScreenTest, BeepRingsThenWaitsForTheTone) {
  HeadlessScreen h;
  h.screen.WriteText(1, 1, 0x07, "shown first");
  // 16 hundredths are 160 ms. Beep presents before it rings, so the text is visible without a
  // Present in the test.
  h.screen.Beep(150, 16);
  EXPECT_EQ(h.backend.BellCount(), 1);
  EXPECT_EQ(h.clock.Slept(), milliseconds(160));
  EXPECT_EQ(h.backend.TextAt(1, 1, 5), "shown");
  h.screen.Beep(150, 0);
  EXPECT_EQ(h.backend.BellCount(), 1);
}

TEST(ScreenTest, WindowRowsAreTheCurrentWindowsOrTheDisplays) {
  HeadlessScreen h(50);
  EXPECT_EQ(h.screen.WindowRows(), 50);
  EXPECT_EQ(h.screen.WindowColumns(), 80);
  WindowTable table;
  table.rows = 9;
  table.columns = 53;
  Window w(h.screen, table);
  w.Open();
  EXPECT_EQ(h.screen.CurrentWindow(), &w);
  EXPECT_EQ(h.screen.WindowRows(), 9);
  EXPECT_EQ(h.screen.WindowColumns(), 53);
  h.screen.PlaceMouse(3, 4);
  EXPECT_EQ(h.screen.MouseRow(), 3);
  EXPECT_EQ(h.screen.MouseColumn(), 4);
}

TEST(ScreenTest, ClosingAWindowUnderAnotherKeepsTheUpperOneShown) {
  HeadlessScreen h;
  WindowTable lower;
  lower.rows = 10;
  lower.columns = 40;
  lower.row = lower.column = 1;
  lower.colour = 0x70;
  WindowTable upper = lower;
  upper.row = upper.column = 5;
  upper.colour = 0x1F;
  upper.items = {item::Text(1, 1, "up", 0x1F)};
  Window a(h.screen, lower), b(h.screen, upper);
  a.Open();
  b.Open();
  // The upper window is lifted, the lower one removed, and the upper painted again over the bare
  // display. That is why closing it later leaves 0x07 at 5, 5 and not the lower window's 0x70.
  a.Close();
  h.screen.Present();
  EXPECT_EQ(h.backend.TextAt(5, 5, 2), "up");
  EXPECT_EQ(h.backend.AttrAt(1, 1), 0x07);
  b.Close();
  h.screen.Present();
  EXPECT_EQ(h.backend.AttrAt(5, 5), 0x07);
  EXPECT_EQ(h.backend.Line(5), "");
}

TEST(StopWindowLinesTest, BreaksAtLfOrCrAndCutsLongLines) {
  // In the fourth case LF LF CR is a single break and then a pair, so one empty line stands
  // between a and b. Eight letters at width 3 give pieces of 3, 3 and 2.
  struct Case {
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"Cause: x\n\rFile : y\n\rError: 2 - No such file\n\r",
       66,
       {"Cause: x", "File : y", "Error: 2 - No such file"}},
      {"a\rb\nc", 66, {"a", "b", "c"}},
      {"a\r\nb", 66, {"a", "b"}},
      {"a\n\n\rb", 66, {"a", "", "b"}},
      {"", 66, {}},
      {"abcdefgh", 3, {"abc", "def", "gh"}},
  };
  for (const Case& c : cases) EXPECT_EQ(StopWindowLines(c.text, c.width), c.lines) << c.text;
}

struct StopWindowTest : ::testing::Test {
  HeadlessScreen h;
  void Expect(std::string_view text, int row) {
    // Find gives row 0 for text that is not shown, so a missing text fails too.
    const auto at = h.backend.Find(text);
    EXPECT_EQ(at.first, row) << text;
  }
};

TEST_F(StopWindowTest, ShowsTitleHeadingAndLinesAndContinuesOnEsc) {
  h.screen.SetForcedColour(0x07);
  h.backend.Step([&] {
    // Three lines make 10 rows, so the window starts at row (25 - 10) / 2 + 1 = 8 and column (80 -
    // 72) / 2 + 1 = 5. The heading in its row 3 is at 10, the buttons in its row 9 at 16, and Halt
    // in its column 35 at 39.
    Expect("System Status Window", 8);
    Expect("Application Halted By STOP Command", 10);
    Expect("Cause: Cannot Locate Selected File", 12);
    Expect("File : /tmp/none", 13);
    Expect("Error: 2 - No such file or directory", 14);
    Expect(" Continue ", 16);
    EXPECT_EQ(h.backend.TextAt(16, 39, 6), " Halt ");
    EXPECT_EQ(h.backend.TextAt(16, 49, 8), " System ");
    Expect("\xC0", 17);  // the frame closes under the buttons
    const auto title = h.backend.Find("System Status Window");
    EXPECT_EQ(h.backend.AttrAt(title.first, title.second), 0x1F);  // its own colours, not forced
  });
  h.backend.Key(key::kEsc);
  h.screen.StopWindow(
      "Cause: Cannot Locate Selected File\n\rFile : /tmp/none\n\rError: 2 - No such file or "
      "directory\n\r");
  h.screen.Present();
  EXPECT_EQ(h.backend.Find("System Status Window").first, 0);
  h.screen.WriteText(1, 1, 0x1E, "x");
  h.screen.Present();
  EXPECT_EQ(h.backend.AttrAt(1, 1), 0x07);  // the forced colour is back
}

TEST_F(StopWindowTest, HaltEndsTheProgramAfterTheCleanUps) {
  bool cleaned = false;
  h.screen.AddCleanup([&] { cleaned = true; });
  // The letter marked with & in the Halt button. EndProgram leaves StopWindow by the handler's
  // exception, so FAIL is not reached.
  h.backend.Key('h');
  try {
    h.screen.StopWindow("text");
    FAIL() << "Halt returned";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.signal, 0);
  }
  EXPECT_TRUE(cleaned);
}

TEST_F(StopWindowTest, SystemShowsVersionDirectoryAndTerminalThenComesBack) {
  h.screen.SetProgramVersion("Quillet version 1.0");
  ErrorState error;
  const std::string directory = CurrentDirectory(error);
  h.backend.Key(key::Alt('S'));
  h.backend.Step([&] {
    EXPECT_NE(h.backend.Find("Quillet version 1.0").first, 0);
    // A long directory is cut at 66 characters a line, so only the first 60 are looked for.
    EXPECT_NE(h.backend.Find(("Directory: " + directory).substr(0, 60)).first, 0);
    EXPECT_NE(h.backend.Find("Terminal : headless 80x25").first, 0);
  });
  h.backend.Key(key::kEnter);
  // One line makes 8 rows, so the window starts at (25 - 8) / 2 + 1 = 9 and its heading, in row 3,
  // is at 11.
  h.backend.Step([&] { Expect("Application Halted By STOP Command", 11); });
  h.backend.Key('c');
  h.screen.StopWindow("text");
  // Holds only if the steps were reached, so the checks inside them did run.
  EXPECT_TRUE(h.backend.ScriptDone());
}

// A way out of the program whose end handler forgets to stop the back end leaves the terminal
// in curses mode with the mouse reporting: the record shows it.
TEST(HeadlessBackendTest, TheRecordShowsAnEndThatDidNotGiveTheTerminalBack) {
  struct Ended {};
  for (const bool stops : {true, false}) {
    HeadlessBackend backend;
    ManualClock clock;
    Screen screen(backend, clock);
    // Throws so that EndProgram does not go on to _Exit, which would end the test run as well.
    screen.SetEndHandler([&](int, int) {
      if (stops) backend.Stop();
      throw Ended{};
    });
    backend.Signal(SIGTERM);
    EXPECT_THROW(screen.WaitInput(), Ended);
    EXPECT_EQ(backend.Modes() == TerminalModes{}, stops) << Describe(backend.Modes());
  }
}

}  // namespace
}  // namespace quillet
