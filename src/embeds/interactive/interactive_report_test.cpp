#include "embeds/interactive/interactive_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/output/temp_report.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/screen_testing.h"
#include "platform/testing/stepping_clock.h"
#include "platform/testing/test_files.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// The destination dialog sits at screen row 13, column 17.
void ClickRadio(HeadlessBackend& b, int r, int c) {
  b.Mouse(MouseAction::kClick, 12 + r, 16 + c);
}
void ChooseFile(HeadlessBackend& b, std::string_view name) {
  ClickRadio(b, 5, 6);
  b.Keys(name);
  b.Key(key::kEnter);  // completes the name and presses Ok
}
void ChooseScreen(HeadlessBackend& b) {
  ClickRadio(b, 5, 16);
  b.Key(key::Alt('o'));
}

std::string Fixture(const char* name) {
  return std::string(QUILLET_EMBEDS_DIR) + "/testdata/" + name;
}

// Row 25 as drawn, trailing blanks removed.
std::string BottomRow(const Screen& screen) {
  std::string row;
  for (int c = 1; c <= CellGrid::kColumns; ++c)
    row.push_back(static_cast<char>(screen.Grid().At(25, c).ch));
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// The program's shared parts that EmbedReport works on.
struct Shared {
  EmbedReportParts Parts() {
    return {TaggedFiles, SkipEmpty, Scan, Spinner, Destination, Messages};
  }
  Queue<std::string> TaggedFiles;
  std::uint8_t SkipEmpty = 0;
  ScanState Scan;
  SpinnerState Spinner;
  std::string Destination;
  MessageState Messages;
};

class EmbedReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globals.SkipEmpty = 1;
    // Short, so the status row shows a whole path.
    dir = MakeScratchDirectory("qir");
    actions.view_file = [this] {
      ++viewed;
      viewed_destination = globals.Destination;
      viewed_bytes = ReadWholeFile(globals.Destination);
      // The progress window has closed before the viewer opens.
      EXPECT_EQ(Shown("Generating Report"), 0);
    };
    actions.show_message = [this] {
      messages.emplace_back(globals.Messages.MessageLines[0].Clip());
      messages.emplace_back(globals.Messages.MessageLines[1].Clip());
      messages.emplace_back(globals.Messages.MessageLines[2].Clip());
      for (auto& line : globals.Messages.MessageLines) line.Clear();
    };
    actions.destination.make_temp_report = [this](std::string& path, OutputDevice& output,
                                                  ErrorState& error) {
      TempReportFile file;
      if (!CreateTempReport(dir.string(), file, error)) return false;
      path = file.path;
      output = std::move(file.output);
      return true;
    };
  }
  void TearDown() override { fs::remove_all(dir); }

  void Tag(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
      globals.TaggedFiles.buffer = f;
      globals.TaggedFiles.Append();
    }
  }
  // Row of the grid that shows `text` now, 0 when none (drawn, whether presented or not).
  int Shown(std::string_view text) const {
    const CellGrid& g = h.screen.Grid();
    for (int r = 1; r <= g.Rows(); ++r) {
      std::string line;
      for (int c = 1; c <= g.Columns(); ++c) line.push_back(static_cast<char>(g.At(r, c).ch));
      if (line.find(text) != std::string::npos) return r;
    }
    return 0;
  }
  std::string GridText(int row, int column, int length) const {
    std::string text;
    for (int c = column; c < column + length && c <= CellGrid::kColumns; ++c)
      text.push_back(static_cast<char>(h.screen.Grid().At(row, c).ch));
    return text;
  }

  HeadlessScreen h;
  Shared globals;
  ReportActions actions;
  fs::path dir;
  int viewed = 0;
  std::string viewed_destination, viewed_bytes;
  std::vector<std::string> messages;  // three lines for each message shown
};

