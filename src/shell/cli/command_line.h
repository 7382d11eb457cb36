// What every command of the program shares: its version and help texts, the copyright line.
//
// cli/ owns the command line and the version; it may use platform's base and os alone.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// Printed after the version line by --version.
inline constexpr const char* kCopyrightNotice =
    "Copyright (c) 2026 The Quillet authors\n"
    "This is free software under the MIT licence; there is no warranty.\n";

// Prints the version text with its copyright line on standard output; returns 0, or 2 when it
// could not be written (said on standard error as "quillet COMMAND: ...", or "quillet: ..."
// for an empty `command`).
int PrintVersion(std::string_view command);
// The same for a help text.
int PrintHelp(std::string_view command, std::string_view text);

}  // namespace quillet
