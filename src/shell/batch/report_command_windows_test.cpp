// The batch commands' exit statuses and messages on Windows: the statuses of the Linux build,
// the system's error number and message text, its separators and its device names.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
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
Outcome RunList(const std::vector<std::string>& args) {
  return RunCapturing(RunListCommand, args);
}
Outcome RunDiff(const std::vector<std::string>& args) {
  return RunCapturing(RunDiffCommand, args);
}

// Moves to the source tree and leaves files to the tests: those that write one use the system's
// temporary directory and remove it themselves.
class WindowsBatchCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorState error;
    ASSERT_TRUE(RealSystem().ChangeDirectory(QUILLET_SOURCE_DIR, error)) << error.message;
  }
};

TEST_F(WindowsBatchCommands, DiffPairsFilesWhicheverSeparatorPathsAreGivenWith) {
  // The first five rows compare the examples with themselves under different spellings, so a
  // difference there could come only from how the paths are paired.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"examples\\", "examples"}, 0},
      {{"examples/", "examples"}, 0},
      {{"examples", ".\\examples\\"}, 0},
      {{"examples\\ORDCUST.CLA", "examples"}, 0},  // a file against a directory: its namesake
      {{"examples/ORDCUST.CLA", "examples\\"}, 0},
      {{"examples", "src\\shell\\testdata\\diff\\new"}, 1},
  };
  for (const auto& c : cases) {
    const Outcome o = RunDiff(c.args);
    EXPECT_EQ(o.status, c.status) << c.args[0] << " " << c.args[1] << ": " << o.out << o.err;
    // A separator spelled differently must not make a file look moved either.
    if (c.status == 0) {
      EXPECT_EQ(o.out.find("moved:"), std::string::npos) << o.out;
    }
  }
}

TEST_F(WindowsBatchCommands, ShownPathsUseTheSystemsSeparatorThroughout) {
  // A path given with "/" alone is shown as given, as on Linux: the same report.
  EXPECT_NE(RunReport({"examples/ORDERS.CLA"}).out.find("File Name: examples/ORDERS.CLA\r\n"),
            std::string::npos);
  // The spellings put "/" inside the path, at its end or nowhere. The listing must hold no "/" at
  // all, so the part that was typed has to be rewritten along with the name joined to it.
  for (const char* directory : {"./examples", "src/../examples", "examples", "examples/"}) {
    const Outcome list = RunList({directory});
    EXPECT_EQ(list.status, 0) << list.err;
    // An empty listing would pass the search for "/" that follows.
    ASSERT_FALSE(list.out.empty());
    EXPECT_EQ(list.out.find('/'), std::string::npos) << list.out;
    const Outcome report = RunReport({directory});
    // Unlike the listing, the report is checked only at the separator just before the file's name.
    EXPECT_NE(report.out.find("\\ORDCUST.CLA\r\n"), std::string::npos) << directory;
    EXPECT_EQ(report.out.find("/ORDCUST.CLA"), std::string::npos) << directory;
  }
  const Outcome diff = RunDiff({"./examples", "src/shell/testdata/diff/new"});
  EXPECT_EQ(diff.status, 1);
  // "/dev/null" stands for a side without the file, as in any unified diff.
  const std::string shown = std::regex_replace(diff.out, std::regex("/dev/null"), "");
  EXPECT_EQ(shown.find('/'), std::string::npos) << diff.out;
  EXPECT_NE(shown.find("+++ src\\shell\\testdata\\diff\\new\\ORDCUST.CLA"), std::string::npos);
}

