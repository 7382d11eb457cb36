/*
 * Drives Window through a HeadlessScreen whose backend holds a script of keys, mouse events and
 * Step callbacks, then checks the results, the bound variables and the cells drawn. The script is
 * read only when Accept asks for input, so a queued key or Step does nothing until a later Accept.
 * Cells are read from the backend after Present or inside a Step. The fixtures hold a small form,
 * a list of 65535 entries and two lists of names; the last tests give fields their own ids and
 * expect faults to end a child process.
 */
#include "platform/screen/window_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "platform/testing/screen_testing.h"

namespace quillet {
namespace {

// The colours come in a fixed order, as the tests read them back: plain, focused, disabled, hot
// letter, hot letter while focused. A focused button is 0x47 with its hot letter in 0x4F.
constexpr FieldColours kButton{0x17, 0x47, 0x18, 0x1F, 0x4F};
constexpr FieldColours kCheck{0x71, 0x7E, 0x78, 0x7E, 0x7F};

InputEvent KeyEvent(KeyCode code) {
  InputEvent event;
  event.key = code;
  return event;
}

InputEvent MouseEvent(MouseAction action, int row, int column) {
  InputEvent event;
  event.kind = InputEvent::Kind::kMouse;
  event.mouse = action;
  event.row = row;
  event.column = column;
  return event;
}

// 10 x 40 at row 3, column 5: a check box, an entry with its prompt, two buttons.
WindowTable SmallForm() {
  // No item has an id, so the fields are numbered 1 to 4 by position; the title and the prompt are
  // not counted. The tests use screen places, which are window place plus item place less 1: the
  // check box at (3, 2) shows at (5, 6), the entry at (7, 13), Ok at (10, 6) and Cancel at (10,
  // 16).
  WindowTable table;
  table.rows = 10;
  table.columns = 40;
  table.row = 3;
  table.column = 5;
  table.colour = 0x70;
  table.items = {
      item::Text(1, 1, "Title", 0x1F),
      item::CheckBox(3, 2, "&Skip empty", kCheck),  // 1
      item::Prompt(5, 2, "&Name:", {0x71, 0x74, 0x77, 0x7F, 0x7F}),
      item::Entry(5, 9, 12, {0x7E, 0x1E, 0x78}),             // 2
      item::Button(8, 2, "  &Ok  |", kButton, key::kEnter),  // 3
      item::Button(8, 12, " &Cancel ", kButton, key::kEsc),  // 4
  };
  return table;
}

// `window` comes last so that it is destroyed first, while the screen and the bound variables
// still exist. The tests call Open themselves, since one of them writes to the screen beforehand.
struct FormTest : ::testing::Test {
  HeadlessScreen h;
  std::uint8_t flag = 1;
  std::string name = "abc";
  Window window{h.screen, SmallForm()};
  void SetUp() override {
    window.Bind(1, flag);
    window.Bind(2, BindText(name));
  }
};

TEST_F(FormTest, OpenDrawsItemsAtTheirPlacesAndCloseRestoresWhatLayBeneath) {
  h.screen.WriteText(3, 5, 0x2A, "XYZ");
  window.Open();
  h.screen.Present();
  const auto& b = h.backend;
  EXPECT_EQ(b.TextAt(3, 5, 5), "Title");
  EXPECT_EQ(b.AttrAt(3, 5), 0x1F);
  EXPECT_EQ(b.AttrAt(3, 20), 0x70);  // window colour fills the rest
  EXPECT_EQ(b.TextAt(5, 6, 14), "[X] Skip empty");
  EXPECT_EQ(b.AttrAt(5, 6), 0x7E);   // focused: selected colour
  // The caption starts at column 6 with the four cells of "[X] ", which puts the hot S at column
  // 10.
  EXPECT_EQ(b.AttrAt(5, 10), 0x7F);  // hot letter while focused
  EXPECT_EQ(b.TextAt(7, 6, 5), "Name:");
  EXPECT_EQ(b.AttrAt(7, 6), 0x7F);  // prompt hot letter
  EXPECT_EQ(b.AttrAt(7, 7), 0x71);
  EXPECT_EQ(b.TextAt(7, 13, 12), "abc         ");
  EXPECT_EQ(b.AttrAt(7, 13), 0x7E);
  window.Close();
  h.screen.Present();
  EXPECT_EQ(b.TextAt(3, 5, 3), "XYZ");
  EXPECT_EQ(b.AttrAt(3, 5), 0x2A);
  EXPECT_EQ(b.Line(10), "");
}

TEST_F(FormTest, ButtonCaptionHidesMarkersAndColoursItsHotLetter) {
  window.Open();
  h.screen.Present();
  // The & only marks the next letter and the closing | takes no cell: the caption fills columns 6
  // to 11, and column 12 already has the window colour 0x70.
  EXPECT_EQ(h.backend.TextAt(10, 6, 6), "  Ok  ");
  EXPECT_EQ(h.backend.CharAt(10, 12), ' ');
  EXPECT_EQ(h.backend.AttrAt(10, 12), 0x70);
  EXPECT_EQ(h.backend.AttrAt(10, 8), 0x1F);  // hot O, not focused
  EXPECT_EQ(h.backend.AttrAt(10, 9), 0x17);
  EXPECT_EQ(h.backend.TextAt(10, 16, 8), " Cancel ");
}

TEST_F(FormTest, TabAndShiftTabMoveTheFocusAroundSkippingDisabledFields) {
  window.Open();
  EXPECT_EQ(window.Focus(), 1);
  window.Disable(2);
  h.screen.Present();
  EXPECT_EQ(h.backend.AttrAt(7, 6), 0x77);   // the prompt shows disabled with its field
  EXPECT_EQ(h.backend.AttrAt(7, 13), 0x78);  // the entry's disabled colour
  // These keys and checks wait in the script until Accept below. With field 2 disabled the ring is
  // 1, 3, 4 and then 1 again; Shift+Tab goes from 1 back to 4.
  h.backend.Key(key::kTab);
  h.backend.Step([&] { EXPECT_EQ(window.Focus(), 3); });
  h.backend.Key(key::kTab);
  h.backend.Step([&] { EXPECT_EQ(window.Focus(), 4); });
  h.backend.Key(key::kTab);
  h.backend.Step([&] { EXPECT_EQ(window.Focus(), 1); });
  h.backend.Key(key::kShiftTab);
  h.backend.Step([&] { EXPECT_EQ(window.Focus(), 4); });
  // Space presses the focused button, and the result carries the space, not the Esc that the table
  // gives this button.
  h.backend.Key(' ');
  const AcceptResult r = window.Accept();
  EXPECT_EQ(r.field, 4);
  EXPECT_EQ(r.key, ' ');
}

TEST_F(FormTest, KeysThatCompleteFields) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    int field;
    KeyCode key;
  } cases[] = {
      {"Enter on the check box presses the Enter button", {key::kEnter}, 3, key::kEnter},
      {"Esc presses the Esc button", {key::kEsc}, 4, key::kEsc},
      {"space toggles the check box", {' '}, 1, ' '},
      {"a hot letter alone where typing means nothing", {'c'}, 4, 'c'},
      {"Alt and the letter", {key::Alt('O')}, 3, key::Alt('O')},
      {"Enter on a focused button presses that button",
       {key::kTab, key::kTab, key::kTab, key::kEnter},
       4,
       key::kEnter},
  };
  // Each case has its own window, as a key changes focus and values. The check box has the focus
  // first, so 'c' alone reaches Cancel. Three Tabs pass the unedited entry without completing it
  // and end on Cancel, where Enter presses the focused button rather than Ok, which owns the key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessScreen hs;
    std::uint8_t f = 1;
    std::string n;
    Window w(hs.screen, SmallForm());
    w.Bind(1, f);
    w.Bind(2, BindText(n));
    w.Open();
    for (KeyCode k : c.keys) hs.backend.Key(k);
    const AcceptResult r = w.Accept();
    EXPECT_EQ(r.field, c.field);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(hs.screen.LastKey(), c.key);
    // Accept must have read the whole script: a completion on an earlier key would leave some of
    // it.
    EXPECT_TRUE(hs.backend.ScriptDone());
  }
}

