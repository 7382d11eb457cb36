/*
 * Drives TagLists through its public methods and checks the lists, the highlights, the requested
 * focus, the caller's queue and the process's current directory. Most tests use a tree in memory;
 * the ones that need link loops or real permissions build a scratch tree on disk. The helpers
 * stand in for the user: they set a choice by name and then call the action, and they copy queues
 * into vectors so that a whole list can be compared at once. Listers passed to the constructor
 * produce cases that a small tree cannot, such as more files than a queue holds.
 */
#include "select/tag_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"
#include "select/select_testing.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

Names Entries(const Queue<std::string>& queue) {
  Names names;
  for (long i = 1; i <= queue.Count(); ++i) names.push_back(queue[i]);
  return names;
}

Names Tagged(const Queue<TaggedEntry>& queue) {
  Names names;
  // Joins directory and name the way Confirm does, so the result can be compared with the queue's
  // paths.
  for (long i = 1; i <= queue.Count(); ++i) names.push_back(queue[i].TagDir + queue[i].TagName);
  return names;
}

// The position of `name` in a list; 0 (and a failure) when it is not there.
long PositionOf(const Queue<std::string>& list, const std::string& name) {
  for (long i = 1; i <= list.Count(); ++i) {
    if (list[i] == name) return i;
  }
  ADD_FAILURE() << name << " is not in the list";
  // Positions start at 1, so 0 names no entry, and the recorded failure shows which name was
  // missing.
  return 0;
}
// Highlights the directory-list entry `name` and opens it.
ActionResult Enter(TagLists& lists, const std::string& name) {
  lists.DirChoice = PositionOf(lists.DirList, name);
  return lists.OpenDirectory();
}
// Highlights the file-list entry `name` and tags it.
ActionResult TagFile(TagLists& lists, const std::string& name) {
  lists.FileChoice = PositionOf(lists.FileList, name);
  return lists.Tag();
}

// A directory tree in memory, current for the test.
class TagListsTest : public InMemoryTreeTest {
 protected:
  // TagLists keeps a reference to this queue; as a fixture member it outlives the lists made
  // inside each test.
  Queue<std::string> queue_;
};

// A real directory tree, made current for the test and removed afterwards: for links that
// loop and permissions, which only the real file system has.
class TagListsOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolved to its canonical form because Root() is compared with the path the system reports,
    // which has no links in it.
    root_ = fs::canonical(MakeScratchDirectory("quillet-tag-"));
    fs::current_path(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& p : fs::recursive_directory_iterator(root_, ignored)) {
      // Rights are given back to a directory before the iterator steps into it; otherwise one
      // without read permission could not be emptied. Links are skipped, since changing
      // permissions through them would act on their targets.
      if (p.is_directory(ignored) && !p.is_symlink(ignored))
        fs::permissions(p.path(), fs::perms::owner_all, ignored);
    }
    fs::remove_all(root_, ignored);
  }

  void MakeFiles(const fs::path& dir, const Names& names) {
    // Runs even when `names` is empty, so an empty list of names makes just the directory.
    fs::create_directories(root_ / dir);
    for (const std::string& name : names) std::ofstream(root_ / dir / name) << "x\r\n";
  }
  // Ends in "/" like CurrentDir and TagDir, so expected paths are built by plain joining.
  std::string Root() const { return root_.string() + "/"; }

  ScopedCurrentDirectory saved_cwd_;
  fs::path root_;
  Queue<std::string> queue_;
};

