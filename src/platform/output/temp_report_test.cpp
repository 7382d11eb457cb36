/*
 * Runs CreateTempReport against a real scratch tree in which the current directory, "work",
 * differs from the target, "shared". A file made in the wrong place or a directory not put back
 * therefore shows up as a difference between the two. The tests occupy names beforehand with
 * links, files and directories and check which number is used next and what error comes out when
 * none can be.
 */
#include "platform/output/temp_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Each test gets its own tree and starts in "work"; the process-wide current directory is saved so
// that the next test starts from where this one did.
class TempReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    dir_ = MakeScratchDirectory("quillet-tmp-");
    fs::create_directories(dir_ / "work");
    fs::create_directories(dir_ / "shared");
    fs::current_path(dir_ / "work");
  }
  void TearDown() override {
    // Leave the tree before deleting it, or the process would be left in a directory that no
    // longer exists.
    fs::current_path(saved_cwd_);
    std::error_code ignored;
    // One test takes the write permission off "shared"; without it back, remove_all could not
    // delete the entries inside.
    fs::permissions(dir_ / "shared", fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  fs::path saved_cwd_;
  fs::path dir_;
};

TEST(TempReportName, IsRptWithFiveDigits) {
  EXPECT_EQ(TempReportName(1), "RPT00001.$$$");
  EXPECT_EQ(TempReportName(123), "RPT00123.$$$");
  EXPECT_EQ(TempReportName(99999), "RPT99999.$$$");
}

// The link has a real target, so following it would show as changed contents of victim.txt. The
// report must land in number 2 and the link must survive as a link.
TEST_F(TempReportTest, PlantedLinkIsNotFollowedAndTheNextNameIsUsed) {
  const fs::path victim = dir_ / "victim.txt";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, dir_ / "shared" / "RPT00001.$$$");

  TempReportFile file;
  ErrorState error;
  ASSERT_TRUE(CreateTempReport((dir_ / "shared").string(), file, error)) << error.message;
  EXPECT_EQ(file.path, (dir_ / "shared" / "RPT00002.$$$").string());
  ASSERT_TRUE(file.output.Write("report\r\n", error));
  ASSERT_TRUE(file.output.Close(error));

  EXPECT_EQ(ReadWholeFile(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(dir_ / "shared" / "RPT00001.$$$"));
  EXPECT_EQ(ReadWholeFile(file.path), "report\r\n");
  // Masking with perms::all leaves the nine access bits and the set-id and sticky bits, so the
  // comparison demands exactly mode 0600.
  EXPECT_EQ(fs::status(file.path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::current_path(), dir_ / "work") << "the directory is put back";
}

// Three kinds of occupant take numbers 1 to 3. An open that followed the dangling link would
// create "nowhere", hence the check that it still does not exist.
TEST_F(TempReportTest, DanglingLinkAndExistingFilesAreSkipped) {
  fs::create_symlink(dir_ / "nowhere", dir_ / "shared" / "RPT00001.$$$");
  std::ofstream(dir_ / "shared" / "RPT00002.$$$") << "earlier";
  fs::create_directory(dir_ / "shared" / "RPT00003.$$$");
  TempReportFile file;
  ErrorState error;
  ASSERT_TRUE(CreateTempReport((dir_ / "shared").string(), file, error));
  EXPECT_EQ(fs::path(file.path).filename(), "RPT00004.$$$");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_EQ(ReadWholeFile(dir_ / "shared" / "RPT00002.$$$"), "earlier");
}

// The cases share one tree and their files stay, so the numbers run on: four spellings of "shared"
// use 1 to 4, while the two blank ones start again at 1 in "work". Trailing blanks are clipped
// before the slash is looked for, so "shared/  " gains no second slash.
TEST_F(TempReportTest, PathIsFormedWithOneSlash) {
  struct Case {
    std::string temp_dir;
    std::string path;
  } cases[] = {
      {(dir_ / "shared").string(), (dir_ / "shared").string() + "/RPT00001.$$$"},
      {(dir_ / "shared").string() + "/", (dir_ / "shared").string() + "/RPT00002.$$$"},
      {(dir_ / "shared").string() + "/  ", (dir_ / "shared").string() + "/RPT00003.$$$"},
      {"../shared", "../shared/RPT00004.$$$"},
      {"", "RPT00001.$$$"},
      {"   ", "RPT00002.$$$"},
  };
  for (const Case& c : cases) {
    TempReportFile file;
    ErrorState error;
    ASSERT_TRUE(CreateTempReport(c.temp_dir, file, error))
        << "'" << c.temp_dir << "': " << error.message;
    EXPECT_EQ(file.path, c.path) << "'" << c.temp_dir << "'";
    EXPECT_TRUE(fs::exists(file.path)) << "the path leads to the file from the current directory";
  }
}

// ScopedEnv sets CLATMP for this test, and the overload without a directory has to pick it up.
TEST_F(TempReportTest, EnvironmentNamesTheDirectory) {
  const ScopedEnv clatmp("CLATMP", (dir_ / "shared").string());
  TempReportFile file;
  ErrorState error;
  const bool made = CreateTempReport(file, error);
  ASSERT_TRUE(made);
  EXPECT_EQ(file.path, (dir_ / "shared").string() + "/RPT00001.$$$");
}

// The first two cases fail on entering the directory, the third on creating a file in it. In each,
// the output must stay closed and the current directory must be "work" again.
TEST_F(TempReportTest, DirectoryThatCannotBeUsedIsAClearError) {
  const std::string missing = (dir_ / "no-such-dir").string();
  const std::string plain_file = (dir_ / "work" / "file").string();
  std::ofstream(plain_file) << "x";
  // A directory that takes no new files, whoever runs the test.
  fs::permissions(dir_ / "shared", fs::perms::owner_read | fs::perms::owner_exec);
  // Permission bits do not stop a privileged user, so access() tells whether they hold here. If
  // not, /proc stands in: it can be entered, but creating a file there gives ENOENT instead of
  // EACCES.
  const bool bits_hold = access((dir_ / "shared").c_str(), W_OK) != 0;
  const std::string read_only = bits_hold ? (dir_ / "shared").string() : "/proc";

  struct Case {
    std::string temp_dir;
    int code;
  } cases[] = {{missing, ENOENT}, {plain_file, ENOTDIR}, {read_only, bits_hold ? EACCES : ENOENT}};
  for (const Case& c : cases) {
    TempReportFile file;
    ErrorState error;
    EXPECT_FALSE(CreateTempReport(c.temp_dir, file, error)) << c.temp_dir;
    EXPECT_EQ(error.code, c.code) << c.temp_dir << ": " << error.message;
    EXPECT_FALSE(file.output.IsOpen());
    EXPECT_EQ(fs::current_path(), dir_ / "work");
  }
  EXPECT_FALSE(fs::exists(dir_ / "work" / "RPT00001.$$$")) << "nothing is made elsewhere instead";
}

// With numbers 1 to 3 taken and 3 as the limit, the loop runs out with EEXIST still in hand, and
// the message names the last number tried.
TEST_F(TempReportTest, ProbingStopsAtTheLastNumber) {
  for (long n = 1; n <= 3; ++n) std::ofstream(dir_ / "shared" / TempReportName(n)) << "taken";
  TempReportFile file;
  ErrorState error;
  EXPECT_FALSE(CreateTempReport((dir_ / "shared").string(), file, error, 3));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_EQ(error.message, "No free temporary report name up to RPT00003.$$$");
  EXPECT_EQ(fs::current_path(), dir_ / "work");
}

}  // namespace
}  // namespace quillet