TEST_F(FormTest, EntryTakesTypedLettersAndCompletesWhenLeftEdited) {
  window.Open();
  window.Select(2);
  // "c" is typed here, not the Cancel hot key; Alt+C would still press Cancel.
  h.backend.Keys("cd");
  // The typed letters went in before "abc", giving "cdabc"; Backspace at the end takes the last c,
  // and the next key makes it "cdab!".
  h.backend.Key(key::kEnd);
  h.backend.Key(key::kBackspace);
  h.backend.Key('!');
  h.backend.Key(key::kTab);
  // Tab both moves the focus and completes the entry, because its text was edited; an unedited
  // entry is left without a result.
  const AcceptResult r = window.Accept();
  EXPECT_EQ(r.field, 2);
  EXPECT_EQ(r.key, key::kTab);
  EXPECT_EQ(name, "cdab!");
  EXPECT_EQ(window.Focus(), 3);
  h.backend.Key(key::Alt('C'));
  EXPECT_EQ(window.Accept().field, 4);
}

TEST_F(FormTest, PromptHotKeyFocusesItsFieldWithoutCompletingIt) {
  window.Open();
  h.backend.Key('n');  // the check box takes no typed text: the letter alone works
  h.backend.Step([&] { EXPECT_EQ(window.Focus(), 2); });
  h.backend.Key('s');  // typed into the entry now
  // Alt+S toggles the check box and completes it although the focus was in the entry. The one
  // result names field 1, so the entry's new text is stored without a result of its own.
  h.backend.Key(key::Alt('S'));
  const AcceptResult r = window.Accept();
  EXPECT_EQ(r.field, 1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(name, "sabc");  // leaving the edited entry stored it
  window.Disable(2);
  h.backend.Key(key::Alt('N'));  // a disabled field's prompt does nothing
  h.backend.Key(key::kEnter);
  EXPECT_EQ(window.Accept().field, 3);
}

TEST_F(FormTest, MouseClicksPressToggleAndFocus) {
  window.Open();
  h.backend.Mouse(MouseAction::kClick, 5, 7);  // the check box
  AcceptResult r = window.Accept();
  EXPECT_EQ(r.field, 1);
  EXPECT_EQ(r.key, key::kMouseClick);
  EXPECT_EQ(flag, 0);
  // One Accept takes these four events. The first three complete nothing, and the entry, left
  // without an edit, gives no result when Cancel takes the focus.
  h.backend.Mouse(MouseAction::kClick, 7, 14);  // the entry: focus only
  h.backend.Mouse(MouseAction::kRelease, 7, 14);
  h.backend.Mouse(MouseAction::kClick, 20, 70);  // outside the window
  h.backend.Mouse(MouseAction::kPress, 10, 17);  // Cancel
  r = window.Accept();
  EXPECT_EQ(r.field, 4);
  EXPECT_EQ(window.Focus(), 4);
}

TEST_F(FormTest, CompletionPassHandsOutValueFieldsWithoutReadingKeys) {
  window.Open();
  // If the pass read input, this key would complete Cancel; ScriptDone is false at the end because
  // it is still waiting.
  h.backend.Key(key::kEsc);  // stays unread
  window.StartCompletionPass();
  EXPECT_TRUE(window.Selected());
  EXPECT_EQ(window.Accept().field, 1);
  EXPECT_TRUE(window.Selected());
  EXPECT_EQ(window.Accept().field, 2);
  // Selected turns false as soon as the second value field is returned, not on a further Accept;
  // the buttons hold no value and are not in the pass.
  EXPECT_FALSE(window.Selected());
  EXPECT_FALSE(h.backend.ScriptDone());
}

// An event that completes no field must come back empty without reading the next one, which
// its caller may want to see first.
TEST_F(FormTest, AcceptEventHandlesOneEventAndReadsNoOther) {
  window.Open();
  h.backend.Key(key::kEnter);  // stays unread
  struct Case {
    const char* name;
    InputEvent event;
    int field;  // 0 = none completed
    KeyCode last_key;
    int focus;
  } cases[] = {
      {"a letter that is no hot key", KeyEvent('z'), 0, 'z', 1},
      {"Tab moves the focus", KeyEvent(key::kTab), 0, key::kTab, 2},
      {"a letter typed into the entry", KeyEvent('q'), 0, 'q', 2},
      {"Tab away from the edited entry", KeyEvent(key::kTab), 2, key::kTab, 3},
      {"a release", MouseEvent(MouseAction::kRelease, 10, 7), 0, key::kTab, 3},
      {"a click outside the window", MouseEvent(MouseAction::kClick, 20, 70), 0, key::kTab, 3},
      {"a click on Cancel", MouseEvent(MouseAction::kClick, 10, 17), 4, key::kMouseClick, 4},
      {"the check box's hot key", KeyEvent(key::Alt('S')), 1, key::Alt('S'), 1},
  };
  // The events run on one window, and each starts from the focus left by the one before. Keys set
  // the last key code even when they do nothing, as 'z' does; the release and the click outside
  // leave it at Tab. The 'q' edits the entry, so the Tab after it completes field 2, whereas the
  // first Tab completed nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AcceptResult> done = window.AcceptEvent(c.event);
    EXPECT_EQ(done ? done->field : 0, c.field);
    EXPECT_EQ(h.screen.LastKey(), c.last_key);
    EXPECT_EQ(window.Focus(), c.focus);
  }
  EXPECT_EQ(name, "qabc");
  EXPECT_EQ(flag, 0);
  EXPECT_FALSE(h.backend.ScriptDone());
  EXPECT_EQ(window.Accept().field, 3);  // Enter on the check box: the Ok button
}

