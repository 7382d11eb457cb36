#include "platform/base/error_state.h"

#include <cerrno>
#include <cstring>

#include "platform/base/windows_api.h"
#include "platform/base/windows_text.h"

namespace quillet {

std::string ErrnoMessage(int err) {
  // "No such file" is the one C error that shares its number with the system's, and the
  // program reports it for scans that found nothing: the system's words, as for a failed open.
  if (err == ENOENT) return WindowsErrorMessage(ERROR_FILE_NOT_FOUND);
  return std::strerror(err);
}

void ErrorState::SetFromErrno(int err, std::string new_file) {
  Set(err, ErrnoMessage(err), std::move(new_file));
}

}  // namespace quillet
