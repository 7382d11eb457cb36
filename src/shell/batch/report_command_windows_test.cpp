// The batch command's exit statuses and messages on Windows: the statuses of the Linux build,
// the system's error number and message text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/windows_text.h"
#include "platform/os/system.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/command_testing.h"

namespace quillet {
namespace {

Outcome RunReport(const std::vector<std::string>& args) {
  return RunCapturing(RunReportCommand, args);
}

TEST(WindowsReportCommand, StatusesAndMessagesNameTheSystemsError) {
  ErrorState error;
  ASSERT_TRUE(RealSystem().ChangeDirectory(QUILLET_SOURCE_DIR, error)) << error.message;

  const Outcome missing = RunReport({"examples\\NOPE.CLA"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "quillet report: 'examples\\NOPE.CLA': " + WindowsErrorMessage(2) + "\n");
  EXPECT_NE(missing.out.find("Error 2: " + WindowsErrorMessage(2)), std::string::npos);

  const Outcome nowhere = RunReport({"-o", "nowhere\\report.txt", "examples\\ORDERS.CLA"});
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.err, "quillet report: cannot create 'nowhere\\report.txt': " +
                             WindowsErrorMessage(3) + "\n");

  // A directory stands for its *.cla files, named with the system's separator.
  const Outcome directory = RunReport({"examples"});
  EXPECT_EQ(directory.status, 0) << directory.err;
  EXPECT_NE(directory.out.find("File Name: examples\\ORDCUST.CLA\r\n"), std::string::npos);
}

}  // namespace
}  // namespace quillet