TEST_F(EmbedReportTest, ProgressWindowAndStatusRowWhileRunning) {
  Tag({Fixture("pages.cla")});
  ChooseFile(h.backend, (dir / "r.txt").string());
  bool checked = false;
  // Runs at the first Esc test, after the first embed line has been printed.
  h.backend.Step([&] {
    checked = true;
    const CellGrid& g = h.screen.Grid();
    EXPECT_EQ(GridText(19, 30, 22), "\xDB" + std::string(20, '\xDF') + "\xDB");
    EXPECT_EQ(g.At(19, 30).attr, 0x71);
    EXPECT_EQ(GridText(20, 30, 22), "\xDB  Generating Report \xDB");
    EXPECT_EQ(g.At(20, 33).attr, 0x71);
    EXPECT_EQ(g.At(20, 32).attr, 0x70);
    EXPECT_NE(std::string("-\\|/").find(static_cast<char>(g.At(21, 41).ch)), std::string::npos);
    EXPECT_EQ(g.At(21, 41).attr, 0x7E);
    EXPECT_EQ(GridText(22, 30, 22), "\xDB   Page:     1      \xDB");
    EXPECT_EQ(g.At(22, 44).attr, 0x7E);
    EXPECT_EQ(GridText(23, 30, 22), "\xDB   Line:     6      \xDB");
    EXPECT_EQ(GridText(24, 30, 22), "\xDB" + std::string(20, '\xDC') + "\xDB");
    const std::string status = "Processing " + Fixture("pages.cla");
    EXPECT_EQ(GridText(25, 10, static_cast<int>(status.size())), status);
    EXPECT_EQ(g.At(25, 10).attr, 0x07);
    EXPECT_EQ(g.At(25, 9).ch, ' ');
  });
  std::string under_the_viewer = "unseen";
  actions.view_file = [&, view = actions.view_file] {
    under_the_viewer = BottomRow(h.screen);
    view();
  };
  EmbedReport(h.screen, globals.Parts(), actions);
  EXPECT_TRUE(checked);
  EXPECT_EQ(viewed, 1);
  EXPECT_EQ(Shown("Generating Report"), 0);
  // The run has ended: no file is being read, before the viewer and after it.
  EXPECT_EQ(under_the_viewer, "");
  EXPECT_EQ(BottomRow(h.screen), "");
}

// Records, at every present, the spinner as shown and as it stands.
class SpinnerWatch : public HeadlessBackend {
 public:
  explicit SpinnerWatch(const SpinnerState& spinner) : spinner_(spinner) {}
  void Present(const CellGrid& grid, int cursor_row, int cursor_column) override {
    HeadlessBackend::Present(grid, cursor_row, cursor_column);
    if (Find("Generating Report").first == 0) return;
    shown.insert(static_cast<char>(CharAt(21, 41)));
    if (CharAt(21, 41) != static_cast<std::uint8_t>(spinner_.SpinnerChar.View()[0])) ++stale;
  }
  std::set<char> shown;
  int stale = 0;

 private:
  const SpinnerState& spinner_;
};

// Not a divisor of the paces' intervals, so that redraws do not fall in step with the spinner's
// four characters.
constexpr std::chrono::microseconds kClockStep{700};

// A long run on clocks that step at every reading, so that the paces fall on the same lines on
// any machine: the paced redraws must show the spinner turning, and the character each one
// shows is the current one.
TEST_F(EmbedReportTest, SpinnerTurnsAndIsCurrentAtEveryRedraw) {
  for (const bool embeds : {false, true}) {
    SCOPED_TRACE(embeds ? "embed lines: page and line move too" : "no embeds: the spinner alone");
    const fs::path source = dir / "long.cla";
    {
      std::ofstream out(source, std::ios::binary);
      if (embeds) out << "Proc PROCEDURE\r\n  EMBED(~~~~Long~~~~)\r\n";
      for (int i = 0; i < 400000; ++i) out << "  x = 1\r\n";
    }
    Shared g;
    g.SkipEmpty = 1;
    g.TaggedFiles.buffer = source.string();
    g.TaggedFiles.Append();
    SpinnerWatch backend(g.Spinner);
    SteppingSystem system(kClockStep);
    const ScopedSystem stepping(system);
    SteppingScreenClock clock(kClockStep);
    Screen screen(backend, clock);
    screen.SetEndHandler([](int status, int signal) { throw ProgramEnded{status, signal}; });
    ChooseFile(backend, (dir / "r.txt").string());
    ReportActions a = actions;
    a.view_file = [] {};
    EmbedReport(screen, g.Parts(), a);
    EXPECT_EQ(backend.stale, 0);
    backend.shown.erase(' ');  // before the first turn
    EXPECT_GE(backend.shown.size(), 2u) << "the spinner never turned";
  }
}

