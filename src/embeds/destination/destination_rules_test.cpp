/*
 * Checks how destination text is classified and what ResolveDestinationRules makes of it. The
 * first tests are tables run against FakeServices, which needs neither printer nor disk, so they
 * pin down flags, fields and message texts alone. The DestinationOnDiskTest cases use the default
 * platform services on real files in a scratch directory, with environment variables mapping LPT2
 * and the temporary directory. They cover what a fake cannot show: links, missing files, and
 * sources that must keep their contents.
 */
#include "embeds/destination/destination_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen/shown_text.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// The rows come in near pairs that differ in one respect: case, a leading blank, or a digit in
// fourth place. "LPT1.TXT" counts as a port because nothing after the fourth character is looked
// at.
TEST(ClassifyDestination, TellsChoicesPortsAndFilesApart) {
  struct Case {
    const char* text;
    DestinationKind kind;
  } cases[] = {
      {"CANCEL", DestinationKind::kCancel},
      {"CANCEL   ", DestinationKind::kCancel},
      {"cancel", DestinationKind::kFile},
      {" CANCEL", DestinationKind::kFile},
      {"SCREEN", DestinationKind::kScreen},
      {"SCREEN ", DestinationKind::kScreen},
      {"Screen", DestinationKind::kFile},
      {"LPT1", DestinationKind::kParallelPort},
      {"lpt2", DestinationKind::kParallelPort},
      {"Lpt3  ", DestinationKind::kParallelPort},
      {"LPT1.TXT", DestinationKind::kParallelPort},
      {" lpt2", DestinationKind::kFile},
      {"LPTX.TXT", DestinationKind::kFile},
      {"COM.TXT", DestinationKind::kFile},
      {"COM1", DestinationKind::kSerialPort},
      {"com4", DestinationKind::kSerialPort},
      {"LPT", DestinationKind::kFile},
      {"", DestinationKind::kFile},
      {"    ", DestinationKind::kFile},
      {"/home/me/embeds.txt", DestinationKind::kFile},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyDestination(c.text), c.kind) << "'" << c.text << "'";
}

// Services that record what was asked and answer as told.
struct FakeServices {
  bool ready = true;
  bool temp_made = true;
  std::string asked_port;
  std::string opened;  // the file opened for the report
  // The functions capture `this`, so the fake must outlive the services it returns. why_not_ready
  // and mapped_to_device_name stay unset, which the rules allow for; an off-line port then gets a
  // blank middle line.
  DestinationServices Services() {
    DestinationServices s;
    s.printer_ready = [this](std::string_view port) {
      asked_port = std::string(port);
      return ready;
    };
    s.make_temp_report = [this](std::string& path, OutputDevice&, ErrorState& error) {
      if (!temp_made) {
        // ENOENT with this path supplies the second and third message lines that the failing
        // SCREEN row expects.
        error.SetFromErrno(ENOENT, "/no/such/tmp");
        return false;
      }
      path = "/tmp/RPT00001.$$$";
      return true;
    };
    // Plain text equality; names that differ in spelling but lead to one file are tried on disk in
    // DestinationOnDiskTest.
    s.same_file = [](std::string_view a, std::string_view b) { return a == b; };
    s.open_file = [this](std::string_view path, OutputDevice&, ErrorState&) {
      opened = std::string(path);
      return true;
    };
    return s;
  }
};

TEST(ResolveDestinationRules, LeavesDeviceDestinationAndTempPathAsTheTableSays) {
  struct Case {
    const char* chosen;
    bool ready;
    bool end_report;
    const char* device;
    const char* destination;
    const char* temp;
  } cases[] = {
      {"CANCEL", true, true, "", "CANCEL", ""},
      {"LPT1", false, true, "", "LPT1", ""},
      {"LPT1", true, false, "LPT1", "", ""},
      {"lpt2", true, false, "lpt2", "", ""},
      {"COM1", false, false, "COM1", "", ""},  // serial ports are not checked
      {"SCREEN", true, false, "/tmp/RPT00001.$$$", "/tmp/RPT00001.$$$", "/tmp/RPT00001.$$$"},
      {"embeds.txt", true, false, "embeds.txt", "embeds.txt", ""},
      {" lpt2", false, false, " lpt2", " lpt2", ""},
      {"LPTX.TXT", false, false, "LPTX.TXT", "LPTX.TXT", ""},
      {"", true, false, "", "", ""},
  };
  const Queue<std::string> no_sources;
  for (const Case& c : cases) {
    FakeServices fake;
    fake.ready = c.ready;
    const ResolvedDestination r = ResolveDestinationRules(c.chosen, no_sources, fake.Services());
    EXPECT_EQ(r.end_report, c.end_report) << c.chosen;
    // The device and temp columns count only when the report goes on. An off-line LPT1 still
    // leaves "LPT1" in ReportDevice, although its row has "", because that field is set before the
    // readiness check.
    if (!r.end_report) {
      EXPECT_EQ(r.ReportDevice, c.device) << c.chosen;
      EXPECT_EQ(r.TempReportPath, c.temp) << c.chosen;
    }
    EXPECT_EQ(r.Destination, c.destination) << c.chosen;
  }
}

