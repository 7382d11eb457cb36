// The system's part of ReplacingFileSink (replacing_file.h), one file for each system.
#pragma once

#include <string>

#include "platform/base/error_state.h"

namespace quillet::replacing_file_system {

// What could not be done when an output could not be opened.
enum class OpenFailure {
  kCreate,     // the file, or the temporary file of one not there yet, could not be created
  kWrite,      // the file there may not be written, or not replaced as it is
  kTemporary,  // the file may be written, but no temporary file can be made beside it
};

// Opens what replaces `path`: a temporary file beside `target` (the end of path's symbolic
// links), guarded against the signals that end the program, or, with `temporary` empty, what
// is there written directly: a copy of the process's own descriptor that `path` names
// (/dev/stdout, /dev/fd/N), as it was opened, or a device or FIFO. The descriptor, or -1 with
// `failure` and `error` set (naming `path`).
int OpenReplacement(const std::string& path, std::string& target, std::string& temporary,
                    OpenFailure& failure, ErrorState& error);
// Moves `temporary` over `target` and stops guarding it; false with `error` set (naming
// `path`) when it cannot.
bool PutInPlace(const std::string& path, const std::string& temporary, const std::string& target,
                ErrorState& error);
// Removes `temporary` and stops guarding it.
void RemoveTemporary(const std::string& temporary);

}  // namespace quillet::replacing_file_system
