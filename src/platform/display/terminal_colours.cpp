/*
 * Turns a PC attribute byte into a curses pair number plus bold or reverse video, and turns pair
 * numbers back into colours. StyleFor and PairColours share one numbering, so change them together
 * and call both with the same colour count.
 */
#include "platform/display/terminal_colours.h"

#include <array>

namespace quillet {
namespace {

constexpr std::array<short, 16> kPcToCurses = {0, 4,  2,  6,  1, 5,  3,  7,
                                               8, 12, 10, 14, 9, 13, 11, 15};

int PaletteSize(int colours) {
  return colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
}

// Pair numbers put curses white on black (7 on 0) at 0, the pair curses fixes.
int PairNumber(int foreground, int background, int palette) {
  // XOR with 7 alters the low three bits alone, so the result stays below the palette size and the
  // same XOR undoes it: 0x1F with 16 colours gives 4 * 16 + (15 ^ 7) = 72.
  return background * palette + (foreground ^ 7);
}

}  // namespace

short CursesColour(int pc_colour) {
  return kPcToCurses[static_cast<std::size_t>(pc_colour & 15)];
}

TerminalStyle StyleFor(std::uint8_t attr, int colours) {
  const PcAttribute pc{attr};
  const int palette = PaletteSize(colours);
  TerminalStyle style;
  if (palette == 0) {
    style.bold = pc.Foreground() >= 8;
    const int background = pc.Background() & 7;
    // Still PC numbering, where 4 is red; in curses numbering 4 is blue.
    style.reverse = background != 0 && background != 4;
    return style;
  }
  int foreground = CursesColour(pc.Foreground());
  int background = CursesColour(pc.Background());
  if (palette == 8) {
    style.bold = foreground >= 8;
    foreground &= 7;
    background &= 7;
  }
  style.pair = static_cast<short>(PairNumber(foreground, background, palette));
  return style;
}

int PairCount(int colours) {
  const int palette = PaletteSize(colours);
  return palette * palette;
}

void PairColours(int pair, int colours, short& foreground, short& background) {
  const int palette = PaletteSize(colours);
  if (palette == 0) {
    foreground = 7;
    background = 0;
    return;
  }
  foreground = static_cast<short>((pair % palette) ^ 7);
  background = static_cast<short>(pair / palette);
}

}  // namespace quillet
