/*
 * Pushes a buffer through write(2) until nothing is left, separating real failures from writes
 * that merely took nothing, for which the caller's callback may decide. Empty input succeeds
 * without touching the descriptor.
 */
#include "platform/base/write_all.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillet {

bool WriteAll(int fd, std::string_view bytes, const std::string& name, ErrorState& error,
              const WriteStalled& stalled) {
  std::size_t written = 0;
  while (written < bytes.size()) {
#ifdef _WIN32
    // _write takes an unsigned count.
    const auto count =
        static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, std::size_t{1} << 30));
#else
    const std::size_t count = bytes.size() - written;
#endif
    const ssize_t done = ::write(fd, bytes.data() + written, count);
    if (done > 0) {
      // After a short write, say 300 of 1000 bytes, the next round offers the remaining 700.
      written += static_cast<std::size_t>(done);
      continue;
    }
    // A write of nothing without an error is a descriptor that would block.
    const int error_number = done == 0 ? EAGAIN : errno;
    if (error_number != EINTR && error_number != EAGAIN && error_number != EWOULDBLOCK) {
      error.SetFromErrno(error_number, name);
      return false;
    }
    if (stalled) {
      // No error is set here, since the callback has done so when it returns false.
      if (!stalled(error_number, written)) return false;
    } else if (error_number != EINTR) {
      error.SetFromErrno(error_number, name);
      return false;
    }
  }
  return true;
}

}  // namespace quillet
