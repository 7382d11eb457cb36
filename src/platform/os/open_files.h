// How many more files the process may open now, under its limit on open descriptors.
#pragma once

namespace quillet {

// The descriptors left under the process's limit, counted now; a large number when the limit
// is far off.
int FilesThatMayBeOpened();

}  // namespace quillet
