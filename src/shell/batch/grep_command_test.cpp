#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/path_names.h"
#include "platform/os/in_memory_system.h"
#include "platform/os/system.h"
#include "platform/testing/scratch_directory.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/command_testing.h"
#include "shell/cli/command_options.h"

namespace quillet {
namespace {

Outcome RunGrep(const std::vector<std::string>& args) {
  return RunCapturing(RunGrepCommand, args);
}

// GREP.CLA holds the same text in generated code and in blocks, a CP437 "é" (82h), Loc:Name
// beside Name, regex characters, a line that makes a runaway pattern give up and a block left
// out for its repeated name; OTHER.CLA a block of its own and one with a line of 243
// characters and one with a tab.
// The files as a directory's expansion names them: with the system's separator.
#ifdef _WIN32
constexpr const char* kSeparator = "\\";
#else
constexpr const char* kSeparator = "/";
#endif
const std::string kDir = "src/shell/testdata/grep";
// A file of a directory given with "/" is shown with the system's separator throughout.
const std::string kGrep = UnmixedSeparators(kDir + kSeparator + "GREP.CLA");
const std::string kOther = UnmixedSeparators(kDir + kSeparator + "OTHER.CLA");

class GrepCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorState error;
    saved_cwd_ = RealSystem().CurrentDirectory(error);
    ASSERT_TRUE(RealSystem().ChangeDirectory(QUILLET_SOURCE_DIR, error)) << error.message;
  }
  void TearDown() override {
    ErrorState error;
    RealSystem().ChangeDirectory(saved_cwd_, error);
  }
  std::string saved_cwd_;
};