TEST_F(FormTest, OpenEnablesEveryFieldAndClearsTheLastKey) {
  window.Open();
  // The focus goes from 1 to 2 as field 1 is disabled, then to 3 as field 2 is.
  window.Disable(1, 2);
  EXPECT_EQ(window.Focus(), 3);
  h.screen.SetLastKey(key::kEsc);
  window.Close();
  window.Open();
  EXPECT_TRUE(window.IsEnabled(1));
  EXPECT_TRUE(window.IsEnabled(2));
  EXPECT_EQ(h.screen.LastKey(), key::kNone);
}

TEST(WindowLayerTest, GreyKeysComeFromPlusMinusStarSlashOnlyWithoutATextField) {
  auto table = [](bool with_entry) {
    WindowTable s;
    s.rows = 5;
    s.columns = 40;
    s.colour = 0x70;
    s.items = {item::Button(1, 1, "Tag", kButton, key::kGreyPlus),
               item::Button(2, 1, "Untag", kButton, key::kGreyMinus),
               item::Button(3, 1, "All", kButton, key::kShiftGreyPlus),
               item::Button(4, 1, "None", kButton, key::kShiftGreyMinus), item::Entry(5, 1, 10)};
    if (!with_entry) s.items.pop_back();
    return s;
  };
  {
    HeadlessScreen h;
    Window w(h.screen, table(false));
    w.Open();
    // Without a text field the typed characters stand in for the grey keys: + and - for the plain
    // ones, * and / for the shifted ones, which are the keys of buttons 1 to 4.
    const std::pair<char, int> keys[] = {{'+', 1}, {'-', 2}, {'*', 3}, {'/', 4}};
    for (auto [typed, field] : keys) {
      h.backend.Key(typed);
      const AcceptResult r = w.Accept();
      EXPECT_EQ(r.field, field) << typed;
    }
    h.backend.Key(key::kShiftGreyPlus);
    EXPECT_EQ(w.Accept().field, 3);
  }
  {
    HeadlessScreen h;
    std::string text;
    Window w(h.screen, table(true));
    w.Bind(5, BindText(text));
    w.Open();
    w.Select(5);
    // In the focused entry the same characters are text. The real grey key is not, so it presses
    // Tag, and the typed "+-" is in the variable when Accept returns.
    h.backend.Keys("+-");
    h.backend.Key(key::kGreyPlus);  // the real grey key still presses Tag
    EXPECT_EQ(w.Accept().field, 1);
    EXPECT_EQ(text, "+-");
  }
}

TEST(WindowLayerTest, RadioGroupMovesWithArrowsPicksAndTakesEsc) {
  HeadlessScreen h;
  WindowTable table;
  table.rows = 3;
  table.columns = 80;
  table.row = 1;
  table.column = 1;
  table.colour = 0x71;
  table.items = {item::Prompt(2, 7, "Print to:", {0x71, 0x74, 0x77, 0x7F, 0x7F}),
                 item::RadioGroup(2, 7, {{"LPT1", 0, 17}, {"LPT2", 0, 27}, {"&COM1", 0, 37}},
                                  {0x71, 0x7E, 0x77, 0x7E, 0x7F}),
                 item::Button(3, 70, " E&xit |", kButton, key::kEsc)};
  std::string device;
  Window w(h.screen, table);
  w.Bind(1, BindText(device));
  w.Open();
  h.backend.Key(key::kRight);
  h.backend.Key(' ');
  AcceptResult r = w.Accept();
  EXPECT_EQ(r.field, 1);
  EXPECT_EQ(device, "LPT2");
  h.screen.Present();
  EXPECT_EQ(h.backend.TextAt(2, 27, 8), "(\x07) LPT2");
  EXPECT_EQ(h.backend.TextAt(2, 17, 8), "( ) LPT1");
  h.backend.Key(key::kEsc);  // the focused group takes Esc before the Exit button
  r = w.Accept();
  EXPECT_EQ(r.field, 1);
  EXPECT_EQ(r.key, key::kEsc);
  EXPECT_EQ(device, "LPT2");
  // Column 39 lies in the third button, which starts at 37. The variable gets the caption without
  // its & marker.
  h.backend.Mouse(MouseAction::kClick, 2, 39);
  w.Accept();
  EXPECT_EQ(device, "COM1");
  w.Disable(1);
  h.screen.Present();
  EXPECT_EQ(h.backend.AttrAt(2, 7), 0x77);
  EXPECT_EQ(h.backend.AttrAt(2, 17), 0x77);
  EXPECT_EQ(w.Focus(), 2);
}

