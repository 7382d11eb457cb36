#include "select/tag_files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/screen_dump_testing.h"
#include "platform/testing/screen_testing.h"
#include "select/select_testing.h"
#include "viewer/message_window.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Lines = std::array<std::string, 3>;

// Queue positions run from 1 to Count(), both included.
Names Entries(const Queue<std::string>& queue) {
  Names names;
  for (long i = 1; i <= queue.Count(); ++i) names.push_back(queue[i]);
  return names;
}

// The dialog run on a headless screen over a directory tree in memory, current for the test.
class TagFilesTest : public InMemoryTreeTest {
 protected:
  // Call it last, after the script is queued. The script must end the dialog, with Ok or Cancel;
  // the check for ScriptDone catches a dialog that ended early and so skipped the later Steps with
  // their expectations.
  void Run(HeadlessScreen& h, TagLists::DirectoryLister lister = TagLists::ListDirectory) {
    TagFiles(
        h.screen, queue_,
        [this](std::string_view a, std::string_view b, std::string_view c) {
          messages_.push_back({std::string(a), std::string(b), std::string(c)});
        },
        std::move(lister));
    EXPECT_TRUE(h.backend.ScriptDone()) << "the dialog ended before its script did";
  }

  Queue<std::string> queue_;
  std::vector<Lines> messages_;
};

// The "Directory:" field shows the scratch directory, which differs from run to run.
const std::vector<MaskedCells> kScratchDirectory = {{5, 15, 30}};

TEST_F(TagFilesTest, DrawsItsItemsAtTheirPlacesInTheirColours) {
  MakeFiles(".", {"MAIN.CLA", "main.cla"});
  MakeFiles("src", {});
  HeadlessScreen h;
  h.backend.Step([&] {
    EXPECT_TRUE(MatchesGoldenScreen(h.backend, "testdata/tag_files.screen", kScratchDirectory));
    // The golden screen masks this field, so it is compared here: the root with its "/" has 16
    // characters, and 14 spaces fill the 30 cells.
    EXPECT_EQ(h.backend.TextAt(5, 15, 30), (Root() + std::string(30, ' ')).substr(0, 30));
  });
  h.backend.Key(key::kEsc);
  Run(h);
  EXPECT_EQ(queue_.Count(), 0);
  EXPECT_EQ(CurrentPath(), root_);
}

TEST_F(TagFilesTest, StretchesOnAFiftyLineDisplay) {
  MakeFiles(".", {"a.cla"});
  HeadlessScreen h(50);
  h.backend.Step([&] {
    EXPECT_TRUE(
        MatchesGoldenScreen(h.backend, "testdata/tag_files_50_lines.screen", kScratchDirectory));
  });
  h.backend.Key(key::kEsc);
  Run(h);
}

// The line is replaced before the dialog next waits for input, so a Step would come too late to
// see it; the lister itself reads the screen instead.
TEST_F(TagFilesTest, ShowsSearchingWhileTheFileScanRuns) {
  MakeFiles(".", {"a.cla"});
  HeadlessScreen h;
  std::string shown_while_scanning;
  auto lister = [&](std::string_view pattern, std::uint8_t attributes,
                    std::vector<DirectoryEntry>& entries, ErrorState& error) {
    // A fill lists twice, first with "*.*" for the directories and then with the file mask; only
    // the second call falls into the time when the line is up.
    if (pattern.ends_with("*.cla")) shown_while_scanning = h.backend.TextAt(8, 20, 12);
    return TagLists::ListDirectory(pattern, attributes, entries, error);
  };
  h.backend.Key(key::kEsc);
  Run(h, lister);
  EXPECT_EQ(shown_while_scanning, "Searching...");
}

TEST_F(TagFilesTest, NoMatchShowsTheLineAndFocusesCancel) {
  MakeFiles(".", {"readme.txt"});
  HeadlessScreen h;
  h.backend.Step([&] { EXPECT_EQ(h.backend.TextAt(8, 20, 12), "  NO MATCH  "); });
  h.backend.Key(key::kEnter);  // Cancel has the focus
  // An entry from before the call, which Cancel has to remove: with an empty queue the last check
  // would prove nothing.
  queue_.buffer = "/kept/before.cla";
  queue_.Append();
  Run(h);
  EXPECT_EQ(queue_.Count(), 0);
}

