/*
 * Feeds hand-made console records to the key and mouse translation, so no console is needed. Key
 * cases are independent of each other, while the mouse checks form one sequence through a shared
 * button state and depend on their order.
 */
#include "platform/display/console_input.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The defaults describe a plain key press without modifiers; fields not set here stay zero.
KEY_EVENT_RECORD KeyRecord(WORD virtual_key, wchar_t character, DWORD state = 0, BOOL down = TRUE) {
  KEY_EVENT_RECORD record{};
  record.bKeyDown = down;
  record.wRepeatCount = 1;
  record.wVirtualKeyCode = virtual_key;
  record.uChar.UnicodeChar = character;
  record.dwControlKeyState = state;
  return record;
}

TEST(ConsoleInput, KeyRecordsBecomeTheRuntimesKeys) {
  // Several cases pin the order of the checks. VK_ADD with '+' is the grey plus, but VK_OEM_PLUS
  // with the same character falls through to '+'; Alt with F is an Alt key, while Ctrl+Alt with Q
  // yields the character '@'.
  const struct {
    KEY_EVENT_RECORD record;
    KeyCode expected;
  } cases[] = {
      {KeyRecord(VK_ESCAPE, 0x1B), key::kEsc},
      {KeyRecord(VK_RETURN, '\r'), key::kEnter},
      {KeyRecord(VK_RETURN, '\r', ENHANCED_KEY), key::kEnter},  // keypad Enter
      {KeyRecord(VK_TAB, '\t'), key::kTab},
      {KeyRecord(VK_TAB, '\t', SHIFT_PRESSED), key::kShiftTab},
      {KeyRecord(VK_BACK, '\b'), key::kBackspace},
      {KeyRecord(VK_UP, 0, ENHANCED_KEY), key::kUp},
      {KeyRecord(VK_NEXT, 0), key::kPageDown},
      {KeyRecord(VK_DELETE, 0, ENHANCED_KEY), key::kDelete},
      {KeyRecord(VK_F1, 0), key::kF1},
      {KeyRecord(VK_F12, 0), key::kF1 + 11},
      {KeyRecord(VK_F3, 0, SHIFT_PRESSED), key::kShiftF1 + 2},
      // Grey + and - by their virtual keys, apart from the main keyboard's, with Shift forms.
      {KeyRecord(VK_ADD, '+'), key::kGreyPlus},
      {KeyRecord(VK_SUBTRACT, '-'), key::kGreyMinus},
      {KeyRecord(VK_ADD, '+', SHIFT_PRESSED), key::kShiftGreyPlus},
      {KeyRecord(VK_SUBTRACT, '-', SHIFT_PRESSED), key::kShiftGreyMinus},
      {KeyRecord(VK_OEM_PLUS, '+', SHIFT_PRESSED), '+'},
      {KeyRecord(VK_OEM_MINUS, '-'), '-'},
      {KeyRecord('A', 'a'), 'a'},
      {KeyRecord('A', 'A', SHIFT_PRESSED), 'A'},
      {KeyRecord('C', 0x03, LEFT_CTRL_PRESSED), 0x03},  // Ctrl+C, Esc in every window
      {KeyRecord('F', 0, LEFT_ALT_PRESSED), key::Alt('F')},
      {KeyRecord('5', 0, RIGHT_ALT_PRESSED), key::Alt('5')},
      // AltGr is Ctrl+Alt and types its character.
      {KeyRecord('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), '@'},
      {KeyRecord('E', L'\u00e9'), 0x82},        // é in code page 437
      {KeyRecord('E', L'\u20ac'), key::kNone},  // € has no code page 437 byte
      {KeyRecord(VK_SHIFT, 0, SHIFT_PRESSED), key::kNone},
      {KeyRecord('A', 'a', 0, FALSE), key::kNone},  // a release
  };
  // The message names the virtual key and modifier state, since a failure in the loop would not
  // tell which case it was.
  for (const auto& c : cases) {
    EXPECT_EQ(KeyForConsoleKey(c.record), c.expected)
        << "virtual key " << c.record.wVirtualKeyCode << " state " << c.record.dwControlKeyState;
  }
}

// Takes x before y and counts from 0, whereas the resulting event has 1-based row and column.
MOUSE_EVENT_RECORD MouseRecord(SHORT x, SHORT y, DWORD buttons, DWORD flags) {
  MOUSE_EVENT_RECORD record{};
  record.dwMousePosition = COORD{x, y};
  record.dwButtonState = buttons;
  record.dwEventFlags = flags;
  return record;
}

TEST(ConsoleInput, MousePressesReleasesDoubleClicksAndTheWheel) {
  bool left_down = false;
  auto press = MouseEventFor(MouseRecord(9, 4, FROM_LEFT_1ST_BUTTON_PRESSED, 0), left_down);
  // Ends the test here if there is no event, before the empty optional would be dereferenced.
  ASSERT_TRUE(press);
  EXPECT_EQ(press->mouse, MouseAction::kPress);
  // Record position x 9, y 4 becomes row 5, column 10.
  EXPECT_EQ(press->row, 5);
  EXPECT_EQ(press->column, 10);
  EXPECT_TRUE(left_down);

  // A move with the button held yields nothing and must leave left_down true, or the release below
  // would go unnoticed.
  EXPECT_FALSE(
      MouseEventFor(MouseRecord(10, 4, FROM_LEFT_1ST_BUTTON_PRESSED, MOUSE_MOVED), left_down));
  auto release = MouseEventFor(MouseRecord(9, 4, 0, 0), left_down);
  ASSERT_TRUE(release);
  EXPECT_EQ(release->mouse, MouseAction::kRelease);

  // The double click sets left_down again, as a press would.
  auto twice =
      MouseEventFor(MouseRecord(9, 4, FROM_LEFT_1ST_BUTTON_PRESSED, DOUBLE_CLICK), left_down);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->mouse, MouseAction::kDoubleClick);
  // Called only for its effect on left_down, which is false again for the right-button check.
  MouseEventFor(MouseRecord(9, 4, 0, 0), left_down);

  // The right button alone changes nothing the runtime uses.
  EXPECT_FALSE(MouseEventFor(MouseRecord(1, 1, RIGHTMOST_BUTTON_PRESSED, 0), left_down));

  // The wheel distance sits in the high word of the button state: 120 is one notch away from the
  // user.
  auto up = MouseEventFor(MouseRecord(0, 0, 120u << 16, MOUSE_WHEELED), left_down);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->mouse, MouseAction::kWheelUp);
  // Shifting -120 as a DWORD leaves 0xFF88 in the high word, which reads as -120 again when taken
  // as a SHORT.
  auto down =
      MouseEventFor(MouseRecord(0, 0, static_cast<DWORD>(-120) << 16, MOUSE_WHEELED), left_down);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->mouse, MouseAction::kWheelDown);
}

}  // namespace
}  // namespace quillet
