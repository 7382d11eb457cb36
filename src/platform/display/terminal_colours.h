// How a PC text attribute (background in the high nibble, foreground in the low, bright
// backgrounds instead of blinking) is drawn with curses colour pairs.
#pragma once

#include <cstdint>

namespace quillet {

// The parts of a PC text attribute.
struct PcAttribute {
  std::uint8_t value = 0x07;
  int Foreground() const { return value & 0x0F; }
  int Background() const { return (value >> 4) & 0x0F; }
};

// The curses colour number of PC colour 0..15 (the two orders swap blue and red).
short CursesColour(int pc_colour);

// How to draw an attribute: a colour pair and the video attributes that stand in for colours
// the terminal lacks.
struct TerminalStyle {
  short pair = 0;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const TerminalStyle&, const TerminalStyle&) = default;
};

// The style of `attr` on a terminal with `colours` colours: 16 or more draw every colour;
// 8 draw bright foregrounds bold and bright backgrounds as their dark twins; fewer than 8
// (no colour) use bold for bright foregrounds and reverse video for any background but red:
// red is the focused button's colour, which must differ from the blue of the others, and
// normal video in a reversed window is what a terminal without colour shows focus with.
// Pair 0 is always curses white on black, so light grey on black needs no pair of its own.
TerminalStyle StyleFor(std::uint8_t attr, int colours);

// Pairs that StyleFor uses on a terminal with `colours` colours: 256 with 16, 64 with 8, else 0.
int PairCount(int colours);

// The curses foreground and background of pair `pair` as StyleFor numbers them.
void PairColours(int pair, int colours, short& foreground, short& background);

}  // namespace quillet
