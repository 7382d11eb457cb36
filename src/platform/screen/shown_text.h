// Names and paths as the screen shows them. File names are bytes; a name that is valid UTF-8
// shows its characters as code page 437 cells, and a name or path that does not fit is cut
// with "»" marking where.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet {

inline constexpr char kCutMark = '\xAF';  // "»"

// `name` as code page 437 cells: valid UTF-8 becomes each character's cell, "?" for a character
// the code page lacks; any other name keeps its bytes.
std::string ShownName(std::string_view name);

// ShownName in `width` cells: a longer name keeps its start, with "»" in its last column.
std::string FittedName(std::string_view name, std::size_t width);

// ShownName in `width` cells: a longer path keeps its end, with "»" in its first column.
std::string PathEnd(std::string_view path, std::size_t width);

}  // namespace quillet