TEST_F(TagListsTest, OpensWithByteOrderedListsWithoutHiddenEntries) {
  // Three names differ only in case and must stay three entries, while "b.CLA" shows that the mask
  // matches whatever the case. The hidden file fits the mask too, yet must not be listed.
  MakeFiles(".", {"main.cla", "MAIN.CLA", "Main.Cla", "notes.txt", ".hidden.cla", "b.CLA"});
  for (const char* d : {"src", "Lib", ".git", "_x"}) system_.AddDirectory((root_ / d).string());
  system_.AddDirectory((root_ / "dir.cla").string());  // a directory is no file, whatever its name

  TagLists lists(queue_);
  const ActionResult opened = lists.Open();

  EXPECT_FALSE(opened.error.Failed());
  EXPECT_EQ(opened.focus, tag_field::kFileList);
  EXPECT_EQ(opened.redisplay, ActionResult::kWindow);
  EXPECT_EQ(lists.StartDir(), Root());
  EXPECT_EQ(lists.CurrentDir(), Root());
  // Byte order puts "L" before "_" and "_" before the small letters; only the parent entry is
  // placed by rule.
  EXPECT_EQ(Entries(lists.DirList), (Names{"../", "Lib", "_x", "dir.cla", "src"}));
  EXPECT_EQ(Entries(lists.FileList), (Names{"MAIN.CLA", "Main.Cla", "b.CLA", "main.cla"}));
  EXPECT_EQ(lists.DirChoice, 1);
  EXPECT_EQ(lists.FileChoice, 1);
}

TEST_F(TagListsTest, TheParentEntryStandsFirstAndIsHighlightedAfterARebuild) {
  // The first four names begin with a space, "#", "(" and "-", all lower in byte value than the
  // "." of "../". A plain comparison would push the parent entry down to fifth place.
  for (const char* d : {" lead", "#tmp", "(old)", "-x", "a"})
    system_.AddDirectory((root_ / d).string());
  MakeFiles("a", {});
  TagLists lists(queue_);
  lists.Open();
  EXPECT_EQ(Entries(lists.DirList), (Names{"../", " lead", "#tmp", "(old)", "-x", "a"}));
  Enter(lists, "a");
  Enter(lists, "../");  // up again: Enter on the first entry goes on up
  EXPECT_EQ(lists.CurrentDir(), Root());
  // The rebuild resets the choice to 1 and the parent entry stands there, so repeated Enter keeps
  // climbing.
  EXPECT_EQ(lists.DirChoice, 1);
  EXPECT_EQ(lists.DirList[lists.DirChoice], "../");
}

TEST_F(TagListsTest, TheHighlightStaysOnItsEntryWhenTheListChangesBeforeIt) {
  MakeFiles(".", {"a.cla", "b.cla", "c.cla", "d.cla"});
  TagLists lists(queue_);
  lists.Open();
  // Taking the last of four files leaves the file choice at 4 with three entries, and clamping
  // brings it to 3. The tagged list now holds "d.cla" alone at 1.
  TagFile(lists, "d.cla");
  TagFile(lists, "b.cla");  // tagged before d.cla, which keeps the highlight
  EXPECT_EQ(lists.TaggedList[lists.TaggedChoice].TagName, "d.cla");
  EXPECT_EQ(lists.FileList[lists.FileChoice], "c.cla");  // the next in place of b.cla
  // Picks "b.cla", the first of the two tagged files. Its return moves "c.cla" from position 2 to
  // 3 in the file list, and the file choice has to move along.
  lists.TaggedChoice = 1;
  lists.Untag();  // b.cla goes back before c.cla, which keeps the highlight
  EXPECT_EQ(Entries(lists.FileList), (Names{"a.cla", "b.cla", "c.cla"}));
  EXPECT_EQ(lists.FileList[lists.FileChoice], "c.cla");
  lists.FileChoice = 1;
  TagFile(lists, "a.cla");
  lists.TagAll();  // a.cla, b.cla and c.cla all go in before d.cla
  EXPECT_EQ(lists.TaggedChoice, 4);
  EXPECT_EQ(lists.TaggedList[lists.TaggedChoice].TagName, "d.cla");
}

