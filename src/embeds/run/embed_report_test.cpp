/*
 * Runs the report over checked-in, generated and in-memory sources and checks the bytes, the
 * scanner's events and what the progress hears. Most tests queue files in a RunState, let a run
 * print into a MemorySink and split the bytes with Lines, so an index into that list is a line of
 * the report. The scan tests use the plain scanner as the reference: the direct and the
 * line-by-line scan must give its bytes and leave the same scan and spinner state. The fixture's
 * folder change must come first, because the relative testdata paths depend on it and are printed
 * in the reports.
 */
#include "embeds/run/embed_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "embeds/run/report_run_testing.h"
#include "embeds/scan/plain_scanner.h"
#include "embeds/writers/silent_writer.h"
#include "platform/os/in_memory_system.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"

namespace quillet {
namespace {

// Runs the report over `files` (paths relative to this folder, as SourceName prints them).
std::string Report(const std::vector<std::string>& files, std::uint8_t skip_empty,
                   ReportProgress& progress, RunStatus* status = nullptr) {
  return RunReportOver(files, skip_empty, progress, nullptr, status);
}

// A plain ReportProgress answers false to every poll, so this report is not stopped by its
// progress.
std::string Report(const std::vector<std::string>& files, std::uint8_t skip_empty) {
  ReportProgress quiet;
  return Report(files, skip_empty, quiet);
}

// The report's lines, for readable failures.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // The condition sets `at` before the body reads it, and the step skips both bytes of the CR LF.
  // "a\r\n\r\nb" gives "a", "" and "(unterminated) b".
  for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2) {
    lines.push_back(bytes.substr(from, at - from));
  }
  // Text after the last CR LF keeps a mark, so a missing final line end shows up as a difference;
  // bytes that end in CR LF add no entry.
  if (from < bytes.size()) lines.push_back("(unterminated) " + bytes.substr(from));
  return lines;
}

// Runs in this folder, where the checked-in sources and reports are, and goes back after.
class EmbedReportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorState error;
    // A fatal failure in SetUp keeps the test body from running, so no test looks for its relative
    // paths in the wrong folder.
    ASSERT_TRUE(RealSystem().ChangeDirectory(QUILLET_EMBEDS_DIR, error)) << error.message;
  }
  // Built with the fixture, before SetUp changes the folder, so it can still see the folder to go
  // back to.
  ScopedCurrentDirectory saved_cwd_;
};

struct FixtureCase {
  const char* expected;  // testdata/<expected>.txt holds the report bytes
  std::vector<std::string> files;
  std::uint8_t skip_empty;
};

// Each expected report was checked line by line; QUILLET_UPDATE_FIXTURES=1 rewrites them.
TEST_F(EmbedReportFixture, ReportsMatchTheCheckedInBytes) {
  // empty.cla runs with both values of skip_empty against two expected reports. In the missing
  // case the file that does not open comes first, so the run has to carry on to the next one.
  const std::vector<FixtureCase> cases = {
      {"headers", {"testdata/headers.cla"}, 1},
      {"omit", {"testdata/omit.cla"}, 1},
      {"empty_skipped", {"testdata/empty.cla"}, 1},
      {"empty_included", {"testdata/empty.cla"}, 0},
      {"pages", {"testdata/pages.cla"}, 1},
      {"lines", {"testdata/lines.cla", "testdata/eof_mark.cla", "testdata/lf_only.cla"}, 1},
      {"missing", {"testdata/no_such_file.cla", "testdata/empty.cla"}, 1},
      {"no_procedures", {"testdata/no_procs.cla"}, 1},
  };
  // Only the presence of the variable counts: setting it to 0 rewrites the files too.
  const bool update = std::getenv("QUILLET_UPDATE_FIXTURES") != nullptr;
  for (const auto& c : cases) {
    const std::string path = std::string("testdata/") + c.expected + ".txt";
    const std::string got = Report(c.files, c.skip_empty);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // they are read back below. Binary mode keeps each CR LF as it is. An updating run therefore
    // compares the report with itself.
    if (update) std::ofstream(path, std::ios::binary) << got;
    const std::string want = ReadWholeFile(path);
    // Compared first as a list, so a failure names the line; the byte comparison after it also
    // covers the line ends themselves.
    EXPECT_EQ(Lines(got), Lines(want)) << path;
    EXPECT_EQ(got, want) << path;
  }
}

