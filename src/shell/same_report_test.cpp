// The interactive report run and the batch command write the same report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "embeds/interactive/interactive_report.h"
#include "platform/testing/screen_testing.h"
#include "platform/testing/test_files.h"
#include "shell/batch/batch_commands.h"
#include "shell/interactive/globals.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Builds the name only and does not look for the file, so it can also name one that is not there.
std::string Fixture(const char* name) {
  return std::string(QUILLET_SOURCE_DIR) + "/src/embeds/testdata/" + name;
}

// The destination dialog sits at screen row 13, column 17: FILE, the name, Enter twice.
void ChooseFile(HeadlessBackend& b, std::string_view name) {
  // Turns a place in the dialog into a screen position: its row 5 and column 6 become row 12 + 5 =
  // 17 and column 16 + 6 = 22.
  b.Mouse(MouseAction::kClick, 12 + 5, 16 + 6);
  b.Keys(name);
  b.Key(key::kEnter);
  b.Key(key::kEnter);
}

TEST(SameReport, FileReportIsTheBatchCommandsReportByteForByte) {
  const ScopedScratchDirectory scratch("quillet-same-report-");
  const fs::path& dir = scratch.Path();
  // The missing file stands before the last one, so the comparison also covers the error text in
  // the report and the file that follows it.
  const std::vector<std::string> files = {Fixture("lines.cla"), Fixture("pages.cla"),
                                          Fixture("headers.cla"), Fixture("no_such_file.cla"),
                                          Fixture("omit.cla")};
  // Runs both flag values, each with a new screen and new globals, so nothing carries over.
  for (const std::uint8_t skip_empty : {std::uint8_t{1}, std::uint8_t{0}}) {
    HeadlessScreen screen;
    GlobalState g;
    InitialiseGlobals(g);
    g.SkipEmpty = skip_empty;
    for (const std::string& f : files) {
      g.TaggedFiles.buffer = f;
      g.TaggedFiles.Append();
    }
    // The flag is part of the name, giving \"i1.txt\" and \"b1.txt\" and then \"i0.txt\" and
    // \"b0.txt\", so the second round cannot read files of the first.
    const fs::path interactive = dir / ("i" + std::to_string(skip_empty) + ".txt");
    const fs::path batch = dir / ("b" + std::to_string(skip_empty) + ".txt");
    // The dialog's input is queued before EmbedReport is called, which reads it while it runs.
    ChooseFile(screen.backend, interactive.string());
    ReportActions a;
    std::string shown;
    a.view_file = [&] { shown = g.Destination; };
    EmbedReport(screen.screen, g.ForEmbedReport(), a);
    EXPECT_EQ(shown, interactive.string());  // the viewer shows the file, which stays

    std::vector<std::string> args = {"-o", batch.string()};
    // The batch command skips empty procedures by default, so only the 0 round needs the option.
    if (skip_empty == 0) args.push_back("--include-empty");
    args.insert(args.end(), files.begin(), files.end());
    EXPECT_EQ(RunReportCommand(args), 1);  // one file is missing
    const std::string expected = ReadWholeFile(batch);
    // Two empty files would also be equal, so a minimum size is required before the comparison
    // means anything.
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(ReadWholeFile(interactive), expected) << "skip empty " << int(skip_empty);
  }
}

}  // namespace
}  // namespace quillet
