/*
 * Checks the embed comparison end to end: small source files go to a scratch directory,
 * DiffFilePair reads and compares them, and States flattens the resulting PairDiff into strings
 * that can be compared in one go. The order of those strings is part of what is tested, and later
 * checks index pair.changes by it. The last test needs no files and covers only how two lists of
 * paths are matched up.
 */
#include "embeds/diff/embed_diff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/test_files.h"

namespace quillet {
namespace {

class EmbedDiffTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeScratchDirectory("quillet-embed-diff-"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes `lines` with CR LF ends and returns the path.
  std::string Write(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps the CR LF as written; a text stream on Windows would turn it into CR CR
    // LF. The stream closes when the function returns, so the text is written out before a test
    // hands the path to DiffFilePair.
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
    return path;
  }

  // Each block's state, name and procedure as "state name @ LABEL".
  static std::vector<std::string> States(const PairDiff& pair) {
    std::vector<std::string> out;
    for (const BlockChange& change : pair.changes) {
      // A removed block has no new side, so the old one stands in. A moved block is shown under
      // its new procedure: Layout, moved from PrintList, reads "moved Layout @ PRINTLABELS".
      const EmbedBlock* block =
          pair.NewBlock(change) != nullptr ? pair.NewBlock(change) : pair.OldBlock(change);
      out.push_back(std::string(StateName(change.state)) + " " + block->name + " @ " +
                    block->label);
    }
    return out;
  }

  std::filesystem::path dir_;
};

TEST_F(EmbedDiffTest, EveryStateInOnePair) {
  const std::string old_path = Write("OLD.CLA", {
                                                    "Main                 PROCEDURE",
                                                    "  CODE",
                                                    "  EMBED(~~~~Setup~~~~)",
                                                    "  OPEN(Files)   ",
                                                    "  ENDEMBED",
                                                    "  EMBED(~~~~Gone~~~~)",
                                                    "  X = 1",
                                                    "  ENDEMBED",
                                                    "Lookup               FUNCTION(Key),LONG",
                                                    "  CODE",
                                                    "  EMBED(~~~~Find~~~~)",
                                                    "  GET(Table,Key)",
                                                    "  ENDEMBED",
                                                    "PrintList            PROCEDURE",
                                                    "  CODE",
                                                    "  EMBED(~~~~Layout~~~~)",
                                                    "  PRINT(Detail)",
                                                    "  ENDEMBED",
                                                    "Edit                 PROCEDURE",
                                                    "  CODE",
                                                    "  EMBED(~~~~Check~~~~)",
                                                    "  IF A THEN B.",
                                                    "  ENDEMBED",
                                                });
  const std::string new_path = Write(
      "NEW.CLA", {
                     "MAIN                 PROCEDURE",  // the label's case does not matter
                     "  CODE",
                     "  EMBED(~~~~Setup~~~~)",
                     "  OPEN(Files)",  // trailing blanks do not matter
                     "  ENDEMBED",
                     "Lookup               FUNCTION(Key,Mode),LONG",  // nor the parameters
                     "  CODE",
                     "  EMBED(~~~~Find~~~~)",
                     "  GET(Table,Key)",
                     "  IF ERRORCODE() THEN RETURN(0).",
                     "  ENDEMBED",
                     "  EMBED(~~~~Fresh~~~~)",
                     "  Y = 2",
                     "  ENDEMBED",
                     "PrintLabels          PROCEDURE",  // renamed: its block moves
                     "  CODE",
                     "  EMBED(~~~~Layout~~~~)",
                     "  PRINT(Detail)",
                     "  ENDEMBED",
                     "Change               PROCEDURE",  // renamed and changed: removed and added
                     "  CODE",
                     "  EMBED(~~~~Check~~~~)",
                     "  IF A THEN C.",
                     "  ENDEMBED",
                 });
  // Empty settings take the defaults, under which a repeated name counts once; the names within
  // each file are distinct here, so that rule stays out of play.
  const PairDiff pair = DiffFilePair(old_path, new_path, {});
  // A removed block keeps its old place: Gone comes right after Setup, not at the end. Layout is a
  // move because its name and text are the same under another procedure; Check also has a changed
  // line, so nothing ties its two sides together and it counts as a removal and an addition.
  EXPECT_EQ(States(pair), (std::vector<std::string>{
                              "unchanged Setup @ MAIN",
                              "removed Gone @ MAIN",
                              "changed Find @ LOOKUP",
                              "added Fresh @ LOOKUP",
                              "moved Layout @ PRINTLABELS",
                              "removed Check @ EDIT",
                              "added Check @ CHANGE",
                          }));
  const BlockChange& find = pair.changes[2];
  ASSERT_EQ(find.hunks.size(), 1u);
  EXPECT_EQ(
      HunkStartNumber(find.hunks[0].old_start, find.hunks[0].old_count, pair.OldBlock(find)->line),
      11);
  // The EMBED line counts and ENDEMBED does not: the two old lines are EMBED and GET, and the new
  // side has the IF line as a third.
  EXPECT_EQ(find.hunks[0].old_count, 2u);
  EXPECT_EQ(find.hunks[0].new_count, 3u);
  const BlockChange& gone = pair.changes[1];
  ASSERT_EQ(gone.hunks.size(), 1u);
  EXPECT_EQ(gone.hunks[0].old_count, 2u);  // a removed block is shown whole
  EXPECT_EQ(pair.OldBlock(gone)->end_line, 8);
}

TEST_F(EmbedDiffTest, RepeatedNamesFollowTheReportsRuleUnlessAsked) {
  const std::string old_path = Write("OLD.CLA", {
                                                    "One                  PROCEDURE",
                                                    "  CODE",
                                                    "  EMBED(~~~~Init~~~~)",
                                                    "  A = 1",
                                                    "  ENDEMBED",
                                                    "Two                  PROCEDURE",
                                                    "  CODE",
                                                    "  EMBED(~~~~Init~~~~)",
                                                    "  B = 1",
                                                    "  ENDEMBED",
                                                });
  const std::string new_path = Write("NEW.CLA", {
                                                    "One                  PROCEDURE",
                                                    "  CODE",
                                                    "  EMBED(~~~~Init~~~~)",
                                                    "  A = 1",
                                                    "  ENDEMBED",
                                                    "Two                  PROCEDURE",
                                                    "  CODE",
                                                    "  EMBED(~~~~Init~~~~)",
                                                    "  B = 2",
                                                    "  ENDEMBED",
                                                });
  // By default only the first Init of each file takes part, so the change from B = 1 to B = 2 in
  // Two goes unreported.
  EXPECT_EQ(States(DiffFilePair(old_path, new_path, {})),
            (std::vector<std::string>{"unchanged Init @ ONE"}));
  // With repeats on, the second Init is compared with its counterpart in the same procedure, and
  // the change shows up.
  DiffSettings repeats;
  repeats.repeats = true;
  EXPECT_EQ(States(DiffFilePair(old_path, new_path, repeats)),
            (std::vector<std::string>{"unchanged Init @ ONE", "changed Init @ TWO"}));
}

// Identical blocks of one name in a renamed procedure pair in their order, each old block with
// the new one that stands where it stood.
TEST_F(EmbedDiffTest, IdenticalRepeatedBlocksOfARenamedProcedurePairInOrder) {
  const std::vector<std::string> block = {"  EMBED(~~~~Init~~~~)", "  A = 1", "  ENDEMBED"};
  std::vector<std::string> old_lines = {"Old                  PROCEDURE"};
  std::vector<std::string> new_lines = {"New                  PROCEDURE", "  CODE"};
  for (int i = 0; i < 2; ++i) {
    old_lines.insert(old_lines.end(), block.begin(), block.end());
    new_lines.insert(new_lines.end(), block.begin(), block.end());
  }
  DiffSettings repeats;
  repeats.repeats = true;
  const PairDiff pair =
      DiffFilePair(Write("OLD.CLA", old_lines), Write("NEW.CLA", new_lines), repeats);
  // States cannot tell the two blocks apart, as both would read "moved Init @ NEW", so this list
  // gives line numbers instead.
  std::vector<std::string> moves;
  for (const BlockChange& change : pair.changes) {
    const EmbedBlock* from = pair.OldBlock(change);
    const EmbedBlock* to = pair.NewBlock(change);
    moves.push_back(std::string(StateName(change.state)) + " " +
                    (from != nullptr ? std::to_string(from->line) : "-") + " -> " +
                    (to != nullptr ? std::to_string(to->line) : "-"));
  }
  EXPECT_EQ(moves, (std::vector<std::string>{"moved 2 -> 3", "moved 5 -> 6"}));
}

TEST_F(EmbedDiffTest, ASideWithoutAFileAddsOrRemovesEverything) {
  const std::string path = Write("ONE.CLA", {
                                                "One                  PROCEDURE",
                                                "  CODE",
                                                "  EMBED(~~~~Init~~~~)",
                                                "  A = 1",
                                                "  ENDEMBED",
                                            });
  // An empty path means that the side has no file at all, which is a known state: the blocks of
  // the other file are additions or removals.
  EXPECT_EQ(States(DiffFilePair("", path, {})), (std::vector<std::string>{"added Init @ ONE"}));
  EXPECT_EQ(States(DiffFilePair(path, "", {})), (std::vector<std::string>{"removed Init @ ONE"}));
  // A path that is given but cannot be read is different: the blocks of the new side are not
  // known, so the pair carries an error and no changes. Reporting removals here would claim
  // something the comparison never saw.
  const PairDiff missing = DiffFilePair(path, (dir_ / "MISSING.CLA").string(), {});
  EXPECT_TRUE(missing.changes.empty());  // unknown, not removed
  EXPECT_TRUE(missing.new_file.error.Failed());
  EXPECT_EQ(missing.new_file.error.message, "No such file or directory");
}

// The report cuts a block's line at 80 columns from its EMBED column; the comparison does not,
// so a change at column 96 is a change, and the lines shown are whole.
TEST_F(EmbedDiffTest, AChangePastTheReportsEightyColumnsIsAChange) {
  // 17 + 70 + 18 = 105 characters come before the city, so it starts well past column 80 even when
  // the two leading blanks are not counted.
  const std::string lead = "  IF Cus:Name = '" + std::string(70, 'x') + "' AND Cus:City = '";
  const auto file = [&](const std::string& name, const std::string& city) {
    return Write(name, {"Main                 PROCEDURE", "  CODE", "  EMBED(~~~~Check~~~~)",
                        lead + city + "' THEN DO Found.", "  ENDEMBED"});
  };
  const std::string old_path = file("OLD.CLA", "Oslo");
  const std::string new_path = file("NEW.CLA", "Rome");
  const PairDiff pair = DiffFilePair(old_path, new_path, {});
  EXPECT_EQ(States(pair), (std::vector<std::string>{"changed Check @ MAIN"}));
  const EmbedBlock& block = pair.new_file.blocks.at(0);
  const std::vector<std::string_view> lines = pair.new_file.Lines(block);
  ASSERT_EQ(lines.size(), 2u);
  // The line loses the two blanks in front of the EMBED column and nothing at its end, hence
  // substr(2).
  EXPECT_EQ(lines[1], lead.substr(2) + "Rome' THEN DO Found.");
  // The counter-check: the same city in another file gives no change, so the result above comes
  // from the city alone.
  EXPECT_EQ(States(DiffFilePair(old_path, file("SAME.CLA", "Oslo"), {})),
            (std::vector<std::string>{"unchanged Check @ MAIN"}));
}

TEST(PairFiles, PathsPairWithoutRegardToCase) {
  // Two.cla and TWO.CLA differ only in case, as can happen on a case-sensitive file system, and
  // compete for the single two.CLA.
  const std::vector<std::string> old_files = {"MAIN.CLA", "ORDERS.CLA", "sub/LIST.CLA", "Two.cla",
                                              "TWO.CLA"};
  const std::vector<std::string> new_files = {"NEW.CLA", "SUB/list.cla", "main.cla", "two.CLA"};
  std::vector<std::string> shown;
  for (const FilePair& pair : PairFiles(old_files, new_files)) {
    shown.push_back(
        (pair.old_file == kNoBlock ? "-" : old_files[static_cast<std::size_t>(pair.old_file)]) +
        " " +
        (pair.new_file == kNoBlock ? "-" : new_files[static_cast<std::size_t>(pair.new_file)]));
  }
  // The pairs come out in one order by name, ignoring case, with unpaired files of either side in
  // their place: NEW.CLA falls between MAIN and ORDERS. Of the two old spellings the first takes
  // two.CLA and the second is left without a partner.
  EXPECT_EQ(shown, (std::vector<std::string>{"MAIN.CLA main.cla", "- NEW.CLA", "ORDERS.CLA -",
                                             "sub/LIST.CLA SUB/list.cla", "Two.cla two.CLA",
                                             "TWO.CLA -"}));
}

}  // namespace
}  // namespace quillet