TEST_F(WindowsBatchCommands, DeviceNamesAreRefusedAsOutputFilesButNulAlone) {
  const auto scratch = std::filesystem::temp_directory_path() / "quillet-devices";
  std::filesystem::create_directories(scratch);
  // The names vary in case and extension, and one has a directory in front, since none of these
  // stops a name from meaning the device.
  const std::vector<std::string> devices = {
      "nul.txt", "COM1", "aux", "AUX.log", "lpt1.prn", "con", (scratch / "prn.txt").string(),
      "Com9.txt",
      // Windows reads a superscript digit as the digit: COM2, COM3.txt, LPT1.
      "COM\u00B2", "com\u00B3.txt", "LPT\u00B9", "conout$"};
  for (const std::string& name : devices) {
    const Outcome o = RunReport({"-o", name, "examples\\ORDERS.CLA"});
    EXPECT_EQ(o.status, 2) << name;
    EXPECT_NE(o.err.find("cannot create"), std::string::npos) << name << ": " << o.err;
    // This part of the message tells the refusal from other reasons why a file cannot be created.
    EXPECT_NE(o.err.find(", not of a file"), std::string::npos) << name << ": " << o.err;
  }
  // NUL discards what is written to it, so it is a valid output when given bare, while nul.txt
  // above is refused.
  for (const char* name : {"NUL", "nul"}) {
    const Outcome o = RunReport({"-o", name, "examples\\ORDERS.CLA"});
    EXPECT_EQ(o.status, 0) << name << ": " << o.err;
  }
  // Names that only start like a device's are files.
  for (const char* name : {"console.txt", "COM10.txt", "nullify.txt", "lpt.txt"}) {
    // COM10 has two digits and lpt none, while console and nullify run on past con and nul. The
    // files are really made, so they go into the scratch directory and not the source tree.
    const auto path = scratch / name;
    const Outcome o = RunReport({"-o", path.string(), "examples\\ORDERS.CLA"});
    EXPECT_EQ(o.status, 0) << name << ": " << o.err;
    EXPECT_TRUE(std::filesystem::exists(path)) << name;
  }
  std::filesystem::remove_all(scratch);
}

TEST_F(WindowsBatchCommands, TheHtmlPageGivesItsTimeWithANumericOffset) {
  const Outcome page = RunReport({"--format=html", "examples\\ORDERS.CLA"});
  EXPECT_EQ(page.status, 0) << page.err;
  // "1970-01-02 01:00 +0100:" would match; a zone given by its name would not.
  EXPECT_TRUE(std::regex_search(page.out, std::regex("<title>Embed report, \\d{4}-\\d\\d-\\d\\d "
                                                     "\\d\\d:\\d\\d [+-]\\d{4}:")))
      << page.out.substr(0, 400);
}

TEST_F(WindowsBatchCommands, AnOutputFileIsReplacedOnlyWhenTheRunEndsWell) {
  const auto file = std::filesystem::temp_directory_path() / "quillet-replaced.txt";
  {
    // Binary mode here and in the reading below, so that the four bytes are compared untranslated.
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("good", out);
    std::fclose(out);
  }
  // The two commands report a missing file differently, diff with 2 and list with 1. Neither may
  // touch the file that was there.
  EXPECT_EQ(RunDiff({"-o", file.string(), "examples\\ORDERS.CLA", "examples\\NOPE.CLA"}).status, 2);
  EXPECT_EQ(RunList({"-o", file.string(), "examples\\NOPE.CLA"}).status, 1);
  {
    std::FILE* in = std::fopen(file.string().c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // Room for more than four bytes lets a longer file show up in the count, and the zero fill
    // ends the string for the comparison.
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, in), 4u);
    std::fclose(in);
    EXPECT_STREQ(text, "good");
  }
  EXPECT_EQ(RunList({"-o", file.string(), "examples"}).status, 0);
  // More than the four bytes of "good", so the good run did replace the file.
  EXPECT_GT(std::filesystem::file_size(file), 4u);
  std::filesystem::remove(file);
}

// Uses no fixture, so it changes the directory itself before the relative paths are used.
TEST(WindowsReportCommand, StatusesAndMessagesNameTheSystemsError) {
  ErrorState error;
  ASSERT_TRUE(RealSystem().ChangeDirectory(QUILLET_SOURCE_DIR, error)) << error.message;

  const Outcome missing = RunReport({"examples\\NOPE.CLA"});
  EXPECT_EQ(missing.status, 1);
  // The text comes from WindowsErrorMessage, so the test does not depend on the system's wording.
  // The path stands in quotes, as QuotedName gives a name that holds a backslash.
  EXPECT_EQ(missing.err, "quillet report: 'examples\\NOPE.CLA': " + WindowsErrorMessage(2) + "\n");
  EXPECT_NE(missing.out.find("Error 2: " + WindowsErrorMessage(2)), std::string::npos);

  const Outcome nowhere = RunReport({"-o", "nowhere\\report.txt", "examples\\ORDERS.CLA"});
  EXPECT_EQ(nowhere.status, 2);
  // Error 3, path not found, and not 2 as above: here the directory is missing, not just the file.
  EXPECT_EQ(nowhere.err, "quillet report: cannot create 'nowhere\\report.txt': " +
                             WindowsErrorMessage(3) + "\n");

  // A directory stands for its *.cla files, named with the system's separator.
  const Outcome directory = RunReport({"examples"});
  EXPECT_EQ(directory.status, 0) << directory.err;
  EXPECT_NE(directory.out.find("File Name: examples\\ORDCUST.CLA\r\n"), std::string::npos);
}

}  // namespace
}  // namespace quillet