// A list over 65535 lines of 255 characters: line n starts with its number.
struct BigListTest : ::testing::Test {
  HeadlessScreen h{50};
  Queue<std::string> lines;
  QueueList<std::string> source{lines};
  std::unique_ptr<Window> window;
  void SetUp() override {
    for (long n = 1; n <= Queue<std::string>::kMaxEntries; ++n) {
      lines.buffer = std::to_string(n);
      // 250 characters and the five of "<END>" make 255, so the marker fills columns 251 to 255
      // and shows how far the list is scrolled.
      lines.buffer.resize(250, '.');
      lines.buffer += "<END>";
      ASSERT_TRUE(lines.Append());
    }
    WindowTable table;
    table.rows = 25;
    table.columns = 80;
    table.row = 1;
    table.column = 1;
    table.colour = 0x71;
    // On 50 lines the window grows by 25 rows: the list spans row 10 and goes from 22 to 47 rows,
    // the button moves from 24 to 49. The bars take the list's last row and column, which leaves
    // 46 rows and 79 columns of text.
    table.stretch_row = 10;
    WindowItem list = item::List(1, 1, 22, 80, {0x70, 0x71, 0x78});
    list.vertical_bar = list.horizontal_bar = true;
    list.entry_width = 255;
    table.items = {list, item::Button(24, 70, " E&xit |", kButton, key::kEsc)};
    window = std::make_unique<Window>(h.screen, table);
    window->Bind(1, source);
    window->Open();
  }
};

TEST_F(BigListTest, StretchesAndDrawsOnlyWhatIsVisible) {
  h.screen.Present();
  EXPECT_EQ(window->Rows(), 50);
  EXPECT_EQ(window->FieldRow(2), 49);  // moved down by 25
  EXPECT_EQ(h.backend.TextAt(1, 1, 4), "1...");
  EXPECT_EQ(h.backend.AttrAt(1, 1), 0x79);  // highlight, bright while the list has the focus
  EXPECT_EQ(h.backend.AttrAt(2, 1), 0x70);
  EXPECT_EQ(h.backend.TextAt(46, 1, 3), "46.");  // 47 rows: 46 of text and the horizontal bar
  EXPECT_EQ(h.backend.CharAt(47, 1), 0x11);
  EXPECT_EQ(h.backend.CharAt(47, 79), 0x10);
  EXPECT_EQ(h.backend.CharAt(1, 80), 0x1E);
  EXPECT_EQ(h.backend.CharAt(46, 80), 0x1F);
  EXPECT_EQ(h.backend.CharAt(2, 80), 0xDB);  // thumb at the top
}

TEST_F(BigListTest, KeysAndWheelMoveTheHighlight) {
  struct Step {
    std::vector<KeyCode> keys;
    long choice, top;
  } steps[] = {
      {{key::kDown, key::kDown}, 3, 1}, {{key::kPageDown}, 49, 4}, {{key::kEnd}, 65535, 65535 - 45},
      {{key::kUp}, 65534, 65535 - 45},  {{key::kHome}, 1, 1},      {{key::kUp}, 1, 1},
  };
  // The steps follow on from one another, and Enter hands back the choice. Page Down adds the 46
  // visible rows: 3 + 46 = 49, and the top becomes 49 - 45 = 4 to keep it in view. End puts the
  // last entry in the last row, so the top is 65490. Up on entry 1 stays there.
  for (const Step& s : steps) {
    for (KeyCode k : s.keys) h.backend.Key(k);
    h.backend.Key(key::kEnter);
    const AcceptResult r = window->Accept();
    EXPECT_EQ(r.field, 1);
    EXPECT_EQ(r.choice, s.choice);
    EXPECT_EQ(window->ListTop(1), s.top);
  }
  h.screen.Present();
  EXPECT_EQ(h.backend.CharAt(2, 80), 0xDB);
  h.backend.Key(key::kEnd);
  h.backend.Step([&] { EXPECT_EQ(h.backend.CharAt(45, 80), 0xDB); });
  // The wheel moves three entries, 65535 to 65532, and the space completes a list as Enter does.
  h.backend.Mouse(MouseAction::kWheelUp, 10, 10);
  h.backend.Key(' ');
  EXPECT_EQ(window->Accept().choice, 65532);
}

TEST_F(BigListTest, ScrollsSidewaysToTheEndOfTheWidestEntry) {
  for (int i = 0; i < 300; ++i) h.backend.Key(key::kRight);
  h.backend.Key(key::kEnter);
  window->Accept();
  h.screen.Present();
  // 255 wide, 79 text columns: offset 176 shows characters 177..255.
  EXPECT_EQ(h.backend.TextAt(1, 75, 5), "<END>");
  h.backend.Mouse(MouseAction::kClick, 47, 1);  // the left arrow
  h.backend.Key(key::kEnter);
  window->Accept();
  h.screen.Present();
  // One column back, offset 175: the marker starts at 251 - 175 = 76, and its last character falls
  // outside the 79 columns.
  EXPECT_EQ(h.backend.TextAt(1, 76, 4), "<END");
}