TEST_F(EmbedReportFixture, PagesAreNumberedInOrderAndTheLastIsFilledTo60Lines) {
  const std::vector<std::string> lines =
      Lines(Report({"testdata/pages.cla", "testdata/headers.cla", "testdata/omit.cla"}, 0));
  std::vector<std::size_t> page_starts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A later page opens with a line that holds only a form feed; the first has an empty line
    // there instead, so on each page the header is one line after the start.
    if (i == 0 || lines[i] == "\f") page_starts.push_back(i);
  }
  ASSERT_EQ(lines[0], "");
  // The end of the report closes the last page, so each page's length is the difference of two
  // neighbours.
  page_starts.push_back(lines.size());
  for (std::size_t page = 0; page + 1 < page_starts.size(); ++page) {
    const std::size_t length = page_starts[page + 1] - page_starts[page];
    EXPECT_LE(length, 60u) << "page " << page + 1;
    char number[32];
    std::snprintf(number, sizeof number, "%3zu", page + 1);
    // The header must end right after the number: page 7 gives " Page   7", nine characters from
    // column index 70. A header shorter than 70 characters makes substr throw, which fails the
    // test as well.
    EXPECT_EQ(lines[page_starts[page] + 1].substr(70), std::string(" Page ") + number);
  }
  // The last two entries are the last page's start and the end of the report. Earlier pages may be
  // shorter than 60 lines, but the last must be filled exactly.
  EXPECT_EQ(page_starts[page_starts.size() - 1] - page_starts[page_starts.size() - 2], 60u);
}

// How a run scans its files: the two ways of the program, and the scanner's plain twin.
enum class Way { kLineByLine, kDirect, kPlain };

// The report bytes and what a run leaves behind, scanned `way`.
std::string ReportAndState(const std::vector<std::string>& files, std::uint8_t skip_empty,
                           bool repeats, Way way) {
  RunState state(files, skip_empty);
  // A small interval lets the spinner move within short files, so its final count and character
  // can tell the ways apart.
  state.spinner.SpinnerInterval = 3;
  MemorySink sink;
  {
    ReportProgress quiet;
    // Declared before the run because the run keeps a reference to it and must be destroyed first.
    TextReportWriter writer(*state.scan);
    EmbedReportRun run(state.Parts(), quiet, writer);
    run.ReportRepeats(repeats);
    // The printer has to be the same writer the run was given, or block lines and page headers
    // would go to different places.
    if (way == Way::kDirect) run.PrintDirectlyOn(&writer);
    // Built for each way but called for kPlain alone. It works on the same scan and spinner state
    // as the run, so what it leaves behind can be compared too.
    PlainScanner twin(*state.scan, state.spinner, skip_empty);
    // The run passes its own setting to its own scanner, which the twin replaces, so the twin has
    // to be told separately.
    twin.ReportRepeats = repeats;
    if (way == Way::kPlain) run.ScanWith([&twin](ScanHost& host) { return twin.ScanFile(host); });
    EXPECT_TRUE(run.Open(sink));
    if (run.RunQueue(state.tagged_files) == RunStatus::kDone) run.EndReport();
    // Closing fills the last page, so the sink's bytes are complete only from here on.
    EXPECT_TRUE(run.Close());
  }
  return sink.bytes + "|" + std::string(state.scan->ProcedureTitle.Clip()) + "|" +
         std::string(state.scan->SourceLine.Clip()) + "|" +
         std::to_string(state.spinner.SpinnerCount) + std::string(state.spinner.SpinnerChar.View());
}