TEST_F(TagFilesTest, NoMatchWithFilesTaggedKeepsTheFocusOnTheDirectoryListSoEnterBrowsesOn) {
  MakeFiles(".", {"top.cla"});
  MakeFiles("docs/old", {"notes.txt"});
  MakeFiles("docs/src", {"deep.cla"});
  HeadlessScreen h;
  const HeadlessBackend& b = h.backend;
  h.backend.Key(' ');             // tags top.cla
  h.backend.Key(key::kShiftTab);  // to the directory list
  h.backend.Key(key::kDown);
  h.backend.Key(key::kEnter);  // into docs/, which has no *.cla file
  h.backend.Step([&] {
    EXPECT_EQ(b.TextAt(8, 20, 12), "  NO MATCH  ");
    EXPECT_EQ(b.AttrAt(22, 45), 0x17) << "Cancel has not the focus";
  });
  h.backend.Key(key::kDown);
  h.backend.Key(key::kDown);
  h.backend.Key(key::kEnter);  // into docs/src/, the tagged file kept
  h.backend.Step([&] {
    EXPECT_EQ(CurrentPath(), root_ / "docs/src");
    EXPECT_EQ(b.TextAt(8, 51, 7), "top.cla");
  });
  h.backend.Key(' ');  // tags deep.cla
  h.backend.Key(key::Alt('O'));
  Run(h);
  EXPECT_EQ(Entries(queue_), (Names{Root() + "top.cla", Root() + "docs/src/deep.cla"}));
}