// Each step starts where the one before left the list: 46 rows of text, 79 columns of the
// 255-wide entries (offsets 0 to 176).
TEST_F(BigListTest, ScrollBarsAndSidewaysKeysMoveTheListWithoutCompletingIt) {
  struct Step {
    const char* name;
    InputEvent event;
    long choice, top;
    int column_offset;
  } steps[] = {
      {"the down arrow", MouseEvent(MouseAction::kClick, 46, 80), 2, 1, 0},
      {"the track below the thumb", MouseEvent(MouseAction::kClick, 40, 80), 48, 3, 0},
      {"the up arrow", MouseEvent(MouseAction::kClick, 1, 80), 47, 3, 0},
      {"the right arrow", MouseEvent(MouseAction::kClick, 47, 79), 47, 3, 1},
      {"the track right of the thumb", MouseEvent(MouseAction::kClick, 47, 60), 47, 3, 80},
      {"Ctrl+Right", KeyEvent(key::kCtrlRight), 47, 3, 90},
      {"Left", KeyEvent(key::kLeft), 47, 3, 89},
      {"the track left of the thumb", MouseEvent(MouseAction::kClick, 47, 10), 47, 3, 10},
      {"the left arrow", MouseEvent(MouseAction::kClick, 47, 1), 47, 3, 9},
  };
  // The down arrow takes the highlight from 1 to 2, and the track adds a view of 46: 48, so the
  // top is 48 - 45 = 3. Sideways an arrow moves by 1, Ctrl+Right by 10 and the track by the 79
  // visible columns: 1 + 79 = 80, later 89 - 79 = 10.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_FALSE(window->AcceptEvent(s.event));
    EXPECT_EQ(window->Choice(1), s.choice);
    EXPECT_EQ(window->ListTop(1), s.top);
    EXPECT_EQ(window->ListColumnOffset(1), s.column_offset);
  }
}

TEST_F(BigListTest, ScrollListToShowsAnEntryFirstAndKeepsTheHighlightInView) {
  struct Step {
    const char* name;
    long top;
    int column;
    long shown_top;
    int shown_column;
    long choice;
    int text_column;  // where row 1 shows `text`
    const char* text;
  } steps[] = {
      {"a highlight above the view goes to its first row", 1000, 1, 1000, 1, 1000, 1, "000."},
      {"as far as the last entry and the widest", 70000, 300, 65490, 176, 65490, 75, "<END>"},
      {"a highlight below the view goes to its last row", 0, -5, 1, 0, 46, 1, "1..."},
      {"a highlight in view stays", 20, 0, 20, 0, 46, 1, "20.."},
  };
  // The last top is 65535 - 46 + 1 = 65490 and the last offset 255 - 79 = 176, so 70000 and 300
  // stop there; 0 and -5 stop at 1 and 0. Offset 1 hides the first digit of 1000, hence "000.". In
  // the last step the view is 20 to 65, which holds 46.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    window->ScrollListTo(1, s.top, s.column);
    EXPECT_EQ(window->ListTop(1), s.shown_top);
    EXPECT_EQ(window->ListColumnOffset(1), s.shown_column);
    EXPECT_EQ(window->Choice(1), s.choice);
    h.screen.Present();
    EXPECT_EQ(h.backend.TextAt(1, s.text_column, static_cast<int>(std::strlen(s.text))), s.text);
  }
}

TEST_F(BigListTest, ClickHighlightsAndDoubleClickIsTheMouseAcceptKey) {
  // The first click only moves the highlight to entry 5; the double click on row 7 picks that
  // entry and completes the list.
  h.backend.Mouse(MouseAction::kClick, 5, 10);
  h.backend.Mouse(MouseAction::kDoubleClick, 7, 10);
  const AcceptResult r = window->Accept();
  EXPECT_EQ(r.key, key::kMouseAccept);
  EXPECT_EQ(r.choice, 7);
  window->Select(1, 1000);
  EXPECT_EQ(window->Choice(1), 1000);
  EXPECT_LE(window->ListTop(1), 1000);
  EXPECT_GT(window->ListTop(1) + 46, 1000);
  h.backend.Key(key::kEsc);  // on a list Esc goes to the Exit button
  EXPECT_EQ(window->Accept().field, 2);
}

TEST(WindowLayerTest, EmptyListGivesNoChoiceAndImmediateListCompletesOnEveryMove) {
  HeadlessScreen h;
  Queue<std::string> q;
  QueueList<std::string> source(q);
  WindowTable table;
  table.rows = 10;
  table.columns = 20;
  WindowItem list = item::List(1, 1, 5, 14, {0x30});
  list.vertical_bar = true;
  list.immediate = true;
  table.items = {list};
  Window w(h.screen, table);
  w.Bind(1, source);
  w.Open();
  EXPECT_EQ(w.Choice(1), 0);
  q.buffer = "A";
  q.Append();
  q.buffer = "B";
  q.Append();
  // The entries came after Open, so the list has to reread its source. The highlight is then on
  // entry 1, and Down takes it to 2; as the list is immediate, that move completes it with Down as
  // the key.
  w.Display();
  h.backend.Key(key::kDown);
  const AcceptResult r = w.Accept();
  EXPECT_EQ(r.key, key::kDown);
  EXPECT_EQ(r.choice, 2);
  // With no place given the window is centred: top (25 - 10) / 2 + 1 = 8, left (80 - 20) / 2 + 1 =
  // 31. Entry 2 is therefore at (9, 31).
  h.screen.Present();
  EXPECT_EQ(h.backend.AttrAt(9, 31), 0x0B);  // a one-colour list: the inverse, bright while focused
}

// Two lists of names side by side and two buttons, as in a file dialog:
//   rows 1-5, columns 1-10 and 12-21: the lists (a vertical bar in their last column);
//   row 7: "&Tag" at column 1, "&Cancel" at column 10.
struct NameListsTest : ::testing::Test {
  // The sixth colour is the highlight while the list has the focus; the second, 0x03, is the
  // highlight of a list without it.
  static constexpr FieldColours kList{0x30, 0x03, 0x30, 0x30, 0x03, 0x1F};
  HeadlessScreen h;
  Queue<std::string> left_names, right_names;
  QueueList<std::string> left{left_names}, right{right_names};
  std::unique_ptr<Window> window;

