#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <random>
#include <string>

#include "platform/base/path_names.h"
#include "platform/base/windows_api.h"
#include "platform/base/windows_files.h"
#include "platform/base/windows_text.h"
#include "platform/output/replacing_file_system.h"

namespace quillet::replacing_file_system {
namespace {

// The temporary file that Ctrl+C, Ctrl+Break or a closed console removes. The file is open
// with FILE_SHARE_DELETE, so that deleting it while it is written is allowed: it goes when the
// ending process closes it.
wchar_t g_guarded_path[32768];
std::atomic<bool> g_guarding = false;
bool g_handler_installed = false;

BOOL WINAPI RemoveGuardedFile(DWORD) {
  if (g_guarding.exchange(false)) DeleteFileW(g_guarded_path);
  return FALSE;  // the next handler ends the program as it would have
}

void Guard(const std::wstring& path) {
  if (path.size() >= std::size(g_guarded_path)) return;
  g_guarding = false;
  std::wmemcpy(g_guarded_path, path.c_str(), path.size() + 1);
  g_guarding = true;
  if (!g_handler_installed) g_handler_installed = SetConsoleCtrlHandler(RemoveGuardedFile, TRUE);
}

void Unguard() {
  g_guarding = false;
}

// A device, a pipe or another name of the system's namespaces: written directly.
bool IsSystemName(const std::string& path) {
  return path.starts_with("\\\\.\\") || path.starts_with("\\\\?\\") || path.starts_with("//./");
}

}  // namespace

int OpenReplacement(const std::string& path, std::string& target, std::string& temporary,
                    OpenFailure& failure, ErrorState& error) {
  target = path;
  failure = OpenFailure::kCreate;
  temporary.clear();
  // A report sent to a device by a name that looks like a file's is lost; NUL alone stays the
  // null device, the one such name a script writes on purpose.
  const std::string device = WindowsDeviceName(path);
  const std::size_t separator = LastSeparator(path);
  const std::string last = path.substr(separator == std::string::npos ? 0 : separator + 1);
  const bool null_device = device == "NUL" && (last == "NUL" || last == "nul" || last == "Nul");
  if (!device.empty() && !null_device && !path.starts_with("\\\\.\\")) {
    error.Set(EINVAL, "the name of the device " + device + ", not of a file", path);
    return -1;
  }
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  if (null_device || IsSystemName(path) ||
      (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    return CreateOutputFile(path, error);
  }
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // A file its owner protected is refused, as the shell's '>' refuses it.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    failure = OpenFailure::kWrite;
    error.SetFromErrno(EACCES, path);
    return -1;
  }
  const std::string directory =
      separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  const std::string base = separator == std::string::npos ? path : path.substr(separator + 1);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06x", static_cast<unsigned>(random() & 0xFFFFFF));
    const std::string name = directory + "." + base + suffix;
    const std::wstring wide = Widen(name);
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      if (exists) failure = OpenFailure::kTemporary;
      SetFromWindowsError(error, code, path);
      return -1;
    }
    Guard(wide);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      DeleteFileW(wide.c_str());
      Unguard();
      error.SetFromErrno(EMFILE, path);
      return -1;
    }
    temporary = name;
    return fd;
  }
  SetFromWindowsError(error, ERROR_FILE_EXISTS, path);
  return -1;
}

bool PutInPlace(const std::string& path, const std::string& temporary, const std::string& target,
                ErrorState& error) {
  if (!MoveFileExW(Widen(temporary).c_str(), Widen(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    SetFromWindowsError(error, GetLastError(), path);
    return false;
  }
  Unguard();
  return true;
}

void RemoveTemporary(const std::string& temporary) {
  DeleteFileW(Widen(temporary).c_str());
  Unguard();
}

}  // namespace quillet::replacing_file_system
