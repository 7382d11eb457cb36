// The SHA-256 digest of a file's bytes, as `sha256sum` prints it: how an extraction tells the
// files it wrote from files edited since.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace quillet