// The bottom row as drawn at each look for keys while the progress window is up: what the run
// shows there, read before its end clears it.
class BottomRowWatch : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  bool WaitEvent(InputEvent& event, int timeout_ms) override {
    const CellGrid& g = screen.Grid();
    std::string window_row;
    for (int c = 31; c <= 50; ++c) window_row.push_back(static_cast<char>(g.At(20, c).ch));
    if (window_row.find("Generating Report") != std::string::npos) {
      during_run.clear();
      for (int c = 1; c <= g.Columns(); ++c)
        during_run.push_back(static_cast<char>(g.At(screen.DisplayLines(), c).ch));
    }
    return HeadlessBackend::WaitEvent(event, timeout_ms);
  }
  ManualClock clock;
  Screen screen{*this, clock};
  std::string during_run;  // the whole bottom row at the last look
};

// Enough embed lines for the run to look for keys while it reads the file, on a clock that
// steps at every reading.
void WriteLongSource(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "Proc PROCEDURE\r\n  EMBED(~~~~Long~~~~)\r\n";
  for (int i = 0; i < 2000; ++i) out << "  x = 1\r\n";
}

// The status as the run shows it: a name from column 10, the rest of the row left as it was.
class StatusRowTest : public EmbedReportTest {
 protected:
  StatusRowTest() : stepping_(system_) {}
  // The bottom row during the run, from column 10, as long as `expected`.
  std::string Run(BottomRowWatch& watch, const std::string& expected, bool resized = false) {
    watch.screen.SetEndHandler([](int status, int signal) { throw ProgramEnded{status, signal}; });
    ChooseFile(watch, (dir / "r.txt").string());
    // Taken at the run's first look for keys, after the status is shown.
    if (resized) watch.Resize(50);
    EmbedReport(watch.screen, globals.Parts(), actions);
    return watch.during_run.substr(9, expected.size());
  }

 private:
  SteppingSystem system_{kClockStep};
  ScopedSystem stepping_;
};

TEST_F(StatusRowTest, KeepsTheTailOfALongerEarlierName) {
  const fs::path long_name = dir / "a_much_longer_file_name.cla";
  fs::copy_file(Fixture("lines.cla"), long_name);
  const fs::path short_name = dir / "s.cla";
  WriteLongSource(short_name);
  Tag({long_name.string(), short_name.string()});
  std::string expected = "Processing " + long_name.string();
  expected.replace(0, 11 + short_name.string().size(), "Processing " + short_name.string());
  BottomRowWatch watch;
  EXPECT_EQ(Run(watch, expected), expected);
}

TEST_F(StatusRowTest, IsOnTheBottomRowOfAFiftyLineDisplay) {
  const fs::path source = dir / "long.cla";
  WriteLongSource(source);
  Tag({source.string()});
  BottomRowWatch watch(50);
  const std::string status = "Processing " + source.string();
  EXPECT_EQ(Run(watch, status), status);
  EXPECT_EQ(watch.screen.DisplayLines(), 50);
}

TEST_F(StatusRowTest, FollowsTheBottomRowWhenTheTerminalIsResized) {
  const fs::path source = dir / "long.cla";
  WriteLongSource(source);
  Tag({source.string()});
  BottomRowWatch watch;
  const std::string status = "Processing " + source.string();
  EXPECT_EQ(Run(watch, status, true), status);
  ASSERT_TRUE(watch.ScriptDone());
  ASSERT_EQ(watch.screen.DisplayLines(), 50);
}

TEST_F(EmbedReportTest, StatusIsLeftOutOnATwentyFourLineDisplay) {
  // Row 24 is Main's bottom border there: the name would cover it and the progress window.
  HeadlessScreen short_terminal(24);
  Tag({Fixture("lines.cla")});
  ChooseFile(short_terminal.backend, (dir / "r.txt").string());
  EmbedReport(short_terminal.screen, globals.Parts(), actions);
  EXPECT_EQ(viewed, 1);
  for (int r = 1; r <= 24; ++r) {
    std::string row;
    for (int c = 1; c <= 80; ++c)
      row.push_back(static_cast<char>(short_terminal.screen.Grid().At(r, c).ch));
    EXPECT_EQ(row.find("Processing"), std::string::npos) << "row " << r;
  }
}

TEST_F(EmbedReportTest, PortReportGoesToItsMappedDeviceAndIsNotViewed) {
  const fs::path device = dir / "lpt2.out";
  std::ofstream(device) << "";  // a port is opened, never created
  const ScopedEnv lpt2("QUILLET_LPT2", device.string());
  Tag({Fixture("lines.cla")});
  ClickRadio(h.backend, 3, 16);  // LPT2
  h.backend.Key(key::Alt('o'));
  EmbedReport(h.screen, globals.Parts(), actions);
  EXPECT_EQ(viewed_destination, "");
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(ReadWholeFile(device).find("    **** End of Report ****\r\n"), std::string::npos);
}