TEST_F(TagListsTest, AFullListSaysHowManyEntriesWereLeftOut) {
  // The file count exceeds the queue's capacity by 4465, the number that must come back as left
  // out.
  constexpr long kDirectories = 3, kFiles = Queue<std::string>::kMaxEntries + 4465;
  const TagLists::DirectoryLister lister = [](std::string_view pattern, std::uint8_t,
                                              std::vector<DirectoryEntry>& entries, ErrorState&) {
    entries.clear();
    // FillLists asks twice, for "*.*" and then for the tag mask, so the pattern's ending tells
    // which of the two sets to produce.
    const bool files = pattern.ends_with(".cla");
    for (long i = 0; i < (files ? kFiles : kDirectories); ++i) {
      DirectoryEntry entry;
      entry.name = (files ? "f" : "d") + std::to_string(100000 + i) + (files ? ".cla" : "");
      entry.attributes = files ? 0 : 0x10;
      entries.push_back(std::move(entry));
    }
    return true;
  };
  TagLists lists(queue_, {}, lister);
  const ActionResult opened = lists.Open();
  EXPECT_EQ(lists.FileList.Count(), Queue<std::string>::kMaxEntries);
  // The first file without room sets the count to 1 and the remaining 4464 each add one.
  EXPECT_EQ(opened.files_left_out, 4465);
  EXPECT_EQ(opened.directories_left_out, 0);
  EXPECT_EQ(opened.focus, tag_field::kFileList);
  // The three directories and the parent entry make 4.
  EXPECT_EQ(lists.DirList.Count(), kDirectories + 1);
}

TEST_F(TagListsTest, ShowsSearchingWhileTheFileScanRuns) {
  MakeFiles("sub", {"a.cla"});
  Names files_while_searching, dirs_while_searching;
  // The callback needs the object that is still being constructed when the lambda is written, so
  // it goes through a pointer that is set before Open runs the scan.
  TagLists* self = nullptr;
  TagLists lists(queue_, [&] {
    files_while_searching = Entries(self->FileList);
    dirs_while_searching = Entries(self->DirList);
  });
  self = &lists;
  lists.Open();
  EXPECT_EQ(files_while_searching, Names{"Searching..."});
  // The directory list must be finished when the callback runs, or the window would draw a
  // half-filled one beside the searching line.
  EXPECT_EQ(dirs_while_searching, (Names{"../", "sub"}));
  EXPECT_EQ(Entries(lists.FileList), Names{"  NO MATCH  "});
}

TEST_F(TagListsTest, NoMatchFocusesCancelAndTagsNothing) {
  MakeFiles(".", {"readme.txt"});
  TagLists lists(queue_);
  EXPECT_EQ(lists.Open().focus, tag_field::kCancel);
  EXPECT_EQ(Entries(lists.FileList), Names{"  NO MATCH  "});

  // The no-match line is an entry, so Tag finds something to fetch; it must recognise the text and
  // move on without a beep.
  const ActionResult tag = lists.Tag();
  EXPECT_EQ(tag.focus, tag_field::kDirList);
  EXPECT_FALSE(tag.beep);
  EXPECT_EQ(lists.TaggedList.Count(), 0);

  lists.TagAll();
  EXPECT_EQ(lists.TaggedList.Count(), 0);
  // TagAll passes over the no-match line but still empties the file list, so not even that line is
  // left.
  EXPECT_EQ(lists.FileList.Count(), 0);
}

TEST_F(TagListsTest, NoMatchWithFilesTaggedFocusesTheDirectoryList) {
  MakeFiles(".", {"top.cla"});
  MakeFiles("docs", {"readme.txt"});
  TagLists lists(queue_);
  lists.Open();
  // The same directory is entered twice: with nothing tagged the focus falls on Cancel, and with
  // "top.cla" tagged on the directory list, where an Enter cannot discard the tag.
  EXPECT_EQ(Enter(lists, "docs").focus, tag_field::kCancel);  // nothing tagged yet
  Enter(lists, "../");
  TagFile(lists, "top.cla");
  const ActionResult in = Enter(lists, "docs");
  EXPECT_EQ(Entries(lists.FileList), Names{"  NO MATCH  "});
  EXPECT_EQ(in.focus, tag_field::kDirList);
  EXPECT_EQ(lists.TaggedList.Count(), 1);
}

