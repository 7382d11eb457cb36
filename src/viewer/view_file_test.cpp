#include "viewer/view_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/display/headless_backend.h"
#include "platform/os/in_memory_system.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/screen_testing.h"
#include "platform/testing/test_files.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using namespace viewer_field;

// The headless back end, with a hook on every poll for a waiting key: the viewer polls once
// per line while it loads and prints, so a test can look at the screen mid-way and press keys
// there. Polls never take scripted events; the script is for the viewer's waits.
class PolledBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  std::function<void(int poll)> on_poll;
  int polls = 0;
  bool WaitEvent(InputEvent& event, int timeout_ms) override {
    if (timeout_ms != 0) return HeadlessBackend::WaitEvent(event, timeout_ms);
    ++polls;
    if (on_poll) on_poll(polls);
    return false;
  }
};

struct ViewerScreen {
  explicit ViewerScreen(int rows) : backend(rows), screen(backend, clock) {
    screen.SetEndHandler([](int status, int signal) { throw ProgramEnded{status, signal}; });
  }
  PolledBackend backend;
  ManualClock clock;
  Screen screen;
};

// `count` lines of 10 bytes, "line 0001" to ...; their positions are never multiples of 100.
std::string NumberedLines(int count, const char* format = "line %03d\r\n") {
  std::string text;
  char line[300];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, format, i);
    text += line;
  }
  return text;
}

class ViewFileTest : public ::testing::Test {
 protected:
  void SetUp() override { printers_ = MakeScratchDirectory("quillet-view-"); }
  void TearDown() override { fs::remove_all(printers_); }