// A source of Clarion-shaped lines over several 64 KiB blocks, so that lines of every kind
// stand across a block's end: headers, blocks (named anew and again), comments (commented-out
// ENDEMBEDs among them), OMIT blocks (their terminator on a line that would start a block, a
// procedure or end a block, a comment or another OMIT after it), tabs, CR LF or LF, lines past
// 80 and past 200 columns, control bytes.
std::string ManyBlocksSource(unsigned seed) {
  std::string text;
  // The seed is the function's own copy, and unsigned arithmetic wraps, so one seed gives the same
  // source on each run. The shift drops the low bits: with an odd factor and an odd addend the
  // lowest bit merely alternates, and next() % 2 would follow a fixed pattern.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  // 300 KiB is a little over four and a half blocks of 64 KiB, so four block ends fall inside the
  // text.
  while (text.size() < 300 * 1024) {
    // Kinds 14 to 23 have no case of their own and take the default, so about 10 in 24 draws give
    // an ordinary code line.
    const unsigned kind = next() % 24;
    const std::string end = next() % 5 == 0 ? "\n" : "\r\n";
    switch (kind) {
      case 0:
        text += "Proc" + std::to_string(next() % 50) + "  PROCEDURE(a)" + end;
        break;
      case 1:
        // With just 40 names, blocks repeat names within a file, which the runs with and without
        // repeats need.
        text += "  EMBED(~~~~Name " + std::to_string(next() % 40) + "~~~~)" + end;
        break;
      case 2:
        text += "  ENDEMBED" + end;
        break;
      case 3:
        text += "  ! a comment" + end;
        break;
      case 4:
        text += "  OMIT('**')" + end + "  EMBED(~~~~Hidden~~~~)" + end + "  **" + end;
        break;
      case 5:
        text += "\tx = 1\t! tab" + end;
        break;
      case 6:
        // Zero to 259 letters after two blanks: a draw of 0 leaves a line of blanks only, and the
        // longest has 261 characters.
        text += "  " + std::string(next() % 260, 'w') + end;
        break;
      case 7:
        text += end;
        break;
      case 8:
        text += "  a\rb\fc" + end;
        break;
      case 9:
        text += "Label  STRING(20)" + end;
        break;
      case 10: {
        static const char* const kCommentedOut[] = {"  ! ENDEMBED", "  !ENDEMBED", "!ENDEMBED"};
        text += kCommentedOut[next() % 3] + end;
        break;
      }
      case 11:
        text += "  ENDEMBED ! note" + end;
        break;
      case 12: {
        const std::string n = std::to_string(next() % 40);
        const std::string terminator_lines[] = {"  EMBED(~~~~Name " + n + "~~~~) ! **",
                                                "Hidden" + n + "  PROCEDURE ! **", "  ENDEMBED **"};
        text += "  OMIT('**')" + end + "  x" + end + terminator_lines[next() % 3] + end;
        break;
      }
      case 13:
        // The terminator follows at once, so nothing is hidden between; the second OMIT uses
        // another terminator, and a scan that still looked for the first would run past its end.
        text +=
            "  OMIT('**')" + end + "  **" + end +
            (next() % 2 == 0 ? "  ! after" + end
                             : "  OMIT('##')" + end + "  EMBED(~~~~Hidden~~~~)" + end + "##" + end);
        break;
      default:
        text += "    Cus:Name = 'x' & " + std::to_string(next()) + end;
        break;
    }
  }
  return text;
}

// Generated sources across several blocks in `scratch`, every fixture and example, and a file
// that does not exist.
std::vector<std::string> SourcesOfEveryKind(const ScopedScratchDirectory& scratch) {
  std::vector<std::string> files;
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::string path = (scratch.Path() / ("many" + std::to_string(seed) + ".cla")).string();
    std::ofstream(path, std::ios::binary) << ManyBlocksSource(seed);
    files.push_back(path);
  }
  for (const char* dir : {"testdata", "../../examples"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const auto extension = entry.path().extension();
      // The comparison is case-sensitive, so both spellings are listed.
      if (extension == ".cla" || extension == ".CLA") files.push_back(entry.path().string());
    }
  }
  // A directory is listed in no fixed order; sorting gives the same queue on each run. The missing
  // file is added afterwards and so stays last.
  std::sort(files.begin(), files.end());
  files.push_back("testdata/no_such_file.cla");
  return files;
}

