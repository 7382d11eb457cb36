/*
 * Turns names held as bytes into one-byte screen cells and cuts them to a width. ShownName decodes
 * the whole name before it maps a single character, so one malformed byte leaves the entire name
 * as raw bytes. FittedName and PathEnd cut its result, so their widths count cells and not UTF-8
 * bytes.
 */
#include "platform/screen/shown_text.h"

#include <optional>
#include <vector>

#include "platform/base/cp437.h"

namespace quillet {
namespace {

// The characters of `text`, or none when it is not well-formed UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = lead;
    char32_t least = 0;
    if (lead < 0x80) {
      extra = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    // A sequence cut off by the end is refused before its bytes are read: in "x\xC3", i = 1 and
    // extra = 1 give 2 >= 2.
    if (i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // `least` catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 that needs two bytes.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    characters.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return characters;
}

}  // namespace

std::string ShownName(std::string_view name) {
  const std::optional<std::vector<char32_t>> characters = DecodeUtf8(name);
  if (!characters) return std::string(name);
  std::string shown;
  shown.reserve(characters->size());
  for (const char32_t c : *characters) {
    if (c < 0x80) {
      shown.push_back(static_cast<char>(c));
      continue;
    }
    const int byte = ByteForGlyph(c);
    shown.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return shown;
}

std::string FittedName(std::string_view name, std::size_t width) {
  std::string shown = ShownName(name);
  if (shown.size() <= width) return shown;
  if (width == 0) return {};
  shown.resize(width);
  shown.back() = kCutMark;
  return shown;
}

std::string PathEnd(std::string_view path, std::size_t width) {
  const std::string shown = ShownName(path);
  if (shown.size() <= width) return shown;
  if (width == 0) return {};
  // The mark takes one cell, so width 30 keeps the last 29. Width 0 must have returned by now, or
  // width - 1 would wrap around.
  return kCutMark + shown.substr(shown.size() - (width - 1));
}

}  // namespace quillet