TEST_F(TagListsTest, EmptyDirectoryStillOffersTheWayUp) {
  // Nothing is created beforehand, so both reads succeed and find nothing; that is not an error
  // and must not end the dialog.
  TagLists lists(queue_);
  const ActionResult opened = lists.Open();
  EXPECT_FALSE(opened.ended);
  EXPECT_FALSE(opened.error.Failed());
  EXPECT_EQ(Entries(lists.DirList), Names{"../"});
  EXPECT_EQ(Entries(lists.FileList), Names{"  NO MATCH  "});
  EXPECT_EQ(opened.focus, tag_field::kCancel);
}

TEST_F(TagListsTest, RootHasNoParentEntryAndIsPutBack) {
  MakeCurrent("/");
  TagLists lists(queue_);
  lists.Open();
  EXPECT_EQ(lists.StartDir(), "/");
  for (const std::string& d : Entries(lists.DirList)) EXPECT_NE(d, "../");
  // The first element of an absolute path is "/" and the next is its top directory, so a root_ of
  // "/tmp/x" would enter "tmp". That directory is known to exist below the root.
  Enter(lists, (++root_.begin())->string());
  EXPECT_NE(lists.CurrentDir(), "/");
  EXPECT_EQ(lists.DirList[1], "../");
  EXPECT_TRUE(lists.Cancel().ended);
  // The root must survive both slash helpers: nothing is added to it when it is stored and nothing
  // is stripped when it is put back.
  EXPECT_EQ(CurrentPath(), "/");
}

TEST_F(TagListsTest, BrowsesIntoADirectoryAndBackThroughTheParentEntry) {
  MakeFiles("apps/src", {"main.cla"});
  TagLists lists(queue_);
  lists.Open();
  Enter(lists, "apps");
  EXPECT_EQ(Entries(lists.DirList), (Names{"../", "src"}));
  const ActionResult in = Enter(lists, "src");
  EXPECT_EQ(in.focus, tag_field::kFileList);
  EXPECT_EQ(lists.CurrentDir(), Root() + "apps/src/");
  // CurrentDir is the object's record and CurrentPath the process's own directory; both are
  // checked because entering a directory has to change the two together.
  EXPECT_EQ(CurrentPath(), root_ / "apps/src");
  EXPECT_EQ(Entries(lists.FileList), Names{"main.cla"});

  Enter(lists, "../");
  EXPECT_EQ(lists.CurrentDir(), Root() + "apps/");
  EXPECT_EQ(CurrentPath(), root_ / "apps");
}

TEST_F(TagListsTest, TagsAcrossDirectoriesInDirectoryThenNameOrder) {
  MakeFiles("b", {"x.cla", "a.cla"});
  MakeFiles("a", {"x.cla"});
  TagLists lists(queue_);
  lists.Open();
  Enter(lists, "b");
  ActionResult tag = TagFile(lists, "x.cla");
  EXPECT_EQ(tag.focus, tag_field::kFileList);
  EXPECT_EQ(tag.redisplay, ActionResult::kFileList | ActionResult::kTaggedList);
  EXPECT_EQ(Entries(lists.FileList), Names{"a.cla"});
  TagFile(lists, "a.cla");
  Enter(lists, "../");
  Enter(lists, "a");
  TagFile(lists, "x.cla");
  // The files were tagged as b/x, b/a, a/x, so this order can come only from sorting by directory
  // and then by name.
  EXPECT_EQ(Tagged(lists.TaggedList),
            (Names{Root() + "a/x.cla", Root() + "b/a.cla", Root() + "b/x.cla"}));

  // Back in b both files are listed again; tagging one again adds no second entry.
  Enter(lists, "../");
  Enter(lists, "b");
  EXPECT_EQ(Entries(lists.FileList), (Names{"a.cla", "x.cla"}));
  tag = TagFile(lists, "x.cla");
  // The name leaves the file list, but the tagged list already had the entry, so only the file
  // list needs redrawing.
  EXPECT_EQ(tag.redisplay, ActionResult::kFileList);
  EXPECT_EQ(Entries(lists.FileList), Names{"a.cla"});
  EXPECT_EQ(lists.TaggedList.Count(), 3);

  const ActionResult ok = lists.Confirm();
  EXPECT_TRUE(ok.ended);
  EXPECT_EQ(Entries(queue_), (Names{Root() + "a/x.cla", Root() + "b/a.cla", Root() + "b/x.cla"}));
  EXPECT_EQ(CurrentPath(), root_);
  // Counts are not negative, so a sum of 0 means that all three lists are empty.
  EXPECT_EQ(lists.TaggedList.Count() + lists.FileList.Count() + lists.DirList.Count(), 0);
}

