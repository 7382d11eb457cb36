/*
 * Translates single console records into the runtime's input. A key is tried by virtual key, then
 * as an Alt combination, then by its character, and the first match wins. Mouse records depend on
 * the one before, so the caller keeps the left button's state between calls.
 */
#include "platform/display/console_input.h"

#include "platform/base/cp437.h"

namespace quillet {
namespace {

constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

// kNone means that the key has no code of its own here, and the caller goes on to Alt and the
// character.
KeyCode KeyForVirtualKey(WORD virtual_key, bool shift) {
  switch (virtual_key) {
    case VK_ESCAPE:
      return key::kEsc;
    case VK_RETURN:
      return key::kEnter;
    case VK_TAB:
      return shift ? key::kShiftTab : key::kTab;
    case VK_BACK:
      return key::kBackspace;
    case VK_UP:
      return key::kUp;
    case VK_DOWN:
      return key::kDown;
    case VK_LEFT:
      return key::kLeft;
    case VK_RIGHT:
      return key::kRight;
    case VK_PRIOR:
      return key::kPageUp;
    case VK_NEXT:
      return key::kPageDown;
    case VK_HOME:
      return key::kHome;
    case VK_END:
      return key::kEnd;
    case VK_INSERT:
      return key::kInsert;
    case VK_DELETE:
      return key::kDelete;
    case VK_ADD:
      return shift ? key::kShiftGreyPlus : key::kGreyPlus;
    case VK_SUBTRACT:
      return shift ? key::kShiftGreyMinus : key::kGreyMinus;
    default:
      break;
  }
  if (virtual_key >= VK_F1 && virtual_key <= VK_F12) {
    // Function keys are numbered consecutively in both schemes: Shift+F3 is kShiftF1 + 2.
    return (shift ? key::kShiftF1 : key::kF1) + (virtual_key - VK_F1);
  }
  return key::kNone;
}

}  // namespace

KeyCode KeyForConsoleKey(const KEY_EVENT_RECORD& record) {
  if (!record.bKeyDown) return key::kNone;
  const DWORD state = record.dwControlKeyState;
  const bool shift = (state & SHIFT_PRESSED) != 0;
  // Must precede the character: Enter, Tab and the keypad's + carry characters too, and the
  // keypad's + would become a plain '+'.
  const KeyCode by_virtual_key = KeyForVirtualKey(record.wVirtualKeyCode, shift);
  if (by_virtual_key != key::kNone) return by_virtual_key;
  const WORD vk = record.wVirtualKeyCode;
  // Alt without Ctrl (Ctrl+Alt is AltGr, which types characters) with a letter or digit.
  if ((state & kAlt) && !(state & kCtrl) &&
      ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
    // The virtual key is the capital letter, so Alt+f gives Alt('F') with or without Shift.
    return key::Alt(static_cast<char>(vk));
  }
  const wchar_t character = record.uChar.UnicodeChar;
  if (character == 0) return key::kNone;  // a lone Shift, Ctrl or Alt
  // ASCII, control codes included, passes unchanged: Ctrl+C arrives as 0x03.
  if (character < 0x7F) return character;
  const int byte = ByteForGlyph(static_cast<char32_t>(character));
  return byte > 0 ? byte : key::kNone;
}

std::optional<InputEvent> MouseEventFor(const MOUSE_EVENT_RECORD& record, bool& left_was_down) {
  InputEvent event;
  event.kind = InputEvent::Kind::kMouse;
  // Console positions start at 0, display positions at 1.
  event.row = record.dwMousePosition.Y + 1;
  event.column = record.dwMousePosition.X + 1;
  const bool left_down = (record.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) != 0;
  switch (record.dwEventFlags) {
    case MOUSE_WHEELED:
      // The high word is the signed distance: away from the user is up.
      event.mouse = static_cast<SHORT>(HIWORD(record.dwButtonState)) > 0 ? MouseAction::kWheelUp
                                                                         : MouseAction::kWheelDown;
      return event;
    case DOUBLE_CLICK:
      // Stored even when no event follows, so that the release after a double click is still
      // recognised.
      left_was_down = left_down;
      if (!left_down) return std::nullopt;
      event.mouse = MouseAction::kDoubleClick;
      return event;
    case 0: {
      // The old state is needed for the comparison after the caller's copy is overwritten.
      const bool was_down = left_was_down;
      left_was_down = left_down;
      if (left_down == was_down) return std::nullopt;  // another button changed
      event.mouse = left_down ? MouseAction::kPress : MouseAction::kRelease;
      return event;
    }
    default:
      return std::nullopt;  // moves
  }
}

}  // namespace quillet
