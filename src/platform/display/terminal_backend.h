// The ncursesw display back end. MakeTerminalBackend (backend.h) runs it on standard input and
// output; this form names the terminal, for benchmarks on a pseudo-terminal.
#pragma once

#include <memory>

#include "platform/display/backend.h"

namespace quillet {

// The terminal back end on the terminal open as `input_fd` and `output_fd` (both must be
// terminals), of type `term` (null: $TERM). Null with `error` set when it cannot be set up,
// or while another terminal back end is alive.
std::unique_ptr<DisplayBackend> MakeTerminalBackendOn(int input_fd, int output_fd, const char* term,
                                                      ErrorState& error);

// The short notice shown while the terminal is smaller than the display's 80 by 24, with the
// way out, as lines of at most `columns` characters (words are never split unless longer than
// a line).
std::vector<std::string> SmallTerminalNotice(int columns, int lines);

}  // namespace quillet
