/*
 * Builds a JSON string literal byte by byte; bytes from 80h up are copied unchecked, so the result
 * is UTF-8 only when the input is.
 */
#include "embeds/text/json_text.h"

#include <cstdio>

namespace quillet {

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace quillet
