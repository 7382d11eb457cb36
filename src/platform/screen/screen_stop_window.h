// The stop window's text handling, shared with its tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// `text` as the stop window's lines: a new line at each LF or CR (an LF CR or CR LF pair is
// one break), each line cut into pieces of at most `width` characters; a break at the very end
// adds no empty line.
std::vector<std::string> StopWindowLines(std::string_view text, std::size_t width);

}  // namespace quillet