// A parallel port mapped to a file whose name the system takes for a device is not off line:
// the message names the file and says what to change.
TEST(ResolveDestinationRules, APortMappedToADevicesNameSaysSo) {
  FakeServices fake;
  fake.ready = false;
  // A copy, so that one function can be replaced while the others still answer from `fake`.
  DestinationServices services = fake.Services();
  services.mapped_to_device_name = [](std::string_view port) {
    return port == "LPT1" ? std::string("C:\\print\\lpt1.prn") : std::string();
  };
  const Queue<std::string> no_sources;
  const ResolvedDestination named = ResolveDestinationRules("LPT1", no_sources, services);
  EXPECT_TRUE(named.end_report);
  EXPECT_EQ(named.message[0], "Its file's name is a device's name:");
  EXPECT_EQ(named.message[1], "C:\\print\\lpt1.prn");
  EXPECT_EQ(named.message[2], "Choose another name for the file.");
  // LPT2 has no such mapping, so the empty answer must leave the ordinary off-line message in
  // place.
  const ResolvedDestination other = ResolveDestinationRules("LPT2", no_sources, services);
  EXPECT_EQ(other.message[0], "The Printer is OffLine!");
}

TEST(ResolveDestinationRules, AsksOnlyAboutParallelPortsAndSaysWhatEndedTheReport) {
  struct Case {
    const char* chosen;
    bool ready, temp_made;
    const char* asked_port;  // what the readiness check was asked about
    bool end_report;
    std::array<const char*, 3> message;  // all "" = no message
  } cases[] = {
      {"lpt3",
       false,
       true,
       "lpt3",
       true,
       {"The Printer is OffLine!", "", "Please Correct the Situation!"}},
      {"SCREEN",
       true,
       false,
       "",
       true,
       {"Cannot Create the Temporary Report File!", "Error 2: No such file or directory",
        "/no/such/tmp"}},
      {"COM2", true, true, "", false, {"", "", ""}},
      {"file.txt", true, true, "", false, {"", "", ""}},
      {"SCREEN", true, true, "", false, {"", "", ""}},
      {"LPTX.TXT", true, true, "", false, {"", "", ""}},
      {"", true, true, "", false, {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.chosen + "'");
    FakeServices fake;
    fake.ready = c.ready;
    fake.temp_made = c.temp_made;
    const ResolvedDestination r =
        ResolveDestinationRules(c.chosen, Queue<std::string>{}, fake.Services());
    // An empty asked_port shows that the readiness check was not called at all, which is what the
    // serial port, file, SCREEN and blank rows are there to prove.
    EXPECT_EQ(fake.asked_port, c.asked_port);
    EXPECT_EQ(r.end_report, c.end_report);
    for (std::size_t i = 0; i < c.message.size(); ++i) EXPECT_EQ(r.message[i], c.message[i]) << i;
  }
}

// Gives each test its own directory with two real files, both entered in sources_ by full path.
// Append takes its entry from `buffer`, so that is filled first.
class DestinationOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchDirectory("quillet-dest-");
    fs::create_directories(dir_);
    for (const char* name : {"MAIN.CLA", "OTHER.CLA"}) {
      std::ofstream(dir_ / name) << "MAIN PROCEDURE\r\n";
      sources_.buffer = (dir_ / name).string();
      sources_.Append();
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  Queue<std::string> sources_;
};

TEST_F(DestinationOnDiskTest, RefusesTaggedSourcesAndPrintersThatCannotBeOpened) {
  // Choosing link.txt must be refused as OTHER.CLA, since writing through the link would empty the
  // source.
  fs::create_symlink(dir_ / "OTHER.CLA", dir_ / "link.txt");
  std::ofstream(dir_ / "printer.out") << "";
  // The flag checks in the loop compare these pointers, not the text, so a row must use kTagged or
  // kOffLine itself. The same words written out as a literal might have another address and
  // compare unequal.
  static constexpr const char* kTagged = "The Destination is a Tagged Source File!";
  static constexpr const char* kOffLine = "The Printer is OffLine!";
  struct Case {
    const char* chosen;  // a port, or a name in the scratch directory
    const char* lpt2;    // the name in the scratch directory QUILLET_LPT2 maps to; nullptr = none
    const char* first_line;  // of the message; "" = no message, the report goes on
    const char* last_line;
  } cases[] = {
      {"MAIN.CLA", nullptr, kTagged, "Please Choose Another Destination!"},
      {"./OTHER.CLA", nullptr, kTagged, "Please Choose Another Destination!"},
      {"link.txt", nullptr, kTagged, "Please Choose Another Destination!"},
      {"report.txt", nullptr, "", ""},
      {"LPT2", "MAIN.CLA", kTagged, "Please Choose Another Destination!"},
      {"LPT2", "printer.out", "", ""},
      // A port is never created: a mapped name that is missing is a printer that is not there.
      {"LPT2", "absent.out", kOffLine, "Please Correct the Situation!"},
      {"LPT2", "no/such/dir/printer.out", kOffLine, "Please Correct the Situation!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + " " + (c.lpt2 != nullptr ? c.lpt2 : ""));
    const ScopedEnv lpt2("QUILLET_LPT2", c.lpt2 != nullptr
                                             ? std::optional<std::string>((dir_ / c.lpt2).string())
                                             : std::nullopt);
    const bool port = std::string_view(c.chosen) == "LPT2";
    // A port is passed as it stands; other names get the directory in front. "./OTHER.CLA" then
    // keeps its "./" and differs in text from the tagged path, so only a comparison of files can
    // match it.
    const std::string chosen = port ? c.chosen : (dir_ / c.chosen).string();
    // With no services given, the platform's are used, so the report.txt row really creates that
    // file.
    const ResolvedDestination r = ResolveDestinationRules(chosen, sources_);
    // A refused source asks for another destination; a printer off line ends the report.
    EXPECT_EQ(r.choose_again, c.first_line == kTagged);
    EXPECT_EQ(r.end_report, c.first_line == kOffLine);
    EXPECT_EQ(r.HasMessage(), *c.first_line != '\0');
    EXPECT_EQ(r.message[0], c.first_line);
    EXPECT_EQ(r.message[2], c.last_line);
  }
  // "MAIN PROCEDURE" is 14 characters and the line end 2, hence 16. The file was chosen both by
  // name and through LPT2; had either opened it for the report, the size would be 0.
  EXPECT_EQ(fs::file_size(dir_ / "MAIN.CLA"), 16u) << "a refused source is left as it was";
  EXPECT_FALSE(fs::exists(dir_ / "absent.out"));
}

// The messages name what is to be corrected: the refused source, and the device or file a
// port off line stands for with the reason, each by its end where it is longer than the line.
TEST_F(DestinationOnDiskTest, RefusalsAndPrintersOffLineNameTheFileAndTheCause) {
  const std::string absent = (dir_ / "absent.out").string();
  // Stays set for both rows, but matters only to the LPT2 one, as the other names a file.
  const ScopedEnv lpt2("QUILLET_LPT2", absent);
  struct Case {
    std::string chosen;
    std::string second_line;
  } cases[] = {
      {(dir_ / "MAIN.CLA").string(), PathEnd((dir_ / "MAIN.CLA").string(), 45)},
      {"LPT2", PathEnd(absent + ": No such file or directory", 45)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const ResolvedDestination r = ResolveDestinationRules(c.chosen, sources_);
    ASSERT_TRUE(r.HasMessage());
    EXPECT_EQ(r.message[1], c.second_line);
    // 45 is the width of a message line in the rules, and temporary directories can make paths
    // longer than that.
    EXPECT_LE(r.message[1].size(), 45u);
  }
  // The reason with its colon and blank takes 27 of the 45 columns, leaving at most 18 for the
  // path. That is enough for the 10 of "absent.out", so both name and reason must survive the cut.
  EXPECT_TRUE(std::string(PathEnd(absent + ": No such file or directory", 45))
                  .ends_with("absent.out: No such file or directory"));
}

TEST_F(DestinationOnDiskTest, ScreenCreatesTheTemporaryReportInClatmp) {
  const ScopedEnv clatmp("CLATMP", dir_.string());
  // Takes the first name, so the report has to move on to RPT00002 and not overwrite a file that
  // is already there.
  std::ofstream(dir_ / "RPT00001.$$$") << "someone else's";
  ResolvedDestination r = ResolveDestinationRules("SCREEN", sources_);
  ASSERT_FALSE(r.end_report);
  EXPECT_EQ(r.TempReportPath, (dir_ / "RPT00002.$$$").string());
  EXPECT_EQ(r.ReportDevice, r.TempReportPath);
  EXPECT_EQ(r.Destination, r.TempReportPath);
  // The device comes back already open, so the report can write to it without opening the path
  // again.
  ASSERT_TRUE(r.output.IsOpen());
  ErrorState error;
  EXPECT_TRUE(r.output.Write("x", error));
  // Closing comes before the size is read, so that the one byte written is sure to have reached
  // the file.
  EXPECT_TRUE(r.output.Close(error));
  EXPECT_EQ(fs::file_size(r.TempReportPath), 1u);
}

}  // namespace
}  // namespace quillet
