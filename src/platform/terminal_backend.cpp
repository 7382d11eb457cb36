/*
 * Reports ENOTTY through `error` and returns null instead of a backend.
 */
#include <cerrno>

#include "platform/backend.h"

namespace quillet {

std::unique_ptr<DisplayBackend> MakeTerminalBackend(ErrorState& error) {
  error.Set(ENOTTY, "no terminal support in this build");
  return nullptr;
}

}  // namespace quillet