TEST_F(GrepCommandTest, MatchingRulesAndOutputForms) {
  const std::string g = kGrep, o = kOther;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      // OPEN(Orders) stands in generated code (line 7) and in a block (line 9): only the block's.
      {{"open", g}, 0, g + ":9:3: Alpha / Open Files:   OPEN(Orders)\n"},
      // A pattern typed in UTF-8 finds the code page 437 text; the column counts characters.
      {{"café", g}, 0, g + ":10:15: Alpha / Open Files:   Loc:Name = 'Café'\n"},
      // The whole line is searched, past the report's 200 columns; a tab is one column.
      {{"needle", o},
       0,
       o + ":7:242: Gamma / Long Lines:   ! " + std::string(236, '-') + " needle\n" + o +
           ":8:11: Gamma / Long Lines:   X =\tY ! needle\n"},
      // Case: ignored by default, respected with -s, smart with -S.
      {{"open", kDir},
       0,
       g + ":9:3: Alpha / Open Files:   OPEN(Orders)\n" + o +
           ":4:3: Gamma / Open Files:   open(orders)\n"},
      {{"-s", "open", kDir}, 0, o + ":4:3: Gamma / Open Files:   open(orders)\n"},
      {{"-S", "Open", kDir}, 1, ""},
      {{"-S", "OPEN", kDir}, 0, g + ":9:3: Alpha / Open Files:   OPEN(Orders)\n"},
      // A block left out for its repeated name is searched, and says so.
      {{"-s", "CLOSE", g}, 0, g + ":29:3: Beta / Open Files (repeated):   CLOSE(Orders)\n"},
      // Clarion's words: -w Name is not Loc:Name.
      {{"-w", "name", g}, 0, g + ":11:3: Alpha / Open Files:   Name = 'x'\n"},
      {{"-x", "  name = 'x'", g}, 0, g + ":11:1: Alpha / Open Files:   Name = 'x'\n"},
      // -F takes regex characters as they are.
      {{"-F", "a.b(c)", g}, 0, g + ":24:8: Beta / Check Price:   X = 'a.b(c)'\n"},
      {{"a.b\\(c\\)", g},
       0,
       g + ":24:8: Beta / Check Price:   X = 'a.b(c)'\n" + g +
           ":25:8: Beta / Check Price:   Y = 'aXb(c)'\n"},
      // Context never leaves the block; groups apart are separated.
      {{"-C", "5", "two", g},
       0,
       g + "-15-  ! one\n" + g + ":16:5: Alpha / Totals:   ! two\n" + g +
           "-17-  Loc:Total += Price * 1.5\n" + g + "-18-  ! three\n" + g + "-19-  ! four\n"},
      {{"-A1", "-e", "one", "-e", "four", g},
       0,
       g + ":15:5: Alpha / Totals:   ! one\n" + g + "-16-  ! two\n--\n" + g +
           ":19:5: Alpha / Totals:   ! four\n"},
      {{"-B", "1", "-e", "price", "-e", "close", g},
       0,
       g + "-16-  ! two\n" + g + ":17:16: Alpha / Totals:   Loc:Total += Price * 1.5\n--\n" + g +
           ":29:3: Beta / Open Files (repeated):   CLOSE(Orders)\n"},
      // The blocks taken, by procedure and by name, in any case.
      {{"--procedure=beta", "--name=check*", "(c)", g},
       0,
       g + ":24:12: Beta / Check Price:   X = 'a.b(c)'\n" + g +
           ":25:12: Beta / Check Price:   Y = 'aXb(c)'\n"},
      {{"--procedure=alpha", "--procedure=gamma", "orders", kDir},
       0,
       g + ":9:8: Alpha / Open Files:   OPEN(Orders)\n" + o +
           ":4:8: Gamma / Open Files:   open(orders)\n"},
      {{"--name=nothing*", "orders", kDir}, 1, ""},
      // The other forms.
      {{"-c", "orders", kDir},
       0,
       g + ":8: Alpha / Open Files: 1\n" + g + ":28: Beta / Open Files (repeated): 1\n" + o +
           ":3: Gamma / Open Files: 1\n"},
      {{"-l", "open", kDir}, 0, g + "\n" + o + "\n"},
      {{"-lZ", "open", kDir}, 0, g + '\0' + o + '\0'},
      {{"-Z", "café", g}, 0, g + '\0' + "10:15: Alpha / Open Files:   Loc:Name = 'Café'\n"},
      {{"-o", "loc:\\w+", g},
       0,
       g + ":10:3: Alpha / Open Files: Loc:Name\n" + g + ":17:3: Alpha / Totals: Loc:Total\n"},
      {{"-v", "!", "--name=totals", g},
       0,
       g + ":17:1: Alpha / Totals:   Loc:Total += Price * 1.5\n"},
      {{"-m1", "orders", kDir},
       0,
       g + ":9:8: Alpha / Open Files:   OPEN(Orders)\n" + o +
           ":4:8: Gamma / Open Files:   open(orders)\n"},
      {{"-q", "open", kDir}, 0, ""},
      {{"-q", "nowhere", kDir}, 1, ""},
      {{"nowhere", kDir}, 1, ""},
      // grep's conventions: -h and -H, -L, -E and -P taken, -R as -r, --include and
      // --exclude for the files a walk finds and never for those named.
      {{"-h", "open", kDir},
       0,
       "9:3: Alpha / Open Files:   OPEN(Orders)\n4:3: Gamma / Open Files:   open(orders)\n"},
      {{"-hc", "-B1", "orders", g},
       0,
       "8: Alpha / Open Files: 1\n28: Beta / Open Files (repeated): 1\n"},
      {{"-h", "-A1", "café", g},
       0,
       "10:15: Alpha / Open Files:   Loc:Name = 'Café'\n11-  Name = 'x'\n"},
      {{"-hH", "-Z", "café", g}, 0, g + '\0' + "10:15: Alpha / Open Files:   Loc:Name = 'Café'\n"},
      {{"-hl", "café", kDir}, 0, g + "\n"},
      {{"-L", "café", kDir}, 0, o + "\n"},
      {{"-L", "orders", kDir}, 0, ""},
      {{"-LZ", "nowhere", kDir}, 1, g + '\0' + o + '\0'},
      {{"-E", "a.b\\(c\\)", "-P", g},
       0,
       g + ":24:8: Beta / Check Price:   X = 'a.b(c)'\n" + g +
           ":25:8: Beta / Check Price:   Y = 'aXb(c)'\n"},
      {{"-R", "--include=*.txt", "--include=grep.c?a", "-s", "OPEN", "src/shell/testdata"},
       0,
       g + ":9:3: Alpha / Open Files:   OPEN(Orders)\n"},
      {{"--exclude=G*", "open", kDir}, 0, o + ":4:3: Gamma / Open Files:   open(orders)\n"},
      {{"--include=x*", "--exclude=*", "-s", "OPEN", g},
       0,
       g + ":9:3: Alpha / Open Files:   OPEN(Orders)\n"},
      {{"--color=always", "-w", "name", g},
       0,
       "\33[35m\33[K" + g +
           "\33[m\33[K\33[36m\33[K:\33[m\33[K\33[32m\33[K11\33[m\33[K\33[36m\33[K:\33[m\33[K"
           "\33[32m\33[K3\33[m\33[K\33[36m\33[K:\33[m\33[K \33[1m\33[KAlpha\33[m\33[K\33[36m\33[K"
           " / \33[m\33[K\33[1m\33[KOpen Files\33[m\33[K\33[36m\33[K:\33[m\33[K   "
           "\33[01;31m\33[KName\33[m\33[K = 'x'\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunGrep(c.args);
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    EXPECT_EQ(outcome.status, c.status) << shown << outcome.err;
    EXPECT_EQ(outcome.out, c.out) << shown;
    EXPECT_EQ(outcome.err, "") << shown;
  }
}

