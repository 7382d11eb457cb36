#include "platform/os/open_files.h"

#include <stdio.h>

namespace quillet {

// Files are read through handles, which have no limit that a run comes near; the C runtime's
// descriptors are the nearest.
int FilesThatMayBeOpened() {
  return _getmaxstdio();
}

}  // namespace quillet
