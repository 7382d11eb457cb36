/*
 * Tests name matching, directory scans and the source-file walk. Links and FIFOs are tried on real
 * files in a scratch directory, which the fixture builds anew for each test and removes
 * afterwards. The order of a walk and its handling of an unreadable directory are tried on an
 * in-memory system, where a listing can be made to fail at will.
 */
#include "platform/files/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/os/in_memory_system.h"
#include "platform/testing/test_files.h"

namespace quillet {
namespace {

TEST(MatchesMask, IsACaseInsensitiveWildcardMatch) {
  // A star may stand for nothing, so ".cla" matches "*.cla": leaving hidden names out is the
  // scan's work, not the matcher's. "README" matches "*.*" although it has no dot.
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"MAIN.CLA", "*.cla", true},  {"main.cla", "*.cla", true},      {"Main.Cla", "*.cla", true},
      {"main.clw", "*.cla", false}, {"main.cla.bak", "*.cla", false}, {"x.cla", "?.cla", true},
      {"xy.cla", "?.cla", false},   {".cla", "*.cla", true},          {"README", "*.*", true},
      {"a.b.cla", "*.cla", true},   {"cla", "*.cla", false},          {"ab", "a*b*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

class DirectoryScanTest : public ::testing::Test {
 protected:
  // Holds one of each kind a scan must tell apart: names in either case, another extension, a
  // hidden file and a hidden directory, a subdirectory, a link to a file and a link that leads
  // nowhere.
  void SetUp() override {
    root_ = MakeScratchDirectory("quillet-scan-");
    std::filesystem::create_directories(root_ / "Sub");
    std::filesystem::create_directories(root_ / ".hidden");
    for (const char* f : {"A.CLA", "b.cla", "c.txt", ".h.cla"}) std::ofstream(root_ / f) << "x";
    std::filesystem::create_symlink(root_ / "nowhere", root_ / "dangling.cla");
    std::filesystem::create_symlink(root_ / "b.cla", root_ / "link.cla");
  }
  // remove_all deletes a symbolic link itself and does not follow it.
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Returns the names sorted, since a scan promises no order, with "dir:" before each directory. A
  // First that fails gives an empty list, so tests of the error call DirectoryScan themselves.
  std::vector<std::string> Scan(const std::string& mask, std::uint8_t attributes) {
    std::vector<std::string> names;
    DirectoryScan scan;
    DirectoryEntry entry;
    ErrorState error;
    // First already delivers an entry, so the body runs before Next is called.
    for (bool ok = scan.First((root_ / mask).string(), attributes, error, entry); ok;
         ok = scan.Next(entry))
      names.push_back((entry.IsDirectory() ? "dir:" : "") + entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path root_;
};

TEST_F(DirectoryScanTest, ListsMatchingRegularFilesAndLinksToThem) {
  // "dangling.cla" and ".h.cla" match the mask as well, but one leads nowhere and the other is
  // hidden.
  EXPECT_EQ(Scan("*.cla", kNormalFiles), (std::vector<std::string>{"A.CLA", "b.cla", "link.cla"}));
}

TEST_F(DirectoryScanTest, WithDirectoriesListsSubdirectoriesButNoHiddenEntries) {
  EXPECT_EQ(Scan("*.*", kFilesAndDirectories),
            (std::vector<std::string>{"A.CLA", "b.cla", "c.txt", "dir:Sub", "link.cla"}));
}

TEST_F(DirectoryScanTest, NothingFoundIsAnError) {
  DirectoryScan scan;
  DirectoryEntry entry;
  ErrorState error;
  EXPECT_FALSE(scan.First((root_ / "*.none").string(), kNormalFiles, error, entry));
  EXPECT_EQ(error.code, 2);
  EXPECT_FALSE(scan.First((root_ / "missing" / "*.*").string(), kNormalFiles, error, entry));
  // A missing directory gives the same code 2 as a mask without matches, so the code alone cannot
  // tell the two apart; DirectoryRead can.
  EXPECT_EQ(error.code, 2);
  EXPECT_EQ(error.message, "No such file or directory");
}

TEST_F(DirectoryScanTest, TellsAnUnreadableDirectoryFromOneWithoutMatches) {
  DirectoryScan scan;
  DirectoryEntry entry;
  ErrorState error;
  EXPECT_FALSE(scan.First((root_ / "*.none").string(), kNormalFiles, error, entry));
  EXPECT_TRUE(scan.DirectoryRead());
  EXPECT_FALSE(scan.First((root_ / "missing" / "*.*").string(), kNormalFiles, error, entry));
  EXPECT_FALSE(scan.DirectoryRead());
  // The same scan object is used again after a failure: First sets the flag afresh on each call.
  EXPECT_TRUE(scan.First((root_ / "*.*").string(), kNormalFiles, error, entry));
  EXPECT_TRUE(scan.DirectoryRead());
}

TEST(FindSourceFiles, FilesInByteOrderThenEachSubdirectory) {
  InMemorySystem system;
  // Puts the in-memory system in the place of the real one for this test. It is declared after
  // `system`, so it goes first at the end of the scope.
  ScopedSystem in_use(system);
  for (const char* path : {"/app/b.cla", "/app/A.CLA", "/app/notes.txt", "/app/.x.cla",
                           "/app/z/Z.CLA", "/app/lib/c.Cla", "/app/lib/deep/d.cla",
                           "/app/.hidden/e.cla", "/app/locked/f.cla", "/app/dir.cla/g.cla"}) {
    // Directories come into being through the paths of their files. "dir.cla" is one whose own
    // name matches the mask; it must be entered, not listed as a file.
    system.AddFile(path, "");
  }
  system.AddOther("/app/fifo.cla");
  // 13 is EACCES, whose message "Permission denied" is expected below.
  system.FailListing("/app/locked", 13);

  const SourceFiles top = FindSourceFiles("/app", "*.cla", false);
  EXPECT_EQ(top.files, (std::vector<std::string>{"/app/A.CLA", "/app/b.cla"}));
  // Without recursion "/app/locked" is never listed, so its failure does not show.
  EXPECT_TRUE(top.unreadable.empty());

  // The "/" at the end must not be doubled in the names found.
  const SourceFiles all = FindSourceFiles("/app/", "*.cla", true);
  EXPECT_EQ(all.files,
            (std::vector<std::string>{"/app/A.CLA", "/app/b.cla", "/app/dir.cla/g.cla",
                                      "/app/lib/c.Cla", "/app/lib/deep/d.cla", "/app/z/Z.CLA"}));
  ASSERT_EQ(all.unreadable.size(), 1u);
  EXPECT_EQ(all.unreadable[0].file, "/app/locked");
  EXPECT_EQ(all.unreadable[0].message, "Permission denied");

  EXPECT_EQ(FindSourceFiles("/app", "*.TXT", true).files,
            (std::vector<std::string>{"/app/notes.txt"}));
  // A starting directory that is missing is reported like any other unreadable one. at(0) throws,
  // and so fails the test, if nothing was recorded.
  EXPECT_EQ(FindSourceFiles("/nowhere", "*.cla", true).unreadable.at(0).code, 2);
}

#ifndef _WIN32
// The dialog's listing keeps them out; a walk names each for what it is.
TEST_F(DirectoryScanTest, AWalkSkipsWhatMatchesButIsNoFileNamingEach) {
  ASSERT_EQ(mkfifo((root_ / "pipe.cla").c_str(), 0600), 0);
  // The link points to itself, so following it never reaches a file; it is reported as broken,
  // like one whose target is missing.
  std::filesystem::create_symlink("loop.cla", root_ / "loop.cla");
  std::filesystem::create_symlink(root_ / "nowhere", root_ / "Sub" / "gone.cla");
  std::filesystem::create_symlink(root_ / "nowhere", root_ / "gone.txt");  // no match
  EXPECT_EQ(Scan("*.cla", kNormalFiles), (std::vector<std::string>{"A.CLA", "b.cla", "link.cla"}));

  const SourceFiles found = FindSourceFiles(root_.string(), "*.cla", true);
  // The three are A.CLA, b.cla and link.cla, the same as the scan finds.
  EXPECT_EQ(found.files.size(), 3u);
  EXPECT_TRUE(found.unreadable.empty());
  std::vector<std::pair<std::string, std::string>> skipped;
  for (const ErrorState& s : found.skipped) {
    // Made relative to the scratch directory, whose name the expected list cannot know.
    skipped.emplace_back(std::filesystem::path(s.file).lexically_relative(root_).string(),
                         s.message);
  }
  // The top directory's names come first in byte order, then those of Sub, as the walk goes down
  // only after finishing a directory. "gone.txt" is broken too but does not match the mask.
  EXPECT_EQ(skipped, (std::vector<std::pair<std::string, std::string>>{
                         {"dangling.cla", "a broken symbolic link"},
                         {"loop.cla", "a broken symbolic link"},
                         {"pipe.cla", "a FIFO, not a source file"},
                         {"Sub/gone.cla", "a broken symbolic link"},
                     }));
}
#endif

TEST(FileSystem, ChangeDirectoryFailureSetsErrnoAndMessage) {
  ErrorState error;
  const std::string before = CurrentDirectory(error);
  EXPECT_FALSE(ChangeDirectory("/nonexistent-quillet-dir", error));
  EXPECT_EQ(error.code, 2);
  EXPECT_EQ(error.file, "/nonexistent-quillet-dir");
  // A failed change must leave the current directory as it was.
  EXPECT_EQ(CurrentDirectory(error), before);
}

}  // namespace
}  // namespace quillet
