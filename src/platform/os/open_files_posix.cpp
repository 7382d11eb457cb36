/*
 * Probes each descriptor number below the soft limit with fcntl and subtracts those in use: a
 * limit of 256 with 5 open below it gives 251.
 */
#include "platform/os/open_files.h"

#include <fcntl.h>
#include <sys/resource.h>

namespace quillet {

int FilesThatMayBeOpened() {
  constexpr rlim_t kFarOff = 4096;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > kFarOff) {
    return static_cast<int>(kFarOff);
  }
  const int last = static_cast<int>(limit.rlim_cur);
  int open = 0;
  for (int fd = 0; fd < last; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) ++open;
  }
  return last - open;
}

}  // namespace quillet