TEST_F(TagListsTest, UntagReturnsOnlyFilesOfTheCurrentDirectory) {
  MakeFiles("a", {"one.cla"});
  MakeFiles("b", {"two.cla", "three.cla"});
  TagLists lists(queue_);
  lists.Open();
  Enter(lists, "a");
  TagFile(lists, "one.cla");
  Enter(lists, "../");
  Enter(lists, "b");
  TagFile(lists, "two.cla");
  TagFile(lists, "three.cla");
  EXPECT_EQ(Tagged(lists.TaggedList),
            (Names{Root() + "a/one.cla", Root() + "b/three.cla", Root() + "b/two.cla"}));

  // Both files of "b" are tagged and the file list is empty, so a wrongly returned "one.cla" would
  // show up in it at once.
  lists.TaggedChoice = 1;  // a/one.cla: leaves the tagged list only
  ActionResult untag = lists.Untag();
  EXPECT_EQ(untag.focus, tag_field::kTaggedList);
  EXPECT_EQ(untag.redisplay, ActionResult::kTaggedList);
  EXPECT_EQ(Entries(lists.FileList), Names{});
  lists.TaggedChoice = 2;  // b/two.cla: back into the file list
  untag = lists.Untag();
  EXPECT_EQ(untag.redisplay, ActionResult::kTaggedList | ActionResult::kFileList);
  EXPECT_EQ(Entries(lists.FileList), Names{"two.cla"});
  EXPECT_EQ(Tagged(lists.TaggedList), Names{Root() + "b/three.cla"});
  // Removing entry 2 of 2 leaves one entry, and clamping takes the choice from 2 to 1.
  EXPECT_EQ(lists.TaggedChoice, 1) << "the highlight stays on the list";
}

TEST_F(TagListsTest, TagAllAndUntagAll) {
  MakeFiles("a", {"one.cla"});
  MakeFiles("b", {"z.cla", "y.cla", "x.cla"});
  TagLists lists(queue_);
  lists.Open();
  Enter(lists, "a");
  TagFile(lists, "one.cla");
  Enter(lists, "../");
  Enter(lists, "b");
  // Tagging the middle name first makes TagAll insert on both sides of an existing entry: "x.cla"
  // before it and "z.cla" after it.
  TagFile(lists, "y.cla");

  ActionResult all = lists.TagAll();
  EXPECT_EQ(all.focus, tag_field::kTaggedList);
  EXPECT_EQ(lists.FileList.Count(), 0);
  EXPECT_EQ(Tagged(lists.TaggedList), (Names{Root() + "a/one.cla", Root() + "b/x.cla",
                                             Root() + "b/y.cla", Root() + "b/z.cla"}));

  all = lists.UntagAll();
  EXPECT_EQ(all.focus, tag_field::kFileList);
  EXPECT_EQ(lists.TaggedList.Count(), 0);
  // The three files of the current directory return in name order; "one.cla" belongs to "a" and is
  // dropped from the tagged list without appearing here.
  EXPECT_EQ(Entries(lists.FileList), (Names{"x.cla", "y.cla", "z.cla"}));
}

TEST_F(TagListsTest, EmptyListsBeepAndKeepTheFocus) {
  MakeFiles(".", {"only.cla"});
  TagLists lists(queue_);
  lists.Open();
  const ActionResult untag = lists.Untag();
  EXPECT_TRUE(untag.beep);
  EXPECT_EQ(untag.focus, tag_field::kTaggedList);
  // Takes the only file. Tag puts no no-match line in its place, so the next call meets a truly
  // empty list and beeps.
  lists.Tag();
  const ActionResult tag = lists.Tag();
  EXPECT_TRUE(tag.beep);
  EXPECT_EQ(tag.focus, tag_field::kFileList);
}

