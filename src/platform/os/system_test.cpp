/*
 * Runs one set of expectations against two implementations of SystemInterface, the operating
 * system's and the one in memory, so that code tested on the second can rely on the first behaving
 * alike. A bool parameter picks the Tree in SetUp; a test then creates files through the tree and
 * asks about them through system(), using full names from Path(). Error codes are compared as
 * plain errno numbers. The tests at the end stand outside this scheme and cover what belongs to
 * one implementation, or to ScopedSystem, alone.
 */
#include "platform/os/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/in_memory_system.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// A tree of files that one implementation of the system sees, under Root().
class Tree {
 public:
  virtual ~Tree() = default;
  virtual SystemInterface& System() = 0;
  virtual std::string Root() const = 0;
  virtual void File(const std::string& name, const std::string& bytes) = 0;
  virtual void Directory(const std::string& name) = 0;
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
};

// The tree on disk: a scratch directory that the destructor deletes with all it holds.
class RealTree final : public Tree {
 public:
  // The root is made canonical because the tests compare CurrentDirectory() with Root() as text,
  // and a scratch directory reached through a symbolic link would be reported under another name.
  RealTree() : root_(fs::canonical(MakeScratchDirectory("quillet-system-"))) {}
  ~RealTree() override { fs::remove_all(root_); }
  SystemInterface& System() override { return RealSystem(); }
  std::string Root() const override { return root_.string(); }
  void File(const std::string& name, const std::string& bytes) override {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the system is asked about them. Binary mode keeps line ends as given.
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  void Directory(const std::string& name) override { fs::create_directories(root_ / name); }

 private:
  // Declared before root_, so it is constructed before the scratch directory is made and destroyed
  // after root_. The working directory belongs to the whole process, and a test here changes it.
  ScopedCurrentDirectory saved_cwd_;
  fs::path root_;
};

class MemoryTree final : public Tree {
 public:
  // The root must be there before a test lists it or changes back to it, as the scratch directory
  // is for RealTree.
  MemoryTree() { system_.AddDirectory(Root()); }
  SystemInterface& System() override { return system_; }
  std::string Root() const override { return "/home/user"; }
  void File(const std::string& name, const std::string& bytes) override {
    system_.AddFile(Path(name), bytes);
  }
  void Directory(const std::string& name) override { system_.AddDirectory(Path(name)); }

