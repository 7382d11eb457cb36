// Texts as JSON string literals, for the JSON Lines outputs.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// `utf8` quoted, with the quote, the backslash and every control byte escaped.
std::string JsonString(std::string_view utf8);

}  // namespace quillet
