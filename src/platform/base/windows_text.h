// Windows only: paths and texts are UTF-8 inside the program and UTF-16 at the system's
// calls; system errors are reported with their number and the system's English message.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/error_state.h"

namespace quillet {

// UTF-8 to UTF-16; bytes that are no UTF-8 become U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

// The system's message for error `code` (GetLastError), in English where the system has it,
// without the trailing line end: "The system cannot find the file specified." for 2.
std::string WindowsErrorMessage(unsigned long code);

// Sets `error` from a GetLastError code.
void SetFromWindowsError(ErrorState& error, unsigned long code, std::string file = {});

}  // namespace quillet
