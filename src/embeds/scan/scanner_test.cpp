#include "embeds/scan/scanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "embeds/scan/block_locator.h"
#include "embeds/scan/plain_scanner.h"
#include "embeds/writers/text_report_writer.h"
#include "platform/os/in_memory_system.h"
#include "platform/testing/memory_sink.h"

namespace quillet {
namespace {

// Records what the scanner asks of its report, one text per call.
class RecordingHost : public ScanHost {
 public:
  explicit RecordingHost(ScanState& g) : g_(g) {}
  void ShowStatus(std::string_view) override {}
  void SpinnerTurned() override {}
  void StartProcedurePage() override {
    events.push_back("page " + std::string(g_.ProcedureTitle.Clip()));
  }
  void PrintLineDetail(std::string_view text) override {
    events.push_back("line " + std::string(text));
  }
  void PrintBlankLine() override { events.push_back("blank"); }
  void PrintEmbedTotal(long n) override { events.push_back("total " + std::to_string(n)); }
  bool EmbedLinePrinted() override { return ++printed == stop_after; }
  std::vector<std::string> events;
  int printed = 0;
  int stop_after = -1;

 private:
  ScanState& g_;
};

// Records the scanner's events into the same list, each starting with "@".
class RecordingEvents : public ScanEvents {
 public:
  explicit RecordingEvents(std::vector<std::string>& events) : events_(events) {}
  void ProcedureHeader(long line, std::string_view title) override {
    events_.push_back("@header " + std::to_string(line) + " " + std::string(title));
  }
  void BlockStarted(const BlockStart& block) override {
    events_.push_back(
        "@block " + std::to_string(block.line) + " " + std::string(block.name) +
        (block.first_line != block.line ? " first " + std::to_string(block.first_line) : "") +
        (block.reported ? "" : " refused"));
  }
  void BlockEnded(long line) override { events_.push_back("@end " + std::to_string(line)); }
  void FileEnded(long lines) override { events_.push_back("@lines " + std::to_string(lines)); }

 private:
  std::vector<std::string>& events_;
};

// The events and every line of a block whole ("=" and the line), as a consumer that compares
// or searches the code hears them.
class RecordingLines : public RecordingEvents {
 public:
  explicit RecordingLines(std::vector<std::string>& events)
      : RecordingEvents(events), lines_(events) {}
  bool WantsBlockLines() const override { return true; }
  void BlockLine(std::string_view whole_line) override {
    lines_.push_back("=" + std::string(whole_line));
  }

 private:
  std::vector<std::string>& lines_;
};

// The host of a scan straight on a text report: what the scanner asks of the report goes to
// `writer`, as the report run sends it.
class WriterHost : public ScanHost {
 public:
  explicit WriterHost(TextReportWriter& writer) : writer_(writer) {}
  void ShowStatus(std::string_view) override {}
  void SpinnerTurned() override {}
  void StartProcedurePage() override { writer_.StartProcedure({}); }
  void PrintLineDetail(std::string_view text) override { writer_.EmbedLine(text); }
  void PrintBlankLine() override { writer_.BlankLine(); }
  void PrintEmbedTotal(long n) override { writer_.EmbedTotal(n); }
  bool EmbedLinePrinted() override { return false; }

