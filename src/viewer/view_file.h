// viewer/ owns the text viewer and the message window. It uses platform/screen and output and
// below, never embeds or select.
//
// The full-screen viewer of the report file: the whole file is read into memory, shown as a
// list that scrolls both ways, and can be printed to a port or have its display switched
// between 25 and 50 lines. The file is opened read-only and never written.
#pragma once

#include <string_view>

#include "platform/screen/screen.h"
#include "viewer/message_window.h"

namespace quillet {

// The viewer window's fields, in item order.
namespace viewer_field {
constexpr int kList = 1;
constexpr int kPrintDevice = 2;  // the device chooser, on the status line's row
constexpr int kStatusLine = 3;
constexpr int kMode = 4;
constexpr int kPrint = 5;
constexpr int kExit = 6;
}  // namespace viewer_field

// Shows the file named by `destination` (the program's Destination); returns at once when it is
// blank. A file that cannot be opened is reported in the stop window, a line over 250 bytes or a
// full queue in the message window (`messages`). Leaving restores the display size found at
// entry.
void ViewFile(Screen& screen, std::string_view destination, MessageState& messages);

}  // namespace quillet