 private:
  InMemorySystem system_;
};

// The same contract, checked on the real system and on the one in memory.
class SystemContractTest : public ::testing::TestWithParam<bool> {
 protected:
  // Each test gets a new tree, so no file or working directory carries over from another test.
  void SetUp() override {
    if (GetParam()) {
      tree_ = std::make_unique<RealTree>();
    } else {
      tree_ = std::make_unique<MemoryTree>();
    }
  }
  SystemInterface& system() { return tree_->System(); }
  std::unique_ptr<Tree> tree_;
};

// Ten bytes through a block of four come as 4, 4, 2 and then 0 for the end. After the third read
// the block holds "8967", the last two bytes left from the read before, so only the returned count
// may be used.
TEST_P(SystemContractTest, ReadsAFileInBlocksAndRewinds) {
  tree_->File("a.cla", "0123456789");
  ErrorState error;
  const std::unique_ptr<ReadableFile> file = system().OpenForReading(tree_->Path("a.cla"), error);
  ASSERT_NE(file, nullptr) << error.message;
  EXPECT_EQ(file->Size(), 10);
  char block[4];
  ASSERT_EQ(file->Read(block, sizeof block, error), 4);
  EXPECT_EQ(std::string(block, 4), "0123");
  EXPECT_EQ(file->Read(block, sizeof block, error), 4);
  EXPECT_EQ(file->Read(block, sizeof block, error), 2);
  EXPECT_EQ(std::string(block, 2), "89");
  EXPECT_EQ(file->Read(block, sizeof block, error), 0);
  ASSERT_TRUE(file->Rewind(error));
  EXPECT_EQ(file->Read(block, sizeof block, error), 4);
  EXPECT_EQ(std::string(block, 4), "0123");
}

TEST_P(SystemContractTest, RefusesToOpenWhatIsNoRegularFile) {
  tree_->Directory("sub.cla");
  const struct {
    std::string name;
    int code;
    const char* message;
  } cases[] = {
      {"sub.cla", 21, "Is a directory"},
      {"missing.cla", 2, "No such file or directory"},
      {"missing/a.cla", 2, "No such file or directory"},
  };
  for (const auto& c : cases) {
    // A new state for each case, so that a code left by one cannot satisfy the next.
    ErrorState error;
    EXPECT_EQ(system().OpenForReading(tree_->Path(c.name), error), nullptr) << c.name;
    EXPECT_EQ(error.code, c.code) << c.name;
    EXPECT_EQ(error.message, c.message) << c.name;
    EXPECT_EQ(error.file, tree_->Path(c.name));
  }
}

TEST_P(SystemContractTest, ListsWantedNamesWithTheirKinds) {
  tree_->File("b.cla", "");
  tree_->File("a.txt", "");
  tree_->File(".hidden.cla", "");
  tree_->Directory("sub.cla");
  // Lies one level down and must not appear: a listing does not descend.
  tree_->File("sub.cla/deeper.cla", "");
  std::vector<DirectoryItem> items;
  ErrorState error;
  ASSERT_TRUE(system().ListDirectory(
      tree_->Root(), [](std::string_view name) { return name.ends_with(".cla"); }, items, error));
  // The order in which a directory yields its entries is not fixed, so the names are sorted before
  // they are compared; "." sorts before the letters.
  std::sort(items.begin(), items.end(),
            [](const DirectoryItem& a, const DirectoryItem& b) { return a.name < b.name; });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, ".hidden.cla");
  EXPECT_EQ(items[1].name, "b.cla");
  EXPECT_EQ(items[1].kind, FileKind::kRegular);
  EXPECT_EQ(items[2].name, "sub.cla");
  EXPECT_EQ(items[2].kind, FileKind::kDirectory);

  // The list still holds three items here. A count of 4, not 7, shows that a listing replaces the
  // old contents.
  ASSERT_TRUE(system().ListDirectory(tree_->Root(), {}, items, error));
  EXPECT_EQ(items.size(), 4u) << "no filter: everything but . and ..";
  EXPECT_FALSE(system().ListDirectory(tree_->Path("b.cla"), {}, items, error));
  EXPECT_EQ(error.code, 20);
  EXPECT_FALSE(system().ListDirectory(tree_->Path("none"), {}, items, error));
  EXPECT_EQ(error.code, 2);
  EXPECT_EQ(error.file, tree_->Path("none"));
  EXPECT_TRUE(items.empty());
}

TEST_P(SystemContractTest, WorkingDirectoryResolvesRelativeNames) {
  tree_->Directory("sub");
  tree_->File("sub/x.cla", "x");
  ErrorState error;
  ASSERT_TRUE(system().ChangeDirectory(tree_->Path("sub"), error));
  EXPECT_EQ(system().CurrentDirectory(error), tree_->Path("sub"));
  EXPECT_EQ(system().KindOf("x.cla"), FileKind::kRegular);
  // SameFile must see through "." and ".." and through a mix of relative and full names, so
  // comparing the text would not do.
  EXPECT_TRUE(system().SameFile("x.cla", tree_->Path("sub/./x.cla")));
  EXPECT_TRUE(system().SameFile("../sub/x.cla", "x.cla"));
  ASSERT_TRUE(system().ChangeDirectory("..", error));
  EXPECT_EQ(system().CurrentDirectory(error), tree_->Root());
  EXPECT_EQ(system().KindOf("sub"), FileKind::kDirectory);
  EXPECT_EQ(system().KindOf("none"), std::nullopt);

  EXPECT_FALSE(system().ChangeDirectory("none", error));
  EXPECT_EQ(error.code, 2);
  EXPECT_FALSE(system().ChangeDirectory("sub/x.cla", error));
  EXPECT_EQ(error.code, 20);
  EXPECT_EQ(system().CurrentDirectory(error), tree_->Root()) << "a failed change stays put";
}

