/*
 * Drives Main on a headless screen and checks its layout, its keys and clicks, and what it runs
 * afterwards. Input is queued before Main is called, because Main returns only when the window has
 * ended. Step callbacks sit in the same script and look at the screen while the window is open. A
 * Spy stands in for the tag and report steps, so the tests can see whether each ran and with which
 * flag value.
 */
#include "shell/interactive/main_window.h"

#include <gtest/gtest.h>

#include "platform/testing/screen_dump_testing.h"
#include "platform/testing/screen_testing.h"

namespace quillet {
namespace {

// What Ok ran, and what the program state was at that moment.
struct Spy {
  int tag_calls = 0, report_calls = 0;
  // Starts at -1, which is neither flag value, so a report that never ran can be told from one
  // that ran with 0.
  int skip_empty_at_report = -1;
  bool key_waiting_at_tag = false;
  std::string tagged;  // put into the queue by the tag step; empty = nothing tagged
};

// The lambdas hold references to the spy, the screen and the globals, so all three must outlive
// the call of Main.
MainActions ActionsFor(Spy& spy, HeadlessScreen& h, GlobalState& globals) {
  return {[&spy, &h](Queue<std::string>& queue) {
            ++spy.tag_calls;
            spy.key_waiting_at_tag = h.screen.KeyWaiting();
            // With `tagged` left empty nothing is appended, which gives Main the empty queue that
            // must skip the report.
            if (!spy.tagged.empty()) {
              queue.buffer = spy.tagged;
              queue.Append();
            }
          },
          [&spy, &h, &globals] {
            ++spy.report_calls;
            spy.skip_empty_at_report = globals.SkipEmpty;
            // Main stays open underneath the report's windows.
            EXPECT_NE(h.backend.Find("Quillet version 1.0").first, 0);
          }};
}

TEST(MainWindowTest, LayoutAndColours) {
  HeadlessScreen h;
  GlobalState globals;
  // Fills the screen with 0x07, so the last check can tell the restored background from the
  // window's frame colour 0x76.
  h.screen.ClearScreen(0x07);
  h.backend.Step(
      [&] { EXPECT_TRUE(MatchesGoldenScreen(h.backend, "testdata/main_window.screen")); });
  h.backend.Key(key::kEsc);
  Main(h.screen, globals, {});
  h.screen.Present();
  EXPECT_EQ(h.backend.Find("Quillet").first, 0);  // closed
  EXPECT_EQ(h.backend.AttrAt(1, 1), 0x07);
}

TEST(MainWindowTest, CentredOnFiftyLines) {
  HeadlessScreen h(50);
  GlobalState globals;
  // The window has 24 rows, so on 50 lines it starts at row (50 - 24) / 2 + 1 = 14. It is 80
  // columns wide, so the title keeps its column 18.
  h.backend.Step([&] { EXPECT_EQ(h.backend.TextAt(14, 18, 19), "Quillet version 1.0"); });
  h.backend.Key(key::kEsc);
  Main(h.screen, globals, {});
  EXPECT_TRUE(h.backend.ScriptDone());
}

TEST(MainWindowTest, KeysAndClicks) {
  struct Case {
    const char* name;
    std::vector<InputEvent> input;
    // True when the input must lead to the tag and report steps.
    bool ok;
    // The flag expected at the end: 1 as set on opening, 0 when the input toggles the box once.
    std::uint8_t skip_empty;
  } cases[] = {
      {"Esc on the check box", {{InputEvent::Kind::kKey, key::kEsc}}, false, 1},
      {"Esc on Ok",
       {{InputEvent::Kind::kKey, key::kTab}, {InputEvent::Kind::kKey, key::kEsc}},
       false,
       1},
      {"Enter on the check box", {{InputEvent::Kind::kKey, key::kEnter}}, true, 1},
      {"Enter on Ok",
       {{InputEvent::Kind::kKey, key::kTab}, {InputEvent::Kind::kKey, key::kEnter}},
       true,
       1},
      {"Enter on Cancel",
       {{InputEvent::Kind::kKey, key::kShiftTab}, {InputEvent::Kind::kKey, key::kEnter}},
       false,
       1},
      {"space unchecks, then Ok",
       {{InputEvent::Kind::kKey, ' '}, {InputEvent::Kind::kKey, 'o'}},
       true,
       0},
      {"hot key C", {{InputEvent::Kind::kKey, 'c'}}, false, 1},
      {"Alt+O", {{InputEvent::Kind::kKey, key::Alt('O')}}, true, 1},
      {"click the check box, click Ok",
       {{InputEvent::Kind::kMouse, key::kNone, MouseAction::kClick, 20, 30},
        {InputEvent::Kind::kMouse, key::kNone, MouseAction::kClick, 22, 28}},
       true,
       0},
      {"click Cancel",
       {{InputEvent::Kind::kMouse, key::kNone, MouseAction::kClick, 22, 50}},
       false,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessScreen h;
    GlobalState globals;
    Spy spy;
    // One tagged file, so each confirmed case goes on to the report.
    spy.tagged = "/src/MAIN.CLA";
    for (const InputEvent& e : c.input) {
      if (e.kind == InputEvent::Kind::kKey) {
        h.backend.Key(e.key);
      } else {
        h.backend.Mouse(e.mouse, e.row, e.column);
      }
    }
    Main(h.screen, globals, ActionsFor(spy, h, globals));
    // The whole script must be used up, and Main must not ask for more input than it holds.
    EXPECT_TRUE(h.backend.ScriptDone());
    EXPECT_FALSE(h.backend.RanDry());
    EXPECT_EQ(spy.tag_calls, c.ok ? 1 : 0);
    EXPECT_EQ(spy.report_calls, c.ok ? 1 : 0);
    // In the cancelled cases the report never runs, so the spy keeps its -1.
    EXPECT_EQ(spy.skip_empty_at_report, c.ok ? c.skip_empty : -1);
    EXPECT_EQ(globals.SkipEmpty, c.skip_empty);
  }
}

TEST(MainWindowTest, OpensCheckedWhateverTheFlagHeld) {
  HeadlessScreen h;
  GlobalState globals;
  // Starts from the opposite value, so a checked box can only come from Main setting the flag
  // itself.
  globals.SkipEmpty = 0;
  h.backend.Step([&] { EXPECT_EQ(h.backend.TextAt(20, 24, 3), "[X]"); });
  h.backend.Key(key::kEsc);
  Main(h.screen, globals, {});
  EXPECT_EQ(globals.SkipEmpty, 1);
}

TEST(MainWindowTest, AnEmptySelectionClosesWithoutTheReport) {
  HeadlessScreen h;
  GlobalState globals;
  Spy spy;  // tags nothing
  h.backend.Key(key::kEnter);
  Main(h.screen, globals, ActionsFor(spy, h, globals));
  EXPECT_EQ(spy.tag_calls, 1);
  EXPECT_EQ(spy.report_calls, 0);
  EXPECT_TRUE(h.backend.ScriptDone());
}

TEST(MainWindowTest, KeysTypedDuringTheCompletionPassAreLeftForTheNextWindow) {
  HeadlessScreen h;
  GlobalState globals;
  Spy spy;
  h.backend.Key(key::kEnter);
  // Queued behind the Enter that confirms. If the pass read it, Main would take it for a cancel;
  // instead it is still waiting at the tag step and is the next key read after Main returns.
  h.backend.Key(key::kEsc);
  Main(h.screen, globals, ActionsFor(spy, h, globals));
  EXPECT_EQ(spy.tag_calls, 1);
  EXPECT_TRUE(spy.key_waiting_at_tag);
  EXPECT_EQ(h.screen.ReadKey(), key::kEsc);
}

}  // namespace
}  // namespace quillet