 private:
  TextReportWriter& writer_;
};

using Events = std::vector<std::string>;

// The report's lines, for readable failures.
Events Lines(const std::string& bytes) {
  Events lines;
  std::size_t from = 0;
  for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2) {
    lines.push_back(bytes.substr(from, at - from));
  }
  if (from < bytes.size()) lines.push_back("(unterminated) " + bytes.substr(from));
  return lines;
}

class ScannerTest : public ::testing::Test {
 protected:
  std::vector<std::string> Scan(const std::string& bytes, std::uint8_t skip_empty = 0) {
    system_.AddFile(path_, bytes);
    scan_->SourceName = path_;
    EmbedScanner scanner(*scan_, spinner_, skip_empty, host_);
    scanner.SetEvents(events_);
    scanner.SetReportRepeats(report_repeats_);
    result_ = scanner.ScanFile();
    return host_.events;
  }
  // The same with the scanner's plain twin; its events, and the lines of its blocks whole, go to
  // `events`.
  std::vector<std::string> ScanPlain(const std::string& bytes, std::uint8_t skip_empty,
                                     Events& events) {
    system_.AddFile(path_, bytes);
    scan_->SourceName = path_;
    PlainScanner twin(*scan_, spinner_, skip_empty);
    RecordingLines recorder(events);
    twin.SetEvents(&recorder);
    twin.ReportRepeats = report_repeats_;
    result_ = twin.ScanFile(host_);
    return host_.events;
  }
  std::vector<std::string> ScanPlain(const std::string& bytes, std::uint8_t skip_empty = 0) {
    Events events;
    return ScanPlain(bytes, skip_empty, events);
  }
  // What the line-by-line scan tells a consumer that wants the lines of blocks whole.
  Events ScanForLines(const std::string& bytes, std::uint8_t skip_empty) {
    system_.AddFile(path_, bytes);
    scan_->SourceName = path_;
    Events events;
    RecordingLines recorder(events);
    RecordingHost host(*scan_);
    EmbedScanner scanner(*scan_, spinner_, skip_empty, host);
    scanner.SetEvents(&recorder);
    scanner.SetReportRepeats(report_repeats_);
    scanner.ScanFile();
    return events;
  }
  // What the locator tells of the source: its events and the lines of its blocks whole.
  Events Locate(const std::string& bytes) {
    system_.AddFile(path_, bytes);
    Events events;
    RecordingLines recorder(events);
    BlockLocator locator;
    locator.SetReportRepeats(report_repeats_ != 0);
    EXPECT_TRUE(locator.Locate(path_, recorder)) << bytes;
    return events;
  }
  // What the locator tells of the source held whole, reading only the lines that can move the
  // scan: the events without the lines of blocks.
  Events LocateHeld(const std::string& bytes) {
    system_.AddFile(path_, bytes);
    Events events;
    RecordingEvents recorder(events);
    BlockLocator locator;
    locator.SetReportRepeats(report_repeats_ != 0);
    EXPECT_TRUE(locator.LocateIn(path_, bytes, recorder)) << bytes;
    return events;
  }
  // The report bytes of the scan that prints the lines of blocks straight on a text report, as
  // the batch report and the worker threads scan; its events go to `events`.
  std::string ScanDirect(const std::string& bytes, std::uint8_t skip_empty, Events& events) {
    system_.AddFile(path_, bytes);
    scan_->SourceName = path_;
    MemorySink sink;
    TextReportWriter writer(*scan_);
    EXPECT_TRUE(writer.Open(sink));
    WriterHost host(writer);
    RecordingEvents recorder(events);
    EmbedScanner scanner(*scan_, spinner_, skip_empty, host);
    scanner.SetEvents(&recorder);
    scanner.SetReportRepeats(report_repeats_);
    result_ = scanner.ScanFileDirect(writer);
    EXPECT_TRUE(writer.Close());
    return sink.bytes;
  }
  // The text report that the host calls `calls` print.
  std::string Printed(const Events& calls) {
    const std::string title(scan_->ProcedureTitle.Clip());
    MemorySink sink;
    {
      TextReportWriter writer(*scan_);
      EXPECT_TRUE(writer.Open(sink));
      for (const std::string& call : calls) {
        const std::size_t space = call.find(' ');
        const std::string verb = call.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : call.substr(space + 1);
        if (verb == "page") {
          scan_->ProcedureTitle = rest;
          writer.StartProcedure({});
        } else if (verb == "line") {
          writer.EmbedLine(rest);
        } else if (verb == "blank") {
          writer.BlankLine();
        } else {
          EXPECT_EQ(verb, "total") << call;
          writer.EmbedTotal(std::stol(rest));
        }
      }
      EXPECT_TRUE(writer.Close());
    }
    scan_->ProcedureTitle = title;
    return sink.bytes;
  }
  // Scans `source` every way a file is scanned: line by line, straight on a text report, with
  // the plain twin, and by the locator. Each must give `expected` (the events, "@...", only
  // when events_ is set), end as the twin ends, leave the same line behind and turn the spinner
  // as often; the locator must tell the twin's events and the lines of its blocks whole, and
  // the scans that print the same events, whether a listener is attached or not.
  void ExpectEveryWay(const std::string& source, const Events& expected,
                      std::uint8_t skip_empty = 0) {
    Events calls, events;
    for (const std::string& e : expected) (e.starts_with("@") ? events : calls).push_back(e);
    const auto turns_from = spinner_.SpinnerCount;
    host_.events.clear();
    Events plain_events;
    EXPECT_EQ(ScanPlain(source, skip_empty, plain_events), calls) << "plain twin: " << source;
    EXPECT_EQ(Locate(source), plain_events) << "locator: " << source;
    Events plain_places;
    for (const std::string& e : plain_events) {
      if (!e.starts_with("=")) plain_places.push_back(e);
    }
    EXPECT_EQ(LocateHeld(source), plain_places) << "held whole: " << source;
    if (events_ != nullptr) {
      EXPECT_EQ(plain_places, events) << "plain twin: " << source;
    }
    const ScanResult plain_result = result_;
    const std::string plain_line(scan_->SourceLine.Clip());
    const auto plain_turns = spinner_.SpinnerCount - turns_from;
    auto same_end = [&](const char* way, std::int32_t from) {
      EXPECT_EQ(result_, plain_result) << way << source;
      EXPECT_EQ(scan_->SourceLine.Clip(), plain_line) << way << source;
      EXPECT_EQ(spinner_.SpinnerCount - from, plain_turns) << way << source;
    };
    host_.events.clear();
    auto from = spinner_.SpinnerCount;
    EXPECT_EQ(Scan(source, skip_empty), expected) << "line by line: " << source;
    same_end("line by line: ", from);
    EXPECT_EQ(ScanForLines(source, skip_empty), plain_events) << "line by line, whole: " << source;
    Events direct_events;
    from = spinner_.SpinnerCount;
    const std::string direct = ScanDirect(source, skip_empty, direct_events);
    EXPECT_EQ(Lines(direct), Lines(Printed(calls))) << "direct: " << source;
    EXPECT_EQ(direct_events, plain_places) << "direct: " << source;
    same_end("direct: ", from);
  }
  std::unique_ptr<ScanState> scan_ = std::make_unique<ScanState>();
  SpinnerState spinner_;
  RecordingHost host_{*scan_};
  InMemorySystem system_;
  ScopedSystem in_use_{system_};
  RecordingEvents recorder_{host_.events};
  ScanEvents* events_ = nullptr;  // &recorder_ to hear the events too
  std::uint8_t report_repeats_ = 0;
  std::string path_ = "/src/MAIN.CLA";
  ScanResult result_ = ScanResult::kFileDone;
};

TEST_F(ScannerTest, ProcedureTitles) {
  const std::string x187(187, 'x');
  const struct {
    std::string header;
    std::string title;
  } cases[] = {
      {"GetName  FUNCTION(Id),STRING", "GetName(Id)"},
      {"Main  PROCEDURE", "Main"},
      {"Main  PROCEDURE  ! menu (top)", "Main! menu (top)"},
      {"lower procedure", "lower"},
      // The keyword ends in column 200: nothing follows it.
      {"Ab" + std::string(189, ' ') + "PROCEDURE", "Ab"},
      // Neither ")" nor a space after the keyword: the part ends at column 80, which lies
      // before the keyword's end and so leaves it empty...
      {"Ab" + std::string(89, ' ') + "PROCEDURE," + std::string(99, 'x'), "Ab"},
      // ...or after it, and the title is cut to 54 characters.
      {"Ab PROCEDURE," + x187, "Ab," + std::string(51, 'x')},
  };
  for (const auto& c : cases) ExpectEveryWay(c.header + "\r\n", {"page " + c.title, "total 0"});
}

TEST_F(ScannerTest, LinesThatAreNotHeaders) {
  // Labels without the keyword, a keyword as the label, statements in column 1.
  ExpectEveryWay("Name  STRING(20)\r\nPROCEDURE\r\n?x PROCEDURE\r\n1 FUNCTION\r\n", {});
  EXPECT_EQ(result_, ScanResult::kFileDone);
}

TEST_F(ScannerTest, TheWordAfterALabelDecidesAHeader) {
  // Labels with every character a word may hold or end with, blanks that are NULs, and second
  // tokens that only look like the keyword.
  using namespace std::string_literals;
  const struct {
    std::string line;
    std::string title;  // empty: not a header
  } cases[] = {
      {"Ab:c_1$ PROCEDURE", "Ab:c_1$"},
      {"X#FUNCTION(a)", "X#(a)"},
      {"Q\"  Function", "Q\""},
      {"N\0\0procedure"s, "N"},
      {"_u PROCEDURE", "_u"},
      {"Ab $PROCEDURE", ""},
      {"Ab PROCEDUREX", ""},
      {"Ab 'PROCEDURE'", ""},
      {"Ab FUNC", ""},
      {"Ab P", ""},
      {"Ab", ""},
      {"Ab STRING(20)", ""},
  };
  for (const auto& c : cases) {
    ExpectEveryWay(c.line + "\r\n",
                   c.title.empty() ? Events{} : Events{"page " + c.title, "total 0"});
  }
}

TEST_F(ScannerTest, CommentLinesAreSkippedWhereverTheyStand) {
  // A comment in column 1 or indented, a "!" that ends a word, comments right before an
  // OMIT and a blank line after them.
  ExpectEveryWay(
      "P PROCEDURE\r\n!  EMBED(~~~~No~~~~)\r\n   !EMBED(~~~~No~~~~)\r\n"
      "  ! x\r\n  OMIT('Z')\r\n  EMBED(~~~~Om~~~~)\r\n Z\r\n  !\r\n\r\n"
      "  EMBED(~~~~Yes~~~~)\r\n  ! kept\r\n  ENDEMBED\r\n",
      {"page P", "line EMBED(~~~~Yes~~~~)", "line ! kept", "total 1"});
}

TEST_F(ScannerTest, KeywordsAfterIndentsOfEveryLength) {
  // Indents of spaces and NULs, 1 to 20 long, before keywords and before words that only
  // start like them. An EMBED in column 2 prints the lines after it from column 1.
  for (std::size_t n = 1; n <= 20; ++n) {
    std::string indent;
    for (std::size_t i = 0; i < n; ++i) indent += (i % 3 == 1) ? '\0' : ' ';
    const std::string shift = n == 1 ? " " : "";
    ExpectEveryWay("P PROCEDURE\r\n" + indent + "EMBED(~~~~A~~~~)\r\n" + indent + "ok\r\n" +
                       indent + "e\r\n" + indent + "ENDEMBED\r\n" + indent + "!x\r\n" + indent +
                       "OMIT('Z')\r\n" + indent + "EMBED(~~~~B~~~~)\r\nZ\r\n" + indent +
                       "Extra\r\n",
                   {"page P", "line EMBED(~~~~A~~~~)", "line " + shift + "ok",
                    "line " + shift + "e", "total 1"});
  }
}

TEST_F(ScannerTest, KeywordsWrittenAsQuotedStrings) {
  // A quoted string's token starts after its quote and ends with its closing quote, if any,
  // and a keyword token is cut to its variable's width before the test: a string with no
  // closing quote, or one whose closing quote the cut drops, can be any of the keywords.
  const std::string pad52(52, ' ');
  // EMBED in column 2: the lines after it print whole.
  const std::string block = "P PROCEDURE\r\n EMBED(~~~~A~~~~)\r\n a\r\n";
  const Events open_block = {"page P", "line EMBED(~~~~A~~~~)", "line  a"};
  auto with = [](Events events, const Events& more) {
    events.insert(events.end(), more.begin(), more.end());
    return events;
  };
  const struct {
    std::string source;
    Events events;
  } cases[] = {
      {block + " 'endembed\r\n  b\r\n", with(open_block, {"total 1"})},
      {block + " 'ENDEMBED" + pad52 + "x'\r\n  b\r\n", with(open_block, {"total 1"})},
      {block + " 'endembed'\r\n", with(open_block, {"line  'endembed'", "total 1"})},
      {block + "'endembed\r\n", with(open_block, {"line 'endembed", "total 1"})},
      {block + " ''endembed\r\n", with(open_block, {"line  ''endembed", "total 1"})},
      {block + "  ENDEMBED\r\nLbl 'PROCEDURE\r\n",
       with(open_block, {"total 1", "page Lbl", "total 0"})},
      {"Lbl 'function\r\n", {"page Lbl", "total 0"}},
      {"Lbl ''PROCEDURE\r\nLbl 'PROCEDURE(a)\r\n", {}},
      {" 'EMBED(~~~~x~)\r\n  x\r\n", {}},
      // The cut leaves "EMBED"; the block prints from column 60, where the cut fell.
      {" 'EMBED" + std::string(55, ' ') + "x' (~~~~Q~\r\n  ENDEMBED\r\n",
       {"page ", "line    x' (~~~~Q~", "total 1"}},
      {" 'OMIT" + std::string(28, ' ') +
           "zz' ('END')\r\n  EMBED(~~~~Om~~~~)\r\nEND\r\n"
           "  EMBED(~~~~B~~~~)\r\n  ENDEMBED\r\n",
       {"page ", "line EMBED(~~~~B~~~~)", "total 1"}},
      {" 'OMIT ('END')\r\n  EMBED(~~~~B~~~~)\r\n  ENDEMBED\r\n",
       {"page ", "line EMBED(~~~~B~~~~)", "total 1"}},
  };
  for (const auto& c : cases) ExpectEveryWay(c.source, c.events);
}

TEST_F(ScannerTest, CommentsInABlockAndTheLinesAroundAnOmitTerminator) {
  // Inside a block only an indented ENDEMBED token ends it: a commented-out one is printed.
  // The OMIT line and its terminator's line are skipped whole, whatever else they hold, and the
  // line after the terminator is looked at anew: a comment, another OMIT, or a block.
  const std::string block = "P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n";
  const struct {
    std::string source;
    Events events;
  } cases[] = {
      {block + "  ! ENDEMBED\r\n  a\r\n  ENDEMBED\r\n",
       {"page P", "line EMBED(~~~~A~~~~)", "line ! ENDEMBED", "line a", "total 1"}},
      // EMBED in column 2: the lines after it print whole.
      {"P PROCEDURE\r\n EMBED(~~~~A~~~~)\r\n  !ENDEMBED\r\n!ENDEMBED\r\n a\r\n",
       {"page P", "line EMBED(~~~~A~~~~)", "line   !ENDEMBED", "line !ENDEMBED", "line  a",
        "total 1"}},
      {block + "  ENDEMBED ! note\r\n  a\r\n", {"page P", "line EMBED(~~~~A~~~~)", "total 1"}},
      {block + "  EndEmbed! note\r\n  a\r\n", {"page P", "line EMBED(~~~~A~~~~)", "total 1"}},
      {"P PROCEDURE\r\n  OMIT('**')\r\n  x\r\n  EMBED(~~~~H~~~~) ! **\r\n  h\r\n  ENDEMBED\r\n",
       {"page P", "total 0"}},
      {"P PROCEDURE\r\n  OMIT('**')\r\nQ PROCEDURE ! **\r\n  EMBED(~~~~A~~~~)\r\n  ENDEMBED\r\n",
       {"page P", "line EMBED(~~~~A~~~~)", "total 1"}},
      {"P PROCEDURE\r\n  OMIT('**')\r\n  EMBED(~~~~H~~~~)\r\n  **\r\n  ! EMBED(~~~~C~~~~)\r\n"
       "  EMBED(~~~~V~~~~)\r\n  ENDEMBED\r\n",
       {"page P", "line EMBED(~~~~V~~~~)", "total 1"}},
      {"P PROCEDURE\r\n  OMIT('**')\r\n  **\r\n  OMIT('##')\r\n  EMBED(~~~~H~~~~)\r\n  ##\r\n"
       "  EMBED(~~~~V~~~~)\r\n  ENDEMBED\r\n",
       {"page P", "line EMBED(~~~~V~~~~)", "total 1"}},
      {"P PROCEDURE\r\n  OMIT('**')\r\n**\r\n\r\n  EMBED(~~~~V~~~~)\r\n  ENDEMBED\r\n",
       {"page P", "line EMBED(~~~~V~~~~)", "total 1"}},
  };
  for (const auto& c : cases) ExpectEveryWay(c.source, c.events);
  // The block refused for its name ends at the OMIT line; the ENDEMBEDs after it end nothing.
  events_ = &recorder_;
  ExpectEveryWay(block +
                     "  ENDEMBED\r\n  EMBED(~~~~A~~~~)\r\n  OMIT('**')\r\n  ENDEMBED ! **\r\n"
                     "  ENDEMBED\r\n",
                 {"@header 1 P", "page P", "@block 2 A", "line EMBED(~~~~A~~~~)", "@end 3",
                  "@block 4 A first 2 refused", "@end 5", "total 1", "@lines 7"});
}

TEST_F(ScannerTest, AQuotedExclamationMarkIsAComment) {
  // A comment line is skipped with the line after it read at once, without a spinner turn.
  const auto turns = [this](const std::string& source) {
    const std::int32_t before = spinner_.SpinnerCount;
    Scan(source);
    return spinner_.SpinnerCount - before;
  };
  EXPECT_EQ(turns("  '!\r\n  x\r\n"), turns("  !\r\n  x\r\n"));
  EXPECT_EQ(turns("  '!'\r\n  x\r\n"), turns("  !\r\n  x\r\n") + 1);
}

TEST_F(ScannerTest, ThePlainTwinAgreesOnTheFixtures) {
  // Every fixture and example, with both settings, gives the same calls and leaves the same
  // line and spinner behind.
  std::vector<std::filesystem::path> files;
  for (const char* dir : {QUILLET_EMBEDS_DIR "/testdata", QUILLET_EMBEDS_DIR "/../../examples"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".cla" || entry.path().extension() == ".CLA")
        files.push_back(entry.path());
    }
  }
  ASSERT_GE(files.size(), 8u);
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    for (const std::uint8_t skip_empty : {std::uint8_t{0}, std::uint8_t{1}}) {
      host_.events.clear();
      spinner_.SpinnerCount = 0;
      const Events fast = Scan(bytes, skip_empty);
      const std::string fast_line(scan_->SourceLine.Clip());
      const std::int32_t fast_turns = spinner_.SpinnerCount;
      host_.events.clear();
      spinner_.SpinnerCount = 0;
      Events plain_events;
      EXPECT_EQ(ScanPlain(bytes, skip_empty, plain_events), fast) << file;
      EXPECT_EQ(scan_->SourceLine.Clip(), fast_line) << file;
      EXPECT_EQ(spinner_.SpinnerCount, fast_turns) << file;
      EXPECT_EQ(Locate(bytes), plain_events) << file;
      std::erase_if(plain_events, [](const std::string& e) { return e.starts_with("="); });
      EXPECT_EQ(LocateHeld(bytes), plain_events) << file;
    }
  }
}

