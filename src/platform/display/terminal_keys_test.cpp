/*
 * Checks how raw terminal input becomes key codes and mouse actions, without opening a terminal.
 * Byte strings and curses codes are turned into TerminalInput items, served from a vector by
 * ScriptedInput and drawn through a KeyDecoder until none is left; the resulting keys are compared
 * with a list. Other tests call the mapping functions for curses keys and mouse buttons directly.
 * The double-click test feeds timed events to a single detector, so there the order of the rows is
 * part of the test.
 */
#include "platform/display/terminal_keys.h"

#include <gtest/gtest.h>

#include <vector>

#define NCURSES_NOMACROS
#include <ncurses.h>

namespace quillet {
namespace {

// Input that has all arrived at once, as a fast typist or a terminal's escape sequence leaves it.
class ScriptedInput : public TerminalInputSource {
 public:
  explicit ScriptedInput(std::vector<TerminalInput> items) : items_(std::move(items)) {}
  // Gives the items in order, then nullopt for "nothing is waiting". That answer is what leaves an
  // Esc at the end of the input a key of its own instead of the start of a sequence.
  std::optional<TerminalInput> NextWaiting() override {
    if (next_ == items_.size()) return std::nullopt;
    return items_[next_++];
  }

 private:
  std::vector<TerminalInput> items_;
  std::size_t next_ = 0;
};

std::vector<TerminalInput> Bytes(std::string_view bytes) {
  std::vector<TerminalInput> items;
  // The cast keeps bytes from 0x80 up at 128 to 255; where char is signed they would otherwise
  // become negative codes. The leading false marks a character, as opposed to a key that curses
  // has recognised.
  for (const char c : bytes) items.push_back({false, static_cast<unsigned char>(c), {}});
  return items;
}

// An item as curses delivers it when it has recognised the key itself: `code` is then a KEY_
// value, not a character.
TerminalInput Function(int code, std::string name = {}) {
  return {true, code, std::move(name)};
}

// Runs a whole input through one decoder. Results of kNone are dropped, so a sequence that is
// swallowed leaves no trace in the list.
std::vector<KeyCode> DecodeAll(std::vector<TerminalInput> items) {
  ScriptedInput input(std::move(items));
  KeyDecoder decoder(input);
  std::vector<KeyCode> keys;
  // Items come from the decoder's Next, not from the source, because Decode may have to read one
  // item too many. In ESC O z it must read the z to see that it ends no keypad sequence, and the z
  // must still come out after Alt+O.
  while (std::optional<TerminalInput> item = decoder.Next()) {
    if (const KeyCode code = decoder.Decode(*item); code != key::kNone) keys.push_back(code);
  }
  return keys;
}

using Keys = std::vector<KeyCode>;

// Function keys are numbered on from kF1, so kF1 + 3 is F4. The literal for Alt+7 is written in
// two pieces because a hex escape takes in every hex digit after it: "\x1b7" would be read as the
// single value 0x1b7.
TEST(KeyDecoder, DecodesByteStrings) {
  const struct {
    const char* bytes;
    Keys keys;
  } kCases[] = {
      {"a", {'a'}},
      {"A~ ", {'A', '~', ' '}},
      {"\x01\x1a", {0x01, 0x1A}},  // Ctrl+A, Ctrl+Z are their control bytes
      {"\t", {key::kTab}},
      {"\r", {key::kEnter}},
      {"\n", {key::kEnter}},
      {"\x7f", {key::kBackspace}},
      {"\b", {key::kBackspace}},
      // Esc alone, and Esc at once followed by a letter or digit: Alt.
      {"\x1b", {key::kEsc}},
      {"\x1bx", {key::Alt('X')}},
      {"\x1bX", {key::Alt('X')}},
      {"\x1b"
       "7",
       {key::Alt('7')}},
      {"a\x1bxb", {'a', key::Alt('X'), 'b'}},
      {"\x1b\x1b", {key::kEsc, key::kEsc}},
      {"\x1b\x1bx", {key::kEsc, key::Alt('X')}},
      {"\x1b\r", {key::kEnter}},  // Alt with a key that has no Alt form is the key
      {"\x1b.", {'.'}},
      // Keypad sequences, in case curses did not take them.
      {"\x1bOk", {key::kGreyPlus}},
      {"\x1bOm", {key::kGreyMinus}},
      {"\x1bO2k", {key::kShiftGreyPlus}},
      {"\x1bO2m", {key::kShiftGreyMinus}},
      {"\x1bOM", {key::kEnter}},
      {"\x1bOj\x1bOo", {'*', '/'}},
      {"\x1bOp\x1bOy\x1bOn", {'0', '9', '.'}},
      {"\x1bOA\x1bOD", {key::kUp, key::kLeft}},
      {"\x1bOP\x1bOS", {key::kF1, key::kF1 + 3}},
      {"\x1bO", {key::Alt('O')}},
      {"\x1bOz", {key::Alt('O'), 'z'}},  // Alt+O, then z
      // Cursor and editing keys as "ESC [".
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {key::kUp, key::kDown, key::kRight, key::kLeft}},
      {"\x1b[H\x1b[F", {key::kHome, key::kEnd}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {key::kHome, key::kEnd, key::kHome, key::kEnd}},
      {"\x1b[2~\x1b[3~", {key::kInsert, key::kDelete}},
      {"\x1b[5~\x1b[6~", {key::kPageUp, key::kPageDown}},
      {"\x1b[Z", {key::kShiftTab}},
      {"\x1b[1;5A", {key::kUp}},  // Ctrl+Up
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[24~", {key::kF1, key::kF1 + 4, key::kF1 + 5, key::kF1 + 11}},
      {"\x1b[15;2~\x1b[1;2R", {key::kShiftF1 + 4, key::kShiftF1 + 2}},  // Shift+F5, Shift+F3
      {"\x1b[15;5~", {}},                                               // Ctrl+F5 has no code
      {"\x1b[", {'['}},
      // Sequences that are no key are swallowed whole.
      {"\x1b[99~x", {'x'}},
      {"\x1b[?1;2cx", {'x'}},
      {"\x1b[<0;11;6Mx", {'x'}},
      {"\x1b[M +&x", {'x'}},  // a mouse report curses left alone
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15~x", {'x'}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DecodeAll(Bytes(c.bytes)), c.keys) << testing::PrintToString(std::string(c.bytes));
  }
  // A zero byte cannot stand in the table, whose rows are C strings that end at the first zero.
  // The explicit length of 2 keeps it in the input, where it yields no key and the 'a' after it
  // still does.
  EXPECT_EQ(DecodeAll(Bytes(std::string_view("\0a", 2))), (Keys{'a'}));
}

TEST(KeyDecoder, TypedCharactersBecomeTheirCodePageBytes) {
  const std::vector<TerminalInput> typed = {
      {false, 0x00E9, {}},  // é
      {false, 0x00A3, {}},  // £
      {false, 0x2591, {}},  // ░
      {false, 0x20AC, {}},  // € is not in the code page
      {false, 'z', {}},
  };
  // Five items give four keys, since the euro sign yields none. The é shows that codes below 256
  // are mapped too: 0xE9 comes out as 0x82 and is not passed through.
  EXPECT_EQ(DecodeAll(typed), (Keys{0x82, 0x9C, 0xB0, 'z'}));
}

TEST(KeyDecoder, DecodesCursesKeyCodes) {
  // Shifted arrows, Home and End have no codes of their own here and count as the plain keys.
  // Shifted function keys follow the twelve plain ones: KEY_F(15) is Shift+F3, 15 - 12 = 3, hence
  // kShiftF1 + 2. From KEY_F(25) on the keys are Ctrl's, which give kNone.
  const struct {
    int code;
    KeyCode key;
  } kCases[] = {
      {KEY_UP, key::kUp},
      {KEY_DOWN, key::kDown},
      {KEY_LEFT, key::kLeft},
      {KEY_RIGHT, key::kRight},
      {KEY_PPAGE, key::kPageUp},
      {KEY_NPAGE, key::kPageDown},
      {KEY_HOME, key::kHome},
      {KEY_END, key::kEnd},
      {KEY_BACKSPACE, key::kBackspace},
      {KEY_DC, key::kDelete},
      {KEY_IC, key::kInsert},
      {KEY_BTAB, key::kShiftTab},
      {KEY_ENTER, key::kEnter},
      {KEY_F(1), key::kF1},
      {KEY_F(10), key::kF1 + 9},
      {KEY_F(12), key::kF1 + 11},
      {KEY_SR, key::kUp},
      {KEY_SF, key::kDown},  // Shift+Up, Shift+Down
      {KEY_SLEFT, key::kLeft},
      {KEY_SRIGHT, key::kRight},
      {KEY_SHOME, key::kHome},
      {KEY_SEND, key::kEnd},
      {KEY_F(13), key::kShiftF1},
      {KEY_F(15), key::kShiftF1 + 2},
      {KEY_F(25), key::kNone},  // Ctrl+F1
      {KEY_B2, key::kNone},
  };
  for (const auto& c : kCases) {
    // With an empty name the code alone must decide. keyname puts the key's curses name in the
    // failure message.
    EXPECT_EQ(KeyForFunctionKey(c.code, ""), c.key) << keyname(c.code);
  }
}

TEST(KeyDecoder, KnowsExtendedKeysByName) {
  // ncurses gives extended keys their numbers at run time, so the name has to decide; 600 stands
  // for several different keys below. The digit at the end of the name is the modifier, 3 for Alt
  // and 5 for Ctrl.
  EXPECT_EQ(KeyForFunctionKey(574, "kUP5"), key::kUp);
  EXPECT_EQ(KeyForFunctionKey(571, "kUP3"), key::kUp);
  EXPECT_EQ(KeyForFunctionKey(600, "kDN5"), key::kDown);
  EXPECT_EQ(KeyForFunctionKey(600, "kRIT3"), key::kRight);
  // Ctrl (modifier 5) with Left or Right is a key of its own.
  EXPECT_EQ(KeyForFunctionKey(600, "kLFT5"), key::kCtrlLeft);
  EXPECT_EQ(KeyForFunctionKey(600, "kRIT5"), key::kCtrlRight);
  EXPECT_EQ(KeyForFunctionKey(600, "kLFT3"), key::kLeft);
  EXPECT_EQ(KeyForFunctionKey(600, "kDC5"), key::kDelete);
  EXPECT_EQ(KeyForFunctionKey(600, "kNXT"), key::kNone);  // no modifier number: unknown
  // A known beginning is not enough: what follows "kUP" must be a modifier number.
  EXPECT_EQ(KeyForFunctionKey(600, "kUPX"), key::kNone);
  EXPECT_EQ(KeyForFunctionKey(600, "kpADD"), key::kNone);
}

TEST(KeyDecoder, KeypadKeysDefinedInCursesDecodeByTheirCodes) {
  for (const KeypadSequence& keypad : KeypadSequences()) {
    // Each keypad key can arrive in two ways, as the code defined in curses or as its raw bytes,
    // and both must give the same key. The + 1 leaves the leading Esc out of the failure message.
    EXPECT_EQ(KeyForFunctionKey(keypad.code, ""), keypad.key) << keypad.bytes + 1;
    EXPECT_EQ(DecodeAll(Bytes(keypad.bytes)), Keys{keypad.key}) << keypad.bytes + 1;
    // Above KEY_MAX the code cannot coincide with one of curses's own KEY_ constants.
    EXPECT_GT(keypad.code, KEY_MAX);
  }
}

// A key read after Esc by curses itself ends the Esc; it is not lost.
TEST(KeyDecoder, FunctionKeyAfterEscIsKept) {
  EXPECT_EQ(DecodeAll({Bytes("\x1b")[0], Function(KEY_UP)}), (Keys{key::kEsc, key::kUp}));
  EXPECT_EQ(DecodeAll({Bytes("\x1b")[0], Bytes("O")[0], Function(KEY_DOWN)}),
            (Keys{key::Alt('O'), key::kDown}));
  // An unfinished "ESC [ 1" yields nothing, unlike ESC O, which falls back to Alt+O. Only the key
  // that broke the sequence off remains.
  EXPECT_EQ(DecodeAll({Bytes("\x1b")[0], Bytes("[")[0], Bytes("1")[0], Function(KEY_DOWN)}),
            (Keys{key::kDown}));
}

TEST(MouseAction, MapsTheLeftButtonAndTheWheel) {
  EXPECT_EQ(MouseActionFor(BUTTON1_PRESSED), MouseAction::kPress);
  EXPECT_EQ(MouseActionFor(BUTTON1_RELEASED), MouseAction::kRelease);
  EXPECT_EQ(MouseActionFor(BUTTON1_CLICKED), MouseAction::kClick);
  EXPECT_EQ(MouseActionFor(BUTTON1_DOUBLE_CLICKED), MouseAction::kDoubleClick);
  // Three quick clicks can reach the program as one triple event; it counts as a double click so
  // that the gesture is not lost.
  EXPECT_EQ(MouseActionFor(BUTTON1_TRIPLE_CLICKED), MouseAction::kDoubleClick);
  // The wheel has no events of its own in curses: a notch up is a press of button 4, a notch down
  // a press of button 5.
  EXPECT_EQ(MouseActionFor(BUTTON4_PRESSED), MouseAction::kWheelUp);
  EXPECT_EQ(MouseActionFor(BUTTON5_PRESSED), MouseAction::kWheelDown);
  EXPECT_EQ(MouseActionFor(BUTTON3_CLICKED), std::nullopt);
  EXPECT_EQ(MouseActionFor(BUTTON2_PRESSED), std::nullopt);
  EXPECT_EQ(MouseActionFor(0), std::nullopt);
}

// A press and a click both count as a click here, and a release or a wheel turn between two of
// them does not part them. The rows put the time limit somewhere between 200 ms, which still pairs
// (0 and 200), and 550 ms, which does not (350 and 900).
TEST(DoubleClickDetector, OnlyASecondClickOnTheSameCellSoonAfterIsADoubleClick) {
  struct Step {
    MouseAction action;
    int row, column;
    long at_ms;
    MouseAction reported;
  } steps[] = {
      {MouseAction::kClick, 5, 10, 0, MouseAction::kClick},
      {MouseAction::kRelease, 5, 10, 10, MouseAction::kRelease},
      {MouseAction::kPress, 5, 10, 200, MouseAction::kDoubleClick},
      {MouseAction::kPress, 5, 10, 300, MouseAction::kPress},  // a third click starts again
      {MouseAction::kClick, 6, 10, 350, MouseAction::kClick},  // another cell: two clicks
      {MouseAction::kClick, 6, 10, 900, MouseAction::kClick},  // too late
      {MouseAction::kWheelUp, 6, 10, 950, MouseAction::kWheelUp},
      {MouseAction::kClick, 6, 10, 1000, MouseAction::kDoubleClick},
  };
  // One detector takes all the steps, so each result depends on the rows before it. The press at
  // 300 is plain because the pair ended at 200, and the click at 1000 pairs with the late one at
  // 900.
  DoubleClickDetector detector;
  for (const Step& s : steps)
    EXPECT_EQ(detector.Classify(s.action, s.row, s.column, s.at_ms), s.reported) << s.at_ms;
}

}  // namespace
}  // namespace quillet