TEST_F(TagFilesTest, TagsInTwoDirectoriesUntagsAndConfirms) {
  MakeFiles("a", {"one.cla", "two.cla"});
  MakeFiles(".", {"top.cla"});
  HeadlessScreen h;
  const HeadlessBackend& b = h.backend;
  h.backend.Key(' ');  // on the file list: Tag at once
  h.backend.Step([&] {
    // The name is padded to 13 cells and the directory follows, so 26 cells show the first 13
    // characters of the root.
    EXPECT_EQ(b.TextAt(8, 51, 26), "top.cla      " + Root().substr(0, 13));
    EXPECT_EQ(b.TextAt(8, 20, 3), "   ") << "the tagged file left the file list";
  });
  h.backend.Key(key::kShiftTab);  // to the directory list
  // The first row is the parent entry; the directory `a` is the second.
  h.backend.Key(key::kDown);
  h.backend.Key(key::kEnter);  // into a/
  h.backend.Step([&] {
    EXPECT_EQ(b.TextAt(5, 15, 30), (Root() + "a/" + std::string(30, ' ')).substr(0, 30));
    EXPECT_EQ(b.TextAt(8, 20, 7), "one.cla");
    EXPECT_EQ(CurrentPath(), root_ / "a");
  });
  h.backend.Keys("*");  // Tag All (Shift with grey plus)
  h.backend.Step([&] {
    // The directory decides before the name: "/home/user/proj/" sorts before "/home/user/proj/a/",
    // so top.cla stands above one.cla although "t" comes after "o".
    EXPECT_EQ(b.TextAt(8, 51, 7), "top.cla") << "by directory first";
    EXPECT_EQ(b.TextAt(9, 51, 7), "one.cla");
    EXPECT_EQ(b.TextAt(10, 51, 7), "two.cla");
  });
  h.backend.Key(key::kDown);   // the tagged list has the focus: highlight one.cla
  // Enter on the list only moves the focus to the button, so a second one is needed; Space would
  // do both.
  h.backend.Key(key::kEnter);  // to Untag
  h.backend.Key(key::kEnter);  // Untag
  h.backend.Step([&] {
    // Back in the file list because its directory is the one being shown.
    EXPECT_EQ(b.TextAt(8, 20, 7), "one.cla");
    EXPECT_EQ(b.TextAt(9, 51, 7), "two.cla");
  });
  h.backend.Key(key::Alt('O'));
  Run(h);
  // The queue takes the order of the tagged list, and only the untagged file is absent.
  EXPECT_EQ(Entries(queue_), (Names{Root() + "top.cla", Root() + "a/two.cla"}));
  EXPECT_EQ(CurrentPath(), root_);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(TagFilesTest, MouseDoubleClicksTagAndOpenAndClicksPressButtons) {
  MakeFiles(".", {"a.cla", "b.cla"});
  MakeFiles("sub", {"c.cla"});
  HeadlessScreen h;
  // Row 9 is the second row of the list, so b.cla; in the directory list below it is `sub`, after
  // the parent entry.
  h.backend.Mouse(MouseAction::kDoubleClick, 9, 21);  // b.cla: tagged at once
  h.backend.Step([&] { EXPECT_EQ(h.backend.TextAt(8, 51, 5), "b.cla"); });
  h.backend.Mouse(MouseAction::kDoubleClick, 9, 5);  // sub
  h.backend.Step([&] { EXPECT_EQ(CurrentPath(), root_ / "sub"); });
  h.backend.Mouse(MouseAction::kClick, 15, 40);  // Tag All
  h.backend.Mouse(MouseAction::kClick, 22, 35);  // Ok
  Run(h);
  EXPECT_EQ(Entries(queue_), (Names{Root() + "b.cla", Root() + "sub/c.cla"}));
  EXPECT_EQ(CurrentPath(), root_);
}

TEST_F(TagFilesTest, EmptyListsBeepAndOkWithNothingTaggedGoesToTheDirectoryList) {
  MakeFiles("sub", {});
  MakeFiles(".", {"a.cla"});
  HeadlessScreen h;
  h.backend.Key('-');  // Untag with nothing tagged
  h.backend.Step([&] { EXPECT_EQ(h.backend.BellCount(), 1); });
  // With nothing tagged Ok does not end the dialog, so the script can go on.
  h.backend.Key(key::Alt('O'));  // Ok with nothing tagged: the focus moves to the directory list
  h.backend.Key(key::kDown);
  h.backend.Key(key::kEnter);  // so Enter opens sub/
  h.backend.Step([&] {
    EXPECT_EQ(CurrentPath(), root_ / "sub");
    EXPECT_EQ(h.backend.TextAt(8, 20, 12), "  NO MATCH  ");
  });
  // The no-match line is an entry of the list but not a file, so Tag moves the focus to the
  // directory list instead of beeping as it does on an empty list; the count stays at 1.
  h.backend.Key('+');  // Tag on the no-match line: nothing tagged, no beep
  h.backend.Step([&] { EXPECT_EQ(h.backend.BellCount(), 1); });
  h.backend.Key(key::kEsc);
  Run(h);
  EXPECT_EQ(queue_.Count(), 0);
  EXPECT_EQ(CurrentPath(), root_);
}

TEST_F(TagFilesTest, UnreadableDirectoryIsReportedAndTheDialogStaysWithItsTags) {
  MakeFiles(".", {"keep.cla"});
  MakeFiles("locked", {"secret.cla"});
  const std::string locked = Root() + "locked/";
  const TagLists::DirectoryLister lister = ListerFailingFor(locked);
  HeadlessScreen h;
  h.backend.Key(' ');  // tag keep.cla
  h.backend.Key(key::kShiftTab);
  h.backend.Key(key::kDown);
  h.backend.Key(key::kEnter);  // into locked/
  h.backend.Step([&] {
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0][0], "The Directory Cannot be Read!");
    EXPECT_EQ(messages_[0][1], locked);  // short enough to show whole
    EXPECT_EQ(messages_[0][2], "Error 13: Permission denied");
    // The directory, the list with `locked` in it and the tag are all as before, since the read
    // fails before a list is emptied and the dialog then changes back.
    EXPECT_EQ(h.backend.TextAt(5, 15, 30), (Root() + std::string(30, ' ')).substr(0, 30));
    EXPECT_EQ(h.backend.TextAt(9, 4, 6), "locked");
    EXPECT_EQ(h.backend.TextAt(8, 51, 8), "keep.cla");
  });
  h.backend.Key(key::Alt('O'));
  Run(h, lister);
  EXPECT_EQ(Entries(queue_), Names{Root() + "keep.cla"});
  EXPECT_EQ(CurrentPath(), root_);
}