  static WindowItem NameList(int column) {
    WindowItem list = item::List(1, column, 5, 10, kList);
    list.vertical_bar = true;
    list.type_ahead = true;
    return list;
  }
  void Open(const std::vector<std::string>& names, int right_count = 2) {
    for (const std::string& n : names) {
      left_names.buffer = n;
      left_names.Append();
    }
    for (int i = 0; i < right_count; ++i) {
      right_names.buffer = "r" + std::to_string(i);
      right_names.Append();
    }
    WindowTable table;
    table.rows = 8;
    table.columns = 30;
    table.row = 1;
    table.column = 1;
    table.colour = 0x70;
    table.items = {NameList(1), NameList(12), item::Button(7, 1, "&Tag", kButton),
                   item::Button(7, 10, "&Cancel", kButton)};
    window = std::make_unique<Window>(h.screen, table);
    window->Bind(1, left);
    window->Bind(2, right);
    window->Open();
  }
  // Lets the window take the keys typed so far, then presses Tag with its key alone (which
  // a list takes as type-ahead) or with Alt, so that Accept returns.
  AcceptResult AcceptAfter(std::vector<KeyCode> keys) {
    for (KeyCode k : keys) h.backend.Key(k);
    h.backend.Key(key::Alt('T'));
    return window->Accept();
  }
};

TEST_F(NameListsTest, FocusShowsOnTheListHighlightAndTheButtonWithItsHotLetter) {
  Open({"alpha", "beta"});
  h.screen.Present();
  const auto& b = h.backend;
  EXPECT_EQ(b.AttrAt(1, 1), 0x1F);   // the focused list's highlight
  EXPECT_EQ(b.AttrAt(1, 12), 0x03);  // the other list's
  EXPECT_EQ(b.AttrAt(2, 1), 0x30);
  EXPECT_EQ(b.AttrAt(7, 1), 0x1F);  // hot letters in their own colour
  EXPECT_EQ(b.AttrAt(7, 2), 0x17);
  h.backend.Key(key::kTab);
  h.backend.Step([&] {
    EXPECT_EQ(b.AttrAt(1, 1), 0x03);
    EXPECT_EQ(b.AttrAt(1, 12), 0x1F);
  });
  h.backend.Key(key::kTab);
  h.backend.Step([&] {
    EXPECT_EQ(b.AttrAt(1, 12), 0x03);
    EXPECT_EQ(b.AttrAt(7, 1), 0x4F);  // the focused button and its hot letter
    EXPECT_EQ(b.AttrAt(7, 2), 0x47);
    EXPECT_EQ(b.AttrAt(7, 10), 0x1F);
    EXPECT_EQ(b.AttrAt(7, 11), 0x17);
  });
  h.backend.Key(key::kEnter);
  EXPECT_EQ(window->Accept().field, 3);
}

TEST_F(NameListsTest, TypeAheadGoesToTheNextEntryOfTheLetterAndPressesNoButton) {
  Open({"alpha", "Beta", "bravo", "charlie", "Bx", "1st"});
  struct Step {
    std::vector<KeyCode> keys;
    long choice;
  } steps[] = {
      {{'b'}, 2},      {{'b'}, 3},
      {{'B'}, 5},                               // case ignored, in list order
      {{'b'}, 2},                               // round to the start
      {{'c'}, 4},                               // not Cancel
      {{'t', 'z'}, 4},                          // no entry: nothing, no button either
      {{'1'}, 6},      {{key::kHome, 'a'}, 1},  // digits too; from the highlight on
  };
  // The search starts after the highlight and comes round to it last: from Beta (2) 'b' finds
  // bravo (3), 'B' then Bx (5), and the next 'b' Beta again. After Home, 'a' finds only entry 1
  // itself. 't' and 'z' match nothing and leave the choice at 4.
  for (const Step& s : steps) {
    const AcceptResult r = AcceptAfter(s.keys);
    EXPECT_EQ(r.field, 3) << "only Alt+T presses Tag";
    EXPECT_EQ(window->Choice(1), s.choice);
    // Without an entry, Select gives the list the focus and leaves its highlight where the next
    // step expects it.
    window->Select(1);
  }
  h.backend.Key(key::Alt('C'));
  EXPECT_EQ(window->Accept().field, 4);
  window->Select(3);
  h.backend.Key('c');  // on a button the letter alone is the hot key
  EXPECT_EQ(window->Accept().field, 4);
}

TEST_F(NameListsTest, TheWheelOverAListGivesItTheFocus) {
  Open({"a", "b", "c", "d", "e", "f", "g"});
  window->Select(4);  // Cancel
  // The wheel moves the list under the mouse by three, from entry 1 to 4.
  h.backend.Mouse(MouseAction::kWheelDown, 3, 3);
  h.backend.Key(key::kEnter);  // now Enter completes the list, it does not press Cancel
  const AcceptResult r = window->Accept();
  EXPECT_EQ(r.field, 1);
  EXPECT_EQ(r.choice, 4);
  h.backend.Mouse(MouseAction::kWheelDown, 3, 14);
  h.backend.Key(key::kEnter);
  EXPECT_EQ(window->Accept().field, 2);
}

