/*
 * Probes numbered names with CreateFileW on the directory prefix plus the name, so the current
 * directory is never changed. The handle that wins is turned into a C descriptor, which the
 * caller's OutputDevice adopts under the same path that the caller receives.
 */
#include "platform/output/temp_report.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/base/fixed_text.h"
#include "platform/base/path_names.h"
#include "platform/base/windows_api.h"
#include "platform/base/windows_text.h"
#include "platform/files/file_system.h"
#include "platform/os/system.h"

namespace quillet {

bool CreateTempReport(std::string_view temp_dir, TempReportFile& file, ErrorState& error,
                      long last_number) {
  const std::string dir(Clipped(temp_dir));
  std::string prefix;
  // A bare drive gets no backslash: "C:" gives "C:RPT00001.$$$", in that drive's current
  // directory, where "C:\" would mean its root.
  if (!dir.empty()) prefix = IsPathSeparator(dir.back()) || dir.back() == ':' ? dir : dir + '\\';
  if (!dir.empty() && RealSystem().KindOf(dir) != FileKind::kDirectory) {
    SetFromWindowsError(error, ERROR_PATH_NOT_FOUND, dir);
    return false;
  }

  // CREATE_NEW: a name that exists in any form, a link included, moves on to the next number.
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string name;
  DWORD code = ERROR_FILE_EXISTS;
  for (long number = 1; number <= last_number; ++number) {
    name = TempReportName(number);
    handle = CreateFileW(Widen(prefix + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle != INVALID_HANDLE_VALUE) break;
    code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
      error.Set(EEXIST, "No free temporary report name up to " + TempReportName(last_number),
                dir.empty() ? "." : dir);
    } else {
      SetFromWindowsError(error, code, prefix + name);
    }
    return false;
  }
  // Binary mode keeps "\r\n" from becoming "\r\r\n". On success the descriptor owns the handle,
  // and closing it closes both.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    // Ownership has not passed on, so the handle is closed here and the empty file removed, since
    // a failure must leave nothing created.
    CloseHandle(handle);
    DeleteFileW(Widen(prefix + name).c_str());
    error.SetFromErrno(EMFILE, prefix + name);
    return false;
  }
  file.path = prefix + name;
  file.output.Adopt(fd, file.path);
  error.Clear();
  return true;
}

}  // namespace quillet