TEST_F(TagFilesTest, LettersOnAListFindNamesAndOnlyAltPressesButtons) {
  MakeFiles(".", {"a.cla", "cat.cla", "cow.cla", "nut.cla"});
  HeadlessScreen h;
  h.backend.Keys("c");  // not Cancel: the first name with "c"
  h.backend.Step([&] { EXPECT_EQ(h.backend.AttrAt(9, 20), 0x4F); });
  h.backend.Keys("c ");  // the next one, tagged with space
  h.backend.Keys("an");  // neither Tag All nor Untag All
  h.backend.Step([&] {
    EXPECT_EQ(h.backend.TextAt(8, 51, 7), "cow.cla");
    EXPECT_EQ(h.backend.TextAt(9, 20, 7), "cat.cla");
    EXPECT_EQ(h.backend.AttrAt(10, 20), 0x4F);  // nut.cla, on the focused list
    EXPECT_EQ(h.backend.AttrAt(8, 51), 0x03);   // the tagged list's highlight, not focused
  });
  h.backend.Key(key::Alt('O'));
  Run(h);
  EXPECT_EQ(Entries(queue_), Names{Root() + "cow.cla"});
}

TEST_F(TagFilesTest, NamesShowAsCharactersAndCutNamesAndPathsAreMarked) {
  const std::string deep = "a-rather-long-directory-name/caf\xC3\xA9";
  MakeFiles(deep, {"caf\xC3\xA9.cla", "verylongfilename_a.cla", "verylongfilename_b.cla"});
  MakeFiles(".", {"x.cla"});  // files everywhere, so that the file list has the focus
  MakeFiles("a-rather-long-directory-name", {"x.cla"});
  HeadlessScreen h;
  h.backend.Key(key::kShiftTab);
  h.backend.Key(key::kDown);
  h.backend.Key(key::kEnter);  // into a-rather-long-directory-name/
  h.backend.Key(key::kShiftTab);
  h.backend.Key(key::kDown);
  h.backend.Key(key::kEnter);  // into café/
  h.backend.Step([&] {
    // The path has 50 characters, so the mark and the last 29 fill the 30 cells. The two bytes of
    // "é" in UTF-8 count as one cell.
    EXPECT_EQ(h.backend.TextAt(5, 15, 30), "\xAFher-long-directory-name/caf\x82/");
    EXPECT_EQ(h.backend.TextAt(8, 20, 13), "caf\x82.cla     ");
    // Both names are cut to 12 characters and the mark, and so look alike; they remain two
    // entries.
    EXPECT_EQ(h.backend.TextAt(9, 20, 13), "verylongfile\xAF");
    EXPECT_EQ(h.backend.TextAt(10, 20, 13), "verylongfile\xAF");
  });
  h.backend.Key(key::kEsc);
  Run(h);
}

// Names cut alike in their columns are told apart on the line under the lists, which shows
// the highlighted entry whole: a tagged file with its directory, by its end when that is longer.
TEST_F(TagFilesTest, TheHighlightedEntrysWholeNameShowsUnderTheLists) {
  const std::string deep = "customer-browse-procedures-of-the-orders-application";
  MakeFiles(deep, {"customerbrowse_v1.cla", "customerbrowse_v2.cla"});
  MakeFiles("customerbrowse_old", {"x.cla"});
  MakeFiles("customerbrowse_new", {"x.cla"});
  MakeFiles(".", {"x.cla"});
  HeadlessScreen h;
  const auto name_line = [&] { return std::string(Clipped(h.backend.TextAt(21, 4, 74))); };
  h.backend.Step([&] { EXPECT_EQ(name_line(), "x.cla"); });
  h.backend.Key(key::kShiftTab);  // the directory list: "../" first
  h.backend.Key(key::kDown);
  h.backend.Step([&] {
    EXPECT_EQ(h.backend.TextAt(9, 4, 13), "customer-bro\xAF");
    EXPECT_EQ(name_line(), "customer-browse-procedures-of-the-orders-application");
  });
  h.backend.Key(key::kDown);
  h.backend.Step([&] { EXPECT_EQ(name_line(), "customerbrowse_new"); });
  h.backend.Key(key::kUp);
  h.backend.Key(key::kEnter);  // into the long one
  h.backend.Step([&] {
    EXPECT_EQ(h.backend.TextAt(8, 20, 13), h.backend.TextAt(9, 20, 13));  // cut alike
    EXPECT_EQ(name_line(), "customerbrowse_v1.cla");
  });
  h.backend.Key(key::kDown);
  h.backend.Step([&] { EXPECT_EQ(name_line(), "customerbrowse_v2.cla"); });
  h.backend.Key(' ');  // tags it; the focus stays on the file list
  h.backend.Key(key::kTab);
  h.backend.Step([&] {
    const std::string path = Root() + deep + "/customerbrowse_v2.cla";
    ASSERT_GT(path.size(), 74u);
    EXPECT_EQ(name_line(), "\xAF" + path.substr(path.size() - 73));
  });
  h.backend.Key(key::kEsc);
  Run(h);
}

