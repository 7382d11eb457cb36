// The temporary report file of a report shown on screen: "RPT" + five digits + ".$$$" in the
// directory named by CLATMP, or in the current directory when CLATMP is blank.
//
// Every probed name is created at once, exclusively, without following a link, readable and
// writable by the user alone; a name that exists in any form moves on to the next number, so
// nothing planted in a shared directory is followed or overwritten.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/error_state.h"
#include "platform/output/devices.h"

namespace quillet {

struct TempReportFile {
  std::string path;     // CLATMP + "/" (unless it ends in "/") + name; the bare name without CLATMP
  OutputDevice output;  // open on the created file: the report is written through it
};

inline constexpr long kLastTempNumber = 99999;

// The name tried for `number`: "RPT00001.$$$" for 1.
std::string TempReportName(long number);

// Creates the file in `temp_dir` (blank: the current directory), which is made current while
// probing and put back afterwards. Fails with `error` set, and nothing created, when the
// directory cannot be made current, when a name cannot be created for any other reason than
// existing, or when every number up to `last_number` is taken.
bool CreateTempReport(std::string_view temp_dir, TempReportFile& file, ErrorState& error,
                      long last_number = kLastTempNumber);

// The same with CLATMP from the environment.
bool CreateTempReport(TempReportFile& file, ErrorState& error);

// Removes the temporary report file `path`; false with `error` set.
bool DeleteTempReport(std::string_view path, ErrorState& error);

}  // namespace quillet
