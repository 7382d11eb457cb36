#include "platform/base/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace quillet {

bool WriteAll(int fd, std::string_view bytes, const std::string& name, ErrorState& error,
              const WriteStalled& stalled) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t done = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (done > 0) {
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
      if (!stalled(error_number, written)) return false;
    } else if (error_number != EINTR) {
      error.SetFromErrno(error_number, name);
      return false;
    }
  }
  return true;
}

}  // namespace quillet