TEST_F(TagFilesTest, AnUnreadableLongPathIsNamedByItsEnd) {
  const std::string long_dir = "projects-of-many-years/the-locked-one";
  MakeFiles(".", {"x.cla"});
  MakeFiles(long_dir, {});
  const std::string locked = Root() + long_dir + "/";
  ASSERT_GT(locked.size(), 45u);
  HeadlessScreen h;
  h.backend.Key(key::kShiftTab);
  h.backend.Key(key::kDown);
  h.backend.Key(key::kEnter);  // into projects-of-many-years/
  h.backend.Key(key::kTab);    // no match there: from Cancel round to the directory list
  h.backend.Key(key::kDown);
  h.backend.Key(key::kEnter);  // into the-locked-one/
  h.backend.Step([&] {
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0][1], "\xAF" + locked.substr(locked.size() - 44));
  });
  h.backend.Key(key::kEsc);
  Run(h, ListerFailingFor(locked));
}

TEST_F(TagFilesTest, AFullListIsReportedOnceAndTheDialogGoesOn) {
  // Makes up the entries without reading the tree. It has to clear `entries`, because the dialog
  // passes the same vector to both scans.
  const TagLists::DirectoryLister lister = [](std::string_view pattern, std::uint8_t,
                                              std::vector<DirectoryEntry>& entries, ErrorState&) {
    entries.clear();
    if (!pattern.ends_with(".cla")) return true;
    for (long i = 0; i < Queue<std::string>::kMaxEntries + 2; ++i) {
      DirectoryEntry entry;
      // Counting from 100000 makes f100000.cla the first name in the sorted list too, the one the
      // script tags.
      entry.name = "f" + std::to_string(100000 + i) + ".cla";
      entries.push_back(std::move(entry));
    }
    return true;
  };
  HeadlessScreen h;
  h.backend.Key(' ');  // the dialog goes on with what it listed: f100000.cla tagged
  h.backend.Key(key::Alt('O'));
  Run(h, lister);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0][0], "The List is Full!");
  EXPECT_EQ(messages_[0][1], Root());
  EXPECT_EQ(messages_[0][2], "2 files were left out");
  EXPECT_EQ(Entries(queue_), Names{Root() + "f100000.cla"});
}

// Wired to the program's message window, as the shell does.
TEST_F(TagFilesTest, UnreadableDirectoryMessageShowsOverTheDialog) {
  // Message and dialog take their input from the same script, so the Enter after the first check
  // closes the message and the Esc reaches the dialog.
  MakeFiles("locked", {});
  const std::string locked = Root() + "locked/";
  const TagLists::DirectoryLister lister = ListerFailingFor(locked);
  HeadlessScreen h;
  MessageLineGroup lines;
  h.backend.Key(key::Alt('F'));  // no match here, so Cancel has the focus: over to the file list
  h.backend.Key(key::kShiftTab);
  h.backend.Key(key::kDown);
  h.backend.Key(key::kEnter);
  h.backend.Step([&] {
    EXPECT_NE(h.backend.Find("The Directory Cannot be Read!").first, 0);
    EXPECT_NE(h.backend.Find("Error 13: Permission denied").first, 0);
  });
  h.backend.Key(key::kEnter);  // Ok in the message window
  h.backend.Step([&] {
    EXPECT_EQ(h.backend.Find("The Directory Cannot be Read!").first, 0)
        << "the dialog is back beneath";
    EXPECT_EQ(h.backend.TextAt(9, 4, 6), "locked");
  });
  h.backend.Key(key::kEsc);
  // Called directly, since Run would only record the message and not show it.
  TagFiles(
      h.screen, queue_,
      [&](std::string_view a, std::string_view b, std::string_view c) {
        lines = {FixedText<45>(a), FixedText<45>(b), FixedText<45>(c)};
        ShowMessage(h.screen, lines, 150, 16);
      },
      lister);
  EXPECT_TRUE(h.backend.ScriptDone());
  EXPECT_EQ(CurrentPath(), root_);
}

}  // namespace
}  // namespace quillet
