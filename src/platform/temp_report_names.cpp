/*
 * Formats the numbered report names and forwards creation with CLATMP and deletion to the
 * functions that do the work.
 */
#include <cstdio>

#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/temp_report.h"

namespace quillet {

std::string TempReportName(long number) {
  char name[16];
  // Pads with zeros: 123 becomes "RPT00123.$$$".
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