TEST_F(EmbedReportFixture, TheDirectScanPrintsWhatTheLineByLineScanPrints) {
  ScopedScratchDirectory scratch("quillet-direct-");
  const std::vector<std::string> files = SourcesOfEveryKind(scratch);
  // Three generated files and the missing one make four, so at least five must come from the
  // folders; an empty listing cannot pass unnoticed.
  ASSERT_GE(files.size(), 9u);
  for (const std::uint8_t skip_empty : {std::uint8_t{0}, std::uint8_t{1}}) {
    for (const bool repeats : {false, true}) {
      const std::string plain = ReportAndState(files, skip_empty, repeats, Way::kPlain);
      EXPECT_EQ(ReportAndState(files, skip_empty, repeats, Way::kDirect), plain)
          << int{skip_empty} << repeats;
      EXPECT_EQ(ReportAndState(files, skip_empty, repeats, Way::kLineByLine), plain)
          << int{skip_empty} << repeats;
    }
  }
}

// Writes down the scanner's events, and the files that did not open.
class EventLog : public ScanEvents {
 public:
  void FileOpened(std::string_view name) override { log += "file " + std::string(name) + "\n"; }
  void ProcedureHeader(long line, std::string_view title) override {
    log += "header " + std::to_string(line) + " " + std::string(title) + "\n";
  }
  void BlockStarted(const BlockStart& block) override {
    // A block that is not reported still leaves an event, marked as refused, so the log shows
    // repeated names either way.
    log += "block " + std::to_string(block.line) + " " + std::to_string(block.first_line) + " " +
           std::string(block.name) + (block.reported ? "\n" : " refused\n");
  }
  void BlockEnded(long line) override { log += "end " + std::to_string(line) + "\n"; }
  void FileEnded(long lines) override { log += "lines " + std::to_string(lines) + "\n"; }
  std::string log;
};

// The events of a run over `files` that prints the report, or only locates the blocks.
std::string RunEvents(const std::vector<std::string>& files, bool repeats, bool locate_only) {
  RunState state(files);
  ReportProgress quiet;
  TextReportWriter printing(*state.scan);
  SilentReportWriter silent;
  EventLog events;
  MemorySink sink;
  // The casts give both branches one type; two sibling classes have no common type for the
  // conditional operator to pick.
  EmbedReportRun run(state.Parts(), quiet,
                     locate_only ? static_cast<EmbedReportWriter&>(silent)
                                 : static_cast<EmbedReportWriter&>(printing));
  run.ReportRepeats(repeats);
  if (locate_only) run.LocateOnly();
  run.AddEvents(events);
  EXPECT_TRUE(run.Open(sink));
  // The reason belongs to the file scanned last, so it is read here, before the next file can
  // replace it. The failure thus lands in the log at the file's place in the queue.
  run.RunQueue(state.tagged_files, [&](long, long, ScanResult result) {
    if (result == ScanResult::kOpenFailed) events.log += "failed " + run.OpenError().message + "\n";
  });
  EXPECT_TRUE(run.Close());
  return events.log;
}

TEST_F(EmbedReportFixture, ARunThatOnlyLocatesTellsTheEventsOfTheReportsRun) {
  ScopedScratchDirectory scratch("quillet-locate-");
  const std::vector<std::string> files = SourcesOfEveryKind(scratch);
  for (const bool repeats : {false, true}) {
    const std::string printed = RunEvents(files, repeats, false);
    // The sources hold what matters: a file that does not open, and names that repeat.
    EXPECT_NE(printed.find("failed "), std::string::npos);
    // Refused blocks must appear exactly when repeats are not reported; with repeats on, the same
    // blocks count as any other.
    EXPECT_EQ(printed.find(" refused\n") != std::string::npos, !repeats);
    EXPECT_EQ(RunEvents(files, repeats, true), printed) << repeats;
  }
}

