// `report --procedure/--name`: only the blocks taken, on the pages the report gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/scoped_environment.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/command_testing.h"

namespace quillet {
namespace {

// These tests read real files of the source tree, so the working directory is moved there first.
// SOURCE_DATE_EPOCH pins the date, without which two reports could differ by the moment they were
// made.
class FilteredReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorState error;
    ASSERT_TRUE(RealSystem().ChangeDirectory(QUILLET_SOURCE_DIR, error)) << error.message;
  }
  // Built before SetUp changes the directory, so it sees the one the process was in.
  ScopedCurrentDirectory saved_cwd_;
  ScopedEnv date_{"SOURCE_DATE_EPOCH", "1700000000"};
};

// The search goes on one character after each match, so overlapping matches count too: "aa" is in
// "aaa" twice.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(FilteredReportTest, AFilterThatTakesEveryBlockChangesNothing) {
  const std::vector<std::string> paths = {"examples", "src/shell/testdata/grep",
                                          "tests/batch/testdata/REPEATS.CLA"};
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--include-empty"}, {"--repeats"}, {"--format=html"}, {"-j", "4"}};
  for (const auto& options : cases) {
    std::vector<std::string> plain = options;
    plain.insert(plain.end(), paths.begin(), paths.end());
    std::vector<std::string> filtered = plain;
    // The filters go in front of the options and paths, and "*" takes any name, so both runs cover
    // the same blocks.
    filtered.insert(filtered.begin(), {"--name=*", "--procedure=*"});
    const Outcome a = RunCapturing(RunReportCommand, plain);
    const Outcome b = RunCapturing(RunReportCommand, filtered);
    EXPECT_EQ(a.status, 0) << a.err;
    // Guards the comparison below, which two empty reports would also pass.
    EXPECT_GT(a.out.size(), 1000u);
    // EXPECT_TRUE keeps a failure from printing two whole reports; the option is shown instead.
    EXPECT_TRUE(a.out == b.out) << (options.empty() ? "" : options[0]);
    EXPECT_EQ(a.err, b.err);
  }
}

TEST_F(FilteredReportTest, OnlyTheBlocksTakenWithTheirPagesAndTotals) {
  const std::string embeds = "*** Total number of embeds:";
  Outcome o = RunCapturing(RunReportCommand, {"--procedure=browse*", "examples"});
  EXPECT_EQ(o.status, 0) << o.err;
  // Together with the next line this shows that BrowseCustomers is the only procedure, not just
  // one of several.
  EXPECT_EQ(Count(o.out, "Procedure Name:"), 1);
  EXPECT_EQ(Count(o.out, "Procedure Name: BrowseCustomers"), 1);
  EXPECT_EQ(Count(o.out, embeds + "   2"), 1);
  EXPECT_EQ(Count(o.out, "\f"), 0);  // one page

  // The first block left out: the page starts with the second, with no gap before it.
  o = RunCapturing(RunReportCommand, {"--name=fill*", "examples"});
  EXPECT_EQ(Count(o.out, "Procedure Name:"), 1);
  EXPECT_EQ(Count(o.out, "Before Lookup"), 0);
  // C4h is the horizontal line of code page 437. The rule is followed by one blank line and then
  // the block, so nothing marks the place of the one left out.
  EXPECT_NE(o.out.find("\xC4\r\n\r\nEMBED(~~~~Fill Table~~~~)"), std::string::npos) << o.out;
  EXPECT_EQ(Count(o.out, embeds + "   1"), 1);

  // With --include-empty a procedure taken by name shows, with 0 when no block is taken.
  o = RunCapturing(RunReportCommand,
                   {"--include-empty", "--procedure=main", "--name=nothing", "examples"});
  EXPECT_EQ(Count(o.out, "Procedure Name:"), 1);
  EXPECT_EQ(Count(o.out, "Procedure Name: Main"), 1);
  EXPECT_EQ(Count(o.out, embeds + "   0"), 1);

  // Several threads give the bytes of one.
  const Outcome one = RunCapturing(RunReportCommand, {"-j", "1", "--name=*o*", "examples"});
  const Outcome many = RunCapturing(RunReportCommand, {"-j", "3", "--name=*o*", "examples"});
  EXPECT_TRUE(one.out == many.out);
}

}  // namespace
}  // namespace quillet
