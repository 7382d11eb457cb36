/*
 * Decodes terminal input, either characters or curses function-key codes, into key codes, and
 * curses button states into mouse actions. Decode takes an item the caller has already fetched and
 * pulls the rest of an escape sequence through Next, which serves put-back items before asking the
 * source. A helper that reads one item too far can return it with PutBack, so callers must fetch
 * through Next to keep input in order. Running out of arrived input ends a sequence.
 * MouseActionFor and DoubleClickDetector are independent of the key decoder.
 */
#include "platform/display/terminal_keys.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#define NCURSES_NOMACROS
#include <ncurses.h>

#include "platform/base/cp437.h"

namespace quillet {
namespace {

constexpr int kEscape = 27;
// Offsets from this base must stay distinct, since KeyForFunctionKey finds a table entry by its
// code alone.
constexpr int kFirstKeypadCode = 0x7000;  // far above the codes curses gives its own keys

// Application keypad mode (which keypad(TRUE) turns on) sends these; "2" is Shift.
constexpr std::array<KeypadSequence, 23> kKeypad = {{
    {"\033Ok", kFirstKeypadCode + 0, key::kGreyPlus},
    {"\033Om", kFirstKeypadCode + 1, key::kGreyMinus},
    {"\033O2k", kFirstKeypadCode + 2, key::kShiftGreyPlus},
    {"\033O2m", kFirstKeypadCode + 3, key::kShiftGreyMinus},
    {"\033OM", kFirstKeypadCode + 4, key::kEnter},
    {"\033O2M", kFirstKeypadCode + 5, key::kEnter},
    {"\033Oj", kFirstKeypadCode + 6, '*'},
    {"\033O2j", kFirstKeypadCode + 7, '*'},
    {"\033Oo", kFirstKeypadCode + 8, '/'},
    {"\033O2o", kFirstKeypadCode + 9, '/'},
    {"\033On", kFirstKeypadCode + 10, '.'},
    {"\033OX", kFirstKeypadCode + 11, '='},
    {"\033Ol", kFirstKeypadCode + 12, ','},
    {"\033Op", kFirstKeypadCode + 13, '0'},
    {"\033Oq", kFirstKeypadCode + 14, '1'},
    {"\033Or", kFirstKeypadCode + 15, '2'},
    {"\033Os", kFirstKeypadCode + 16, '3'},
    {"\033Ot", kFirstKeypadCode + 17, '4'},
    {"\033Ou", kFirstKeypadCode + 18, '5'},
    {"\033Ov", kFirstKeypadCode + 19, '6'},
    {"\033Ow", kFirstKeypadCode + 20, '7'},
    {"\033Ox", kFirstKeypadCode + 21, '8'},
    {"\033Oy", kFirstKeypadCode + 22, '9'},
}};

// Caps how much of a sequence is stored. The excess is still read, so that it does not turn up as
// typed keys, and the whole sequence then gives kNone.
constexpr std::size_t kLongestSequence = 16;

bool IsAsciiAlphanumeric(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// False both when nothing has arrived and when the item is a function key.
bool IsCharacter(const std::optional<TerminalInput>& input) {
  return input && !input->function_key;
}

// Keys whose extended curses names end in a modifier number (kUP5 is Ctrl+Up); the runtime
// knows Ctrl with Left and Right, and no other modifiers: those act as the plain key.
KeyCode KeyForExtendedName(std::string_view name) {
  // The two Ctrl names must be tested before the table, whose kLFT and kRIT prefixes would match
  // them as plain arrows.
  if (name == "kLFT5") return key::kCtrlLeft;
  if (name == "kRIT5") return key::kCtrlRight;
  static constexpr std::array<std::pair<std::string_view, KeyCode>, 10> kNames = {{
      {"kUP", key::kUp},
      {"kDN", key::kDown},
      {"kLFT", key::kLeft},
      {"kRIT", key::kRight},
      {"kHOM", key::kHome},
      {"kEND", key::kEnd},
      {"kPRV", key::kPageUp},
      {"kNXT", key::kPageDown},
      {"kDC", key::kDelete},
      {"kIC", key::kInsert},
  }};
  for (const auto& [prefix, code] : kNames) {
    // At least one character must follow the prefix and all of them must be digits: kUP3 gives Up,
    // while a bare kUP gives kNone.
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
        name.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos) {
      return code;
    }
  }
  return key::kNone;
}

// "ESC [ n ~" keys by their number n.
KeyCode KeyForTildeNumber(int number) {
  // The numbering skips 16 and 22, so the amount subtracted grows by one after each gap: 15 is kF1
  // + 4, 17 is kF1 + 5 and 23 is kF1 + 10. This relies on the codes from kF1 to F12 being
  // consecutive.
  switch (number) {
    case 1:
    case 7:
      return key::kHome;
    case 2:
      return key::kInsert;
    case 3:
      return key::kDelete;
    case 4:
    case 8:
      return key::kEnd;
    case 5:
      return key::kPageUp;
    case 6:
      return key::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return key::kF1 + number - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return key::kF1 + number - 12;
    case 23:
    case 24:
      return key::kF1 + number - 13;
    default:
      return key::kNone;
  }
}

// Cursor keys share their final letter between the "ESC [" and "ESC O" forms.
KeyCode KeyForCursorLetter(int letter) {
  switch (letter) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return key::kRight;
    case 'D':
      return key::kLeft;
    case 'H':
      return key::kHome;
    case 'F':
      return key::kEnd;
    default:
      return key::kNone;
  }
}

}  // namespace

