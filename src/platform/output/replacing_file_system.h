// The system's part of ReplacingFileSink (replacing_file.h), one file for each system.
#pragma once

#include <string>

#include "platform/base/error_state.h"

namespace quillet::replacing_file_system {

// Opens what replaces `path`: a temporary file beside `target` (the end of path's symbolic
// links), guarded against termination signals, or `path` itself, emptied, when what is there
// is not a regular file (`temporary` is then empty). The descriptor, or -1 with `error` set
// (naming `path`).
int OpenReplacement(const std::string& path, std::string& target, std::string& temporary,
                    ErrorState& error);
// Moves `temporary` over `target` and stops guarding it; false with `error` set (naming
// `path`) when it cannot.
bool PutInPlace(const std::string& path, const std::string& temporary, const std::string& target,
                ErrorState& error);
// Removes `temporary` and stops guarding it.
void RemoveTemporary(const std::string& temporary);

}  // namespace quillet::replacing_file_system