TEST_F(ScannerTest, OmitTerminators) {
  // A terminator with blanks inside, a token cut to 32 characters (closing quote lost), and
  // a terminator that is matched against the whole 200-character line.
  const std::string omit32 = "  OMIT('" + std::string(40, 'q') + "')\r\n";
  ExpectEveryWay(
      "P PROCEDURE\r\n"
      "  OMIT('a b')\r\n  EMBED(~~~~One~~~~)\r\n  a b\r\n"
      "  EMBED(~~~~Two~~~~)\r\n  2\r\n  ENDEMBED\r\n" +
          omit32 + "  " + std::string(31, 'q') + "\r\n  EMBED(~~~~Three~~~~)\r\n  ENDEMBED\r\n",
      {"page P", "line EMBED(~~~~Two~~~~)", "line 2", "blank", "blank", "line EMBED(~~~~Three~~~~)",
       "total 2"});
}

TEST_F(ScannerTest, OmitTerminatorsEndingInBlanksReachIntoThePadding) {
  // "END " matches a line that ends with END, through its blank padding, but not one that
  // fills all 200 columns.
  const std::string full = std::string(197, ' ') + "END";
  ExpectEveryWay(
      "P PROCEDURE\r\n  OMIT('END ')\r\n  EMBED(~~~~A~~~~)\r\n  END\r\n"
      "  EMBED(~~~~B~~~~)\r\n  b\r\n  ENDEMBED\r\n"
      "  OMIT('END ')\r\n" +
          full + "\r\n  EMBED(~~~~C~~~~)\r\n  ENDEMBED\r\n",
      {"page P", "line EMBED(~~~~B~~~~)", "line b", "total 1"});
}

