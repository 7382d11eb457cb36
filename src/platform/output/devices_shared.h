// The parts of the output devices that both systems share; each system's devices file gives
// the rest (port paths, opening, writing, the default printer).
#pragma once

#include <string>
#include <string_view>

#include "platform/base/error_state.h"

namespace quillet {

// Whether `name` is blank once its trailing blanks are clipped.
bool IsBlankName(std::string_view name);

// "LPT" or "COM" and the digit; 0 when `name` is no port name.
char PortDigit(std::string_view name, std::string_view prefix);

// The readiness of a device or file path; a file the output may create is ready when it could
// be created. Given by each system's devices file.
bool PathReady(const std::string& path, bool may_create, ErrorState& error);

}  // namespace quillet