// Writes down what the run tells it.
class RecordingWriter : public EmbedReportWriter {
 public:
  // Assigns and returns true in one step; Close below clears the flag and returns true likewise.
  bool Open(OutputSink&) override { return open = true; }
  bool IsOpen() const override { return open; }
  void StartFile(std::string_view name) override { Add("file " + std::string(name)); }
  void FileFailed(std::string_view line, const ErrorState& reason) override {
    Add("failed " + std::to_string(reason.code) + " " + std::string(line));
  }
  void StartProcedure(std::string_view title) override { Add("procedure " + std::string(title)); }
  void EmbedLine(std::string_view text) override { Add("line " + std::string(text)); }
  void BlankLine() override { Add("blank"); }
  void EmbedTotal(long count) override { Add("total " + std::to_string(count)); }
  void EndOfReport() override { Add("end"); }
  bool Close() override { return !(open = false); }
  const ErrorState& Error() const override { return error; }
  void Add(std::string event) { events.push_back(std::move(event)); }
  std::vector<std::string> events;
  ErrorState error;
  bool open = false;
};

TEST_F(EmbedReportFixture, AnotherWriterHearsTheSameRun) {
  RunState state({"testdata/no_such_file.cla", "testdata/empty.cla"});
  ReportProgress quiet;
  // The class above, which keeps readable strings, not the byte recorder of the same name in
  // recorded_calls.h.
  RecordingWriter writer;
  MemorySink unused;
  {
    // Close is not called here: the run's destructor at the end of the block has to do it, which
    // the check after the block relies on.
    EmbedReportRun run(state.Parts(), quiet, writer);
    ASSERT_TRUE(run.Open(unused));
    EXPECT_EQ(run.RunQueue(state.tagged_files), RunStatus::kDone);
    EXPECT_EQ(run.EndReport(), RunStatus::kDone);
  }
  EXPECT_FALSE(writer.open);  // the run closes what it opened
  // The error code stands both as the reason's number and inside the error line. The second
  // procedure has two lines but a total of 1, because the total counts blocks, not lines.
  const std::vector<std::string> expected = {
      "file testdata/no_such_file.cla",
      "failed 2 *** Error: Failed to open the file. Error 2: No such file or directory",
      "file testdata/empty.cla",
      "procedure First",
      "total 0",
      "procedure Second(STRING Name, LONG Id)",
      "line EMBED(~~~~Body~~~~)",
      "line RETURN 0",
      "total 1",
      "procedure Third",
      "total 0",
      "end",
  };
  EXPECT_EQ(writer.events, expected);
  // This writer ignores the sink, so any byte in it would have come from the run itself.
  EXPECT_EQ(unused.bytes, "");
}

// Stops when asked after a given number of printed embed lines.
class StopAfter : public ReportProgress {
 public:
  explicit StopAfter(int lines) : lines_(lines) {}
  void LinePrinted(long page, long line) override {
    ++printed;
    last_page = page;
    last_line = line;
  }
  // Stays true once the number is reached, so a further poll would give the same answer.
  bool StopRequested() override { return printed >= lines_; }
  int printed = 0;
  long last_page = 0;
  long last_line = 0;

 private:
  int lines_;
};

TEST_F(EmbedReportFixture, AStopClosesTheReportWithItsLastPageFilled) {
  StopAfter progress(3);
  RunStatus status = RunStatus::kDone;
  const std::string bytes =
      Report({"testdata/pages.cla", "testdata/omit.cla"}, 1, progress, &status);
  EXPECT_EQ(status, RunStatus::kStopped);
  const std::vector<std::string> lines = Lines(bytes);
  // One page of 60 lines: the stop comes on page 1 and closing fills the rest. Being an assertion,
  // it also keeps the indexes below in range.
  ASSERT_EQ(lines.size(), 60u);
  EXPECT_EQ(lines[7], "Line 002");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(bytes.find("End of Report"), std::string::npos);
  // Index 7 is the eighth line of the page, which is the line number the progress heard last.
  EXPECT_EQ(progress.last_page, 1);
  EXPECT_EQ(progress.last_line, 8);
}