TEST_F(GrepCommandTest, JsonGivesEachHitAndASummary) {
  const Outcome o = RunGrep({"--format=json", "-B1", "cafÉ", kGrep});
  EXPECT_EQ(o.status, 0) << o.err;
  std::string file;  // as a JSON string holds it
  for (const char c : kGrep) file += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string block = "{\"file\":\"" + file +
                            "\",\"procedure\":\"Alpha\",\"procedure_line\":5,\"name\":\"Open "
                            "Files\",\"name_line\":8,\"block_line\":8,\"state\":\"reported\"";
  const std::string expected_start =
      "{\"type\":\"context\"," + block.substr(1) + ",\"line\":9,\"text\":\"  OPEN(Orders)\"}\n" +
      "{\"type\":\"match\"," + block.substr(1) +
      ",\"line\":10,\"column\":15,\"text\":\"  Loc:Name = 'Café'\",\"matches\":[{\"start\":14,"
      "\"end\":19,\"start_char\":14,\"end_char\":18}]}\n" +
      "{\"type\":\"summary\",\"files\":1,\"blocks\":4,\"hits\":1";
  EXPECT_EQ(o.out, expected_start + "}\n");
  // The seconds taken only when asked for, and only of JSON.
  const Outcome timed = RunGrep({"--format=json", "--elapsed", "-B1", "cafÉ", kGrep});
  EXPECT_EQ(timed.out.substr(0, expected_start.size() + 11), expected_start + ",\"seconds\":");
  EXPECT_EQ(timed.out.back(), '\n');
  EXPECT_EQ(RunGrep({"--elapsed", "cafÉ", kGrep}).status, 2);

  const Outcome mixed = RunGrep({"--format=json", "-c", "x", kGrep});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("-c, -l and -o are text forms"), std::string::npos);
}