TEST_F(TagListsTest, OkWithNothingTaggedStaysOpen) {
  MakeFiles(".", {"a.cla"});
  queue_.buffer = "/kept";
  queue_.Append();
  TagLists lists(queue_);
  lists.Open();
  const ActionResult ok = lists.Confirm();
  EXPECT_FALSE(ok.ended);
  EXPECT_EQ(ok.focus, tag_field::kDirList);
  // The earlier entry must still be there: Confirm empties the queue only once it has something to
  // put in.
  EXPECT_EQ(Entries(queue_), Names{"/kept"});
}

TEST_F(TagListsTest, CancelEmptiesTheQueueAndPutsTheDirectoryBack) {
  MakeFiles("deep/er", {"a.cla"});
  queue_.buffer = "/old/entry.cla";
  queue_.Append();
  TagLists lists(queue_);
  lists.Open();
  Enter(lists, "deep");
  Enter(lists, "er");
  TagFile(lists, "a.cla");
  // Buttons act whatever key completed the field, so Esc reported for the Cancel field cancels as
  // well. The tagged file must not reach the queue.
  const ActionResult cancel = lists.ActOnField(tag_field::kCancel, key::kEsc);
  EXPECT_TRUE(cancel.ended);
  EXPECT_EQ(queue_.Count(), 0);
  EXPECT_EQ(CurrentPath(), root_);
}

TEST_F(TagListsTest, DirectoryIsPutBackWhenTheDialogIsLeftWithoutEnding) {
  MakeFiles("sub", {});
  {
    // The inner block destroys the object with neither Confirm nor Cancel called, leaving the
    // change back to the destructor.
    TagLists lists(queue_);
    lists.Open();
    Enter(lists, "sub");
    EXPECT_EQ(CurrentPath(), root_ / "sub");
  }
  EXPECT_EQ(CurrentPath(), root_);
}

TEST_F(TagListsTest, LongNamesAndPathsAreKeptWhole) {
  const std::string long_dir =
      "a-directory-name-that-is-rather-long-for-the-old-limits-of-sixty-four";
  const std::string long_name = "a_file_name_longer_than_thirteen.cla";
  MakeFiles(long_dir, {long_name, "short.cla"});
  TagLists lists(queue_);
  lists.Open();
  Enter(lists, long_dir);
  ASSERT_GT(lists.CurrentDir().size(), 64u);
  // Shown by its end, which names the place, and marked where it is cut.
  EXPECT_EQ(lists.DirectoryShown(),
            "\xAF" + lists.CurrentDir().substr(lists.CurrentDir().size() - 29));
  TagFile(lists, long_name);

  // The name cut with the mark in its last column, then the whole directory.
  const std::string row = TagLists::TaggedRow(lists.TaggedList[1]);
  // Twelve characters of the name and the mark fill the 13 columns, so the directory begins at
  // offset 13.
  EXPECT_EQ(row.substr(0, 13), "a_file_name_\xAF");
  // The directory is longer than its 51 columns, so no padding follows and the rest of the row is
  // exactly the path.
  EXPECT_EQ(row.substr(13), lists.CurrentDir());
  EXPECT_EQ(lists.TaggedWidth(), static_cast<int>(13 + lists.CurrentDir().size()));

  lists.Confirm();
  ASSERT_EQ(queue_.Count(), 1);
  EXPECT_EQ(queue_[1], Root() + long_dir + "/" + long_name);
  EXPECT_TRUE(system_.Exists(queue_[1]));
}

TEST_F(TagListsTest, TitleIsCentredInSixtyFourColumns) {
  // The title's 24 characters leave 40 of the 64 columns, 20 on each side.
  EXPECT_EQ(TagLists::DialogTitle(),
            std::string(20, ' ') + "Tag Files for Processing" + std::string(20, ' '));
}