TEST_F(EmbedReportFixture, TheSpinnerTurnsOncePerFileAndPerLineRead) {
  class Counting : public ReportProgress {
   public:
    void SpinnerTurned() override { ++turns; }
    void ShowStatus(std::string_view text) override { status = std::string(text); }
    int turns = 0;
    std::string status;
  } progress;
  RunState state({"testdata/empty.cla"});
  // With an interval of 1 each count is a turn, so the number of turns below gives the number of
  // reads.
  state.spinner.SpinnerInterval = 1;
  // Declared before the run, whose destructor still closes the report into it.
  MemorySink sink;
  EmbedReportRun run(state.Parts(), progress);
  ASSERT_TRUE(run.Open(sink));
  run.RunQueue(state.tagged_files);
  // One turn before the open, one before each of the 10 reads and the failed 11th.
  EXPECT_EQ(progress.turns, 12);
  EXPECT_EQ(progress.status, "Processing testdata/empty.cla");
}

// A form feed or CR in a source line, or a line end in a file name, would break the report's
// lines and pages; they show as blanks.
TEST_F(EmbedReportFixture, BytesThatWouldBreakLinesOrPagesShowAsBlanks) {
  // Held in memory because a real file system may refuse a name with CR, LF or a control byte. It
  // is declared before the scope that puts it in use, and so outlives it.
  InMemorySystem system;
  ScopedSystem in_use(system);
  const std::string dir = "/tmp/quillet-report";
  // The hex escape ends at the dot, which is not a hex digit. Each of the four breaking bytes
  // becomes one blank, giving "a  b  .cla".
  const std::string path = dir + "/a\r\nb\f\x1A.cla";
  system.AddFile(
      path, "P  PROCEDURE(X\f)\r\n  EMBED(~~~~A~~~~)\r\n  one\ftwo\rthree\r\r\n  ENDEMBED\r\n");
  const std::vector<std::string> lines = Lines(Report({path}, 1));
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[1].substr(0, 27), "Procedure Name: P(X )      ");
  EXPECT_EQ(lines[2], "     File Name: " + std::string(dir) + "/a  b  .cla");
  // CR and LF are replaced one by one, not as a pair, hence two blanks after the "a".
  EXPECT_EQ(lines[6], "one two three");
  // A line end let through from the file name would add a line to this single page.
  EXPECT_EQ(lines.size(), 60u);
}

TEST_F(EmbedReportFixture, BreakingBytesAnywhereInALongLineShowAsBlanks) {
  InMemorySystem system;
  ScopedSystem in_use(system);
  const std::string path = "/tmp/quillet-report/LONG.CLA";
  // The positions lie on both sides of multiples of 8, up to 64 and 72, and at the first and last
  // byte of the 76, so a scan that takes several bytes at a time is tried at its edges and in its
  // remainder.
  for (const std::size_t at : {0u, 7u, 8u, 15u, 16u, 63u, 64u, 71u, 72u, 75u}) {
    for (const char byte : {'\r', '\f'}) {  // 1Ah would end the file, LF the line
      std::string text(76, 'x');
      text[at] = byte;
      system.AddFile(path,
                     "P  PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  " + text + "\r\n  ENDEMBED\r\n");
      const std::vector<std::string> lines = Lines(Report({path}, 1));
      // The same text, with a blank in place of the byte, now serves as the expected line.
      text[at] = ' ';
      ASSERT_GE(lines.size(), 7u);
      // At 75 the blank is last and is cut, leaving 75 letters. At 0 it stays: the two blanks of
      // indentation go, but the one that replaces the byte still leads the line.
      EXPECT_EQ(lines[6], text.substr(0, text.find_last_not_of(' ') + 1))  // trailing blanks go
          << "byte " << int(byte) << " at " << at;
    }
  }
}

}  // namespace
}  // namespace quillet
