/*
 * Checks the message window and the file error report on a headless screen. Each test queues its
 * keys, clicks and Step callbacks first and then makes the call, which blocks until the script
 * presses a button; the callbacks see the window while it is open. Window positions are written
 * relative to the box's top left corner. The pure text functions are checked through tables of
 * cases without a screen script.
 */
#include "viewer/message_window.h"

#include <gtest/gtest.h>

#include "platform/testing/screen_testing.h"

namespace quillet {
namespace {

using std::chrono::milliseconds;

// On 25 lines the 9 x 53 window sits at row 9, column 14.
constexpr int kTop = 9, kLeft = 14;

// Google Test builds a new fixture for each test, so the screen starts fresh and the beep values
// are the defaults unless a test changes them.
struct ShowMessageTest : ::testing::Test {
  HeadlessScreen h;
  MessageState messages;
};

TEST_F(ShowMessageTest, DrawsTheFramedWindowCentredWithItsColours) {
  messages.MessageLines[0] = "LPT1 is not ready.";
  // Runs while ShowMessage waits for input, so it must be queued ahead of the key that closes the
  // window.
  h.backend.Step([&] {
    const auto& b = h.backend;
    EXPECT_EQ(b.TextAt(kTop, kLeft, 53), "\xDB" + std::string(51, '\xDF') + "\xDB");
    EXPECT_EQ(b.TextAt(kTop + 8, kLeft, 53), "\xDB" + std::string(51, '\xDC') + "\xDB");
    // The seven rows between the top and bottom borders.
    for (int row = kTop + 1; row <= kTop + 7; ++row) {
      EXPECT_EQ(b.CharAt(row, kLeft), 0xDB);
      EXPECT_EQ(b.CharAt(row, kLeft + 52), 0xDB);
      EXPECT_EQ(b.AttrAt(row, kLeft + 52), 0x74);
    }
    EXPECT_EQ(b.AttrAt(kTop, kLeft + 10), 0x74);
    EXPECT_EQ(b.AttrAt(kTop + 1, kLeft + 10), 0x70);
    // The text has 18 characters: (46 - 18) / 2 = 14 blanks before it, and 45 - 14 - 18 = 13
    // after.
    EXPECT_EQ(b.TextAt(kTop + 2, kLeft + 4, 45),
              std::string(14, ' ') + "LPT1 is not ready." + std::string(13, ' '));
    EXPECT_EQ(b.AttrAt(kTop + 2, kLeft + 4), 0x70);
    EXPECT_EQ(b.TextAt(kTop + 3, kLeft + 4, 45), std::string(45, ' '));
    // The button's place in the table is row 7, column 24, which is an offset of 6 and 23 from the
    // corner. The \"&\" takes no cell, so six cells remain.
    EXPECT_EQ(b.TextAt(kTop + 6, kLeft + 23, 6), "  Ok  ");
    EXPECT_EQ(b.AttrAt(kTop + 6, kLeft + 23), 0x47);  // the only field: focused
    EXPECT_EQ(b.AttrAt(kTop + 6, kLeft + 25), 0x4F);  // its hot letter
    EXPECT_EQ(b.AttrAt(kTop + 6, kLeft + 29), 0x70);  // the "|" is not shown
  });
  h.backend.Key(key::kEnter);
  ShowMessage(h.screen, messages);
  for (const auto& line : messages.MessageLines) EXPECT_TRUE(line.IsBlankText());
  h.screen.Present();
  EXPECT_EQ(h.backend.Find("LPT1").first, 0);  // closed: what lay beneath is back
}

TEST_F(ShowMessageTest, CentresEachLineIn45Columns) {
  // Clip drops the blanks on the right, so `shown` lists only those on the left. One character
  // gets (46 - 1) / 2 = 22, and 44 characters get 1. Blanks at the front of the given text are
  // removed before counting, so \"padded\" gets 20.
  struct Case {
    std::string given, shown;
  } cases[] = {
      {"LPT1 is not ready.", std::string(14, ' ') + "LPT1 is not ready."},
      {std::string(45, 'x'), std::string(45, 'x')},
      {std::string(44, 'y'), " " + std::string(44, 'y')},
      {"      padded", std::string(20, ' ') + "padded"},
      {"", ""},
      {"1", std::string(22, ' ') + "1"},
      {std::string(50, 'z'), std::string(45, 'z')},  // cut on assignment
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredMessageLine(FixedText<45>(c.given)).Clip(), c.shown) << c.given;
  }
}

TEST_F(ShowMessageTest, SoundsTheToneOnlyWhenItHasADuration) {
  h.backend.Key('o');
  ShowMessage(h.screen, messages);
  EXPECT_EQ(h.backend.BellCount(), 1);
  // The default duration of 16 hundredths of a second is 160 ms, read from the test clock.
  EXPECT_EQ(h.clock.Slept(), milliseconds(160));
  messages.BeepDuration = 0;
  h.backend.Key('o');
  ShowMessage(h.screen, messages);
  // The count runs over both calls, so it is still 1 when the second call makes no sound.
  EXPECT_EQ(h.backend.BellCount(), 1);
}

TEST_F(ShowMessageTest, WaitsForOkWhateverElseIsTyped) {
  struct Case {
    const char* name;
    InputEvent last;
  } cases[] = {
      {"Enter", {InputEvent::Kind::kKey, key::kEnter}},
      {"the hot key", {InputEvent::Kind::kKey, key::Alt('O')}},
      {"Esc", {InputEvent::Kind::kKey, key::kEsc}},
      {"a click",
       {InputEvent::Kind::kMouse, key::kNone, MouseAction::kClick, kTop + 6, kLeft + 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessScreen hs;
    MessageLineGroup lines;
    lines[1] = "middle";
    hs.backend.Keys("x1 ");  // ignored, and space presses the focused Ok
    ShowMessage(hs.screen, lines, 150, 16);
    EXPECT_TRUE(lines[1].IsBlankText());
    // The first call blanked the lines, so the text is set again for the second.
    lines[1] = "middle";
    hs.backend.Keys("x");
    // Row 1, column 1 lies outside the box, which starts at row 9, column 14.
    hs.backend.Mouse(MouseAction::kClick, 1, 1);
    if (c.last.kind == InputEvent::Kind::kKey) {
      hs.backend.Key(c.last.key);
    } else {
      hs.backend.Mouse(c.last.mouse, c.last.row, c.last.column);
    }
    ShowMessage(hs.screen, lines, 150, 16);
    // The last event of the script must have been read too, which shows that the \"x\" and the
    // stray click before it did not close the window.
    EXPECT_TRUE(hs.backend.ScriptDone());
    EXPECT_TRUE(lines[1].IsBlankText());
  }
}

TEST_F(ShowMessageTest, ShowsItsOwnColoursWhateverTranslationIsInForce) {
  ColourTranslation grey{};
  // Maps every colour to 0x77, so an attribute of 0x74 or 0x47 on the screen shows that the box is
  // drawn without this translation.
  grey.fill(0x77);
  h.screen.RestoreColourTranslation(grey);
  messages.MessageLines[2] = "third";
  h.backend.Step([&] {
    EXPECT_EQ(h.backend.AttrAt(kTop, kLeft), 0x74);
    EXPECT_EQ(h.backend.AttrAt(kTop + 6, kLeft + 23), 0x47);
    EXPECT_NE(h.backend.Find("third").first, 0);
  });
  h.backend.Key(key::kEnter);
  ShowMessage(h.screen, messages);
  // Written after the window has closed: 0x1E comes out as 0x77, so the caller's translation is in
  // force again.
  h.screen.WriteText(1, 1, 0x1E, "x");
  h.screen.Present();
  EXPECT_EQ(h.backend.AttrAt(1, 1), 0x77);
}

TEST(ShowMessageOnFiftyLinesTest, StaysCentred) {
  HeadlessScreen h(50);
  MessageLineGroup lines;
  // Nine rows on 50 lines leave (50 - 9) / 2 = 20 rows above, so the top left corner is at row 21.
  h.backend.Step([&] { EXPECT_EQ(h.backend.CharAt(21, 14), 0xDB); });
  h.backend.Key(key::kEnter);
  ShowMessage(h.screen, lines, 150, 0);
  EXPECT_TRUE(h.backend.ScriptDone());
}

ErrorState MissingFile() {
  ErrorState error;
  error.Set(2, "No such file or directory", "/tmp/report.txt");
  return error;
}

TEST(CheckFileErrorTest, SuccessShowsNothingAndGivesZero) {
  HeadlessScreen h;
  // The count is taken before the call, so an equal count afterwards means that nothing was drawn,
  // not even briefly.
  const int presents = h.backend.PresentCount();
  EXPECT_EQ(CheckFileError(h.screen, ErrorState{}, "Cannot Locate Selected File"), 0);
  EXPECT_EQ(h.backend.PresentCount(), presents);
  EXPECT_TRUE(h.backend.ScriptDone());
  EXPECT_FALSE(h.backend.RanDry());
}

TEST(CheckFileErrorTest, ShowsCauseFileAndErrorInTheStopWindowAndGivesOne) {
  HeadlessScreen h;
  h.backend.Step([&] {
    EXPECT_NE(h.backend.Find("System Status Window").first, 0);
    // Only the first row is looked up. The other two lines must follow at row + 1 and row + 2,
    // which shows that each line break moves down exactly one row.
    const int row = h.backend.Find("Cause: Cannot Locate Selected File").first;
    ASSERT_NE(row, 0);
    EXPECT_EQ(h.backend.Find("File : /tmp/report.txt").first, row + 1);
    EXPECT_EQ(h.backend.Find("Error: 2 - No such file or directory").first, row + 2);
  });
  h.backend.Key('c');  // Continue
  EXPECT_EQ(CheckFileError(h.screen, MissingFile(), "Cannot Locate Selected File"), 1);
  EXPECT_TRUE(h.backend.ScriptDone());
}

TEST(CheckFileErrorTest, ComposesItsText) {
  // Set without a file name, so the \"File\" line must be left out.
  ErrorState unnamed;
  unnamed.Set(13, "Permission denied");
  // Longer than the 180-character limit by itself. \"Cause: \" takes 7, which leaves 173 of these
  // characters and no room for the file or the error.
  const std::string long_cause(200, 'c');
  struct Case {
    const char* name;
    ErrorState error;
    std::optional<std::string_view> cause;
    std::string text;
  } cases[] = {
      {"cause, file and error", MissingFile(), "Cannot Locate Selected File",
       "Cause: Cannot Locate Selected File\n\rFile : /tmp/report.txt\n\rError: 2 - No such file or "
       "directory\n\r"},
      {"no cause", MissingFile(), std::nullopt,
       "File : /tmp/report.txt\n\rError: 2 - No such file or directory\n\r"},
      {"no cause, no file", unnamed, std::nullopt, "Error: 13 - Permission denied\n\r"},
      {"cut at 180", MissingFile(), long_cause, "Cause: " + long_cause.substr(0, 173)},
      {"success", ErrorState{}, "x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileErrorText(c.error, c.cause), c.text) << c.name;
}

TEST(CheckFileErrorTest, EscContinuesToo) {
  HeadlessScreen h;
  h.backend.Key(key::kEsc);
  // Called without a cause, so the default is used. Esc must return 1 just as Continue does, since
  // the result tells of the error and not of the key.
  EXPECT_EQ(CheckFileError(h.screen, MissingFile()), 1);
  EXPECT_TRUE(h.backend.ScriptDone());
}

}  // namespace
}  // namespace quillet