TEST_F(EmbedReportTest, ScreenReportIsViewedThenDeleted) {
  Tag({Fixture("lines.cla")});
  ChooseScreen(h.backend);
  EmbedReport(h.screen, globals.Parts(), actions);
  ASSERT_EQ(viewed, 1);
  EXPECT_EQ(viewed_destination, (dir / "RPT00001.$$$").string());
  EXPECT_NE(viewed_bytes.find("    **** End of Report ****\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(viewed_destination));
  EXPECT_EQ(Shown("Could not delete"), 0);
}

TEST_F(EmbedReportTest, TemporaryFileThatCannotBeDeletedIsTold) {
  Tag({Fixture("lines.cla")});
  ChooseScreen(h.backend);
  actions.view_file = [this] { fs::remove(globals.Destination); };
  EmbedReport(h.screen, globals.Parts(), actions);
  EXPECT_EQ(messages, (std::vector<std::string>{"Could not delete temporary file", "",
                                                // cut to the message line
                                                (dir / "RPT00001.$$$").string().substr(0, 45)}));
}

// A stopped screen report is never shown, so its partial temporary file is removed; a file
// the user named stays as far as it got, its last page filled.
TEST_F(EmbedReportTest, EscStopsTheRunDeletingATemporaryFileAndKeepingANamedOne) {
  for (const bool to_screen : {true, false}) {
    SCOPED_TRACE(to_screen ? "SCREEN" : "FILE");
    HeadlessScreen screen;
    Shared g;
    g.SkipEmpty = 1;
    for (const char* name : {"pages.cla", "lines.cla"}) {
      g.TaggedFiles.buffer = Fixture(name);
      g.TaggedFiles.Append();
    }
    const fs::path named = dir / "stopped.txt";
    if (to_screen) {
      ChooseScreen(screen.backend);
    } else {
      ChooseFile(screen.backend, named.string());
    }
    screen.backend.Keys("x");  // other keys are read and ignored
    screen.backend.Key(key::kEsc);
    ReportActions a = actions;
    int shown = 0;
    a.view_file = [&] { ++shown; };
    EmbedReport(screen.screen, g.Parts(), a);
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(fs::exists(dir / "RPT00001.$$$"));
    std::string progress_row;
    for (int c = 30; c < 52; ++c)
      progress_row.push_back(static_cast<char>(screen.screen.Grid().At(20, c).ch));
    EXPECT_EQ(progress_row.find("Generating Report"), std::string::npos);  // closed
    // No viewer says how it went: the bottom row does, in the file name's place.
    EXPECT_EQ(BottomRow(screen.screen),
              std::string(9, ' ') +
                  (to_screen ? "Stopped: the report is not finished, and not shown."
                             : "Stopped: the report to " + named.string() + " is not finished."));
    if (to_screen) continue;
    ASSERT_TRUE(fs::exists(named));
    const std::string bytes = ReadWholeFile(named);
    EXPECT_EQ(bytes.find("End of Report"), std::string::npos);
    std::size_t lines = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
         at = bytes.find("\r\n", at + 2))
      ++lines;
    EXPECT_EQ(lines, 60u);  // the first page, filled
  }
}

TEST_F(EmbedReportTest, SignalDuringTheRunRemovesTheTemporaryFile) {
  Tag({Fixture("pages.cla")});
  ChooseScreen(h.backend);
  h.backend.Signal(SIGTERM);
  try {
    EmbedReport(h.screen, globals.Parts(), actions);
    ADD_FAILURE() << "the signal did not end the program";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.signal, SIGTERM);
  }
  EXPECT_FALSE(fs::exists(dir / "RPT00001.$$$"));
}

TEST_F(EmbedReportTest, ProgressWindowIsShownBeforeTheRunFirstLooksForKeys) {
  // A slow printer can hold the first write for long: the window must not wait for a redraw.
  Tag({Fixture("lines.cla")});
  ChooseFile(h.backend, (dir / "r.txt").string());
  bool shown = false;
  h.backend.Step([&] {
    shown = h.backend.Find("Generating Report").first != 0;
    // As it was shown at its opening: the report opens on page 0, line 1.
    EXPECT_EQ(h.backend.TextAt(22, 30, 22), "\xDB   Page:     0      \xDB");
    EXPECT_EQ(h.backend.TextAt(23, 30, 22), "\xDB   Line:     1      \xDB");
  });
  EmbedReport(h.screen, globals.Parts(), actions);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(h.backend.ScriptDone());
}

