/*
 * Converts text between UTF-8 and UTF-16 at the system boundary, and turns Windows error numbers
 * into the program's ErrorState. File creation depends on both: the path is widened for the call,
 * and a failure goes through the message lookup, whose UTF-16 result is narrowed again.
 */
#include "platform/base/windows_text.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/base/windows_api.h"
#include "platform/base/windows_files.h"

namespace quillet {

std::wstring Widen(std::string_view text) {
  // A length of 0 is an error to MultiByteToWideChar, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call, without a buffer, only returns the needed length; the second one converts.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Lengths differ between the encodings: é is one UTF-16 unit but two UTF-8 bytes.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::string WindowsErrorMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // Inserts are ignored because no arguments are passed for placeholders such as %1.
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // English first; a system without English messages gives its neutral ones.
  DWORD length = 0;
  for (const WORD language : {static_cast<WORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
                              static_cast<WORD>(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL))}) {
    length = FormatMessageW(flags, nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0,
                            nullptr);
    if (length != 0) break;
  }
  if (length == 0) return "Unknown error " + std::to_string(code);
  std::wstring_view message(buffer, length);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  std::string text = Narrow(message);
  // The view points into the system's buffer, so it is freed only after Narrow has copied the
  // text.
  LocalFree(buffer);
  return text;
}

void SetFromWindowsError(ErrorState& error, unsigned long code, std::string file) {
  error.Set(static_cast<int>(code), WindowsErrorMessage(code), std::move(file));
}

int CreateOutputFile(const std::string& path, ErrorState& error) {
  const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetFromWindowsError(error, GetLastError(), path);
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    // The descriptor takes over the handle only on success; here it must still be closed.
    CloseHandle(handle);
    error.SetFromErrno(EMFILE, path);
  }
  return fd;
}

}  // namespace quillet
