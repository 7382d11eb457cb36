// Key codes of the screen runtime. The first group is fixed by the program's windows; the
// rest are this runtime's own.
#pragma once

namespace quillet {

using KeyCode = int;

namespace key {
// A character key is its code page 437 byte (1..255).
constexpr KeyCode kNone = 0;
constexpr KeyCode kEsc = 0x100;
constexpr KeyCode kCtrlC = 0x03;  // read as Esc
constexpr KeyCode kEnter = 0x101;
constexpr KeyCode kTab = 0x103;
constexpr KeyCode kGreyMinus = 0x108;
constexpr KeyCode kGreyPlus = 0x10B;
constexpr KeyCode kShiftGreyMinus = 0x115;
constexpr KeyCode kShiftGreyPlus = 0x116;
constexpr KeyCode kMouseAccept = 0xFA2;  // a double click on a list entry (Enter on a list)
constexpr KeyCode kMouseClick = 0xFA0;   // a single click that completed a field

constexpr KeyCode kShiftTab = 0x203;
constexpr KeyCode kUp = 0x204;
constexpr KeyCode kDown = 0x205;
constexpr KeyCode kLeft = 0x206;
constexpr KeyCode kRight = 0x207;
constexpr KeyCode kPageUp = 0x208;
constexpr KeyCode kPageDown = 0x209;
constexpr KeyCode kHome = 0x20A;
constexpr KeyCode kEnd = 0x20B;
constexpr KeyCode kBackspace = 0x20C;
constexpr KeyCode kDelete = 0x20D;
constexpr KeyCode kInsert = 0x20E;
constexpr KeyCode kCtrlLeft = 0x20F;
constexpr KeyCode kCtrlRight = 0x210;
constexpr KeyCode kF1 = 0x221;       // kF1 + n - 1 for Fn, n = 1..12
constexpr KeyCode kShiftF1 = 0x22D;  // kShiftF1 + n - 1 for Shift+Fn, n = 1..12

// Alt with a letter: kAltBase + the upper-case letter.
constexpr KeyCode kAltBase = 0x400;
constexpr KeyCode Alt(char letter) {
  return kAltBase + ((letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter);
}
constexpr bool IsAlt(KeyCode code) {
  return code > kAltBase && code <= kAltBase + 'Z';
}
}  // namespace key

}  // namespace quillet
