#include "platform/display/terminal_colours.h"

#include <gtest/gtest.h>

#include <set>

namespace quillet {
namespace {

TEST(TerminalColours, PcColoursSwapBlueAndRed) {
  const short kExpected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(CursesColour(pc), kExpected[pc]) << pc;
}

// Every attribute's pair, looked up again, gives the attribute's own colours.
TEST(TerminalColours, SixteenColoursGiveEachAttributeItsOwnPair) {
  std::set<short> pairs;
  for (int attr = 0; attr < 256; ++attr) {
    const TerminalStyle style = StyleFor(static_cast<std::uint8_t>(attr), 256);
    EXPECT_FALSE(style.bold);
    EXPECT_FALSE(style.reverse);
    ASSERT_GE(style.pair, 0);
    ASSERT_LT(style.pair, PairCount(256));
    pairs.insert(style.pair);
    short foreground = -1, background = -1;
    PairColours(style.pair, 256, foreground, background);
    EXPECT_EQ(foreground, CursesColour(attr & 15)) << "attr " << attr;
    EXPECT_EQ(background, CursesColour(attr >> 4)) << "attr " << attr;
  }
  EXPECT_EQ(pairs.size(), 256u);
}

TEST(TerminalColours, LightGreyOnBlackIsTheFixedPairZero) {
  EXPECT_EQ(StyleFor(0x07, 16).pair, 0);
  EXPECT_EQ(StyleFor(0x07, 8).pair, 0);
  EXPECT_NE(StyleFor(0x00, 16).pair, 0);
  EXPECT_NE(StyleFor(0x0F, 16).pair, 0);
  EXPECT_EQ(PairCount(16), 256);
  EXPECT_EQ(PairCount(8), 64);
}

TEST(TerminalColours, EightColoursDrawBrightForegroundsBoldAndBrightBackgroundsDark) {
  const struct {
    std::uint8_t attr;
    short foreground, background;
    bool bold;
  } kCases[] = {
      {0x1F, 7, 4, true},   // white on blue
      {0x17, 7, 4, false},  // light grey on blue
      {0x9E, 3, 4, true},   // yellow on light blue: blue background
      {0x4C, 1, 1, true},   // light red on red
      {0xF0, 0, 7, false},  // black on white: light grey background
      {0x08, 0, 0, true},   // dark grey on black
  };
  for (const auto& c : kCases) {
    const TerminalStyle style = StyleFor(c.attr, 8);
    ASSERT_LT(style.pair, PairCount(8));
    short foreground = -1, background = -1;
    PairColours(style.pair, 8, foreground, background);
    EXPECT_EQ(foreground, c.foreground) << "attr " << int{c.attr};
    EXPECT_EQ(background, c.background) << "attr " << int{c.attr};
    EXPECT_EQ(style.bold, c.bold) << "attr " << int{c.attr};
  }
}

TEST(TerminalColours, WithoutColourBackgroundsAreReverseVideo) {
  EXPECT_EQ(StyleFor(0x07, 0), (TerminalStyle{0, false, false}));
  EXPECT_EQ(StyleFor(0x0F, 0), (TerminalStyle{0, true, false}));
  EXPECT_EQ(StyleFor(0x70, 0), (TerminalStyle{0, false, true}));
  EXPECT_EQ(StyleFor(0x8F, 0), (TerminalStyle{0, true, false}));  // dark grey background
  EXPECT_EQ(PairCount(0), 0);
}

TEST(TerminalColours, WithoutColourTheFocusedButtonDiffersFromTheOthers) {
  // A button's normal and selected colours, and those of its hot-key letter.
  EXPECT_NE(StyleFor(0x17, 0), StyleFor(0x47, 0));
  EXPECT_NE(StyleFor(0x1F, 0), StyleFor(0x4F, 0));
  EXPECT_EQ(StyleFor(0x47, 0), (TerminalStyle{0, false, false}));
  EXPECT_EQ(StyleFor(0x4F, 0), (TerminalStyle{0, true, false}));
}

}  // namespace
}  // namespace quillet
