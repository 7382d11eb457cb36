// Windows only: console input records as the runtime's keys and mouse events.
#pragma once

#include <optional>

#include "platform/base/windows_api.h"
#include "platform/display/backend.h"
#include "platform/display/keys.h"

namespace quillet {

// The runtime's key for a key record: by its virtual-key code and Shift/Ctrl/Alt state (so
// the keypad's grey + and - and their Shift forms are their own keys), else by its character
// as a code page 437 byte. kNone for releases, lone modifiers and characters code page 437
// lacks.
KeyCode KeyForConsoleKey(const KEY_EVENT_RECORD& record);

// The mouse event of a mouse record, at 1-based row and column; nothing for moves and for
// buttons other than the left one. `left_was_down` is the left button's state before the
// record, which tells a press from a release; it is updated.
std::optional<InputEvent> MouseEventFor(const MOUSE_EVENT_RECORD& record, bool& left_was_down);

}  // namespace quillet