TEST_F(NameListsTest, TheThumbShowsTheViewAndAListThatFitsShowsNone) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("n" + std::to_string(i));
  Open(names, 3);
  const auto& b = h.backend;
  // Looks along the track between the arrows, rows 2 to 4, and gives 0 when no thumb is drawn.
  auto thumb_row = [&](int column) {
    for (int row = 2; row <= 4; ++row) {
      if (b.CharAt(row, column) == 0xDB) return row;
    }
    return 0;
  };
  h.screen.Present();
  EXPECT_EQ(thumb_row(10), 2);  // the view at the top
  EXPECT_EQ(thumb_row(21), 0);  // three entries in five rows: no thumb
  EXPECT_EQ(b.CharAt(3, 21), 0xB0);
  // The highlight moves within the view: the thumb stays.
  h.backend.Key(key::kDown);
  h.backend.Key(key::kDown);
  h.backend.Step([&] { EXPECT_EQ(thumb_row(10), 2); });
  h.backend.Key(key::kPageDown);
  h.backend.Key(key::kPageDown);  // top 8 of 16 possible
  h.backend.Step([&] { EXPECT_EQ(thumb_row(10), 3); });
  h.backend.Key(key::kEnd);
  h.backend.Step([&] { EXPECT_EQ(thumb_row(10), 4); });
  h.backend.Key(key::kHome);
  h.backend.Step([&] { EXPECT_EQ(thumb_row(10), 2); });
  // The keys and Steps above run only now; Alt+T, added last, makes Accept return.
  AcceptAfter({});
}

TEST(WindowLayerTest, ASidewaysScrollComesBackWhenTheWidestRowGoes) {
  struct Rows : ListSource {
    std::string row = "0123456789abcdefghij";
    long Count() const override { return 1; }
    std::string_view Row(long, std::string&) const override { return row; }
    int Width() const override { return static_cast<int>(row.size()); }
  } rows;
  HeadlessScreen h;
  WindowTable table;
  table.rows = 5;
  table.columns = 12;
  table.row = table.column = 1;
  WindowItem list = item::List(1, 1, 3, 10, {0x30});
  list.horizontal_bar = true;
  table.items = {list};
  Window w(h.screen, table);
  w.Bind(1, rows);
  w.Open();
  // The row has 20 characters and the list shows 10, so the offset stops at 10 and the other
  // presses change nothing.
  for (int i = 0; i < 20; ++i) h.backend.Key(key::kRight);
  h.backend.Step([&] { EXPECT_EQ(h.backend.TextAt(1, 1, 10), "abcdefghij"); });
  h.backend.Key(key::kEnter);
  w.Accept();
  rows.row = "0123456789ab";
  // Display rereads the source. Twelve characters allow an offset of 2 at most, so the view comes
  // back from 10 to 2.
  w.Display();
  h.screen.Present();
  EXPECT_EQ(h.backend.TextAt(1, 1, 10), "23456789ab");
  EXPECT_EQ(h.backend.CharAt(3, 9), 0xDB);   // the thumb at the end of the track
  EXPECT_EQ(h.backend.CharAt(3, 10), 0x10);  // the right arrow kept
}

TEST(WindowLayerTest, ListOfRecordsUsesItsFormat) {
  struct Tag {
    std::string name, dir;
  };
  HeadlessScreen h;
  Queue<Tag> q;
  q.buffer = {"MAIN.CLA", "/src/"};
  q.Append();
  // The format builds the row in the caller's `scratch` and returns a view of it; a view of a
  // local string would dangle on return. The name is padded to 13 columns, so the directory starts
  // at column 14.
  QueueList<Tag> source(q, [](const Tag& t, std::string& scratch) -> std::string_view {
    scratch = t.name;
    scratch.resize(13, ' ');
    scratch += t.dir;
    return scratch;
  });
  WindowTable table;
  table.rows = 5;
  table.columns = 30;
  table.row = table.column = 1;
  table.items = {item::List(1, 1, 3, 27, {0x30})};
  Window w(h.screen, table);
  w.Bind(1, source);
  w.Open();
  h.screen.Present();
  EXPECT_EQ(h.backend.TextAt(1, 1, 18), "MAIN.CLA     /src/");
}

TEST(WindowLayerTest, CentredWindowsAndStretchFollowTheDisplay) {
  struct Case {
    int lines, rows, columns, top, left;
  } cases[] = {{25, 9, 53, 9, 14}, {50, 9, 53, 21, 14}, {25, 24, 80, 1, 1}, {50, 24, 80, 14, 1}};
  for (const Case& c : cases) {
    HeadlessScreen h(c.lines);
    WindowTable table;
    table.rows = c.rows;
    table.columns = c.columns;
    Window w(h.screen, table);
    w.Open();
    EXPECT_EQ(w.Top(), c.top) << c.lines << " " << c.rows;
    EXPECT_EQ(w.Left(), c.left);
  }
  HeadlessScreen h(40);
  WindowTable table;
  table.rows = 24;
  table.columns = 80;
  table.row = table.column = 1;
  // Forty lines add 15 rows. The list at rows 8 to 20 and the border at 2 to 23 span row 9 and
  // grow, the border down to row 38; the button on row 9 moves to 24, and the text on row 5 stays.
  table.stretch_row = 9;
  table.items = {item::Text(2, 1, "\xDB", 0x71, 22), item::List(8, 4, 13, 14),
                 item::Button(9, 37, "Tag"), item::Text(5, 4, "Directory:", 0x71)};
  Window w(h.screen, table);
  w.Open();
  h.screen.Present();
  EXPECT_EQ(w.Rows(), 39);
  EXPECT_EQ(w.FieldRow(2), 24);
  EXPECT_EQ(h.backend.TextAt(24, 37, 3), "Tag");
  EXPECT_EQ(h.backend.CharAt(38, 1), 0xDB);  // the side border grew with the window
  EXPECT_EQ(h.backend.CharAt(39, 1), ' ');
  EXPECT_EQ(h.backend.TextAt(5, 4, 10), "Directory:");
}

