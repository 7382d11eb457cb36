/*
 * Checks the translation of cells and the row comparison on plain data, without opening a console.
 */
#include "platform/display/console_output.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ConsoleOutput, ACellIsItsGlyphAndItsAttributeAsItIs) {
  const struct {
    Cell cell;
    WCHAR glyph;
    WORD attributes;
  } cases[] = {
      {{'A', 0x1E}, L'A', 0x1E},       {{0x00, 0x07}, L' ', 0x07},
      {{0x07, 0x70}, L'\u2022', 0x70},  // the PC's glyphs for control bytes
      {{0x10, 0x4F}, L'\u25BA', 0x4F}, {{0xC4, 0x17}, L'\u2500', 0x17},
      {{0xAF, 0xF0}, L'\u00BB', 0xF0},  // background 8-15 is bright, never blinking
      {{0xFE, 0x8C}, L'\u25A0', 0x8C},
  };
  for (const auto& c : cases) {
    const CHAR_INFO info = CharInfoFor(c.cell);
    // The byte is printed as a number, because control bytes would be unreadable in the message.
    EXPECT_EQ(info.Char.UnicodeChar, c.glyph) << int{c.cell.ch};
    EXPECT_EQ(info.Attributes, c.attributes) << int{c.cell.ch};
  }
}

TEST(ConsoleOutput, OnlyChangedRowsAreSent) {
  CellGrid shown(25);
  CellGrid grid(25);
  EXPECT_TRUE(ChangedRows(grid, shown).empty());
  // The changes sit in the last column and the last row, to catch a comparison that stops short.
  grid.At(3, 80).ch = 'x';
  grid.At(25, 1).attr = 0x1F;
  EXPECT_EQ(ChangedRows(grid, shown), (std::vector<int>{3, 25}));
  // The previous call has copied grid to shown, so nothing differs now.
  EXPECT_TRUE(ChangedRows(grid, shown).empty());
  CellGrid taller(50);
  EXPECT_EQ(ChangedRows(taller, shown).size(), 50u);  // a new row count sends every row
}

}  // namespace
}  // namespace quillet