TEST(GrepLargeFileTest, AFileTooLargeToReadWholeIsNamedAndTheRestSearched) {
  InMemorySystem system;
  const ScopedSystem use(system);
  // It says it holds 2 GiB, and reads as a few bytes.
  system.AddFile("HUGE.CLA",
                 "P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  Cus:Name = 1\r\n  ENDEMBED\r\n");
  system.SetShownSize("HUGE.CLA", 2LL << 30);
  system.AddFile("SMALL.CLA",
                 "P PROCEDURE\r\n  EMBED(~~~~B~~~~)\r\n  Cus:Name = 2\r\n  ENDEMBED\r\n");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const Outcome o = RunGrep({"-j", jobs, "Cus:Name", "HUGE.CLA", "SMALL.CLA", "HUGE.CLA"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "SMALL.CLA:3:3: P / B:   Cus:Name = 2\n");
    EXPECT_EQ(o.err,
              "quillet grep: HUGE.CLA: too large to search (more than 1 GiB)\n"
              "quillet grep: HUGE.CLA: too large to search (more than 1 GiB)\n");
  }
}

TEST_F(GrepCommandTest, TroubleGivesStatus2AndTheRestIsSearched) {
  // A bad pattern names its position.
  Outcome o = RunGrep({"OPEN(", kGrep});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "quillet grep: the pattern 'OPEN(' does not compile at character 6: missing closing "
            "parenthesis\n");

  // A runaway pattern gives up on its line, named; the other lines are searched.
  o = RunGrep({"(x+x+)+\\d|price", kGrep});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, kGrep + ":17:16: Alpha / Totals:   Loc:Total += Price * 1.5\n");
  EXPECT_EQ(o.err, "quillet grep: " + kGrep +
                       ":26: the pattern took too many steps on this line (the match limit); "
                       "not searched\n");

  // Files that cannot be read among good ones: named, the rest searched, status 2 unless -q
  // found a hit.
  const ScopedScratchDirectory scratch("quillet-grep-");
  const std::string bad = scratch / "BAD.CLA";
  std::filesystem::create_directory(bad);
  const std::string missing = scratch / "MISSING.CLA";
  o = RunGrep({"orders", missing, kGrep, bad, kOther});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, kGrep + ":9:8: Alpha / Open Files:   OPEN(Orders)\n" + kGrep +
                       ":29:9: Beta / Open Files (repeated):   CLOSE(Orders)\n" + kOther +
                       ":4:8: Gamma / Open Files:   open(orders)\n");
  EXPECT_NE(o.err.find(QuotedName(missing) + ": "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(QuotedName(bad) + ": "), std::string::npos) << o.err;
  EXPECT_EQ(RunGrep({"-q", "orders", missing, kGrep}).status, 0);
  EXPECT_EQ(RunGrep({"-q", "nowhere", missing, kGrep}).status, 2);

  // Usage errors; -h is grep's, and said so when it was taken for the help.
  o = RunGrep({"-h"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("no PATTERN given (-h leaves out file names; --help is the help)"),
            std::string::npos)
      << o.err;
  o = RunGrep({"-G", "open", kGrep});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("-G: basic regular expressions are not taken"), std::string::npos) << o.err;
  EXPECT_EQ(RunGrep({"--format=json", "-L", "open", kGrep}).status, 2);
  EXPECT_EQ(RunGrep({}).status, 2);
  EXPECT_EQ(RunGrep({"-m", "x", "open", kGrep}).status, 2);
}

TEST_F(GrepCommandTest, WithNoPathTheCurrentDirectoryIsSearchedAndBelowIt) {
  ErrorState error;
  ASSERT_TRUE(RealSystem().ChangeDirectory("src/shell", error)) << error.message;
  const std::string below = std::string("testdata") + kSeparator + "grep" + kSeparator;
  // Named from where the search starts, as git grep names them: no "./" before them.
  const Outcome o = RunGrep({"-s", "--include=*.CLA", "open"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, below + "OTHER.CLA:4:3: Gamma / Open Files:   open(orders)\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(GrepCommandTest, ListTakesTheSameBlocks) {
  const Outcome o = RunCapturing(RunListCommand, {"--procedure=B*", "--name=open*", kDir});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, kGrep +
                       ":28: Beta: Open Files (2 lines; left out, its name was reported at line "
                       "8)\n");
}

}  // namespace
}  // namespace quillet
