// Code page 437 bytes as the Unicode characters a terminal draws, and back for typed text.
#pragma once

#include <cstdint>

namespace quillet {

// The Unicode character that shows code page 437 byte `byte`; 0x00 shows as a space.
char32_t GlyphFor(std::uint8_t byte);

// The code page 437 byte that shows `glyph`, or -1 when the code page has none. A space is 0x20.
int ByteForGlyph(char32_t glyph);

}  // namespace quillet
