/*
 * Runs the built program as a child process through the shell and checks its exit status and
 * standard error for start-ups that fail. RunQuillet captures both in scratch files and reads them
 * back before the scratch directory goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/test_files.h"

namespace {

struct ProgramRun {
  int status;
  std::string err;
};

// Runs the program without a terminal; status and standard error through files.
ProgramRun RunQuillet(const std::string& arguments) {
  // Without the variable the shell looks for "quillet" on its search path.
  const char* binary = std::getenv("QUILLET_BINARY");
  const quillet::ScopedScratchDirectory scratch("quillet-interactive-");
  const std::string base = scratch / "run";
  // `arguments` is left unquoted so that ". ." reaches the program as two words.
  const std::string command = "'" + std::string(binary ? binary : "quillet") + "' " + arguments +
                              " </dev/null >/dev/null 2>'" + base + ".err'; echo $? >'" + base +
                              ".status'";
  // The shell ends with echo, so 0 here means that the status was recorded, not that the program
  // succeeded.
  EXPECT_EQ(std::system(command.c_str()), 0);
  ProgramRun run{};
  std::ifstream(base + ".status") >> run.status;
  std::stringstream err;
  err << std::ifstream(base + ".err").rdbuf();
  run.err = err.str();
  return run;
}

TEST(InteractiveTest, ADirectoryThatCannotBeEnteredIsReported) {
  const ProgramRun run = RunQuillet("/no/such/directory");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "quillet: cannot enter directory '/no/such/directory': No such file or directory\n");
}

TEST(InteractiveTest, WithoutATerminalItSaysSoAndExits2) {
  const ProgramRun run = RunQuillet(".");
  EXPECT_EQ(run.status, 2);
  // Only the start is compared, as the reason after it comes from the back end.
  EXPECT_NE(run.err.find("quillet: cannot start the interactive program"), std::string::npos)
      << run.err;
}

TEST(InteractiveTest, MoreThanOneDirectoryIsAUsageError) {
  const ProgramRun run = RunQuillet(". .");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "quillet: too many arguments\nTry 'quillet --help' for more information.\n");
}

}  // namespace