TEST_F(ScannerTest, SourceLineHoldsTheLastLineRead) {
  Scan("P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  last one\t!\r\n");
  EXPECT_EQ(scan_->SourceLine.Clip(), "  last one      !");
  host_.events.clear();
  host_.stop_after = host_.printed + 1;
  Scan("P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  more\r\n");
  EXPECT_EQ(result_, ScanResult::kStopped);
  EXPECT_EQ(scan_->SourceLine.Clip(), "  EMBED(~~~~A~~~~)");
}

TEST_F(ScannerTest, AStopEndsTheFileAtOnce) {
  host_.stop_after = 2;
  EXPECT_EQ(Scan("P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  1\r\n  2\r\n  ENDEMBED\r\n"),
            (Events{"page P", "line EMBED(~~~~A~~~~)", "line 1"}));
  EXPECT_EQ(result_, ScanResult::kStopped);
}

TEST_F(ScannerTest, EmbedsBeforeTheFirstHeaderHaveABlankTitle) {
  ExpectEveryWay("  EMBED(~~~~Top~~~~)\r\n  t\r\n  ENDEMBED\r\nP PROCEDURE\r\n",
                 {"page ", "line EMBED(~~~~Top~~~~)", "line t", "total 1"}, 1);
}

TEST_F(ScannerTest, EventsCarryLineNumbersAsTheFileIsRead) {
  events_ = &recorder_;
  const std::string long_line = "  " + std::string(300, 'x');  // one line, cut at 200
  const struct {
    std::string text;
    Events events;
  } cases[] = {
      {"P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  ENDEMBED\r\n",
       {"@header 1 P", "page P", "@block 2 A", "line EMBED(~~~~A~~~~)", "@end 3", "total 1",
        "@lines 3"}},
      // LF alone ends a line too; a lone CR does not.
      {"\nP PROCEDURE\n\r x\r\n  EMBED(~~~~A~~~~)\n  ENDEMBED\n",
       {"@header 2 P", "page P", "@block 4 A", "line EMBED(~~~~A~~~~)", "@end 5", "total 1",
        "@lines 5"}},
      {"P PROCEDURE\r\n" + long_line + "\r\n\t\r\n  EMBED(~~~~A~~~~)\r\n" + long_line +
           "\n  ENDEMBED\r\n",
       {"@header 1 P", "page P", "@block 4 A", "line EMBED(~~~~A~~~~)",
        "line " + std::string(80, 'x'), "@end 6", "total 1", "@lines 6"}},
      // 1Ah ends the file: the block is left open, and the lines after it are not counted.
      {"P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  a\x1A  ENDEMBED\r\nQ PROCEDURE\r\n",
       {"@header 1 P", "page P", "@block 2 A", "line EMBED(~~~~A~~~~)", "line a", "total 1",
        "@lines 3"}},
      // An empty line inside a block: a blank line, and an empty line to those that want them.
      {"  EMBED(~~~~A~~~~)\r\n\r\n  a\r\n  ENDEMBED\r\n",
       {"page ", "@block 1 A", "line EMBED(~~~~A~~~~)", "blank", "line a", "@end 4", "total 1",
        "@lines 4"}},
      // A file with no line end after its last line, and a block left open at its end.
      {"  EMBED(~~~~A~~~~)\r\n  a",
       {"page ", "@block 1 A", "line EMBED(~~~~A~~~~)", "line a", "total 1", "@lines 2"}},
  };
  for (const auto& c : cases) ExpectEveryWay(c.text, c.events);
}