TEST_F(EmbedReportTest, CancelMakesNoWindowAndNoFile) {
  Tag({Fixture("lines.cla")});
  h.backend.Key(key::kEsc);
  int opened = 0;
  actions.open_device = [&](std::string_view, OutputDevice&, ErrorState&) {
    ++opened;
    return false;
  };
  EmbedReport(h.screen, globals.Parts(), actions);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(viewed, 0);
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(h.backend.PresentCount(), 1);  // the dialog only
}

// The first line of a port's message when its device cannot be opened: the port and, by its end,
// the device or file it stands for.
std::string CannotOpenPort(std::string_view port, const std::string& device) {
  const std::string head = "Cannot Open " + std::string(port) + ": ";
  const std::size_t room = 45 - head.size();
  return head + (device.size() <= room ? device : "\xAF" + device.substr(device.size() - room + 1));
}

TEST_F(EmbedReportTest, OutputThatNothingCanReachNamesTheDestinationAndThePrinter) {
  Tag({Fixture("lines.cla")});
  const ScopedEnv com4("QUILLET_COM4", (dir / "ttyS3").string());  // not there
  ClickRadio(h.backend, 4, 36);
  h.backend.Key(key::Alt('o'));
  actions.open_default_printer = [](OutputDevice&, ErrorState& error) {
    error.SetFromErrno(ENOENT, "lp");
    return false;
  };
  EmbedReport(h.screen, globals.Parts(), actions);
  EXPECT_EQ(viewed, 0);
  EXPECT_EQ(
      messages,
      (std::vector<std::string>{
          CannotOpenPort("COM4", (dir / "ttyS3").string()), "Error 2: No such file or directory",
          "The default printer cannot be reached either.",
          // lp not installed, or hidden behind a directory of PATH
          "The print command lp was not found.", "Error 2: No such file or directory",
          "Install it, or set QUILLET_PRINTER."}));
}