  void UseTerminalRows(int rows) { h_ = std::make_unique<ViewerScreen>(rows); }
  PolledBackend& backend() { return h_->backend; }
  Screen& screen() { return h_->screen; }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    system_.AddFile(path, bytes);
    return path;
  }

  void View(const std::string& path) {
    ViewFile(screen(), path, messages_);
    EXPECT_FALSE(backend().RanDry()) << "the viewer waited for more keys than the test gave";
  }

  // The text of a presented list row, without its scroll bar column.
  std::string ListRow(int row) const {
    return std::string(Clipped(h_->backend.TextAt(row, 1, CellGrid::kColumns - 1)));
  }

  // A row of the display as the program has drawn it so far (not yet presented).
  std::string LiveRow(int row) const {
    std::string text;
    for (int c = 1; c <= CellGrid::kColumns; ++c) text.push_back(h_->screen.Grid().At(row, c).ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // The presented rows that the status line of a display of `lines` rows is on, and so on.
  static int StatusRow(int lines) { return lines - 2; }
  static int ButtonRow(int lines) { return lines - 1; }

  std::string Viewing(const std::string& path) const { return "Viewing: " + path; }

  // Presses `code` once 10 lines have been printed.
  void PressWhilePrinting(KeyCode code) {
    backend().on_poll = [this, code, printing_polls = 0](int) mutable {
      if (LiveRow(23).starts_with("Printing: ") && ++printing_polls == 10) screen().PressKey(code);
    };
  }

  // A presented status line without the position at its right end.
  std::string Status(int row) const {
    std::string text = h_->backend.Line(row);
    const std::size_t at = text.rfind("line ");
    if (at != std::string::npos && at > 0) {
      text.erase(at);
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    return text;
  }

  // The viewed files are kept in memory; short, so that their paths fit the 64 columns of the
  // status line.
  InMemorySystem system_;
  ScopedSystem in_use_{system_};
  const fs::path dir_ = "/home/view";
  // The devices print to real files here.
  fs::path printers_;
  std::unique_ptr<ViewerScreen> h_ = std::make_unique<ViewerScreen>(25);
  MessageState messages_;
};

TEST_F(ViewFileTest, BlankDestinationReturnsAtOnceAndDrawsNothing) {
  ViewFile(screen(), "   ", messages_);
  EXPECT_EQ(backend().PresentCount(), 0);
  screen().Present();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(backend().Line(row), "");
}

TEST_F(ViewFileTest, MissingFileIsReportedInTheStopWindow) {
  const std::string path = (dir_ / "missing.txt").string();
  backend().Step([&] {
    EXPECT_NE(backend().Find("Cause: Cannot Locate Selected File").first, 0);
    EXPECT_NE(backend().Find("File : " + path).first, 0);
    EXPECT_NE(backend().Find("Error: 2 - No such file or directory").first, 0);
  });
  backend().Key(key::kEsc);  // Continue
  View(path);
  screen().Present();
  EXPECT_EQ(backend().Find("Exit").first, 0);  // the viewer window never opened
  EXPECT_EQ(backend().Find("Cause:").first, 0);
}

// The report starts with a blank line: the current line is a bar of its own background across
// the row, not a colour of text that a blank line does not have.
TEST_F(ViewFileTest, TheCurrentLineShowsOnABlankLine) {
  const std::string path = WriteFile("report.txt", "\r\ntext\r\n\r\n");
  const auto row_colours = [&](int row) {
    std::set<int> colours;
    for (int c = 1; c <= 79; ++c) colours.insert(backend().AttrAt(row, c));
    return colours;
  };
  backend().Step([&] {
    EXPECT_EQ(row_colours(1), std::set<int>{0x0F});
    EXPECT_EQ(row_colours(3), std::set<int>{0x70});  // a blank line that is not current
    EXPECT_NE(Attribute(0x0F).Background(), Attribute(0x70).Background());
  });
  backend().Key(key::kDown);
  backend().Key(key::kDown);
  backend().Step([&] {
    EXPECT_EQ(row_colours(1), std::set<int>{0x70});
    EXPECT_EQ(row_colours(3), std::set<int>{0x0F});
  });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewFileTest, ShowsTheLinesAsReadWithTheWindowItems) {
  screen().WriteText(1, 1, 0x07, "beneath the viewer");
  // Only CR LF ends a line; a tab expands to the next multiple of 8; a form feed is shown.
  const std::string path = WriteFile(
      "report.txt", "first\tline\r\n\x0C page two\r\nlone\nLF and lone\rCR\r\nend\x1A gone");
  backend().Step([&] {
    const auto& b = backend();
    EXPECT_EQ(ListRow(1), "first   line");
    EXPECT_EQ(b.AttrAt(1, 1), 0x0F);  // the highlighted line
    EXPECT_EQ(ListRow(2), "\x0C page two");
    EXPECT_EQ(b.AttrAt(2, 1), 0x70);
    EXPECT_EQ(ListRow(3), "lone\nLF and lone\rCR");
    EXPECT_EQ(b.TextAt(4, 1, 4), "end ");  // 1Ah ends the file
    EXPECT_EQ(b.TextAt(5, 1, 4), "    ");
    EXPECT_EQ(b.CharAt(1, 80), 0x1E);  // the vertical scroll bar
    EXPECT_EQ(b.CharAt(22, 1), 0x11);  // the horizontal one, on the list's last row
    EXPECT_EQ(Status(23), Viewing(path));
    EXPECT_EQ(b.AttrAt(23, 1), 0x7E);
    EXPECT_EQ(b.TextAt(24, 4, 12), " 25/50 Mode ");
    EXPECT_EQ(b.AttrAt(24, 8), 0x18);  // disabled: 25 rows are all this terminal has
    EXPECT_EQ(b.AttrAt(24, 11), 0x18);
    EXPECT_EQ(b.TextAt(24, 37, 7), " Print ");
    EXPECT_EQ(b.TextAt(24, 70, 6), " Exit ");
    EXPECT_EQ(b.AttrAt(24, 72), 0x1F);  // hot key x
    EXPECT_EQ(b.AttrAt(25, 40), 0x71);  // the window's own colour
    EXPECT_EQ(b.Line(25), "");
  });
  backend().Key(key::kEsc);  // presses Exit
  View(path);
  screen().Present();
  EXPECT_EQ(backend().Line(1), "beneath the viewer");
  EXPECT_EQ(backend().Find("Exit").first, 0);
}

TEST_F(ViewFileTest, EmptyFileShowsAnEmptyList) {
  const std::string path = WriteFile("empty.txt", "");
  backend().Step([&] {
    EXPECT_EQ(ListRow(1), "");
    EXPECT_EQ(Status(23), Viewing(path));
  });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewFileTest, ALongPathShowsItsEndAndThePositionStays) {
  const std::string path = WriteFile(std::string(70, 'd') + "/report.txt", "x\r\n");
  // 80 columns: "Viewing: ", "»" and the path's end, two blanks, "line 1/1".
  const std::string shown = path.substr(path.size() - (80 - 9 - 1 - 2 - 8));
  backend().Step([&] {
    EXPECT_EQ(backend().Line(23), "Viewing: \xAF" + shown + "  line 1/1");
    EXPECT_EQ(backend().CharAt(23, 10), 0xAF);
  });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewFileTest, WarnsOfAFileLargerThan153600Bytes) {
  const std::string hundred_bytes = std::string(98, 'x') + "\r\n";
  std::string exactly;
  for (int i = 0; i < 1536; ++i) exactly += hundred_bytes;
  ASSERT_EQ(exactly.size(), 153600u);
  for (const auto& [bytes, warned] : {std::pair{exactly, false}, std::pair{exactly + "y", true}}) {
    SCOPED_TRACE(bytes.size());
    UseTerminalRows(25);
    const std::string path = WriteFile("big.txt", bytes);
    backend().Step([&, warned = warned] {
      EXPECT_EQ(backend().Find("This is a large file and may take a while").first != 0, warned);
      EXPECT_EQ(backend().Find("Exit").first != 0, !warned);  // shown before the viewer opens
    });
    if (warned) {
      backend().Step([&] {
        EXPECT_NE(backend().Find("to load.  You may press the Esc key").first, 0);
        EXPECT_NE(backend().Find("while it loads to view the part read.").first, 0);
      });
      backend().Key(key::kEnter);
    }
    backend().Step([&] { EXPECT_EQ(Status(23), Viewing(path)); });
    backend().Key(key::kEsc);
    View(path);
  }
}

TEST_F(ViewFileTest, LinesOver250BytesEndTheViewer) {
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
  } cases[] = {
      {"248 characters and CR LF", "short\r\n" + std::string(248, 'a') + "\r\n", false},
      {"249 characters and CR LF", "short\r\n" + std::string(249, 'b') + "\r\n", true},
      {"LF line ends", NumberedLines(30, "line %03d\n"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseTerminalRows(25);
    const std::string path = WriteFile("lines.txt", c.bytes);
    if (c.refused) {
      backend().Step([&] {
        EXPECT_NE(backend().Find("The line length is greater than 250.").first, 0);
        EXPECT_NE(backend().Find("The selected file is not an ASCII file.").first, 0);
        EXPECT_NE(backend().Find("No view on this file is available.").first, 0);
      });
      backend().Key(key::kEnter);
    } else {
      backend().Step([&] {
        EXPECT_EQ(ListRow(2), std::string(79, 'a'));  // the rest is off to the right
        EXPECT_EQ(Status(23), Viewing(path));
      });
      backend().Key(key::kEsc);
    }
    View(path);
    screen().Present();
    EXPECT_EQ(backend().Find("Exit").first, 0);
    EXPECT_EQ(backend().Find("short").first, 0);
  }
}

TEST_F(ViewFileTest, ProgressMarksGrowAtLinePositionsThatAreMultiplesOf100) {
  // The first line takes 99 bytes, every later one 100: lines 2 to 60 start at 100, 200, ...
  std::string bytes = std::string(97, 'f') + "\r\n";
  for (int i = 2; i <= 60; ++i) bytes += std::string(98, 'n') + "\r\n";
  const std::string path = WriteFile("progress.txt", bytes);
  std::vector<std::string> shown;
  backend().on_poll = [&](int) {
    const std::string status = LiveRow(23);
    if (status.starts_with(" Reading File") && (shown.empty() || shown.back() != status))
      shown.push_back(status);
  };
  backend().Key(key::kEsc);
  View(path);

  std::vector<std::string> expected;
  for (int marks = 1; marks <= 49; ++marks)
    expected.push_back(" Reading File: " + std::string(marks, '\x07'));
  expected.push_back(" Reading File:");  // the 50th step shows none and counting restarts
  for (int marks = 2; marks <= 10; ++marks)
    expected.push_back(" Reading File: " + std::string(marks, '\x07'));
  EXPECT_EQ(shown, expected);
}

TEST_F(ViewFileTest, FirstPageIsDrawnOnceTheWindowIsFull) {
  const std::string path = WriteFile("forty.txt", NumberedLines(40));
  std::vector<std::string> first_row;  // the presented row 1 at each poll (one per line)
  backend().on_poll = [&](int) { first_row.push_back(ListRow(1)); };
  backend().Key(key::kEsc);
  View(path);
  ASSERT_EQ(first_row.size(), 40u);
  EXPECT_EQ(first_row[23], "");          // 24 lines loaded: not drawn yet
  EXPECT_EQ(first_row[24], "line 001");  // 25, the window's rows: the first page is shown
  EXPECT_EQ(first_row[39], "line 001");
}

TEST_F(ViewFileTest, ShortFileIsDrawnOnlyWhenLoaded) {
  const std::string path = WriteFile("ten.txt", NumberedLines(10));
  int presented_while_loading = 0;
  backend().on_poll = [&](int) { presented_while_loading = backend().PresentCount(); };
  backend().Step([&] {
    EXPECT_EQ(ListRow(10), "line 010");
    EXPECT_EQ(ListRow(11), "");
  });
  backend().Key(key::kEsc);
  View(path);
  EXPECT_EQ(presented_while_loading, 0);
  EXPECT_EQ(backend().polls, 10);
}

TEST_F(ViewFileTest, KeysWhileLoadingScrollAndEscStops) {
  const std::string path = WriteFile("many.txt", NumberedLines(500));
  // Line n is polled at n until the Down is handled, and at n + 1 after it (the loop looks
  // once more whether a key is waiting).
  backend().on_poll = [&](int poll) {
    if (poll == 5) screen().PressKey(key::kDown);
    if (poll == 31) screen().PressKey(key::kEsc);
  };
  backend().Step([&] {
    EXPECT_EQ(backend().AttrAt(2, 1), 0x0F);  // moved down while loading
    EXPECT_EQ(ListRow(21), "line 021");
    EXPECT_EQ(Status(23), Viewing(path));
  });
  backend().Key(key::kEnd);  // the list has the focus, and only the 30 lines read
  backend().Step([&] {
    EXPECT_EQ(ListRow(21), "line 030");
    EXPECT_EQ(backend().AttrAt(21, 1), 0x0F);
  });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewFileTest, Line65536IsRefusedAndTheFirst65535Stay) {
  const std::string path = WriteFile("huge.txt", NumberedLines(65536, "L%05d\r\n"));
  backend().Key(key::kEnter);  // the large-file warning
  backend().Step([&] {
    EXPECT_NE(backend().Find("Error: 8 Queue is full").first, 0);
    // 46 characters: the message line holds 45.
    EXPECT_NE(backend().Find(" This file is too large to be read into memory ").first, 0);
    // What is shown, and so what is not.
    EXPECT_NE(backend().Find("Only the first 65535 lines are shown.").first, 0);
  });
  backend().Key(key::kEnter);
  backend().Key(key::kEnd);
  backend().Step([&] {
    EXPECT_EQ(ListRow(21), "L65535");
    EXPECT_EQ(backend().AttrAt(21, 1), 0x0F);
    EXPECT_EQ(Status(23), Viewing(path));
    EXPECT_TRUE(backend().Line(23).ends_with("line 65535/65535 (file cut)"));  // while viewing
  });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewFileTest, LinesScrollSidewaysTo255Characters) {
  // Tabs widen a line of 117 bytes to the record's full 255 characters.
  std::string tail;
  for (int i = 0; i < 95; ++i) tail.push_back(static_cast<char>('!' + i));
  const std::string line = std::string(160, ' ') + tail;
  const std::string path = WriteFile("wide.txt", std::string(20, '\t') + tail + "\r\n");
  backend().Key(key::kRight);
  backend().Step([&] { EXPECT_EQ(backend().TextAt(1, 1, 79), line.substr(1, 79)); });
  for (int i = 0; i < 200; ++i) backend().Key(key::kRight);
  backend().Step([&] { EXPECT_EQ(backend().TextAt(1, 1, 79), line.substr(176, 79)); });
  backend().Key(key::kLeft);
  backend().Step([&] { EXPECT_EQ(backend().TextAt(1, 1, 79), line.substr(175, 79)); });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewFileTest, ModeSwitchesTheLineCountAndLeavingRestoresIt) {
  struct Case {
    int terminal_rows, entry_lines, switched_lines;
  } cases[] = {{50, 25, 50}, {40, 25, 40}, {50, 50, 25}};  // 24 and 25 rows: see below
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.terminal_rows << " rows, entered at " << c.entry_lines);
    UseTerminalRows(c.terminal_rows);
    screen().SetDisplayLines(c.entry_lines);
    const std::string path = WriteFile("report.txt", NumberedLines(100));
    auto expect_laid_out = [&](int lines) {
      const auto& b = backend();
      EXPECT_EQ(b.Shown().Rows(), lines);
      EXPECT_EQ(b.CharAt(lines - 3, 1), 0x11);  // the list's last row: its horizontal bar
      EXPECT_EQ(ListRow(lines - 4), "line " + std::to_string(1000 + lines - 4).substr(1));
      EXPECT_EQ(Status(StatusRow(lines)), Viewing(path));
      EXPECT_EQ(b.AttrAt(StatusRow(lines), 7), 0x7E);  // the chooser stays hidden
      EXPECT_EQ(b.TextAt(ButtonRow(lines), 4, 12), " 25/50 Mode ");
      EXPECT_EQ(b.Line(lines), "");
    };
    backend().Step([&] { expect_laid_out(c.entry_lines); });
    backend().Keys("m");
    backend().Step([&] {
      expect_laid_out(c.switched_lines);
      EXPECT_EQ(screen().MouseRow(), ButtonRow(c.switched_lines));
      EXPECT_EQ(screen().MouseColumn(), 4);
    });
    backend().Key(key::kTab);  // from the list past the chooser, disabled again, to Mode
    backend().Step([&] { EXPECT_EQ(backend().AttrAt(ButtonRow(c.switched_lines), 5), 0x47); });
    backend().Keys("m");
    backend().Step([&] { expect_laid_out(c.entry_lines); });  // Mode twice: back again
    backend().Keys("m");
    backend().Key(key::kEsc);
    View(path);
    EXPECT_EQ(screen().DisplayLines(), c.entry_lines);
  }
}

// Where the terminal has no more rows than 25 lines need, Mode would do nothing: it is drawn
// disabled, its key and the focus pass it by.
TEST_F(ViewFileTest, ModeIsDisabledWhereTheTerminalHasNoMoreRows) {
  struct Case {
    int terminal_rows;
    bool enabled;
  } cases[] = {{24, false}, {25, false}, {26, true}, {50, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.terminal_rows << " rows");
    UseTerminalRows(c.terminal_rows);
    const int lines = c.terminal_rows;  // the display takes the terminal's rows
    const std::string path = WriteFile("report.txt", NumberedLines(100));
    backend().Step([&] {
      EXPECT_EQ(backend().AttrAt(ButtonRow(lines), 5), c.enabled ? 0x17 : 0x18);
      EXPECT_EQ(backend().AttrAt(ButtonRow(lines), 11), c.enabled ? 0x1F : 0x18);  // hot M
    });
    if (!c.enabled) {
      backend().Keys("m");
      backend().Key(key::kTab);  // from the list past the chooser and Mode, to Print
      backend().Step([&] {
        EXPECT_EQ(backend().Shown().Rows(), lines);
        EXPECT_EQ(backend().AttrAt(ButtonRow(lines), 37), 0x47);
      });
    }
    backend().Key(key::kEsc);
    View(path);
  }
}

// q leaves as Exit does, as in a pager; in the find prompt it is a letter of the text.
TEST_F(ViewFileTest, QLeavesTheViewerExceptInTheFindPrompt) {
  const std::string path = WriteFile("report.txt", NumberedLines(30) + "q here\r\n");
  backend().Keys("/q");
  backend().Step([&] { EXPECT_EQ(backend().Line(23), "Find: q"); });
  backend().Key(key::kEnter);
  backend().Step([&] { EXPECT_NE(backend().Find("Exit").first, 0); });  // found, still here
  backend().Keys("q");
  View(path);
  screen().Present();
  EXPECT_EQ(backend().Find("Exit").first, 0);
  EXPECT_TRUE(backend().ScriptDone());
}

TEST_F(ViewFileTest, ModeIsKeptWhenTheTerminalIsResizedUntilTheViewerIsLeft) {
  UseTerminalRows(50);
  const std::string path = WriteFile("report.txt", NumberedLines(100));
  auto expect_lines = [&](int lines) {
    EXPECT_EQ(backend().Shown().Rows(), lines);
    EXPECT_EQ(Status(StatusRow(lines)), Viewing(path));
  };
  backend().Keys("m");  // 50 to 25
  backend().Resize(45);
  backend().Step([&] { expect_lines(25); });
  backend().Keys("m");  // 50, as far as the terminal shows
  backend().Step([&] { expect_lines(45); });
  backend().Resize(50);
  backend().Step([&] { expect_lines(50); });
  backend().Key(key::kEsc);
  View(path);
  EXPECT_EQ(screen().DisplayLines(), 50);
  // Left, the display follows the terminal again.
  backend().Resize(40);
  backend().Keys("x");
  screen().ReadKey();
  EXPECT_EQ(screen().DisplayLines(), 40);
}

// Right stops where the longest line ends; Ctrl+Right and Ctrl+Left move by 10 columns.
TEST_F(ViewFileTest, SidewaysScrollingEndsWithTheLongestLine) {
  std::string longest;
  for (int i = 0; i < 100; ++i) longest.push_back(static_cast<char>('0' + i % 10));
  const std::string path = WriteFile("wide.txt", "short\r\n" + longest + "\r\nshort\r\n");
  for (int i = 0; i < 30; ++i) backend().Key(key::kRight);
  backend().Step([&] {
    EXPECT_EQ(backend().TextAt(2, 1, 79), longest.substr(21, 79));  // 100 - 79 columns
    EXPECT_EQ(backend().CharAt(23 - 1, 79), 0x10);                  // the scroll bar's right arrow
  });
  backend().Key(key::kCtrlLeft);
  backend().Step([&] { EXPECT_EQ(backend().TextAt(2, 1, 79), longest.substr(11, 79)); });
  backend().Key(key::kCtrlLeft);
  backend().Key(key::kCtrlLeft);
  backend().Step([&] { EXPECT_EQ(backend().TextAt(2, 1, 79), longest.substr(0, 79)); });
  backend().Key(key::kCtrlRight);
  backend().Step([&] { EXPECT_EQ(backend().TextAt(2, 1, 79), longest.substr(10, 79)); });
  backend().Key(key::kEsc);
  View(path);
  EXPECT_TRUE(backend().ScriptDone());
}

// Presses Print and picks the radio `index` (0 = LPT1 ... 5 = COM2) with the arrows and Enter.
void ChooseDevice(PolledBackend& backend, int index) {
  backend.Keys("p");
  for (int i = 0; i < index; ++i) backend.Key(key::kRight);
  backend.Key(key::kEnter);
}

TEST_F(ViewFileTest, PrintThenEscInTheChooserPrintsNothing) {
  const fs::path printer = printers_ / "printer.out";
  system_.SetEnvironment("QUILLET_LPT1", printer.string());
  const std::string path = WriteFile("report.txt", NumberedLines(3));
  backend().Keys("p");
  backend().Step([&] {
    const auto& b = backend();
    // The status line is hidden: its own third colour is the window's grey on grey.
    EXPECT_EQ(b.AttrAt(23, 1), 0x77);
    EXPECT_EQ(b.AttrAt(23, 25), 0x77);
    EXPECT_EQ(b.TextAt(23, 7, 9), "Print to:");
    EXPECT_EQ(b.AttrAt(23, 7), 0x71);
    EXPECT_EQ(b.TextAt(23, 17, 8), "( ) LPT1");
    EXPECT_EQ(b.TextAt(23, 47, 8), "( ) LPT4");
    EXPECT_EQ(b.TextAt(23, 67, 8), "( ) COM2");
    EXPECT_EQ(b.AttrAt(23, 17), 0x7E);  // the focused radio
    EXPECT_EQ(b.AttrAt(23, 27), 0x71);
    // Nothing of the status line is left between them, where a monochrome terminal shows it.
    EXPECT_EQ(b.Line(23),
              "      Print to: ( ) LPT1  ( ) LPT2  ( ) LPT3  ( ) LPT4  ( ) COM1  ( ) COM2");
  });
  backend().Key(key::kEsc);
  backend().Step([&] {
    EXPECT_EQ(Status(23), Viewing(path));
    EXPECT_EQ(backend().AttrAt(24, 71), 0x47);  // Exit has the focus
  });
  backend().Key(key::kEnter);  // so Enter leaves
  View(path);
  EXPECT_FALSE(fs::exists(printer));
}

TEST_F(ViewFileTest, PrintsEveryLineToTheChosenPortAndAsksAgainNextTime) {
  const std::string lines = std::string(100, 'w') + "\r\n" +  // cut at 80 columns
                            "\x0CPage 2 starts with a form feed\r\n" + "trailing blanks   \r\n" +
                            "a\ttab\r\n" + "\r\n" + "last";
  const std::string printed = std::string(80, 'w') + "\r\n" +
                              "\x0CPage 2 starts with a form feed\r\n" + "trailing blanks\r\n" +
                              "a       tab\r\n" + "\r\n" + "last\r\n";
  const std::string path = WriteFile("report.txt", lines);
  // LPT4, COM1 and COM2 print like the others.
  for (const auto& [index, port] :
       {std::pair{0, "LPT1"}, std::pair{3, "LPT4"}, std::pair{5, "COM2"}}) {
    SCOPED_TRACE(port);
    UseTerminalRows(25);
    const fs::path printer = printers_ / (std::string(port) + ".out");
    std::ofstream(printer) << "";  // a port is opened, never created
    system_.SetEnvironment(std::string("QUILLET_") + port, printer.string());
    std::vector<std::string> statuses;
    backend().on_poll = [&](int) {  // what the user sees while it prints
      if (statuses.empty() || statuses.back() != backend().Line(23))
        statuses.push_back(backend().Line(23));
    };
    ChooseDevice(backend(), index);
    backend().Step([&] {
      EXPECT_EQ(Status(23), " Printed 6 lines on " + std::string(port) + ".");  // until a key
      EXPECT_EQ(ReadWholeFile(printer), printed);
    });
    backend().Keys("p");  // a second Print asks for the device again
    backend().Step([&] { EXPECT_NE(backend().Find("Print to:").first, 0); });
    backend().Key(key::kEsc);
    backend().Key(key::kEsc);
    View(path);
    EXPECT_EQ(ReadWholeFile(printer), printed);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Printing: " + path), statuses.end());
    system_.SetEnvironment(std::string("QUILLET_") + port, std::nullopt);
  }
}

TEST_F(ViewFileTest, DeviceNotReadyShowsTheMessageAndPrintsNothing) {
  const fs::path missing = printers_ / "no" / "such" / "printer.out";
  struct Case {
    const char* variable;
    std::string device;
    int radio;
    std::vector<std::string> lines;
  } cases[] = {
      // A port is opened, never created: its file must exist.
      {"QUILLET_LPT3",
       missing.string(),
       2,
       {std::string(14, ' ') + "LPT3 is not ready.",
        "Its device or file does not exist:", MessageTail(missing.string())}},
      {"QUILLET_LPT2",
       printers_.string(),
       1,
       {std::string(14, ' ') + "LPT2 is not ready.",
        "Be sure the Printer is online and attached to", "the specified device and try again."}},
      // A serial port is named by its device, with the reason.
      {"QUILLET_COM2",
       printers_.string(),
       5,
       {std::string(14, ' ') + "COM2 is not ready.",
        MessageTail(printers_.string() + ": Is a directory"),
        "Be sure it is attached and try again."}},
      // LPT1 stands for the default printer, and there is no lp to take it.
      {"QUILLET_PRINTER",
       "",
       0,
       {std::string(14, ' ') + "LPT1 is not ready.", "The print command lp was not found.",
        "Set QUILLET_LPT1 or QUILLET_PRINTER."}},
  };
  system_.SetEnvironment("PATH", printers_.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    UseTerminalRows(25);
    if (!c.device.empty()) system_.SetEnvironment(c.variable, c.device);
    const std::string path = WriteFile("report.txt", NumberedLines(3));
    ChooseDevice(backend(), c.radio);
    backend().Step([&] {
      for (const std::string& line : c.lines) EXPECT_NE(backend().Find(line).first, 0) << line;
    });
    backend().Key(key::kEnter);
    backend().Step([&] { EXPECT_EQ(Status(23), Viewing(path)); });
    backend().Keys("p");  // asks again: the refused device was forgotten
    backend().Step([&] { EXPECT_NE(backend().Find("Print to:").first, 0); });
    backend().Key(key::kEsc);
    backend().Key(key::kEsc);
    View(path);
    system_.SetEnvironment(c.variable, std::nullopt);
  }
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(ViewFileTest, EscWhilePrintingKeepsTheLinesSent) {
  const fs::path printer = printers_ / "printer.out";
  std::ofstream(printer) << "";
  system_.SetEnvironment("QUILLET_LPT1", printer.string());
  const std::string path = WriteFile("report.txt", NumberedLines(500));
  PressWhilePrinting(key::kEsc);
  ChooseDevice(backend(), 0);
  backend().Step([&] { EXPECT_EQ(Status(23), " Stopped: 10 lines of 500 printed on LPT1."); });
  backend().Keys("p");  // Esc forgot the device too
  backend().Step([&] { EXPECT_NE(backend().Find("Print to:").first, 0); });
  backend().Key(key::kEsc);
  backend().Key(key::kEsc);
  View(path);
  EXPECT_EQ(ReadWholeFile(printer), NumberedLines(10));
}

TEST_F(ViewFileTest, AnEscTypedAsThePrintoutEndsIsDroppedAndTheViewerStays) {
  const fs::path printer = printers_ / "printer.out";
  const std::string lines = NumberedLines(50);
  system_.SetEnvironment("QUILLET_LPT1", printer.string());
  const std::string path = WriteFile("report.txt", lines);
  // The Esc comes once the last line has gone: at once, waiting in the type-ahead, or a moment
  // later, still on its way from the terminal.
  for (const bool on_its_way : {false, true}) {
    SCOPED_TRACE(on_its_way ? "on its way" : "waiting");
    UseTerminalRows(25);
    std::ofstream(printer) << "";
    bool pressed = false;
    backend().on_poll = [&](int) {
      const bool arrived = !on_its_way || h_->clock.Slept().count() > 0;
      if (!pressed && arrived && ReadWholeFile(printer) == lines) {
        pressed = true;
        screen().PressKey(key::kEsc);
      }
    };
    ChooseDevice(backend(), 0);
    backend().Step([&] {
      EXPECT_TRUE(pressed);
      EXPECT_EQ(Status(23), " Printed 50 lines on LPT1.");
    });
    backend().Key(key::kEsc);  // the next Esc is the user's: Exit
    View(path);
    EXPECT_TRUE(backend().ScriptDone());
    EXPECT_EQ(ReadWholeFile(printer), lines);
  }
}

TEST_F(ViewFileTest, AKeyThatCompletesNothingDoesNotHoldThePrintoutUp) {
  const fs::path printer = printers_ / "printer.out";
  std::ofstream(printer) << "";
  system_.SetEnvironment("QUILLET_LPT1", printer.string());
  const std::string path = WriteFile("report.txt", NumberedLines(500));
  PressWhilePrinting('q');
  ChooseDevice(backend(), 0);
  backend().Step([&] { EXPECT_EQ(ReadWholeFile(printer), NumberedLines(500)); });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewFileTest, PrintsToAFifoWithAReader) {
  const fs::path fifo = printers_ / "printer.fifo";
  FifoReader reader(fifo);
  ASSERT_TRUE(reader.Ready());
  system_.SetEnvironment("QUILLET_LPT1", fifo.string());
  const std::string lines = NumberedLines(1800, "%077d\r\n");  // 141 kB
  const std::string path = WriteFile("report.txt", lines);
  ChooseDevice(backend(), 0);
  backend().Key(key::kEsc);
  View(path);
  EXPECT_EQ(reader.Finish(), lines);
}

TEST_F(ViewFileTest, EscStopsAPrintoutThatThePrinterDoesNotTakeWithoutAnError) {
  const fs::path fifo = printers_ / "printer.fifo";
  StuckFifo printer(fifo);
  ASSERT_TRUE(printer.Ready());
  system_.SetEnvironment("QUILLET_LPT2", fifo.string());
  const std::string path = WriteFile("report.txt", NumberedLines(1800, "%077d\r\n"));  // 141 kB
  // Once the pipe is full, each look for a key lets 100 ms pass; Esc once the wait is told.
  std::vector<std::string> statuses;
  bool pressed = false;
  backend().on_poll = [&](int) {
    if (!printer.Full() || pressed) return;
    h_->clock.Advance(std::chrono::milliseconds(100));
    const std::string status = LiveRow(23);
    if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
    if (status.find("Esc stops the printout.") != std::string::npos) {
      pressed = true;
      screen().PressKey(key::kEsc);
    }
  };
  ChooseDevice(backend(), 1);
  backend().Step([&] {  // how far it got depends on the pipe's size
    EXPECT_TRUE(Status(23).starts_with(" Stopped: ")) << Status(23);
    EXPECT_TRUE(Status(23).ends_with(" lines of 1800 printed on LPT2.")) << Status(23);
  });
  backend().Key(key::kEsc);
  View(path);
  EXPECT_TRUE(pressed);
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses.front(), "Printing: " + path);
  EXPECT_EQ(statuses.back(), " Waiting for LPT2, which takes no data. Esc stops the printout.");
  EXPECT_TRUE(backend().ScriptDone());
  EXPECT_EQ(backend().Find("failed").first, 0);
}

TEST_F(ViewFileTest, AFailedPrintoutIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  system_.SetEnvironment("QUILLET_LPT1", "/dev/full");
  const std::string path = WriteFile("report.txt", NumberedLines(3));
  ChooseDevice(backend(), 0);
  backend().Step([&] {
    EXPECT_NE(backend().Find("The printout to LPT1 failed.").first, 0);
    EXPECT_NE(backend().Find("Error: 28 No space left on device").first, 0);
    EXPECT_NE(backend().Find("Not every line was printed.").first, 0);
  });
  backend().Key(key::kEnter);
  backend().Step([&] { EXPECT_EQ(Status(23), Viewing(path)); });
  backend().Key(key::kEsc);
  View(path);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// A report of `pages` pages of 60 lines, "p01 l01" ..., every page after the first starting
// with a form feed, as the report writer makes them.
std::string Report(int pages) {
  std::string text;
  char line[32];
  for (int p = 1; p <= pages; ++p) {
    for (int l = 1; l <= 60; ++l) {
      std::snprintf(line, sizeof line, "%sp%02d l%02d\r\n", (p > 1 && l == 1) ? "\x0C" : "", p, l);
      text += line;
    }
  }
  return text;
}

// The right end of a presented status line.
std::string Position(PolledBackend& b, int row) {
  const std::string line = b.Line(row);
  const std::size_t at = line.rfind("line ");
  return at == std::string::npos ? std::string() : line.substr(at);
}

class ViewerFindTest : public ViewFileTest {
 protected:
  // The highlighted row of the list, 0 when none shows.
  int HighlightedRow() {
    for (int row = 1; row <= 21; ++row) {
      if (backend().AttrAt(row, 79) == 0x0F) return row;  // past the text and its marks
    }
    return 0;
  }

  // `keys`, typed after the viewer has read 5 lines.
  void TypeWhileLoading(std::vector<KeyCode> keys) {
    backend().on_poll = [this, keys](int poll) {
      if (poll != 5) return;
      for (const KeyCode code : keys) screen().PressKey(code);
    };
  }
};

TEST_F(ViewerFindTest, FindsForwardAndBackWithEveryKey) {
  const std::string path =
      WriteFile("find.txt", "alpha\r\nbeta one\r\ngamma\r\nbeta two\r\ndelta\r\nbeta three\r\n");
  backend().Keys("/beta");
  backend().Step([&] {
    EXPECT_EQ(backend().Line(23), "Find: beta");  // in the status line's place
    EXPECT_EQ(backend().CursorColumn(), 11);
  });
  backend().Key(key::kEnter);
  backend().Step([&] {
    EXPECT_EQ(HighlightedRow(), 2);
    EXPECT_EQ(Status(23), Viewing(path));  // back once the text is given
    EXPECT_EQ(Position(backend(), 23), "line 2/6");
  });
  const struct {
    KeyCode key;
    int row;
  } kMoves[] = {{'n', 4}, {key::kF1 + 2, 6}, {'N', 4}, {key::kShiftF1 + 2, 2}};
  for (const auto& move : kMoves) {
    backend().Key(move.key);
    backend().Step([&, move] {
      EXPECT_EQ(HighlightedRow(), move.row) << move.key;
      EXPECT_EQ(Position(backend(), 23), "line " + std::to_string(move.row) + "/6");
    });
  }
  backend().Key(key::kEnd);
  backend().Keys("?");
  backend().Step([&] { EXPECT_EQ(backend().Line(23), "Find backward:"); });
  backend().Keys("gam");
  backend().Key(key::kEnter);
  backend().Step([&] { EXPECT_EQ(HighlightedRow(), 3); });
  backend().Key(0x06);  // Ctrl+F asks too
  backend().Step([&] { EXPECT_EQ(backend().Line(23), "Find:"); });
  backend().Key(key::kEsc);  // cancels, and the viewer stays
  backend().Step([&] {
    EXPECT_EQ(Status(23), Viewing(path));
    EXPECT_EQ(HighlightedRow(), 3);
  });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewerFindTest, WrapsPastEitherEndAndSaysSo) {
  const std::string path = WriteFile("wrap.txt", "x one\r\nnothing\r\nx two\r\n");
  backend().Key(key::kEnd);
  backend().Keys("/x");
  backend().Key(key::kEnter);
  backend().Step([&] {
    EXPECT_EQ(HighlightedRow(), 1);
    EXPECT_EQ(backend().Line(23), "Passed the end, went on from the top");
    EXPECT_EQ(backend().BellCount(), 0);
  });
  backend().Key('N');
  backend().Step([&] {
    EXPECT_EQ(HighlightedRow(), 3);
    EXPECT_EQ(backend().Line(23), "Passed the start, went on from the bottom");
  });
  backend().Key(key::kUp);  // any key brings the status line back
  backend().Step([&] { EXPECT_EQ(Position(backend(), 23), "line 2/3"); });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewerFindTest, NotFoundRingsAndSaysSoUntilTheNextKey) {
  const std::string path = WriteFile("none.txt", "alpha\r\nbeta\r\n");
  backend().Key('n');  // nothing given yet to find again
  backend().Step([&] {
    EXPECT_EQ(backend().Line(23), "No text to find yet: press / to give one");
    EXPECT_EQ(backend().BellCount(), 1);
  });
  backend().Keys("/omega");
  backend().Key(key::kEnter);
  backend().Step([&] {
    EXPECT_EQ(backend().Line(23), "Not found: omega");
    EXPECT_EQ(backend().BellCount(), 2);
    EXPECT_EQ(HighlightedRow(), 1);
  });
  backend().Key(key::kDown);  // acts as well as bringing the status line back
  backend().Step([&] {
    EXPECT_EQ(Status(23), Viewing(path));
    EXPECT_EQ(HighlightedRow(), 2);
  });
  backend().Key('n');
  backend().Step([&] {
    EXPECT_EQ(backend().Line(23), "Not found: omega");
    EXPECT_EQ(backend().BellCount(), 3);
  });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewerFindTest, CaseCountsOnlyWhenTheTextHoldsACapital) {
  const std::string path = WriteFile("case.txt", "start\r\nEMBED\r\nembed\r\nEmbed\r\n");
  const struct {
    const char* text;
    int row;
  } kCases[] = {{"embed", 2}, {"Embed", 4}, {"EMBED", 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    UseTerminalRows(25);
    backend().Keys(std::string("/") + c.text);
    backend().Key(key::kEnter);
    backend().Step([&] { EXPECT_EQ(HighlightedRow(), c.row); });
    backend().Key(key::kEsc);
    View(path);
  }
}

TEST_F(ViewerFindTest, AMatchBeyondTheShownColumnsScrollsIntoViewAndMatchesAreMarked) {
  const std::string far = std::string(150, '.') + "needle" + std::string(20, '.');
  const std::string path =
      WriteFile("far.txt", "a needle and a NEEDLE\r\n" + far + "\r\nneedle\r\n" + "none\r\n");
  backend().Keys("/needle");
  backend().Key(key::kEnter);
  backend().Step([&] {
    EXPECT_EQ(HighlightedRow(), 2);
    const auto [row, column] = backend().Find("needle");
    EXPECT_EQ(row, 2);
    EXPECT_GT(column, 0);
    for (int c = column; c < column + 6; ++c) EXPECT_EQ(backend().AttrAt(2, c), 0x30);
    EXPECT_EQ(backend().AttrAt(2, column - 1), 0x0F);
    EXPECT_EQ(backend().AttrAt(2, column + 6), 0x0F);
  });
  backend().Key('n');  // line 3, at column 1: the view scrolls back
  backend().Step([&] {
    EXPECT_EQ(HighlightedRow(), 3);
    // Both matches of the first line are marked; case is ignored.
    EXPECT_EQ(ListRow(1), "a needle and a NEEDLE");
    for (int c : {3, 8, 16, 21}) EXPECT_EQ(backend().AttrAt(1, c), 0x30) << c;
    for (int c : {1, 9, 15}) EXPECT_EQ(backend().AttrAt(1, c), 0x70) << c;
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(backend().AttrAt(3, c), 0x30);
    EXPECT_EQ(backend().AttrAt(4, 1), 0x70);
  });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewerFindTest, UpRecallsTheTextLastGiven) {
  const std::string path = WriteFile("recall.txt", "one\r\ntwo\r\nthree two\r\n");
  backend().Keys("/two");
  backend().Key(key::kEnter);
  backend().Keys("/");
  backend().Step([&] { EXPECT_EQ(backend().Line(23), "Find:"); });  // starts empty
  backend().Key(key::kUp);
  backend().Step([&] { EXPECT_EQ(backend().Line(23), "Find: two"); });
  backend().Key(key::kBackspace);
  backend().Key(key::kBackspace);
  backend().Keys("hree");
  backend().Step([&] { EXPECT_EQ(backend().Line(23), "Find: three"); });
  backend().Key(key::kEnter);
  backend().Step([&] { EXPECT_EQ(HighlightedRow(), 3); });
  backend().Keys("?");
  backend().Key(key::kUp);
  backend().Step([&] { EXPECT_EQ(backend().Line(23), "Find backward: three"); });
  backend().Key(key::kEsc);
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewerFindTest, GoesToAPageWithItsFirstLineAtTheTop) {
  const std::string path = WriteFile("report.txt", Report(5));
  const struct {
    const char* typed;
    const char* top;
    const char* position;
  } kCases[] = {
      {"3", "\x0Cp03 l01", "line 121/300  page 3/5"},
      {"1", "p01 l01", "line 1/300  page 1/5"},
      {"99", "\x0Cp05 l01", "line 241/300  page 5/5"},  // past the last page: the last
      {"0", "p01 l01", "line 1/300  page 1/5"},
      // Whatever the digits: more than any integer holds is past the last page too.
      {"99999999999999999999", "\x0Cp05 l01", "line 241/300  page 5/5"},
      {"9223372036854775807", "\x0Cp05 l01", "line 241/300  page 5/5"},
      {"00000000000000000003", "\x0Cp03 l01", "line 121/300  page 3/5"},
      {"4", "\x0Cp04 l01", "line 181/300  page 4/5"},
  };
  for (const auto& c : kCases) {
    backend().Keys("g");
    backend().Step([&] { EXPECT_EQ(backend().Line(23), "Go to page (1-5):"); });
    backend().Keys(std::string(c.typed) + "x");  // letters are not taken
    backend().Key(key::kEnter);
    backend().Step([&, c] {
      EXPECT_EQ(ListRow(1), c.top) << c.typed;
      EXPECT_EQ(HighlightedRow(), 1) << c.typed;
      EXPECT_EQ(Position(backend(), 23), c.position) << c.typed;
    });
  }
  backend().Key(key::kDown);
  backend().Step([&] { EXPECT_EQ(Position(backend(), 23), "line 182/300  page 4/5"); });
  backend().Keys("]");
  backend().Step([&] { EXPECT_EQ(ListRow(1), "\x0Cp05 l01"); });
  backend().Keys("]");  // there is no page after the last
  backend().Step([&] { EXPECT_EQ(ListRow(1), "\x0Cp05 l01"); });
  backend().Keys("[[");
  backend().Step([&] {
    EXPECT_EQ(ListRow(1), "\x0Cp03 l01");
    EXPECT_EQ(Position(backend(), 23), "line 121/300  page 3/5");
  });
  backend().Key(0x07);  // Ctrl+G asks too
  backend().Key(key::kEsc);
  backend().Step([&] { EXPECT_EQ(Position(backend(), 23), "line 121/300  page 3/5"); });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewerFindTest, AFileWithoutFormFeedsIsOnePage) {
  const std::string path = WriteFile("plain.txt", NumberedLines(40));
  backend().Key(key::kEnd);
  backend().Step([&] { EXPECT_EQ(Position(backend(), 23), "line 40/40"); });  // no page part
  backend().Keys("g");
  backend().Step([&] { EXPECT_EQ(backend().Line(23), "Go to page (1-1):"); });
  backend().Keys("7");
  backend().Key(key::kEnter);
  backend().Step([&] {
    EXPECT_EQ(ListRow(1), "line 001");
    EXPECT_EQ(Position(backend(), 23), "line 1/40");
  });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewerFindTest, ThePositionShowsOn24And25And50Lines) {
  const std::string path = WriteFile("report.txt", Report(2));
  for (const int lines : {24, 25, 50}) {
    SCOPED_TRACE(lines);
    UseTerminalRows(lines);
    backend().Keys("]");
    backend().Step([&] {
      const std::string status = backend().Line(StatusRow(lines));
      EXPECT_EQ(status.size(), 80u);
      EXPECT_EQ(Status(StatusRow(lines)), Viewing(path));
      EXPECT_EQ(Position(backend(), StatusRow(lines)), "line 61/120  page 2/2");
      EXPECT_EQ(backend().AttrAt(StatusRow(lines), 80), 0x7E);
    });
    backend().Key(key::kEsc);
    View(path);
  }
}

TEST_F(ViewerFindTest, FindTypedWhileLoadingWaitsForTheWholeFile) {
  const std::string path = WriteFile("late.txt", NumberedLines(300));
  TypeWhileLoading({'/', '2', '9', '0', key::kEnter});
  backend().Step([&] {
    EXPECT_EQ(Position(backend(), 23), "line 290/300");  // found though not yet loaded at /
    EXPECT_EQ(ListRow(HighlightedRow()), "line 290");
  });
  backend().Key(key::kEsc);
  View(path);
}

TEST_F(ViewerFindTest, EscWhileAFindWaitsForLoadingSearchesWhatIsLoaded) {
  const std::string path = WriteFile("stopped.txt", NumberedLines(300));
  TypeWhileLoading({'/', '0', '0', '3', key::kEnter, key::kEsc});  // Esc stops the loading
  backend().Step([&] {
    EXPECT_EQ(Position(backend(), 23), "line 3/5 (file cut)");  // 5 of its 300 lines loaded
    EXPECT_EQ(ListRow(HighlightedRow()), "line 003");
  });
  backend().Key(key::kEnd);
  backend().Step([&] { EXPECT_EQ(Position(backend(), 23), "line 5/5 (file cut)"); });
  backend().Key(key::kEsc);
  View(path);
}

// Keys typed after the Esc are read once the loading has stopped; none of them undoes the Esc.
TEST_F(ViewerFindTest, EscStopsTheLoadingWhateverIsTypedAfterIt) {
  struct Case {
    KeyCode after;
    const char* position;
  } cases[] = {{key::kDown, "line 2/5 (file cut)"},
               {'z', "line 1/5 (file cut)"},
               {key::kTab, "line 1/5 (file cut)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    h_ = std::make_unique<ViewerScreen>(25);
    const std::string path = WriteFile("stop.txt", NumberedLines(300));
    TypeWhileLoading({key::kEsc, c.after});
    backend().Step([&] { EXPECT_EQ(Position(backend(), 23), c.position); });
    backend().Key(key::kEsc);
    View(path);
  }
}

TEST_F(ViewerFindTest, TheMouseStillScrollsAndNoKeyWaitsBehindIt) {
  const std::string path =
      WriteFile("mouse.txt", std::string(100, 'w') + "\r\n" + NumberedLines(40));
  backend().Mouse(MouseAction::kClick, 21, 80);  // the vertical scroll bar's down arrow
  backend().Step([&] { EXPECT_EQ(Position(backend(), 23), "line 2/41"); });
  backend().Mouse(MouseAction::kClick, 22, 79);  // the horizontal one's right arrow
  backend().Mouse(MouseAction::kClick, 23, 40);  // the status line: nothing
  backend().Mouse(MouseAction::kRelease, 23, 40);
  backend().Keys("/w");  // still seen by the viewer
  backend().Key(key::kEnter);
  backend().Step([&] {
    EXPECT_EQ(backend().Line(23), "Passed the end, went on from the top");
    EXPECT_EQ(ListRow(1), std::string(79, 'w'));  // one column scrolled: 99 w's remain
    EXPECT_EQ(backend().AttrAt(1, 1), 0x30);
  });
  backend().Mouse(MouseAction::kClick, 5, 10);  // a line
  backend().Step([&] { EXPECT_EQ(Position(backend(), 23), "line 5/41"); });
  backend().Mouse(MouseAction::kClick, 24, 72);  // Exit
  View(path);
}

}  // namespace
}  // namespace quillet
