// The one loop that writes a whole buffer to a file descriptor.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/error_state.h"

namespace quillet {

// What a write that took nothing does next: given its errno (EINTR, or EAGAIN for a descriptor
// that would block) and the bytes written so far, true tries again; false ends the write, with
// `error` set by the callee.
using WriteStalled = std::function<bool(int error_number, std::size_t written)>;

// Writes all of `bytes` to `fd`, going on after short writes. Without `stalled`, an interrupted
// write is tried again and one that would block fails. Any other failure sets `error` from errno,
// naming `name`. True when every byte was written.
bool WriteAll(int fd, std::string_view bytes, const std::string& name, ErrorState& error,
              const WriteStalled& stalled = {});

}  // namespace quillet