std::span<const KeypadSequence> KeypadSequences() {
  return kKeypad;
}

std::optional<TerminalInput> KeyDecoder::Next() {
  if (!pending_.empty()) {
    TerminalInput input = std::move(pending_.front());
    pending_.pop_front();
    return input;
  }
  return source_.NextWaiting();
}

KeyCode KeyDecoder::Decode(const TerminalInput& first) {
  if (first.function_key) return KeyForFunctionKey(first.code, first.name);
  return DecodeCharacter(first.code);
}

KeyCode KeyDecoder::DecodeCharacter(int character) {
  switch (character) {
    case 0:
      return key::kNone;
    case kEscape:
      return DecodeEscape();
    case '\t':
      return key::kTab;
    case '\r':
    case '\n':
      return key::kEnter;
    case '\b':
    case 0x7F:
      return key::kBackspace;
    default:
      break;
  }
  // Control characters not handled above, such as Ctrl+A (1), pass through unchanged along with
  // printable ASCII. Anything higher must have a byte in the runtime's character set.
  if (character > 0 && character < 0x7F) return character;
  const int byte = ByteForGlyph(static_cast<char32_t>(character));
  return byte > 0 ? byte : key::kNone;
}

KeyCode KeyDecoder::DecodeEscape() {
  std::optional<TerminalInput> next = Next();
  if (!next) return key::kEsc;
  // The item starts a key of its own, so it goes back for the next call: ESC ESC [ A decodes as
  // Esc and then Up.
  if (next->function_key || next->code == kEscape) {
    PutBack(std::move(*next));
    return key::kEsc;
  }
  // These two introducers come before the alphanumeric test because 'O' is also a letter;
  // DecodeKeypadSequence gives Alt+O back when no keypad sequence follows.
  if (next->code == '[') return DecodeControlSequence();
  if (next->code == 'O') return DecodeKeypadSequence();
  if (IsAsciiAlphanumeric(next->code)) return key::Alt(static_cast<char>(next->code));
  // Alt with any other key acts as that key alone.
  return DecodeCharacter(next->code);
}

// After "ESC [": parameters, then a final byte from '@' to '~'.
KeyCode KeyDecoder::DecodeControlSequence() {
  std::string parameters;
  bool overlong = false;
  for (;;) {
    std::optional<TerminalInput> next = Next();
    // A lone "ESC [" counts as Alt with '[', which acts as '[' itself; a sequence cut off after
    // some parameters is dropped.
    if (!next) return parameters.empty() ? '[' : key::kNone;
    if (next->function_key) {
      PutBack(std::move(*next));
      return key::kNone;
    }
    const int c = next->code;
    if (c >= 0x20 && c <= 0x3F) {
      if (parameters.size() < kLongestSequence) {
        parameters.push_back(static_cast<char>(c));
      } else {
        overlong = true;
      }
      continue;
    }
    // The overlong flag is looked at only here, once the parameters have been consumed up to the
    // final byte.
    if (c < 0x40 || c > 0x7E || overlong) return key::kNone;
    if (c == 'M' && parameters.empty()) {
      // A mouse report that curses did not take: three bytes of button and position.
      for (int i = 0; i < 3 && IsCharacter(Next());) ++i;
      return key::kNone;
    }
    // Without parameters a '0' stands in, so that plain sequences such as ESC [ A pass the digit
    // test.
    const char lead = parameters.empty() ? '0' : parameters.front();
    if (lead < '0' || lead > '9') return key::kNone;  // private sequences, SGR mouse reports
    // atoi stops at the first ';', so "15;2" yields 15 and the modifier is examined separately as
    // text.
    const int number = parameters.empty() ? 0 : std::atoi(parameters.c_str());
    const bool modified = parameters.find(';') != std::string::npos;
    const bool shifted = parameters.ends_with(";2");
    if (c == '~') {
      const KeyCode code = KeyForTildeNumber(number);
      // Codes below kF1 ignore the modifier. From kF1 up only Shift is known: "15;2" gives kF1 + 4
      // and so kShiftF1 + 4, while "15;5" gives kNone.
      if (!modified || code < key::kF1) return code;
      return shifted ? code - key::kF1 + key::kShiftF1 : key::kNone;
    }
    // The form ESC [ 1 ; 2 Q gives kShiftF1 + 1.
    if (c >= 'P' && c <= 'S' && number == 1 && shifted) return key::kShiftF1 + c - 'P';
    if (c == 'Z') return key::kShiftTab;
    return KeyForCursorLetter(c);
  }
}

