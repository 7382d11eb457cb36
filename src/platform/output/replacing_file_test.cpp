/*
 * Runs the sink on real files in a scratch directory and judges it by the bytes under the final
 * name and by the names left beside it. The fixture makes the directory before a test and removes
 * it afterwards, so a leftover temporary file shows up in Names. The tests that need permission
 * bits, symbolic links, FIFOs or signals are built only off Windows. The signal test ends a forked
 * child, because the handler under test lets the signal kill its process.
 */
#include "platform/output/replacing_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/scratch_directory.h"
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/testing/test_files.h"
#endif

namespace quillet {
namespace {

namespace fs = std::filesystem;

class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeScratchDirectory("quillet-replace-"); }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed cleanup cannot end the test run.
    fs::remove_all(dir_, ignored);
  }
  // The names in the scratch directory.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives names in no set order; sorted, they can be compared with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
  void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  fs::path dir_;
};

// What a run does with its output once the file is open, and what is left of the file.
TEST_F(ReplacingFileTest, TheOldFileStaysUntilCommitAndWhateverElseHappens) {
  enum class End { kCommit, kDiscard, kDestroy };
  const struct {
    End end;
    const char* left;
  } cases[] = {
      {End::kCommit, "new report"},
      {End::kDiscard, "good"},
      {End::kDestroy, "good"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_ / "good.txt";
    // Written again for each case, since the kCommit round leaves "new report" here.
    Put(file, "good");
    {
      // The inner scope ends before the checks below, so the destructor has run in all three
      // cases; for kDestroy it alone does the discarding.
      ReplacingFileSink sink(file.string());
      ErrorState error;
      ASSERT_TRUE(sink.Open(error)) << error.message;
      ASSERT_FALSE(sink.TemporaryPath().empty());
      EXPECT_EQ(fs::path(sink.TemporaryPath()).parent_path(), dir_);
      ASSERT_TRUE(sink.Write("new ", error));
      // Both ways of writing go to the same file in order: "new " then "rep" and "ort" make "new
      // report".
      ASSERT_TRUE(sink.WriteGathered({"rep", "ort"}, error));
      EXPECT_EQ(ReadWholeFile(file), "good");  // nothing shows before the end
      if (c.end == End::kCommit) {
        EXPECT_TRUE(sink.Commit(error)) << error.message;
      }
      if (c.end == End::kDiscard) sink.Discard();
    }
    EXPECT_EQ(ReadWholeFile(file), c.left) << static_cast<int>(c.end);
    EXPECT_EQ(Names(), std::vector<std::string>{"good.txt"}) << static_cast<int>(c.end);
  }
}

TEST_F(ReplacingFileTest, ANewFileAppearsOnlyOnCommit) {
  const fs::path file = dir_ / "new.txt";
  ReplacingFileSink sink(file.string());
  ErrorState error;
  ASSERT_TRUE(sink.Open(error));
  ASSERT_TRUE(sink.Write("x", error));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(sink.Commit(error));
  EXPECT_EQ(ReadWholeFile(file), "x");
}

TEST_F(ReplacingFileTest, ADirectoryThatIsNotThereFailsToOpenNamingTheFile) {
  const std::string file = (dir_ / "none" / "r.txt").string();
  ReplacingFileSink sink(file);
  ErrorState error;
  EXPECT_FALSE(sink.Open(error));
  // The error carries the path as given, not the hidden temporary name whose creation failed.
  EXPECT_EQ(error.file, file);
}

#ifndef _WIN32
TEST_F(ReplacingFileTest, PermissionBitsOfTheOldFileAreKeptAndANewFileFollowsTheUmask) {
  const fs::path old_file = dir_ / "kept.txt";
  Put(old_file, "old");
  ASSERT_EQ(chmod(old_file.c_str(), 0640), 0);
  // Set after the old file got its mode, and chosen so that both files should end at 0640.
  // mkostemp creates with 0600, so that result shows that Open set the bits itself.
  const mode_t mask = umask(027);
  for (const fs::path& file : {old_file, dir_ / "fresh.txt"}) {
    ReplacingFileSink sink(file.string());
    ErrorState error;
    ASSERT_TRUE(sink.Open(error));
    ASSERT_TRUE(sink.Commit(error));
  }
  umask(mask);
  struct stat status {};
  ASSERT_EQ(stat(old_file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  ASSERT_EQ(stat((dir_ / "fresh.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);  // 0666 less the umask 027
}

TEST_F(ReplacingFileTest, ASymbolicLinkIsReplacedAtItsTarget) {
  fs::create_directories(dir_ / "real");
  Put(dir_ / "real" / "r.txt", "old");
  // The link text is relative, so it has to be resolved against the link's own directory:
  // link2.txt leads to link.txt in dir_, and that to real/r.txt in dir_.
  fs::create_symlink("real/r.txt", dir_ / "link.txt");
  fs::create_symlink("link.txt", dir_ / "link2.txt");
  ReplacingFileSink sink((dir_ / "link2.txt").string());
  ErrorState error;
  ASSERT_TRUE(sink.Open(error));
  // The temporary file lies beside the end of the chain, which keeps the rename within one
  // directory.
  EXPECT_EQ(fs::path(sink.TemporaryPath()).parent_path(), dir_ / "real");
  ASSERT_TRUE(sink.Write("new", error));
  ASSERT_TRUE(sink.Commit(error));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link2.txt"));
  EXPECT_EQ(ReadWholeFile(dir_ / "real" / "r.txt"), "new");
}

TEST_F(ReplacingFileTest, DevicesAndFifosAreWrittenDirectly) {
  // Opening a FIFO for writing waits until something has it open for reading, so the reader comes
  // first.
  FifoReader fifo(dir_ / "pipe");
  ASSERT_TRUE(fifo.Ready());
  for (const std::string& path : {(dir_ / "pipe").string(), std::string("/dev/null")}) {
    ReplacingFileSink sink(path);
    ErrorState error;
    ASSERT_TRUE(sink.Open(error)) << path;
    EXPECT_TRUE(sink.TemporaryPath().empty()) << path;
    ASSERT_TRUE(sink.Write("through", error));
    ASSERT_TRUE(sink.Commit(error));
  }
  EXPECT_EQ(fifo.Finish(), "through");
  // No second name was made, and the pipe was not renamed over or removed.
  EXPECT_EQ(Names(), std::vector<std::string>{"pipe"});
}

TEST_F(ReplacingFileTest, ATerminationSignalRemovesTheTemporaryFileAndEndsTheProgram) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const fs::path file = dir_ / "good.txt";
    Put(file, "good");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ReplacingFileSink sink(file.string());
      ErrorState error;
      // _exit runs no destructors, so the sink cannot clean up here and a temporary file that is
      // gone was removed by the signal handler.
      if (!sink.Open(error) || !sink.Write("half a report", error)) _exit(3);
      // The handler unlinks the temporary file, puts the earlier action back and raises the signal
      // again, which then ends the child.
      raise(signal);
      // Reached only if the signal did not end the child; WIFSIGNALED is then false in the parent.
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    EXPECT_EQ(ReadWholeFile(file), "good") << signal;
    EXPECT_EQ(Names(), std::vector<std::string>{"good.txt"}) << signal;
  }
}

TEST_F(ReplacingFileTest, ACommittedOutputNoLongerHoldsTheSignals) {
  struct sigaction before {};
  // With a null new action, sigaction only reads the current one.
  sigaction(SIGTERM, nullptr, &before);
  {
    ReplacingFileSink sink((dir_ / "r.txt").string());
    ErrorState error;
    ASSERT_TRUE(sink.Open(error));
    ASSERT_TRUE(sink.Commit(error));
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  // Open put its own handler on SIGTERM; Commit restored the earlier one once the rename was done.
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}
#endif

}  // namespace
}  // namespace quillet