TEST_F(EmbedReportTest, ADefaultPrinterThatCannotBeReachedSaysWhy) {
  struct Case {
    ErrorState printer;
    std::vector<std::string> message;
  } cases[] = {
      {{EACCES, "Permission denied", "lp"},
       {"The print command lp was not found.", "Error 13: Permission denied",
        "Install it, or set QUILLET_PRINTER."}},
      {{EISDIR, "Is a directory", "/var/spool/printer"},
       {std::string(kReportCannotBeOpened), "Error 21: Is a directory", "/var/spool/printer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message[0]);
    HeadlessScreen screen;
    Shared g;
    g.TaggedFiles.buffer = Fixture("lines.cla");
    g.TaggedFiles.Append();
    screen.backend.Mouse(MouseAction::kClick, 12 + 5, 16 + 6);  // FILE, and no name typed
    screen.backend.Key(key::Alt('o'));
    ReportActions a = actions;
    a.open_default_printer = [&](OutputDevice&, ErrorState& error) {
      error = c.printer;
      return false;
    };
    std::vector<std::string> told;
    a.show_message = [&] {
      for (auto& line : g.Messages.MessageLines) told.emplace_back(line.Clip());
      for (auto& line : g.Messages.MessageLines) line.Clear();
    };
    EmbedReport(screen.screen, g.Parts(), a);
    EXPECT_EQ(told, c.message);
  }
}

// A destination that cannot be opened is named, with its error, before the report goes to the
// default printer; the viewer then has nothing to show.
TEST_F(EmbedReportTest, DestinationThatCannotBeOpenedIsToldBeforeTheDefaultPrinterGetsIt) {
  const fs::path printer = dir / "printer.out";
  const ScopedEnv default_printer("QUILLET_PRINTER", printer.string());
  const ScopedEnv com4("QUILLET_COM4", (dir / "ttyS3").string());
  struct Case {
    std::function<void(HeadlessBackend&)> choose;
    std::vector<std::string> message;
  } cases[] = {
      // A port whose device is missing, named as chosen and by the device it stands for.
      {[](HeadlessBackend& b) {
         ClickRadio(b, 4, 36);  // COM4
         b.Key(key::Alt('o'));
       },
       {CannotOpenPort("COM4", (dir / "ttyS3").string()), "Error 2: No such file or directory",
        "The Report Goes to the Default Printer."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message[0]);
    HeadlessScreen screen;
    Shared g;
    g.SkipEmpty = 1;
    g.TaggedFiles.buffer = Fixture("lines.cla");
    g.TaggedFiles.Append();
    fs::remove(printer);
    c.choose(screen.backend);
    ReportActions a = actions;
    std::string shown = "not called";
    a.view_file = [&] { shown = g.Destination; };
    std::vector<std::string> told;
    a.show_message = [&] {
      for (auto& line : g.Messages.MessageLines) told.emplace_back(line.Clip());
      // Before the run: nothing printed yet.
      EXPECT_FALSE(fs::exists(printer) && fs::file_size(printer) > 0);
      for (auto& line : g.Messages.MessageLines) line.Clear();
    };
    EmbedReport(screen.screen, g.Parts(), a);
    EXPECT_EQ(told, c.message);
    EXPECT_EQ(shown, "");
    EXPECT_NE(ReadWholeFile(printer).find("End of Report"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir / "ttyS3"));
}

// A mistyped name is no reason to print: the dialog says why and stays, and whatever way the
// user then leaves, the default printer gets nothing.
TEST_F(EmbedReportTest, AFileThatCannotBeOpenedIsToldInTheDialogAndNeverPrinted) {
  const fs::path printer = dir / "printer.out";
  const ScopedEnv default_printer("QUILLET_PRINTER", printer.string());
  const std::string long_name = "/no/such/directory/with/a/long/name/report.txt";
  struct Case {
    std::string name;
    std::string first_line, second_line;
  } cases[] = {
      {"/no/such/dir/r.txt", "Cannot Open /no/such/dir/r.txt",
       "Error 2: No such file or directory"},
      {dir.string(), "Cannot Open " + dir.string(), "Error 21: Is a directory"},
      // The end of a long name says where it is.
      {long_name, "Cannot Open \xAF" + long_name.substr(long_name.size() - 32),
       "Error 2: No such file or directory"},
  };
  for (const KeyCode leave : {key::kEsc, key::kEnter}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.first_line);
      HeadlessScreen screen;
      Shared g;
      g.TaggedFiles.buffer = Fixture("lines.cla");
      g.TaggedFiles.Append();
      ChooseFile(screen.backend, c.name);
      screen.backend.Step([&] {
        EXPECT_NE(screen.backend.Find(c.first_line).first, 0);
        EXPECT_NE(screen.backend.Find(c.second_line).first, 0);
        EXPECT_NE(screen.backend.Find("Please Correct the File Name!").first, 0);
      });
      screen.backend.Key(leave);  // the message's Ok, either way
      screen.backend.Step([&] { EXPECT_NE(screen.backend.Find("Filename:").first, 0); });
      screen.backend.Key(key::kEsc);  // Cancel in the dialog
      ReportActions a = actions;
      EmbedReport(screen.screen, g.Parts(), a);
      EXPECT_TRUE(screen.backend.ScriptDone());
      EXPECT_FALSE(fs::exists(printer));
      EXPECT_EQ(g.Destination, "CANCEL");
    }
  }
}

// Esc at every look for keys once the printer's pipe is full, so also while the run waits for
// the printer (a flush that just fills the pipe lets the run see one Esc between lines first;
// closing then waits).
class EscWhenThePrinterIsFull : public HeadlessBackend {
 public:
  explicit EscWhenThePrinterIsFull(const StuckFifo& printer) : printer_(printer) {}
  bool WaitEvent(InputEvent& event, int timeout_ms) override {
    // One Esc per look: a look takes every event that is waiting.
    if (timeout_ms == 0 && !given_this_look_ && printer_.Full()) {
      pressed = true;
      given_this_look_ = true;
      event = InputEvent{};
      event.key = key::kEsc;
      return true;
    }
    given_this_look_ = false;
    return HeadlessBackend::WaitEvent(event, timeout_ms);
  }
  bool pressed = false;

 private:
  const StuckFifo& printer_;
  bool given_this_look_ = false;
};

TEST_F(EmbedReportTest, EscStopsAWriteThatThePrinterDoesNotTakeAsAStopNotAnError) {
  const fs::path fifo = dir / "printer.fifo";
  StuckFifo printer(fifo);
  ASSERT_TRUE(printer.Ready());
  const fs::path source = dir / "long.cla";
  {
    std::ofstream out(source, std::ios::binary);
    out << "Proc PROCEDURE\r\n  EMBED(~~~~Long~~~~)\r\n";
    for (int i = 0; i < 20000; ++i) out << "  x = 1\r\n";  // far more than a pipe holds
  }
  const ScopedEnv lpt2("QUILLET_LPT2", fifo.string());
  Tag({source.string()});
  EscWhenThePrinterIsFull backend(printer);
  ManualClock clock;
  Screen screen(backend, clock);
  screen.SetEndHandler([](int status, int signal) { throw ProgramEnded{status, signal}; });
  ClickRadio(backend, 3, 16);  // LPT2
  backend.Key(key::Alt('o'));
  EmbedReport(screen, globals.Parts(), actions);
  EXPECT_TRUE(backend.pressed);
  EXPECT_EQ(viewed, 0);
  EXPECT_EQ(messages, std::vector<std::string>{});
}

// Looks for keys find nothing; each one, once the printer's pipe is full, lets time pass.
class PrinterTakesNothing : public HeadlessBackend {
 public:
  PrinterTakesNothing(const StuckFifo& printer, ManualClock& clock)
      : printer_(printer), clock_(clock) {}
  bool WaitEvent(InputEvent& event, int timeout_ms) override {
    if (timeout_ms == 0 && printer_.Full()) {
      clock_.Advance(std::chrono::milliseconds(100));
      if (on_look) on_look();
    }
    return HeadlessBackend::WaitEvent(event, timeout_ms);
  }
  std::function<void()> on_look;

 private:
  const StuckFifo& printer_;
  ManualClock& clock_;
};

TEST_F(EmbedReportTest, APortThatTakesNothingIsToldWithTheWayToStop) {
  const fs::path fifo = dir / "printer.fifo";
  StuckFifo printer(fifo);
  ASSERT_TRUE(printer.Ready());
  const fs::path source = dir / "long.cla";
  {
    std::ofstream out(source, std::ios::binary);
    out << "Proc PROCEDURE\r\n  EMBED(~~~~Long~~~~)\r\n";
    for (int i = 0; i < 20000; ++i) out << "  x = 1\r\n";
  }
  const ScopedEnv lpt2("QUILLET_LPT2", fifo.string());
  Tag({source.string()});
  ManualClock clock;
  PrinterTakesNothing backend(printer, clock);
  Screen screen(backend, clock);
  screen.SetEndHandler([](int status, int signal) { throw ProgramEnded{status, signal}; });
  std::vector<std::string> shown;  // the progress window's place, row by row, at each look
  backend.on_look = [&] {
    std::string rows;
    for (int r = 20; r <= 23; ++r) {
      for (int c = 31; c <= 50; ++c) rows.push_back(static_cast<char>(screen.Grid().At(r, c).ch));
      rows += '|';
    }
    shown.push_back(rows);
    if (rows.find("Esc stops the run.") != std::string::npos) screen.PressKey(key::kEsc);
  };
  ClickRadio(backend, 3, 16);  // LPT2
  backend.Key(key::Alt('o'));
  EmbedReport(screen, globals.Parts(), actions);
  const std::string notice =
      " Waiting for        |"
      "        LPT2        |"
      " It takes no data.  |"
      " Esc stops the run. |";
  const auto first = std::find(shown.begin(), shown.end(), notice);
  ASSERT_NE(first, shown.end());
  EXPECT_NE(shown.front().find("Generating Report"), std::string::npos);
  // Shown once the wait has lasted 1.5 seconds of 100 ms looks, not at the first looks.
  EXPECT_GE(first - shown.begin(), 14);
  EXPECT_EQ(messages, std::vector<std::string>{});
  EXPECT_EQ(viewed, 0);
  EXPECT_EQ(BottomRow(screen),
            std::string(9, ' ') + "Stopped: the report to LPT2 is not finished.");
}

TEST_F(EmbedReportTest, WriteFailureIsTold) {
  Tag({Fixture("pages.cla")});
  ChooseFile(h.backend, "/dev/full");
  EmbedReport(h.screen, globals.Parts(), actions);
  EXPECT_EQ(viewed, 0);
  EXPECT_EQ(messages, (std::vector<std::string>{std::string(kReportNotWritten),
                                                "Error 28: No space left on device", "/dev/full"}));
}

}  // namespace
}  // namespace quillet