// After "ESC O": an optional modifier number, then the key's letter.
KeyCode KeyDecoder::DecodeKeypadSequence() {
  // The prefix is kept in the string so that it compares directly with the table's bytes; a length
  // of 2 therefore means that nothing has followed yet.
  std::string sequence = "\033O";
  bool overlong = false;
  for (;;) {
    std::optional<TerminalInput> next = Next();
    if (!next || next->function_key) {
      if (next) PutBack(std::move(*next));
      return sequence.size() == 2 ? key::Alt('O') : key::kNone;
    }
    const int c = next->code;
    if (c >= '0' && c <= '9') {
      if (sequence.size() < kLongestSequence) {
        sequence.push_back(static_cast<char>(c));
      } else {
        overlong = true;
      }
      continue;
    }
    if (overlong) return key::kNone;
    // Must be taken before the letter is appended below, or every sequence would look modified.
    const bool modified = sequence.size() > 2;
    if (c > 0 && c < 0x7F) {
      sequence.push_back(static_cast<char>(c));
      // Modifier digits take part in the comparison: ESC O 2 k matches kShiftGreyPlus, but ESC O 5
      // k matches nothing and ends as kNone. Cursor letters are looked up without the digits, so
      // ESC O 2 A is still Up.
      for (const KeypadSequence& keypad : kKeypad) {
        if (sequence == keypad.bytes) return keypad.key;
      }
      if (const KeyCode code = KeyForCursorLetter(c); code != key::kNone) return code;
      if (c >= 'P' && c <= 'S' && !modified) return key::kF1 + c - 'P';
    }
    // ESC O z becomes Alt+O and then z on the next call; after a modifier digit the letter is
    // dropped instead.
    if (!modified) {
      // Alt+O followed by an ordinary key, not a keypad sequence.
      PutBack(std::move(*next));
      return key::Alt('O');
    }
    return key::kNone;
  }
}

KeyCode KeyForFunctionKey(int code, const std::string& name) {
  for (const KeypadSequence& keypad : kKeypad) {
    if (code == keypad.code) return keypad.key;
  }
  if (code >= KEY_F(1) && code <= KEY_F(12)) return key::kF1 + code - KEY_F(1);
  // Function keys 13 to 24 are taken as the shifted first twelve, so KEY_F(15) gives kShiftF1 + 2.
  if (code >= KEY_F(13) && code <= KEY_F(24)) return key::kShiftF1 + code - KEY_F(13);
  switch (code) {
    case KEY_UP:
    case KEY_SR:
      return key::kUp;
    case KEY_DOWN:
    case KEY_SF:
      return key::kDown;
    case KEY_LEFT:
    case KEY_SLEFT:
      return key::kLeft;
    case KEY_RIGHT:
    case KEY_SRIGHT:
      return key::kRight;
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3:
      return key::kPageUp;
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3:
      return key::kPageDown;
    case KEY_HOME:
    case KEY_SHOME:
    case KEY_FIND:
    case KEY_A1:
      return key::kHome;
    case KEY_END:
    case KEY_SEND:
    case KEY_SELECT:
    case KEY_C1:
      return key::kEnd;
    case KEY_BACKSPACE:
      return key::kBackspace;
    case KEY_DC:
    case KEY_SDC:
      return key::kDelete;
    case KEY_IC:
    case KEY_SIC:
      return key::kInsert;
    case KEY_BTAB:
      return key::kShiftTab;
    case KEY_ENTER:
      return key::kEnter;
    default:
      // Keys without a fixed curses code can be told apart only by name.
      return KeyForExtendedName(name);
  }
}

MouseAction DoubleClickDetector::Classify(MouseAction action, int row, int column, long now_ms) {
  // Releases and wheel events leave the armed state alone, so press, release, press can still form
  // a double click.
  if (action != MouseAction::kPress && action != MouseAction::kClick) return action;
  // The limit is inclusive. Presses on one cell at 0, 300 and 500 ms report press, double click,
  // press, because the pair disarms the detector and the third press arms it again.
  if (armed_ && row == row_ && column == column_ && now_ms - time_ms_ <= kIntervalMs) {
    armed_ = false;  // a third click starts a new pair
    return MouseAction::kDoubleClick;
  }
  // A press that is too late or on another cell replaces the remembered one and becomes the first
  // of a possible new pair.
  armed_ = true;
  row_ = row;
  column_ = column;
  time_ms_ = now_ms;
  return action;
}

std::optional<MouseAction> MouseActionFor(unsigned long button_state) {
  const mmask_t state = static_cast<mmask_t>(button_state);
  // Several bits may be set at once and only one action is returned, so the order of these tests
  // decides: a double click wins over a click, and a press over a release.
  if (state & (BUTTON1_DOUBLE_CLICKED | BUTTON1_TRIPLE_CLICKED)) return MouseAction::kDoubleClick;
  if (state & BUTTON1_CLICKED) return MouseAction::kClick;
  if (state & BUTTON1_PRESSED) return MouseAction::kPress;
  if (state & BUTTON1_RELEASED) return MouseAction::kRelease;
  if (state & BUTTON4_PRESSED) return MouseAction::kWheelUp;
  if (state & BUTTON5_PRESSED) return MouseAction::kWheelDown;
  return std::nullopt;
}

}  // namespace quillet
