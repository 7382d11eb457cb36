/*
 * Plays short scripts into the headless back end and checks what its waits hand out and what it
 * keeps of the presented screen. WaitEvent consumes the script from the front, while Present
 * replaces the readable display and updates the cursor mode. Stop ends both paths.
 */
#include "platform/display/headless_backend.h"

#include <gtest/gtest.h>

#include <csignal>

namespace quillet {
namespace {

TEST(HeadlessBackendTest, HandsOutTheScriptInOrderAndRunsStepsOnTheWay) {
  HeadlessBackend backend;
  int stepped = 0;
  backend.Key('a');
  backend.Step([&] { ++stepped; });
  backend.Mouse(MouseAction::kDoubleClick, 3, 4);
  backend.Resize(40);
  InputEvent e;
  ASSERT_TRUE(backend.WaitEvent(e, 0));
  EXPECT_EQ(e.key, 'a');
  // The step stands behind the key, so the first wait ends before it; the second runs it on the
  // way to the mouse event.
  EXPECT_EQ(stepped, 0);
  ASSERT_TRUE(backend.WaitEvent(e, 0));
  EXPECT_EQ(stepped, 1);
  EXPECT_EQ(e.kind, InputEvent::Kind::kMouse);
  EXPECT_EQ(e.mouse, MouseAction::kDoubleClick);
  EXPECT_EQ(e.row, 3);
  EXPECT_EQ(e.column, 4);
  // The resize is still queued: the row count stays 25 until a wait reaches it.
  EXPECT_EQ(backend.AvailableRows(), 25);
  ASSERT_TRUE(backend.WaitEvent(e, 0));
  EXPECT_EQ(e.kind, InputEvent::Kind::kResize);
  EXPECT_EQ(backend.AvailableRows(), 40);
  // Running out under a zero timeout is a plain timeout, so RanDry stays false.
  EXPECT_FALSE(backend.WaitEvent(e, 0));
  EXPECT_FALSE(backend.RanDry());
}

TEST(HeadlessBackendTest, ABlockingWaitOnAnEmptyScriptIsAHangUp) {
  HeadlessBackend backend;
  InputEvent e;
  ASSERT_TRUE(backend.WaitEvent(e, -1));
  EXPECT_EQ(e.kind, InputEvent::Kind::kSignal);
  EXPECT_EQ(e.signal, SIGHUP);
  EXPECT_TRUE(backend.RanDry());
}

TEST(HeadlessBackendTest, AvailableRowsFollowTheTerminal) {
  // 23 rows are too few and count as 0; 80 are cut to 50.
  struct Case {
    int terminal, available;
  } cases[] = {{23, 0}, {24, 24}, {25, 25}, {43, 43}, {50, 50}, {80, 50}};
  for (const Case& c : cases) EXPECT_EQ(HeadlessBackend(c.terminal).AvailableRows(), c.available);
}

TEST(HeadlessBackendTest, PresentedCellsCanBeReadBack) {
  HeadlessBackend backend;
  CellGrid grid;
  grid.At(2, 5) = Cell{'Q', 0x1F};
  grid.At(2, 6) = Cell{0xDB, 0x76};
  backend.Present(grid, 2, 7);
  backend.Bell();
  EXPECT_EQ(backend.PresentCount(), 1);
  EXPECT_EQ(backend.BellCount(), 1);
  EXPECT_EQ(backend.CharAt(2, 5), 'Q');
  EXPECT_EQ(backend.AttrAt(2, 6), 0x76);
  EXPECT_EQ(backend.TextAt(2, 5, 2), "Q\xDB");
  // Columns 1 to 4 stay as four leading spaces; only blanks after column 6 are cut.
  EXPECT_EQ(backend.Line(2), "    Q\xDB");
  EXPECT_EQ(backend.Find("Q"), std::make_pair(2, 5));
  EXPECT_EQ(backend.Find("nothing"), std::make_pair(0, 0));
  EXPECT_EQ(backend.CursorRow(), 2);
  EXPECT_EQ(backend.CursorColumn(), 7);
  EXPECT_EQ(backend.Description(), "headless 80x25");
}

TEST(HeadlessBackendTest, TheModesAreSetAtTheStartFollowTheCursorAndAreGivenBackAtTheStop) {
  HeadlessBackend backend;
  EXPECT_EQ(Describe(backend.Modes()),
            "curses keypad mouse short-escape signals-caught cursor-hidden");
  CellGrid grid;
  backend.Present(grid, 3, 4);
  EXPECT_FALSE(backend.Modes().cursor_hidden);
  backend.Present(grid, 0, 0);
  EXPECT_TRUE(backend.Modes().cursor_hidden);
  backend.Present(grid, 3, 4);
  backend.Stop();
  EXPECT_EQ(backend.Modes(), TerminalModes{});
  // As on a terminal given back: nothing drawn, nothing read.
  backend.Key('a');
  backend.Present(grid, 0, 0);
  InputEvent e;
  // A key is queued, so false here comes from the stop and not from an empty script.
  EXPECT_FALSE(backend.WaitEvent(e, -1));
  EXPECT_EQ(Describe(backend.Modes()), "as found");
}

}  // namespace
}  // namespace quillet