TEST_F(TagListsOnDiskTest, SymbolicLinkLoopsDoNotTrapTheBrowser) {
  MakeFiles("real", {"a.cla"});
  // "loop" leads to its own parent directory, "self" to itself and "up" out of "real" again.
  // "self" never resolves to a directory, so it is missing from the expected list.
  fs::create_directory_symlink(".", root_ / "loop");
  fs::create_symlink("self", root_ / "self");
  fs::create_directory_symlink("..", root_ / "real" / "up");
  TagLists lists(queue_);
  lists.Open();
  EXPECT_EQ(Entries(lists.DirList), (Names{"../", "loop", "real"}));
  Enter(lists, "loop");
  // Had the path been built by joining names, each pass through the link would lengthen it with
  // another "loop/".
  EXPECT_EQ(lists.CurrentDir(), Root()) << "the system's name for where the link leads";
  Enter(lists, "real");
  Enter(lists, "up");
  EXPECT_EQ(lists.CurrentDir(), Root());
}

TEST_F(TagListsOnDiskTest, UnreadableDirectoryKeepsTheDialogWhereItWas) {
  MakeFiles(".", {"here.cla"});
  fs::create_directory(root_ / "locked");
  std::ofstream(root_ / "locked" / "secret.cla") << "x";
  // Anyone may enter it, nobody may read it.
  fs::permissions(root_ / "locked",
                  fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  // Kept in a lambda so that the same steps can run directly or under another user; its return
  // value tells the outcome to whoever runs it.
  auto check = [&] {
    TagLists lists(queue_);
    lists.Open();
    TagFile(lists, "here.cla");
    const Names dirs = Entries(lists.DirList);
    const ActionResult entered = Enter(lists, "locked");
    EXPECT_TRUE(entered.error.Failed());
    EXPECT_EQ(entered.error.message, "Permission denied");
    EXPECT_FALSE(entered.ended);
    EXPECT_EQ(lists.CurrentDir(), Root());
    EXPECT_EQ(fs::current_path(), root_);
    EXPECT_EQ(Entries(lists.DirList), dirs);
    EXPECT_EQ(lists.TaggedList.Count(), 1);
    return !::testing::Test::HasFailure();
  };
  std::error_code read_error;
  // Tries the read the dialog will attempt. If it fails for the present user, the permissions take
  // effect and the check can run as it is.
  fs::directory_iterator probe(root_ / "locked", read_error);
  if (read_error) {
    check();
    return;
  }
  // Root reads it anyway: check it as an unprivileged user.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  EXPECT_TRUE(RunAsNobody(check)) << "the check failed as user nobody";
}

// The same with the directory failing to read whoever runs the test.
TEST_F(TagListsTest, DirectoryThatFailsToReadKeepsListsAndTags) {
  MakeFiles(".", {"here.cla", "too.cla"});
  MakeFiles("locked", {"secret.cla"});
  const std::string locked = Root() + "locked/";
  // Listing fails while entering still works, so OpenDirectory gets as far as FillLists and then
  // has to go back.
  system_.FailListing(locked, 13);  // whoever runs the test
  TagLists lists(queue_);
  lists.Open();
  TagFile(lists, "here.cla");
  lists.DirChoice = 2;

  const ActionResult entered = Enter(lists, "locked");
  EXPECT_EQ(entered.error.code, 13);
  EXPECT_EQ(entered.error.message, "Permission denied");
  // FillLists returns before it chooses a focus, so the window leaves the focus where it is.
  EXPECT_EQ(entered.focus, tag_field::kNone);
  EXPECT_EQ(lists.CurrentDir(), Root());
  EXPECT_EQ(CurrentPath(), root_);
  EXPECT_EQ(Entries(lists.DirList), (Names{"../", "locked"}));
  // "here.cla" is tagged and absent from the file list; its return here would show that the list
  // had been rebuilt rather than kept.
  EXPECT_EQ(Entries(lists.FileList), Names{"too.cla"});
  EXPECT_EQ(Tagged(lists.TaggedList), Names{Root() + "here.cla"});
  EXPECT_EQ(lists.DirChoice, 2);

  lists.Confirm();
  // The dialog is still usable after the failure: the tag made before it reaches the queue as a
  // whole path.
  EXPECT_EQ(Entries(queue_), Names{Root() + "here.cla"});
}

TEST_F(TagListsTest, StartDirectoryThatFailsToReadIsReportedAndLeftOpen) {
  auto lister = [](std::string_view, std::uint8_t, std::vector<DirectoryEntry>&,
                   ErrorState& error) {
    error.SetFromErrno(13, "start");
    return false;
  };
  // This lister refuses the first read, so FillLists puts nothing into the lists and the entries
  // checked below come from Open itself.
  TagLists lists(queue_, {}, lister);
  const ActionResult opened = lists.Open();
  EXPECT_EQ(opened.error.code, 13);
  EXPECT_FALSE(opened.ended);
  EXPECT_EQ(opened.focus, tag_field::kCancel);
  EXPECT_EQ(Entries(lists.DirList), Names{"../"});
  EXPECT_EQ(Entries(lists.FileList), Names{"  NO MATCH  "});
}

TEST_F(TagListsTest, UntaggedFileReplacesTheNoMatchLine) {
  MakeFiles(".", {"gone.cla"});
  TagLists lists(queue_);
  lists.Open();
  TagFile(lists, "gone.cla");
  ErrorState ignored;
  system_.DeleteFile((root_ / "gone.cla").string(), ignored);
  // The file is gone from disk but still tagged, so the refill finds no match and shows the
  // placeholder line.
  lists.FillLists();
  EXPECT_EQ(Entries(lists.FileList), Names{"  NO MATCH  "});
  // Untagging goes by the stored directory and name without looking at the disk, and the
  // placeholder must go when the name comes back.
  lists.Untag();
  EXPECT_EQ(Entries(lists.FileList), Names{"gone.cla"});
}

TEST_F(TagListsTest, CompletedFieldsDispatchByFieldAndKey) {
  MakeFiles("sub", {"a.cla"});
  // Each row gives the completed field, the key and whether the focus stayed on the list, then the
  // expected focus, the fed Enter and whether "sub" gets opened. Rows with kNone are the ones
  // where nothing should happen.
  struct Case {
    int field;
    KeyCode key;
    bool still_on_list;
    int focus;
    bool feed_enter;
    bool opens;
  } cases[] = {
      {tag_field::kFileList, ' ', true, tag_field::kTag, true, false},
      {tag_field::kFileList, key::kMouseAccept, true, tag_field::kTag, true, false},
      {tag_field::kFileList, key::kEnter, true, tag_field::kTag, false, false},
      {tag_field::kFileList, 'x', true, tag_field::kNone, false, false},
      {tag_field::kTaggedList, ' ', true, tag_field::kUntag, true, false},
      {tag_field::kTaggedList, key::kEnter, true, tag_field::kUntag, false, false},
      {tag_field::kDirList, ' ', true, tag_field::kNone, false, false},
      {tag_field::kDirList, key::kEnter, false, tag_field::kNone, false, false},
      {tag_field::kDirList, key::kEnter, true, tag_field::kFileList, false, true},
      {tag_field::kDirList, key::kMouseAccept, true, tag_field::kFileList, false, true},
      {tag_field::kTitle, key::kEnter, true, tag_field::kNone, false, false},
  };
  for (const Case& c : cases) {
    MakeCurrent(root_);
    TagLists lists(queue_);
    lists.Open();
    lists.DirChoice = 2;  // "sub"
    const ActionResult r = lists.ActOnField(c.field, c.key, c.still_on_list);
    EXPECT_EQ(r.focus, c.focus) << c.field << " " << c.key;
    EXPECT_EQ(r.feed_enter, c.feed_enter) << c.field << " " << c.key;
    // Compares two truths, so it also fails when a directory is opened by a key that should have
    // been ignored.
    EXPECT_EQ(lists.CurrentDir() == Root() + "sub/", c.opens) << c.field << " " << c.key;
  }
}

}  // namespace
}  // namespace quillet
