#include "embeds/destination/destination.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/screen_testing.h"

namespace quillet {
namespace {

// The dialog's top left corner is screen row 13, column 17: window row r is screen row 12 + r.
constexpr int Row(int r) {
  return 12 + r;
}
constexpr int Col(int c) {
  return 16 + c;
}

// Clicks a radio button of the device group by its place in the window.
void ClickRadio(HeadlessBackend& b, int r, int c) {
  b.Mouse(MouseAction::kClick, Row(r), Col(c));
}
void ClickFile(HeadlessBackend& b) {
  ClickRadio(b, 5, 6);
}
void ClickScreen(HeadlessBackend& b) {
  ClickRadio(b, 5, 16);
}

// What the destination step works on, as the program holds it.
struct Shared {
  std::string Destination;
  Queue<std::string> TaggedFiles;
  MessageState Messages;
};

ResolvedDestination Resolve(Screen& screen, Shared& shared, const DestinationServices& services) {
  return ResolveDestination(screen, shared.Destination, shared.TaggedFiles, shared.Messages,
                            services);
}

class SelectDestinationTest : public ::testing::Test {
 protected:
  HeadlessScreen h;
  Shared globals;
};

TEST_F(SelectDestinationTest, DrawsTheDialogWithItsColours) {
  h.screen.ClearScreen(0x07);
  h.backend.Step([&] {
    const auto& b = h.backend;
    EXPECT_EQ(b.TextAt(Row(1), Col(1), 48), std::string(48, '\xDB'));
    EXPECT_EQ(b.AttrAt(Row(1), Col(1)), 0x71);
    for (int r = 2; r <= 11; ++r) {
      EXPECT_EQ(b.CharAt(Row(r), Col(1)), 0xDB) << r;
      EXPECT_EQ(b.CharAt(Row(r), Col(48)), 0xDB) << r;
    }
    EXPECT_EQ(b.TextAt(Row(12), Col(1), 48), "\xDB" + std::string(46, '\xDC') + "\xDB");
    EXPECT_EQ(b.CharAt(Row(12), Col(49)), ' ');  // 48 columns wide
    EXPECT_EQ(b.AttrAt(Row(12), Col(49)), 0x07);
    // The box's top line, broken by the prompt.
    EXPECT_EQ(b.TextAt(Row(2), Col(3), 44),
              "\xDA\xC4"
              "Destination:" +
                  std::string(29, '\xC4') + "\xBF");
    EXPECT_EQ(b.AttrAt(Row(2), Col(3)), 0x70);
    EXPECT_EQ(b.AttrAt(Row(2), Col(5)), 0x71);
    EXPECT_EQ(b.TextAt(Row(4), Col(3), 1), "\xB3");
    EXPECT_EQ(b.TextAt(Row(6), Col(3), 44), "\xC0" + std::string(42, '\xC4') + "\xD9");
    EXPECT_EQ(b.TextAt(Row(3), Col(6), 38), "( ) LPT1  ( ) LPT2  ( ) LPT3  ( ) LPT4");
    EXPECT_EQ(b.TextAt(Row(4), Col(6), 38), "( ) COM1  ( ) COM2  ( ) COM3  ( ) COM4");
    EXPECT_EQ(b.TextAt(Row(5), Col(6), 20), "( ) FILE  ( ) SCREEN");
    EXPECT_EQ(b.AttrAt(Row(3), Col(6)), 0x7E);   // the focused radio
    EXPECT_EQ(b.AttrAt(Row(3), Col(16)), 0x71);  // the others
    EXPECT_EQ(b.TextAt(Row(8), Col(4), 9), "Filename:");
    EXPECT_EQ(b.AttrAt(Row(8), Col(4)), 0x71);
    EXPECT_EQ(b.AttrAt(Row(8), Col(14)), 0x7E);  // enabled from the start
    EXPECT_EQ(b.AttrAt(Row(8), Col(45)), 0x7E);
    EXPECT_EQ(b.AttrAt(Row(8), Col(46)), 0x70);  // 32 columns
    EXPECT_EQ(b.TextAt(Row(10), Col(13), 6), "  Ok  ");
    EXPECT_EQ(b.AttrAt(Row(10), Col(13)), 0x17);
    EXPECT_EQ(b.AttrAt(Row(10), Col(15)), 0x1F);  // hot O
    EXPECT_EQ(b.TextAt(Row(10), Col(26), 10), "  Cancel  ");
    EXPECT_EQ(b.AttrAt(Row(10), Col(28)), 0x1F);  // hot C
  });
  h.backend.Key(key::kEsc);
  SelectDestination(h.screen, globals.Destination);
  h.screen.Present();
  EXPECT_EQ(h.backend.Find("Destination:").first, 0);  // closed
}

TEST_F(SelectDestinationTest, OtherDevicesGreyTheFilenameOutAndFileEnablesIt) {
  ClickRadio(h.backend, 3, 16);  // LPT2
  h.backend.Step([&] {
    const auto& b = h.backend;
    EXPECT_EQ(b.TextAt(Row(3), Col(16), 3), "(\x07)");
    EXPECT_EQ(b.AttrAt(Row(8), Col(4)), 0x78);   // prompt
    EXPECT_EQ(b.AttrAt(Row(8), Col(14)), 0x78);  // entry
    EXPECT_EQ(globals.Destination, "LPT2");
  });
  // Tab from the group skips the disabled entry: Ok has the focus.
  h.backend.Key(key::kTab);
  h.backend.Step([&] { EXPECT_EQ(h.backend.AttrAt(Row(10), Col(13)), 0x47); });
  ClickFile(h.backend);
  h.backend.Step([&] {
    const auto& b = h.backend;
    EXPECT_EQ(b.AttrAt(Row(8), Col(4)), 0x71);
    EXPECT_EQ(b.AttrAt(Row(8), Col(14)), 0x07);  // enabled, with the focus
    EXPECT_EQ(b.CursorRow(), Row(8));
    EXPECT_EQ(b.CursorColumn(), Col(14));
    EXPECT_EQ(globals.Destination, "LPT2");  // FILE itself is never stored
  });
  h.backend.Key(key::kEsc);
  SelectDestination(h.screen, globals.Destination);
  EXPECT_EQ(globals.Destination, "CANCEL");
}

// Enter on the group prints on the radio it points at, and Ok with nothing chosen prints on
// the default printer: both are on screen before the key is pressed.
TEST_F(SelectDestinationTest, ShowsWhatEnterAndOkWillDo) {
  const std::string hint = "Ok prints on the default printer";
  const auto pointer_at = [&](int column) {
    const auto& b = h.backend;
    for (int c : {6, 16, 26, 36}) {
      EXPECT_EQ(b.CharAt(Row(3), Col(c - 1)), c == column ? 0x10 : ' ') << c;
    }
  };
  h.backend.Step([&] {
    EXPECT_EQ(h.backend.TextAt(Row(3), Col(6), 38), "( ) LPT1  ( ) LPT2  ( ) LPT3  ( ) LPT4");
    pointer_at(6);  // nothing picked, LPT1 is where Enter sends the report
    EXPECT_EQ(h.backend.TextAt(Row(11), Col(3), 44), "      " + hint + "      ");
  });
  h.backend.Key(key::kRight);
  h.backend.Step([&] { pointer_at(16); });
  h.backend.Key(' ');  // LPT2 picked: Ok goes there now
  h.backend.Step([&] {
    pointer_at(16);
    EXPECT_EQ(h.backend.Find(hint).first, 0);
  });
  ClickFile(h.backend);  // FILE keeps LPT2
  h.backend.Step([&] {
    pointer_at(0);  // the group has lost the focus
    EXPECT_EQ(h.backend.Find(hint).first, 0);
  });
  h.backend.Key(key::kEsc);
  SelectDestination(h.screen, globals.Destination);
  EXPECT_TRUE(h.backend.ScriptDone());

  // With nothing chosen, FILE and an empty name: the hint stays while Ok would print.
  HeadlessScreen other;
  ClickFile(other.backend);
  other.backend.Step([&] { EXPECT_NE(other.backend.Find(hint).first, 0); });
  other.backend.Key(key::Alt('o'));
  std::string Destination;
  SelectDestination(other.screen, Destination);
  EXPECT_EQ(Destination, "");
  EXPECT_TRUE(other.backend.ScriptDone());
}

// The radio buttons stand in a grid: Up and Down go by rows, Right and Left in reading order.
TEST_F(SelectDestinationTest, ArrowsMoveThroughTheGridOfRadioButtons) {
  struct Case {
    std::vector<KeyCode> keys;  // from LPT1, then Space picks
    const char* picked;
  } cases[] = {
      {{key::kDown}, "COM1"},
      {{key::kRight, key::kRight, key::kDown}, "COM3"},
      {{key::kDown, key::kDown, key::kRight}, "SCREEN"},  // FILE, then SCREEN
      {{key::kRight, key::kRight, key::kRight, key::kDown, key::kDown}, "SCREEN"},  // nearest
      {{key::kDown, key::kDown, key::kDown, key::kRight}, "SCREEN"},                // FILE stays
      {{key::kUp}, "LPT1"},                                                         // stays
      {{key::kDown, key::kDown, key::kRight, key::kUp}, "COM2"},
      {{key::kLeft}, "SCREEN"},  // Left and Right keep the order, round the ends
      {{key::kDown, key::kLeft}, "LPT4"},
  };
  for (const Case& c : cases) {
    HeadlessScreen screen;
    for (KeyCode k : c.keys) screen.backend.Key(k);
    screen.backend.Key(' ');
    screen.backend.Key(key::Alt('o'));
    std::string Destination;
    SelectDestination(screen.screen, Destination);
    EXPECT_EQ(Destination, c.picked);
    EXPECT_TRUE(screen.backend.ScriptDone()) << c.picked;
  }
}

TEST_F(SelectDestinationTest, WhatEachWayOfLeavingStores) {
  using Script = std::function<void(HeadlessBackend&)>;
  struct Case {
    const char* name;
    const char* before;
    Script keys;
    const char* destination;
  } cases[] = {
      {"Esc on the device group", "", [](HeadlessBackend& b) { b.Key(key::kEsc); }, "CANCEL"},
      {"Cancel by its hot key", "", [](HeadlessBackend& b) { b.Key(key::Alt('c')); }, "CANCEL"},
      {"Esc in the filename", "",
       [](HeadlessBackend& b) {
         ClickFile(b);
         b.Keys("a.txt");
         b.Key(key::kEsc);
       },
       "CANCEL"},
      {"Ok at once keeps what was there", "previous",
       [](HeadlessBackend& b) { b.Key(key::Alt('o')); }, "previous"},
      {"a device picked with the keys", "",
       [](HeadlessBackend& b) {
         for (int i = 0; i < 5; ++i) b.Key(key::kRight);  // LPT1 .. COM2
         b.Key(' ');
         b.Key(key::Alt('o'));
       },
       "COM2"},
      {"SCREEN by a click", "",
       [](HeadlessBackend& b) {
         ClickScreen(b);
         b.Key(key::kTab);  // Ok: the disabled entry is skipped
         b.Key(key::kEnter);
       },
       "SCREEN"},
      {"FILE and Ok without a name", "",
       [](HeadlessBackend& b) {
         ClickFile(b);
         b.Key(key::Alt('o'));
       },
       ""},
      {"FILE after a device keeps the device", "",
       [](HeadlessBackend& b) {
         ClickRadio(b, 3, 26);  // LPT3
         ClickFile(b);
         b.Key(key::Alt('o'));
       },
       "LPT3"},
      {"Enter in the filename completes it and presses Ok", "",
       [](HeadlessBackend& b) {
         ClickFile(b);
         b.Keys("/tmp/out.txt");
         b.Key(key::kEnter);
       },
       "/tmp/out.txt"},
      {"a name left with Tab, then Ok", "",
       [](HeadlessBackend& b) {
         ClickFile(b);
         b.Keys("/tmp/out.txt");
         b.Key(key::kTab);  // completes the entry; Ok has the focus
         b.Key(key::kEnter);
       },
       "/tmp/out.txt"},
      {"a name typed before any device: the entry is enabled from the start", "",
       [](HeadlessBackend& b) {
         b.Key(key::kTab);
         b.Keys("early.txt");
         b.Key(key::kEnter);
       },
       "early.txt"},
      {"Enter at once picks the highlighted LPT1 and presses Ok", "",
       [](HeadlessBackend& b) { b.Key(key::kEnter); }, "LPT1"},
      {"Enter on another radio picks it and presses Ok", "",
       [](HeadlessBackend& b) {
         b.Key(key::kRight);
         b.Key(key::kRight);
         b.Key(key::kEnter);
       },
       "LPT3"},
      {"Enter on FILE moves to the filename, whose Enter presses Ok", "",
       [](HeadlessBackend& b) {
         for (int i = 0; i < 8; ++i) b.Key(key::kRight);  // LPT1 .. FILE
         b.Key(key::kEnter);
         b.Keys("f.txt");
         b.Key(key::kEnter);
       },
       "f.txt"},
      {"Enter on Cancel presses Cancel", "",
       [](HeadlessBackend& b) {
         for (int i = 0; i < 3; ++i) b.Key(key::kTab);  // filename, Ok, Cancel
         b.Key(key::kEnter);
       },
       "CANCEL"},
      {"Space on a radio only picks it", "",
       [](HeadlessBackend& b) {
         b.Key(key::kRight);
         b.Key(' ');
         b.Key(key::Alt('o'));
       },
       "LPT2"},
      {"a name typed and Ok clicked", "",
       [](HeadlessBackend& b) {
         ClickFile(b);
         b.Keys("report.txt");
         b.Mouse(MouseAction::kClick, Row(10), Col(15));
       },
       "report.txt"},
      {"a name, then another device", "",
       [](HeadlessBackend& b) {
         ClickFile(b);
         b.Keys("x.txt");
         b.Key(key::kTab);
         ClickScreen(b);
         b.Key(key::Alt('o'));
       },
       "SCREEN"},
      {"the name as typed, small letters kept", "",
       [](HeadlessBackend& b) {
         ClickFile(b);
         b.Keys("screen");
         b.Key(key::kEnter);
       },
       "screen"},
  };
  for (const Case& c : cases) {
    HeadlessScreen screen;
    Shared g;
    g.Destination = c.before;
    c.keys(screen.backend);
    SelectDestination(screen.screen, g.Destination);
    EXPECT_EQ(g.Destination, c.destination) << c.name;
    EXPECT_TRUE(screen.backend.ScriptDone()) << c.name;
  }
}

TEST_F(SelectDestinationTest, FilenameLongerThanItsColumnsScrollsAndIsKeptWhole) {
  const std::string path = "/home/someone/projects/orders/documentation/embeds-report.txt";
  ASSERT_GT(path.size(), 32u);
  ClickFile(h.backend);
  h.backend.Keys(path);
  h.backend.Step([&] {
    // The last 31 characters, and the cursor after them in the entry's last column.
    EXPECT_EQ(h.backend.TextAt(Row(8), Col(14), 32), path.substr(path.size() - 31) + " ");
    EXPECT_EQ(h.backend.CursorColumn(), Col(45));
  });
  h.backend.Key(key::kHome);
  h.backend.Step([&] {
    EXPECT_EQ(h.backend.TextAt(Row(8), Col(14), 32), path.substr(0, 32));
    EXPECT_EQ(h.backend.CursorColumn(), Col(14));
  });
  h.backend.Key(key::kTab);
  h.backend.Step([&] {  // left: shown from its start
    EXPECT_EQ(h.backend.TextAt(Row(8), Col(14), 32), path.substr(0, 32));
  });
  h.backend.Key(key::kEnter);
  SelectDestination(h.screen, globals.Destination);
  EXPECT_EQ(globals.Destination, path);
}

// Services that answer as told and record what was asked.
struct FakeServices {
  bool ready = true;
  std::string asked_port;
  std::vector<std::string> opened;  // files opened for the report, in turn
  DestinationServices Services() {
    DestinationServices s = DestinationServices::Platform();
    s.printer_ready = [this](std::string_view port) {
      asked_port = std::string(port);
      return ready;
    };
    s.make_temp_report = [](std::string& path, OutputDevice&, ErrorState&) {
      path = "/tmp/RPT00007.$$$";
      return true;
    };
    // Names under /no/such/ cannot be opened; nothing is created.
    s.open_file = [this](std::string_view path, OutputDevice&, ErrorState& error) {
      opened.emplace_back(path);
      if (!path.starts_with("/no/such/")) return true;
      error.SetFromErrno(ENOENT, std::string(path));
      return false;
    };
    return s;
  }
};

void TypeFileName(HeadlessBackend& b, std::string_view name) {
  ClickFile(b);
  b.Keys(name);
  b.Key(key::kEnter);
}

TEST_F(SelectDestinationTest, PrinterOffLineIsToldAndEndsTheReport) {
  FakeServices fake;
  fake.ready = false;
  TypeFileName(h.backend, "lpt2");
  h.backend.Step([&] {
    EXPECT_NE(h.backend.Find("The Printer is OffLine!").first, 0);
    EXPECT_NE(h.backend.Find("Please Correct the Situation!").first, 0);
    EXPECT_EQ(h.backend.Find("Destination:").first, 0);  // the dialog has closed
  });
  h.backend.Key(key::kEnter);
  const ResolvedDestination r = Resolve(h.screen, globals, fake.Services());
  EXPECT_TRUE(r.end_report);
  EXPECT_EQ(fake.asked_port, "lpt2");
  EXPECT_EQ(globals.Destination, "lpt2");
  EXPECT_TRUE(globals.Messages.MessageLines[0].IsBlankText());  // blanked by the message window
  EXPECT_TRUE(h.backend.ScriptDone());
}

TEST_F(SelectDestinationTest, ResolvesPortsFilesAndTheScreen) {
  struct Case {
    std::function<void(HeadlessBackend&)> keys;
    const char* report_device;
    const char* destination;
    const char* temp;
  } cases[] = {
      {[](HeadlessBackend& b) {
         ClickRadio(b, 3, 6);
         b.Key(key::Alt('o'));
       },
       "LPT1", "", ""},
      {[](HeadlessBackend& b) {
         ClickRadio(b, 4, 36);
         b.Key(key::Alt('o'));
       },
       "COM4", "", ""},
      {[](HeadlessBackend& b) { TypeFileName(b, " lpt2"); }, " lpt2", " lpt2", ""},
      {[](HeadlessBackend& b) { TypeFileName(b, "COM.TXT"); }, "COM.TXT", "COM.TXT", ""},
      {[](HeadlessBackend& b) { TypeFileName(b, "LPTX.TXT"); }, "LPTX.TXT", "LPTX.TXT", ""},
      {[](HeadlessBackend& b) { TypeFileName(b, "cancel"); }, "cancel", "cancel", ""},
      {[](HeadlessBackend& b) { TypeFileName(b, "SCREEN"); }, "/tmp/RPT00007.$$$",
       "/tmp/RPT00007.$$$", "/tmp/RPT00007.$$$"},
      {[](HeadlessBackend& b) {
         ClickFile(b);
         b.Key(key::Alt('o'));
       },
       "", "", ""},
  };
  for (const Case& c : cases) {
    HeadlessScreen screen;
    Shared g;
    FakeServices fake;
    c.keys(screen.backend);
    const ResolvedDestination r = Resolve(screen.screen, g, fake.Services());
    EXPECT_FALSE(r.end_report) << c.report_device;
    EXPECT_EQ(r.ReportDevice, c.report_device);
    EXPECT_EQ(g.Destination, c.destination) << c.report_device;
    EXPECT_EQ(r.TempReportPath, c.temp) << c.report_device;
  }
}

TEST_F(SelectDestinationTest, CancelEndsTheReportWithoutAMessage) {
  const std::function<void(HeadlessBackend&)> ways[] = {
      [](HeadlessBackend& b) { b.Key(key::kEsc); },
      [](HeadlessBackend& b) { TypeFileName(b, "CANCEL"); },  // typed in capitals: the same
  };
  for (const auto& way : ways) {
    HeadlessScreen screen;
    Shared g;
    FakeServices fake;
    way(screen.backend);
    const ResolvedDestination r = Resolve(screen.screen, g, fake.Services());
    EXPECT_TRUE(r.end_report);
    EXPECT_EQ(g.Destination, "CANCEL");
    EXPECT_EQ(screen.backend.BellCount(), 0);  // no message window
    EXPECT_TRUE(screen.backend.ScriptDone());
  }
}

// Deletes what the Filename entry holds, the cursor at its start.
void ClearEntry(HeadlessBackend& b, std::string_view shown) {
  for (std::size_t i = 0; i < shown.size(); ++i) b.Key(key::kDelete);
}

TEST_F(SelectDestinationTest, TaggedSourceAsTheDestinationIsRefusedAndAskedAgain) {
  const std::string source = std::string(QUILLET_EMBEDS_DIR) + "/testdata/lines.cla";
  globals.TaggedFiles.buffer = source;
  globals.TaggedFiles.Append();
  FakeServices fake;
  // The same file by another name: the refusal compares files, not texts.
  const std::string refused = "testdata/../testdata/lines.cla";  // from the test's directory
  TypeFileName(h.backend, refused);
  h.backend.Step(
      [&] { EXPECT_NE(h.backend.Find("The Destination is a Tagged Source File!").first, 0); });
  h.backend.Key(key::kEnter);
  // Ok on the message goes back to the dialog, so the tagged files are not lost; it shows
  // the name it refused, not an empty dialog.
  h.backend.Step([&] {
    EXPECT_NE(h.backend.Find("Destination:").first, 0);
    EXPECT_EQ(h.backend.Find("The Destination is a Tagged Source File!").first, 0);
    EXPECT_EQ(h.backend.TextAt(Row(5), Col(6), 8), "(\x07) FILE");
    EXPECT_EQ(h.backend.TextAt(Row(8), Col(14), 30), refused);
  });
  ClearEntry(h.backend, refused);
  h.backend.Keys("/tmp/other.txt");
  h.backend.Key(key::kEnter);
  const ResolvedDestination r = Resolve(h.screen, globals, fake.Services());
  EXPECT_FALSE(r.end_report);
  EXPECT_EQ(r.ReportDevice, "/tmp/other.txt");
  EXPECT_EQ(globals.Destination, "/tmp/other.txt");
  EXPECT_EQ(fake.opened, std::vector<std::string>{"/tmp/other.txt"});  // the source never
  EXPECT_TRUE(h.backend.ScriptDone());
}

TEST_F(SelectDestinationTest, AFileThatCannotBeOpenedIsToldAndTheNameKeptForEditing) {
  FakeServices fake;
  const std::string typo = "/no/such/x.txt";
  TypeFileName(h.backend, typo);
  h.backend.Step([&] {
    EXPECT_NE(h.backend.Find("Cannot Open /no/such/x.txt").first, 0);
    EXPECT_NE(h.backend.Find("Error 2: No such file or directory").first, 0);
    EXPECT_NE(h.backend.Find("Please Correct the File Name!").first, 0);
    // Over the dialog, which is still there: the report is not on its way anywhere.
    EXPECT_NE(h.backend.Find("Filename:").first, 0);
  });
  h.backend.Key(key::kEsc);  // leaves the message only: Esc there is no way to print
  h.backend.Step([&] {
    EXPECT_EQ(h.backend.Find("Cannot Open").first, 0);
    EXPECT_EQ(h.backend.TextAt(Row(8), Col(14), 14), typo);
    EXPECT_EQ(h.backend.CursorRow(), Row(8));  // the focus on the name, to correct it
  });
  ClearEntry(h.backend, "/no/such/");
  h.backend.Keys("/tmp/");
  h.backend.Key(key::kEnter);
  const ResolvedDestination r = Resolve(h.screen, globals, fake.Services());
  EXPECT_FALSE(r.end_report);
  EXPECT_EQ(globals.Destination, "/tmp/x.txt");
  EXPECT_EQ(fake.opened, (std::vector<std::string>{typo, "/tmp/x.txt"}));
  EXPECT_TRUE(h.backend.ScriptDone());
}

TEST_F(SelectDestinationTest, OnlyANamedFileIsOpenedBeforeTheReport) {
  struct Case {
    std::function<void(HeadlessBackend&)> keys;
    std::vector<std::string> opened;
  } cases[] = {
      {[](HeadlessBackend& b) { TypeFileName(b, "embeds.txt"); }, {"embeds.txt"}},
      {[](HeadlessBackend& b) { TypeFileName(b, "COM.TXT"); }, {"COM.TXT"}},
      // A blank name keeps the default printer, which the report opens.
      {[](HeadlessBackend& b) {
         ClickFile(b);
         b.Key(key::Alt('o'));
       },
       {}},
      {[](HeadlessBackend& b) { TypeFileName(b, "lpt2"); }, {}},
      {[](HeadlessBackend& b) { TypeFileName(b, "SCREEN"); }, {}},
      {[](HeadlessBackend& b) { b.Key(key::kEsc); }, {}},
  };
  for (const Case& c : cases) {
    HeadlessScreen screen;
    Shared g;
    FakeServices fake;
    c.keys(screen.backend);
    Resolve(screen.screen, g, fake.Services());
    EXPECT_EQ(fake.opened, c.opened) << g.Destination;
    EXPECT_TRUE(screen.backend.ScriptDone()) << g.Destination;
  }
}

}  // namespace
}  // namespace quillet