TEST_F(ScannerTest, ARepeatedNameIsRefusedUnlessRepeatsAreReported) {
  events_ = &recorder_;
  const std::string text =
      "P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  ENDEMBED\r\nQ PROCEDURE\r\n"
      "  EMBED(~~~~A~~~~)\r\n  q\r\n  ENDEMBED\r\n  EMBED(~~~~B~~~~)\r\n  ENDEMBED\r\n";
  ExpectEveryWay(text, {"@header 1 P", "page P", "@block 2 A", "line EMBED(~~~~A~~~~)", "@end 3",
                        "total 1", "@header 4 Q", "@block 5 A first 2 refused", "@end 7", "page Q",
                        "@block 8 B", "line EMBED(~~~~B~~~~)", "@end 9", "total 1", "@lines 9"});
  report_repeats_ = 1;
  ExpectEveryWay(text, {"@header 1 P", "page P", "@block 2 A", "line EMBED(~~~~A~~~~)", "@end 3",
                        "total 1", "@header 4 Q", "page Q", "@block 5 A first 2",
                        "line EMBED(~~~~A~~~~)", "line q", "@end 7", "blank", "blank", "@block 8 B",
                        "line EMBED(~~~~B~~~~)", "@end 9", "total 2", "@lines 9"});
}

TEST_F(ScannerTest, ARepeatedBlockEndsWhereAHeaderAnOmitOrABlockStarts) {
  // Its lines are scanned as lines outside any block whether it is shown or not: showing it
  // never makes another block appear or vanish.
  events_ = &recorder_;
  const std::string first = "P PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  ENDEMBED\r\n";
  const Events first_events = {"@header 1 P", "page P", "@block 2 A", "line EMBED(~~~~A~~~~)",
                               "@end 3"};
  const struct {
    std::string rest;  // from line 4 on
    Events left_out, shown;
  } cases[] = {
      // An OMIT inside it ends it; the lines after the terminator are looked at anew.
      {"  EMBED(~~~~A~~~~)\r\n  x\r\n  OMIT('**')\r\n  ENDEMBED\r\n  **\r\n"
       "  EMBED(~~~~B~~~~)\r\n  b\r\n  ENDEMBED\r\n",
       {"@block 4 A first 2 refused", "@end 6", "blank", "blank", "@block 9 B",
        "line EMBED(~~~~B~~~~)", "line b", "@end 11", "total 2", "@lines 11"},
       {"blank", "blank", "@block 4 A first 2", "line EMBED(~~~~A~~~~)", "line x", "@end 6",
        "blank", "blank", "@block 9 B", "line EMBED(~~~~B~~~~)", "line b", "@end 11", "total 3",
        "@lines 11"}},
      // An OMIT that starts inside it hides a later block, shown or not.
      {"  EMBED(~~~~A~~~~)\r\n  OMIT('**')\r\n  EMBED(~~~~H~~~~)\r\n  ENDEMBED\r\n"
       "  **\r\n  ENDEMBED\r\n",
       {"@block 4 A first 2 refused", "@end 5", "total 1", "@lines 9"},
       {"blank", "blank", "@block 4 A first 2", "line EMBED(~~~~A~~~~)", "@end 5", "total 2",
        "@lines 9"}},
      // A block that starts inside it ends it, in another procedure too.
      {"Q PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  q\r\n  EMBED(~~~~B~~~~)\r\n  b\r\n"
       "  ENDEMBED\r\n",
       {"total 1", "@header 4 Q", "@block 5 A first 2 refused", "@end 7", "page Q", "@block 7 B",
        "line EMBED(~~~~B~~~~)", "line b", "@end 9", "total 1", "@lines 9"},
       {"total 1", "@header 4 Q", "page Q", "@block 5 A first 2", "line EMBED(~~~~A~~~~)", "line q",
        "@end 7", "blank", "blank", "@block 7 B", "line EMBED(~~~~B~~~~)", "line b", "@end 9",
        "total 2", "@lines 9"}},
      // So does a header; a comment, a blank line and an EMBED( that starts nothing are its lines.
      {"  EMBED(~~~~A~~~~)\r\n  ! c\r\n\r\n      EMBED(x)\r\n*\r\nR PROCEDURE\r\n  r\r\n"
       "  ENDEMBED\r\n",
       {"@block 4 A first 2 refused", "@end 9", "total 1", "@header 9 R", "page R", "total 0",
        "@lines 11"},
       {"blank", "blank", "@block 4 A first 2", "line EMBED(~~~~A~~~~)", "line ! c", "blank",
        "line     EMBED(x)", "line ", "@end 9", "total 2", "@header 9 R", "page R", "total 0",
        "@lines 11"}},
      // A repeated name inside it starts a block of its own: no line is in two blocks.
      {"  EMBED(~~~~A~~~~)\r\n  a\r\n  EMBED(~~~~A~~~~)\r\n  a2\r\n  ENDEMBED\r\n",
       {"@block 4 A first 2 refused", "@end 6", "@block 6 A first 2 refused", "@end 8", "total 1",
        "@lines 8"},
       {"blank", "blank", "@block 4 A first 2", "line EMBED(~~~~A~~~~)", "line a", "@end 6",
        "blank", "blank", "@block 6 A first 2", "line EMBED(~~~~A~~~~)", "line a2", "@end 8",
        "total 3", "@lines 8"}},
  };
  for (const auto& c : cases) {
    for (const bool shown : {false, true}) {
      report_repeats_ = shown ? 1 : 0;
      Events expected = first_events;
      for (const std::string& e : shown ? c.shown : c.left_out) expected.push_back(e);
      // Left out, the repeated block's lines print nothing: the gap is the next block's.
      ExpectEveryWay(first + c.rest, expected);
    }
  }
}

TEST_F(ScannerTest, AFileThatCannotBeOpenedGivesItsErrorLine) {
  scan_->SourceName = "/nonexistent/dir/x.cla";
  EXPECT_EQ(EmbedScanner(*scan_, spinner_, 0, host_).ScanFile(), ScanResult::kOpenFailed);
  EXPECT_EQ(
      host_.events,
      (Events{"page ",
              "line *** Error: Failed to open the file. Error 2: No such file or directory"}));
}

}  // namespace
}  // namespace quillet
