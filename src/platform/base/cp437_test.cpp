/*
 * Checks the code page 437 table in both directions: sample bytes against their glyphs, then the
 * round trip of bytes 1 to 255, then characters that have no byte.
 */
#include "platform/base/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace quillet {
namespace {

TEST(TerminalGlyphs, DrawsThePcGlyphs) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } kCases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0C, U'\u2640'}, {0x10, U'\u25BA'},
      {0x11, U'\u25C4'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xC4, U'\u2500'},
      {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(GlyphFor(c.byte), c.glyph) << "byte " << int{c.byte};
  }
}

TEST(TerminalGlyphs, EveryByteButZeroHasItsOwnGlyph) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 draws a space, as 20h does, and a space goes back to 20h.
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = GlyphFor(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b;
    EXPECT_EQ(ByteForGlyph(glyph), b);
  }
}

TEST(TerminalGlyphs, CharactersOutsideTheCodePageHaveNoByte) {
  EXPECT_EQ(ByteForGlyph(U' '), 0x20);
  EXPECT_EQ(ByteForGlyph(U'\u00E9'), 0x82);
  EXPECT_EQ(ByteForGlyph(U'\u20AC'), -1);  // euro sign
  EXPECT_EQ(ByteForGlyph(U'\u00C0'), -1);
  // Byte 0 shows as a space, so U+0000 itself is no glyph of the page.
  EXPECT_EQ(ByteForGlyph(U'\0'), -1);
  // Cut to 16 bits this would be F600h; the whole value must be looked up.
  EXPECT_EQ(ByteForGlyph(U'\U0001F600'), -1);
}

}  // namespace
}  // namespace quillet
