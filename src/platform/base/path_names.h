// The system's path separator and roots: "/" on Linux; "\" on Windows (where "/" also
// separates), with roots such as "C:\" and "\\server\share\".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace quillet {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

constexpr bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// The length of the root that `path` starts with, its separator included: 1 for "/"; on
// Windows 3 for "C:\", 2 for "C:" (the drive's current directory) and the length of
// "\\server\share\" for a UNC path; 0 for a relative path.
constexpr std::size_t RootLength(std::string_view path) {
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':') {
    return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    std::size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !IsPathSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
#endif
  return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

// Whether `path` is a root alone ("/", "C:\").
constexpr bool IsRootPath(std::string_view path) {
  return !path.empty() && RootLength(path) == path.size() && IsPathSeparator(path.back());
}

// The position of the last separator in `path`, or npos.
constexpr std::size_t LastSeparator(std::string_view path) {
  for (std::size_t at = path.size(); at > 0; --at) {
    if (IsPathSeparator(path[at - 1])) return at - 1;
  }
  return std::string_view::npos;
}

// Whether `stem`, a name without its extension in capitals, is one that Windows keeps for a
// device: CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM or LPT with a digit or a superscript
// 1, 2 or 3 (as UTF-8), which Windows takes for COM1 to COM3 and LPT1 to LPT3.
inline bool IsWindowsDeviceStem(std::string_view stem) {
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == device) return true;
  }
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  const std::string_view number = stem.substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\u00B9" ||
         number == "\u00B2" || number == "\u00B3";
}

// The device that the last part of `path` names whatever its directory and extension, as
// Windows reads "nul.txt" or "C:\out\COM1.log" (IsWindowsDeviceStem, in any case, trailing
// dots and blanks ignored); empty for a file's name.
inline std::string WindowsDeviceName(std::string_view path) {
  const std::size_t separator = LastSeparator(path);
  std::string stem(path.substr(separator == std::string_view::npos ? 0 : separator + 1));
  const std::size_t drive = stem.size() >= 2 && stem[1] == ':' ? 2 : 0;
  stem = stem.substr(drive, stem.find_first_of(".:", drive) - drive);
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return IsWindowsDeviceStem(stem) ? stem : std::string();
}

// `path` with the system's separator alone: on Windows every "/" written as "\\"; unchanged
// elsewhere. For comparing names below a directory.
inline std::string WithSystemSeparators(std::string path) {
#ifdef _WIN32
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

// `path` as it is shown: on Windows a path that holds a "\\" (given so, or a name joined to a
// directory given with "/") has "\\" throughout; one given with "/" alone keeps it, so that the
// same arguments give the same report on every system.
inline std::string UnmixedSeparators(std::string path) {
#ifdef _WIN32
  if (path.find('\\') != std::string::npos) return WithSystemSeparators(std::move(path));
#endif
  return path;
}

}  // namespace quillet