TEST_P(SystemContractTest, DeletesFilesButNoDirectory) {
  tree_->File("gone.cla", "x");
  tree_->Directory("sub");
  ErrorState error;
  EXPECT_TRUE(system().Exists(tree_->Path("gone.cla")));
  EXPECT_TRUE(system().DeleteFile(tree_->Path("gone.cla"), error));
  EXPECT_FALSE(system().Exists(tree_->Path("gone.cla")));
  // A missing file is not even the same as itself: both names must lead to an existing file.
  EXPECT_FALSE(system().SameFile(tree_->Path("gone.cla"), tree_->Path("gone.cla")));
  EXPECT_FALSE(system().DeleteFile(tree_->Path("gone.cla"), error));
  EXPECT_EQ(error.code, 2);
  // Only the refusal is checked for a directory, not the code that comes with it.
  EXPECT_FALSE(system().DeleteFile(tree_->Path("sub"), error));
  EXPECT_TRUE(system().Exists(tree_->Path("sub")));
}

// Bool() yields false and true, so every TEST_P above runs twice, with the suffix InMemory or Real
// in its name.
INSTANTIATE_TEST_SUITE_P(RealAndInMemory, SystemContractTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return param_info.param ? "Real" : "InMemory";
                         });

TEST(RealSystem, ReadsTheEnvironment) {
  const ScopedEnv set("QUILLET_SYSTEM_TEST", "value");
  EXPECT_EQ(RealSystem().Environment("QUILLET_SYSTEM_TEST"), "value");
  // Nested over the first setting; the two end in reverse order, this one first.
  const ScopedEnv unset("QUILLET_SYSTEM_TEST", std::nullopt);
  EXPECT_EQ(RealSystem().Environment("QUILLET_SYSTEM_TEST"), std::nullopt);
}

TEST(InMemorySystem, EnvironmentAndClocksMoveOnlyWhenTold) {
  InMemorySystem system;
  EXPECT_EQ(system.Environment("CLATMP"), std::nullopt);
  system.SetEnvironment("CLATMP", "/tmp");
  EXPECT_EQ(system.Environment("CLATMP"), "/tmp");
  system.SetEnvironment("CLATMP", std::nullopt);
  EXPECT_EQ(system.Environment("CLATMP"), std::nullopt);
  system.SetWallClock(86400);
  EXPECT_EQ(system.WallClockSeconds(), 86400);
  // The steady clock in memory advances by one millisecond between these two readings, so time
  // differences in tests are exact.
  const auto before = system.SteadyNow();
  EXPECT_EQ(system.SteadyNow() - before, std::chrono::milliseconds(1));
}

TEST(InMemorySystem, OpenFileKeepsWhatItOpened) {
  InMemorySystem system;
  system.AddFile("/a.cla", "old");
  system.AddOther("/fifo.cla");
  ErrorState error;
  const std::unique_ptr<ReadableFile> file = system.OpenForReading("/a.cla", error);
  // Replacing the file after it was opened must not reach the open handle: the read below still
  // gets the 3 old bytes, while FileBytes gives the new ones.
  system.AddFile("/a.cla", "new bytes");
  char block[16];
  EXPECT_EQ(std::string(block, static_cast<std::size_t>(file->Read(block, sizeof block, error))),
            "old");
  EXPECT_EQ(system.FileBytes("/a.cla"), "new bytes");
  EXPECT_EQ(system.OpenForReading("/fifo.cla", error), nullptr);
  // 22 is EINVAL, which the Windows implementation also gives for a handle that is no disk file.
  EXPECT_EQ(error.code, 22);
}

TEST(ScopedSystem, PutsThePreviousSystemBack) {
  InMemorySystem outer, inner;
  EXPECT_EQ(&System(), &RealSystem());
  {
    ScopedSystem a(outer);
    {
      ScopedSystem b(inner);
      EXPECT_EQ(&System(), &inner);
    }
    // Leaving the inner scope brings back `outer`, not the real system: each scope restores what
    // it found.
    EXPECT_EQ(&System(), &outer);
  }
  EXPECT_EQ(&System(), &RealSystem());
}

}  // namespace
}  // namespace quillet
