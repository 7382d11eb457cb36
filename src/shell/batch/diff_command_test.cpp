/*
 * Runs the diff command inside the test process and checks its exit status, standard output and
 * standard error, as text, JSON Lines and HTML. Arguments go through a thin wrapper into
 * RunCapturing, which returns all three results together. The fixture first makes the source root
 * the working directory, since the example and expected files are named relative to it, and then
 * gives the test a scratch directory that is removed afterwards. One test needs no files and calls
 * the summary function directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "embeds/diff/diff_writer.h"
#include "platform/testing/test_files.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/command_testing.h"

namespace quillet {
namespace {

// `args` starts after the command's name: options first, then OLD and NEW.
Outcome RunDiff(const std::vector<std::string>& args) {
  return RunCapturing(RunDiffCommand, args);
}

// Relative, so it resolves only once SetUp has changed the directory.
constexpr const char* kNew = "src/shell/testdata/diff/new";

class DiffCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The change holds for the whole process and is not undone in TearDown. A failing ASSERT here
    // keeps the test body from running against the wrong directory.
    ASSERT_EQ(chdir(QUILLET_SOURCE_DIR), 0);
    dir_ = MakeScratchDirectory("quillet-diff-command-");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(DiffCommandTest, TheExamplesAgainstTheirNextVersionGiveTheCheckedInText) {
  const std::string expected = ReadWholeFile("src/shell/testdata/diff/expected.txt");
  // An expected text that came back empty would otherwise equal the output of a command that
  // printed nothing.
  ASSERT_FALSE(expected.empty());
  const Outcome o = RunDiff({"examples", kNew});
  EXPECT_EQ(o.status, 1);
  // The count is the larger of the two sides' repeats, so a block left out of both OLD and NEW
  // counts once. The note does not alter the exit status.
  EXPECT_EQ(o.err,
            "quillet diff: 1 block was not compared because its name repeats in its file; "
            "--repeats compares them\n");
  EXPECT_EQ(o.out, expected);
  // Colour only when asked (the output here is no terminal).
  const Outcome coloured = RunDiff({"--color", "examples", kNew});
  // The escape wraps the whole line, its minus sign included, and is reset before the line end.
  EXPECT_NE(coloured.out.find("\x1b[31m-TBL:Name   = Cus:Name\x1b[m\n"), std::string::npos);
  EXPECT_NE(coloured.out.find("\x1b[36m@@ -20,4 +20,4 @@\x1b[m\n"), std::string::npos);
  // With auto, colour needs standard output to be a colour terminal; while captured it is not, so
  // the text equals the plain one.
  EXPECT_EQ(RunDiff({"--color=auto", "examples", kNew}).out, expected);
  EXPECT_EQ(RunDiff({"--colo", "examples", kNew}).out, coloured.out);  // one option, two spellings
}

TEST_F(DiffCommandTest, ExitStatusesAsForDiff) {
  // A status of 2 wins over differences. `no-such-directory` is not a directory, so PairPaths
  // takes it for a single file and keeps just the pair with an empty old side; opening it then
  // fails, which gives the 2.
  const struct {
    // For -U, 1000000 has seven digits and is parsed. The 30-digit value is over nine digits, so
    // TakeContext stores 999,999,999 without calling std::stoul, which would throw on it.
    std::vector<std::string> args;
    int status;
    const char* err;  // a part of standard error
  } cases[] = {
      {{"examples", "examples/"}, 0, ""},
      {{"examples/ORDERS.CLA", std::string(kNew) + "/orders.cla"}, 1, ""},
      {{"examples/ORDERS.CLA", kNew}, 1, ""},         // a file against a directory: its namesake
      {{"/dev/null", "examples/ORDERS.CLA"}, 1, ""},  // no file: as git difftool passes it
      {{"examples/ORDERS.CLA", "/dev/null"}, 1, ""},
      {{"examples", "no-such-directory"}, 2, "no-such-directory: No such file or directory"},
      {{"examples", "examples/expected"}, 1, ""},               // no sources: every block removed
      {{"-U", "1000000", "examples/ORDERS.CLA", kNew}, 1, ""},  // any context length
      {{"-U", "123456789012345678901234567890", "examples/ORDERS.CLA", kNew}, 1, ""},
      {{"examples"}, 2, "OLD and NEW are needed"},
      {{"-U", "x", "examples", kNew}, 2, "invalid context length 'x'"},
      {{"--color=sometimes", "examples", kNew}, 2, "invalid colour 'sometimes'"},
      {{"--format=pdf", "examples", kNew}, 2, "unknown format 'pdf'"},
      {{"--bogus", "examples", kNew}, 2, "unrecognized option '--bogus'"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunDiff(c.args);
    EXPECT_EQ(o.status, c.status) << c.args.back() << ": " << o.err;
    // An empty `err` is found in any string, so rows with "" check the status alone.
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
  }
}

TEST_F(DiffCommandTest, ContextLinesFollowTheOption) {
  const std::string orders = std::string(kNew) + "/orders.cla";
  const Outcome none = RunDiff({"-U0", "examples/ORDERS.CLA", orders});
  EXPECT_NE(none.out.find("@@ -45,0 +46,2 @@\n+  PrintLabels\n+OF 3\n1 changed"), std::string::npos)
      << none.out;
  const Outcome one = RunDiff({"--unified=1", "examples/ORDERS.CLA", orders});
  // One line each side makes both ranges start at 45: two old lines, OF 2 and BREAK, against four
  // new ones.
  EXPECT_NE(one.out.find("@@ -45,2 +45,4 @@\n OF 2\n+  PrintLabels\n+OF 3\n   BREAK\n"),
            std::string::npos)
      << one.out;
}

TEST_F(DiffCommandTest, AFileThatCannotBeReadIsNamedAndTheOthersAreCompared) {
  const std::filesystem::path fifo = dir_ / "ORDERS.CLA";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // refused, never read: a FIFO would block
  const Outcome o = RunDiff({"examples/ORDERS.CLA", fifo.string()});
  // One unreadable side drops the whole pair, although the old file could be read: Readable sets
  // `trouble_`, and Run returns 2 before it looks at the totals.
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find(fifo.string() + ": "), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");  // nothing compared: no totals
  // Against a directory, the other files are compared.
  const std::filesystem::path both = dir_ / "both";
  // A directory of its own keeps the FIFO out of this comparison, which would otherwise end with
  // 2.
  std::filesystem::create_directory(both);
  std::filesystem::copy_file(std::string(kNew) + "/orders.cla", both / "orders.cla");
  const Outcome pair = RunDiff({"examples", both.string()});
  // ORDERS.CLA pairs with orders.cla because letter case is ignored. A file without a partner is a
  // difference, not trouble, so the status is 1.
  EXPECT_EQ(pair.status, 1);
  EXPECT_NE(pair.out.find("changed: Menu Choice"), std::string::npos);
  EXPECT_NE(pair.out.find("removed: Sum The Lines"), std::string::npos);  // ORDFUNC.CLA is gone
}

TEST(DiffSummaryTest, SaysThePairsThatWereNotCompared) {
  DiffTotals totals;
  totals[ChangeState::kChanged] = 2;
  EXPECT_EQ(SummaryText(totals), "2 changed, 0 added, 0 removed, 0 moved, 0 unchanged");
  // The last part of the summary appears once the count is above zero, and its noun follows the
  // number.
  totals.not_compared = 1;
  EXPECT_EQ(SummaryText(totals),
            "2 changed, 0 added, 0 removed, 0 moved, 0 unchanged, 1 pair not compared");
  totals.not_compared = 3;
  EXPECT_NE(SummaryText(totals).find(", 3 pairs not compared"), std::string::npos);
}

TEST_F(DiffCommandTest, ABlockThatMovedToAnotherFileShowsWhereItWent) {
  const std::filesystem::path old_dir = dir_ / "old";
  const std::filesystem::path new_dir = dir_ / "new";
  std::filesystem::create_directories(old_dir);
  std::filesystem::create_directories(new_dir);
  const auto write = [](const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps each "\r\n" as written, and the temporary stream closes at the end of the
    // statement, so the file is complete before the command reads it.
    std::ofstream(path, std::ios::binary) << text;
  };
  const std::string moving =
      "Moving               PROCEDURE\r\n  CODE\r\n  EMBED(~~~~Work~~~~)\r\n  X = 1\r\n  "
      "ENDEMBED\r\n";
  const std::string staying =
      "Staying              PROCEDURE\r\n  CODE\r\n  EMBED(~~~~Stay~~~~)\r\n  Y = 1\r\n  "
      "ENDEMBED\r\n";
  write(old_dir / "A.CLA", staying + moving);
  write(new_dir / "A.CLA", staying);
  write(new_dir / "B.CLA", moving);
  const struct {
    const char* format;
    const char* removed;
    const char* moved;
    const char* file_a;  // how a section for A.CLA would start
  } formats[] = {
      {"--format=text", "removed:", "moved:", "A.CLA\n+++"},
      {"--format=json", "\"removed\"", "\"moved\"", "\"state\":\"removed\""},
      {"--format=html", "block removed", "block moved", "A.CLA</span> \xE2\x86\x92"},
  };
  for (const auto& f : formats) {
    const Outcome o = RunDiff({f.format, old_dir.string(), new_dir.string()});
    EXPECT_EQ(o.status, 1) << o.err;
    // The colon keeps "removed:" from matching "0 removed," in the totals. This check also gives
    // the next one its meaning, since "removed:" contains "moved:".
    EXPECT_EQ(o.out.find(f.removed), std::string::npos) << f.format << o.out;
    EXPECT_NE(o.out.find(f.moved), std::string::npos) << f.format << o.out;
    EXPECT_EQ(o.out.find(f.file_a), std::string::npos) << f.format;  // nothing left to show in A
  }
  // The block is first counted as one removed and one added; Run takes the resolved move from
  // both, leaving 0 and 0 with 1 moved. B.CLA has no old partner, hence /dev/null.
  EXPECT_EQ(RunDiff({old_dir.string(), new_dir.string()}).out,
            "--- /dev/null\n+++ " + (new_dir / "B.CLA").string() +
                "\nprocedure Moving\nmoved: Work (" + (old_dir / "A.CLA").string() + ":8 -> " +
                (new_dir / "B.CLA").string() + ":3), from " + (old_dir / "A.CLA").string() +
                ":8\n0 changed, 0 added, 0 removed, 1 moved, 1 unchanged\n");
}

TEST_F(DiffCommandTest, AFileNameCannotSteerTheTerminal) {
  const std::filesystem::path named = dir_ / "A\x1b[31mB.CLA";
  std::filesystem::copy_file("examples/ORDERS.CLA", named);
  const Outcome o = RunDiff({"/dev/null", named.string()});
  EXPECT_EQ(o.status, 1);
  // Colour is off for captured output, so an escape character found here could come only from the
  // file name.
  EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
  EXPECT_NE(o.out.find("A\xE2\x86\x90[31mB.CLA:22)"), std::string::npos)
      << o.out;  // ESC as its picture
  const Outcome page = RunDiff({"--format=html", "/dev/null", named.string()});
  EXPECT_EQ(page.status, 1);
  EXPECT_EQ(page.out.find('\x1b'), std::string::npos);  // the page shows names as the report does
  EXPECT_NE(page.out.find("A\xE2\x86\x90[31mB.CLA"), std::string::npos);
}

TEST_F(DiffCommandTest, TheHtmlPageIsWrittenToAFile) {
  const std::string page = (dir_ / "diff.html").string();
  const Outcome o = RunDiff({"--format=html", "-o", page, "examples", kNew});
  EXPECT_EQ(o.status, 1) << o.err;
  // With -o the page goes to the file alone, while the exit status still reports the differences.
  EXPECT_EQ(o.out, "");
  const std::string html = ReadWholeFile(page);
  // The page's own policy blocks everything but inline styles, so it must carry its styles itself
  // and cannot rely on scripts.
  EXPECT_NE(html.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""),
            std::string::npos);
  // The changed line faces its old self, the words that changed marked.
  EXPECT_NE(
      html.find("<td class=\"old\">TBL:Name   = Cus:Name</td><td class=\"n\" data-n=\"22\">"
                "</td><td class=\"side new\">TBL:Name   = <ins>UPPER(</ins>Cus:Name<ins>)</ins>"
                "</td>"),
      std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace quillet