TEST(WindowLayerTest, OnTwentyFourLinesAStretchedWindowThatWouldNotFitGivesUpARow) {
  struct Case {
    int rows, shown_rows, button_row, list_rows;
  } cases[] = {{24, 24, 9, 13}, {25, 24, 8, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    HeadlessScreen h(24);
    WindowTable table;
    table.rows = c.rows;
    table.columns = 80;
    table.row = table.column = 1;
    table.stretch_row = 9;
    table.items = {item::List(8, 4, 13, 14), item::Button(9, 37, "Tag")};
    table.items[0].vertical_bar = true;
    Window w(h.screen, table);
    w.Open();
    EXPECT_EQ(w.Rows(), c.shown_rows);
    EXPECT_EQ(w.FieldRow(2), c.button_row);
    h.screen.Present();
    // The list starts on row 8, so its last row is 7 plus its height, 20 or 19; column 17 is the
    // last of 14 from column 4.
    EXPECT_EQ(h.backend.CharAt(7 + c.list_rows, 17), 0x1F);  // the scroll bar's end: the list's
    EXPECT_NE(h.backend.CharAt(8 + c.list_rows, 17), 0x1F);  // last row
  }
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// A table whose fields carry ids out of item order: a button 20, an entry 10, a list 30.
WindowTable IdentifiedForm() {
  // All three fields have an id, as one id obliges the rest; the prompt has none, since only
  // fields may.
  WindowTable table;
  table.rows = 8;
  table.columns = 30;
  table.items = {
      item::Button(1, 1, "&Go", kButton, key::kEnter).WithId(20),
      item::Prompt(3, 1, "&Name:"),
      item::Entry(3, 8, 10).WithId(10),
      item::List(5, 1, 3, 20).WithId(30),
  };
  return table;
}

TEST(WindowFieldIdsTest, FieldsAnswerToTheirIdsAndRangesFollowItemOrder) {
  HeadlessScreen h;
  std::string name;
  Queue<std::string> rows;
  QueueList<std::string> source(rows);
  Window w(h.screen, IdentifiedForm());
  w.Bind(10, BindText(name));
  w.Bind(30, source);
  w.Open();
  // The first focus goes by item order, not to the lowest id.
  EXPECT_EQ(w.Focus(), 20);
  EXPECT_EQ(w.FieldRow(30), 5);
  h.backend.Key('n');  // the prompt's hot key focuses the entry
  h.backend.Keys("ab");
  h.backend.Key(key::kTab);
  AcceptResult r = w.Accept();
  EXPECT_EQ(r.field, 10);
  EXPECT_EQ(name, "ab");
  w.Disable(20, 10);  // the button and the entry: from 20 to 10 in item order
  EXPECT_FALSE(w.IsEnabled(20));
  EXPECT_FALSE(w.IsEnabled(10));
  EXPECT_TRUE(w.IsEnabled(30));
  EXPECT_EQ(w.Focus(), 30);
}

// Each case runs in a child process, which must end with the message.
TEST(WindowFieldIdsDeathTest, AWrongIdEndsTheProgramNamingTheCallAndTheId) {
  struct Case {
    const char* message;
    std::function<void(Window&)> call;
  } cases[] = {
      {"Bind: no field 7 in this window",
       [](Window& w) {
         std::uint8_t flag = 0;
         w.Bind(7, flag);
       }},
      {"Bind: field 2 \\(entry\\) takes no flag",
       [](Window& w) {
         std::uint8_t flag = 0;
         w.Bind(2, flag);
       }},
      {"Bind: field 1 \\(check box\\) takes no list",
       [](Window& w) {
         Queue<std::string> q;
         QueueList<std::string> list(q);
         w.Bind(1, list);
       }},
      {"Select: no field 0 in this window", [](Window& w) { w.Select(0); }},
      {"Display: no field 5 in this window",
       [](Window& w) {
         w.Open();
         w.Display(1, 5);
       }},
      {"Disable: no field 9 in this window", [](Window& w) { w.Disable(9); }},
      {"Enable: no field -1 in this window", [](Window& w) { w.Enable(-1); }},
      {"IsEnabled: no field 5 in this window", [](Window& w) { (void)w.IsEnabled(5); }},
      {"Choice: no field 6 in this window", [](Window& w) { (void)w.Choice(6); }},
      {"FieldRow: no field 8 in this window", [](Window& w) { (void)w.FieldRow(8); }},
      {"ListColumnOffset: no field 9 in this window",
       [](Window& w) { (void)w.ListColumnOffset(9); }},
      {"ScrollListTo: field 1 \\(check box\\) is no list",
       [](Window& w) { w.ScrollListTo(1, 1, 0); }},
  };
  // EXPECT_DEATH takes the message as a regular expression, so the cases escape their parentheses,
  // and matches it against the child's standard error. The window is made inside the statement, so
  // the fault occurs in the child alone. The Display case opens the window first, because Display
  // on a closed one returns before it looks at the ids.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_DEATH(
        {
          HeadlessScreen h;
          Window w(h.screen, SmallForm());
          c.call(w);
        },
        c.message);
  }
}

TEST(WindowFieldIdsDeathTest, ATableWithIdsMissingOrTwiceEndsTheProgram) {
  struct Case {
    const char* message;
    std::vector<WindowItem> items;
  } cases[] = {
      {"the field at position 2 has the id 0: a table gives every field an id above 0, or none",
       {item::Button(1, 1, "A").WithId(4), item::Button(2, 1, "B")}},
      {"two fields have the id 4",
       {item::Button(1, 1, "A").WithId(4), item::Button(2, 1, "B").WithId(4)}},
      {"the id 3 is given to a text, which is no field",
       {item::Text(1, 1, "T", 0x70).WithId(3), item::Button(2, 1, "B")}},
  };
  // The constructor alone must end the program. In the first case the id 4 on one button makes the
  // missing one a fault. In the third the button has none and is numbered by position, so the
  // fields pass and the text's id is found after them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    WindowTable table;
    table.rows = 5;
    table.columns = 20;
    table.items = c.items;
    EXPECT_DEATH(
        {
          HeadlessScreen h;
          Window w(h.screen, table);
        },
        c.message);
  }
}

}  // namespace
}  // namespace quillet
