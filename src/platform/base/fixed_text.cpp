/*
 * Upper-cases a whole text into a new string, byte by byte.
 */
#include "platform/base/fixed_text.h"

namespace quillet {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

}  // namespace quillet
