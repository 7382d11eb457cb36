// Windows only: output files by UTF-8 name as C runtime descriptors in binary mode.
#pragma once

#include <string>

#include "platform/base/error_state.h"

namespace quillet {

// Creates or empties the file `path` for writing; its descriptor, or -1 with `error` set
// from the system's error.
int CreateOutputFile(const std::string& path, ErrorState& error);

}  // namespace quillet
