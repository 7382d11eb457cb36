/*
 * Formats the numbered names and passes deletion and the CLATMP lookup on; the probing happens in
 * the CreateTempReport overload that takes a directory.
 */
#include "platform/output/temp_report.h"

#include <cstdio>

#include "platform/files/file_system.h"
#include "platform/os/system.h"

namespace quillet {

std::string TempReportName(long number) {
  // A name up to 99999 takes 12 characters plus the terminator.
  char name[16];
  std::snprintf(name, sizeof name, "RPT%05ld.$$$", number);
  return name;
}

bool DeleteTempReport(std::string_view path, ErrorState& error) {
  return RealSystem().DeleteFile(path, error);
}

bool CreateTempReport(TempReportFile& file, ErrorState& error) {
  return CreateTempReport(EnvironmentVariable("CLATMP"), file, error);
}

}  // namespace quillet
