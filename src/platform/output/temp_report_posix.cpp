/*
 * Probes numbered names with an exclusive open from inside the target directory, then hands the
 * descriptor to the caller's OutputDevice. The working directory belongs to the whole process, so
 * it is changed back before the outcome is examined, on success and failure alike.
 */
#include "platform/output/temp_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/fixed_text.h"
#include "platform/files/file_system.h"
#include "platform/os/system.h"

namespace quillet {

bool CreateTempReport(std::string_view temp_dir, TempReportFile& file, ErrorState& error,
                      long last_number) {
  const std::string dir(Clipped(temp_dir));
  std::string saved_dir;
  if (!dir.empty()) {
    saved_dir = RealSystem().CurrentDirectory(error);
    if (error.Failed()) return false;
    // Probing elsewhere would create the file where the path does not lead.
    if (!RealSystem().ChangeDirectory(dir, error)) return false;
  }

  int fd = -1;
  std::string name;
  // Starting from EEXIST makes a last_number below 1 report that no name is free.
  int err = EEXIST;
  for (long number = 1; number <= last_number; ++number) {
    name = TempReportName(number);
    fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0) break;
    // Copied at once, because changing the directory back may overwrite errno before it is
    // reported.
    err = errno;
    if (err != EEXIST) break;
  }

  // A separate state keeps the way back from altering the caller's error.
  ErrorState restore_error;
  if (!dir.empty()) RealSystem().ChangeDirectory(saved_dir, restore_error);

  if (fd < 0) {
    if (err == EEXIST) {
      error.Set(EEXIST, "No free temporary report name up to " + TempReportName(last_number),
                dir.empty() ? "." : dir);
    } else {
      error.SetFromErrno(err, dir.empty() ? name : dir + "/" + name);
    }
    return false;
  }

  if (dir.empty()) {
    file.path = name;
  } else {
    file.path = dir.ends_with('/') ? dir + name : dir + "/" + name;
  }
  file.output.Adopt(fd, file.path);
  error.Clear();
  return true;
}

}  // namespace quillet
