/*
 * Words errno values through the C library and stores them in an ErrorState.
 */
#include "platform/base/error_state.h"

#include <locale.h>

#include <cstring>

namespace quillet {

std::string ErrnoMessage(int err) {
  // Made once, at the first call, and kept; if that fails, strerror answers in the current locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c_locale != static_cast<locale_t>(0)) return strerror_l(err, c_locale);
  return std::strerror(err);
}

void ErrorState::SetFromErrno(int err, std::string new_file) {
  Set(err, ErrnoMessage(err), std::move(new_file));
}

}  // namespace quillet
