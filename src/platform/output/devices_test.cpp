/*
 * Tests port mapping, readiness checks and output against scratch files, FIFOs and shell scripts
 * that play `lp`, so no printer is needed. Environment variables steer each case: QUILLET_LPTn and
 * QUILLET_COMn map ports, QUILLET_PRINTER names the default printer, and PATH decides which `lp`
 * is found. FIFOs stand for devices that are slow, stuck or without a reader. Tests that depend on
 * a parallel port being absent skip themselves where the device exists.
 */
#include "platform/output/devices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/files/file_system.h"
#include "platform/os/signals.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Gives each test a scratch directory of its own, removed afterwards with whatever the test left
// there.
class DevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratchDirectory("quillet-dev-");
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A stand-in for the spooler: a script named lp on a PATH of its own.
  void FakeSpooler(const std::string& body) {
    // A later call replaces the script, which lets one test run several spoolers in turn. The file
    // stream creates it without execute permission, so that is added before `lp` can be found or
    // started.
    const fs::path lp = dir_ / "bin" / "lp";
    fs::create_directories(lp.parent_path());
    std::ofstream(lp) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(lp, fs::perms::owner_all);
  }
  // The scratch directory comes first, so the script hides a real `lp`. The system directories
  // stay on the path because the scripts call `cat`.
  std::string SpoolerPath() const { return (dir_ / "bin").string() + ":/usr/bin:/bin"; }

  // `device` on a FIFO whose reader, returned in `reader`, never reads.
  void OpenStuckDevice(OutputDevice& device, int& reader) {
    const fs::path fifo = dir_ / "stuck.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader must exist before the device opens, since a non-blocking open for writing fails
    // with ENXIO on a FIFO nobody reads. O_NONBLOCK lets this open return before there is a
    // writer.
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ErrorState error;
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // end the test as well.
    ASSERT_TRUE(device.Open(fifo.string(), error)) << error.message;
  }

  fs::path dir_;
};

// Case, trailing blanks and an extension do not matter, while a leading blank or a missing digit
// makes the name an ordinary one. LPT0 yields nothing because the built-in numbering starts at 1.
TEST(PortDevicePath, MapsPortNamesToLinuxDevices) {
  ScopedEnv lpt1("QUILLET_LPT1", std::nullopt);
  ScopedEnv com4("QUILLET_COM4", std::nullopt);
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"LPT1", "/dev/lp0"},
      {"lpt2", "/dev/lp1"},
      {"LPT4", "/dev/lp3"},
      {"COM1", "/dev/ttyS0"},
      {"com4", "/dev/ttyS3"},
      {"LPT1  ", "/dev/lp0"},
      {"LPT1.TXT", "/dev/lp0"},
      {"LPTX.TXT", ""},
      {"COM.TXT", ""},
      {"LPT", ""},
      {"LPT0", ""},
      {" LPT1", ""},
      {"report.txt", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PortDevicePath(c.name), c.path) << "'" << c.name << "'";
}

TEST(PortDevicePath, EnvironmentNamesAnotherDevice) {
  ScopedEnv lpt1("QUILLET_LPT1", "/dev/usb/lp0");
  ScopedEnv com2("QUILLET_COM2", "/tmp/com2.out");
  EXPECT_EQ(PortDevicePath("lpt1"), "/dev/usb/lp0");
  EXPECT_EQ(PortDevicePath("COM2"), "/tmp/com2.out");
  // A mapping affects its own port only; LPT2 still follows the built-in rule.
  EXPECT_EQ(PortDevicePath("LPT2"), "/dev/lp1");
}

TEST(PrinterStatusReady, NeedsSelectedPaperAndNoError) {
  const int good = LP_PSELECD | LP_PERRORP;  // error is active low
  EXPECT_TRUE(PrinterStatusReady(good));
  // Busy and acknowledge bits do not count against readiness; a printer at work can still take a
  // job.
  EXPECT_TRUE(PrinterStatusReady(good | LP_PBUSY | LP_PACK));
  EXPECT_FALSE(PrinterStatusReady(good & ~LP_PSELECD)) << "off line";
  EXPECT_FALSE(PrinterStatusReady(good | LP_POUTPA)) << "out of paper";
  EXPECT_FALSE(PrinterStatusReady(good & ~LP_PERRORP)) << "error";
  // All bits clear means not selected and, because the error bit is active low, in error too.
  EXPECT_FALSE(PrinterStatusReady(0));
}

TEST(IsParallelPortName, OnlyLptWithADigit) {
  for (const char* yes : {"LPT1", "lpt4", "LPT2.TXT"}) EXPECT_TRUE(IsParallelPortName(yes)) << yes;
  for (const char* no : {"COM1", "LPTX", "LPT", " LPT1", ""})
    EXPECT_FALSE(IsParallelPortName(no)) << no;
}

// A readiness check must leave no trace: the existing file keeps its text and the missing ones
// stay missing. LPT4 gives ENOENT although its directory is writable, because a port is checked
// without leave to create.
TEST_F(DevicesTest, MappedFileIsReadyWithoutBeingCreatedOrChanged) {
  std::ofstream(dir_ / "printer.out") << "kept";
  struct Case {
    const char* port;
    const char* file;   // in the scratch directory, named by QUILLET_<port>
    int error;          // 0 = ready
    const char* after;  // the file's contents afterwards; nullptr = it does not exist
  } cases[] = {
      {"LPT1", "printer.out", 0, "kept"},
      {"LPT4", "new.out", ENOENT, nullptr},  // a port is opened, never created
      {"COM1", "no/such/dir/out", ENOENT, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const fs::path file = dir_ / c.file;
    const ScopedEnv mapped((std::string("QUILLET_") + c.port).c_str(), file.string());
    ErrorState error;
    EXPECT_EQ(DeviceReady(c.port, error), c.error == 0) << error.message;
    EXPECT_EQ(error.code, c.error);
    EXPECT_EQ(fs::exists(file), c.after != nullptr);
    if (c.after != nullptr) {
      EXPECT_EQ(ReadWholeFile(file), c.after);
    }
  }
}

// The mapped path lies in a writable scratch directory, so creating it would work. It stays
// missing only because a port is opened without permission to create.
TEST_F(DevicesTest, PortIsOpenedNeverCreated) {
  const fs::path missing = dir_ / "ttyS3";
  ScopedEnv com4("QUILLET_COM4", missing.string());
  OutputDevice device;
  ErrorState error;
  EXPECT_FALSE(device.Open("COM4", error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(fs::exists(missing));
  // The report service's open then goes to the default printer.
  const fs::path printer = dir_ / "printer.out";
  ScopedEnv default_printer("QUILLET_PRINTER", printer.string());
  // printer.out does not exist yet either, but the default printer may be created, so the fallback
  // succeeds where the port failed.
  ASSERT_TRUE(device.OpenReport("COM4", error)) << error.message;
  EXPECT_TRUE(device.UsedDefaultPrinter());
  EXPECT_FALSE(fs::exists(missing));
}

// Goes through the three outcomes for such a port: `lp` on the path, no spooler at all, and a
// printer named by QUILLET_PRINTER.
TEST_F(DevicesTest, UnmappedLpt1WithoutItsDeviceIsTheDefaultPrinter) {
  if (fs::is_character_file("/dev/lp0")) GTEST_SKIP() << "this machine has /dev/lp0";
  ScopedEnv lpt1("QUILLET_LPT1", std::nullopt);
  ScopedEnv printer("QUILLET_PRINTER", std::nullopt);
  const fs::path out = dir_ / "spooled";
  FakeSpooler("cat > '" + out.string() + "'");
  {
    ScopedEnv path("PATH", SpoolerPath());
    EXPECT_TRUE(IsDefaultPrinterPort("lpt1"));
    EXPECT_FALSE(IsDefaultPrinterPort("LPT2"));
    ErrorState error;
    EXPECT_TRUE(DeviceReady("LPT1", error)) << error.message;
    OutputDevice device;
    ASSERT_TRUE(device.Open("LPT1", error)) << error.message;
    EXPECT_FALSE(device.UsedDefaultPrinter()) << "chosen, not fallen back on";
    ASSERT_TRUE(device.Write("to lp\r\n", error));
    // Close waits for the script to end, so the spooled file is complete when it is read below.
    ASSERT_TRUE(device.Close(error)) << error.message;
    EXPECT_EQ(ReadWholeFile(out), "to lp\r\n");
  }
  {
    // This directory is never created, so the search for `lp` finds nothing.
    ScopedEnv path("PATH", (dir_ / "empty").string());
    ErrorState error;
    EXPECT_FALSE(DeviceReady("LPT1", error)) << "no spooler to reach";
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.file, "lp");
  }
  {
    const fs::path named = dir_ / "named.out";
    ScopedEnv named_printer("QUILLET_PRINTER", named.string());
    // With no spooler to be found, success here shows that the named printer is used without
    // looking for `lp`.
    ScopedEnv path("PATH", (dir_ / "empty").string());
    ErrorState error;
    EXPECT_TRUE(DeviceReady("LPT1", error)) << error.message;
    OutputDevice device;
    ASSERT_TRUE(device.Open("LPT1", error)) << error.message;
    device.Write("named\r\n", error);
    ASSERT_TRUE(device.Close(error));
    EXPECT_EQ(ReadWholeFile(named), "named\r\n");
  }
}

// Both checks must return at once; a blocking open for writing would wait here until a reader
// came.
TEST_F(DevicesTest, FifoIsReadyOnlyWithAReaderAndNeverBlocks) {
  const fs::path fifo = dir_ / "printer.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ScopedEnv lpt1("QUILLET_LPT1", fifo.string());
  ErrorState error;
  EXPECT_FALSE(DeviceReady("LPT1", error));
  EXPECT_EQ(error.code, ENXIO);

  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(DeviceReady("LPT1", error)) << error.message;
  close(reader);
}

TEST_F(DevicesTest, MissingParallelPortIsNotReady) {
  ScopedEnv lpt3("QUILLET_LPT3", std::nullopt);
  if (fs::exists("/dev/lp2")) GTEST_SKIP() << "this machine has /dev/lp2";
  ErrorState error;
  EXPECT_FALSE(DeviceReady("LPT3", error));
  // The error names the device path and not the port: '3' - '1' = 2 gives /dev/lp2.
  EXPECT_EQ(error.file, "/dev/lp2");
}

TEST_F(DevicesTest, PortMappedToAFileReceivesTheOutputAfterEmptyingIt) {
  const fs::path out = dir_ / "lpt1.out";
  // The old text has 30 bytes and the new output 17. If opening did not empty the file, the last
  // 13 old bytes would remain and the comparison would fail.
  std::ofstream(out) << "an old printout that is longer";
  ScopedEnv lpt1("QUILLET_LPT1", out.string());
  OutputDevice device;
  ErrorState error;
  ASSERT_TRUE(device.Open("LPT1", error)) << error.message;
  EXPECT_EQ(device.Name(), "LPT1");  // errors name the port the user chose
  ASSERT_TRUE(device.Write("line 1\r\n\x0cline 2\r\n", error));
  ASSERT_TRUE(device.Close(error));
  EXPECT_EQ(ReadWholeFile(out), "line 1\r\n\x0cline 2\r\n");
}

TEST_F(DevicesTest, PortMappedToAFifoDeliversEveryByteToItsReader) {
  const fs::path fifo = dir_ / "lpt1.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ScopedEnv lpt1("QUILLET_LPT1", fifo.string());
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // O_NONBLOCK was needed only to open the FIFO before its writer. Left on, read would fail with
  // EAGAIN whenever the pipe was empty and end the loop early.
  fcntl(reader, F_SETFL, 0);  // the reader thread blocks

  OutputDevice device;
  ErrorState error;
  ASSERT_TRUE(device.Open("LPT1", error)) << error.message;
  std::string received;  // read only once a writer is there, or the reader sees the end at once
  std::thread drain([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(reader, buffer, sizeof buffer)) > 0)
      received.append(buffer, static_cast<std::size_t>(n));
  });
  // More than a pipe holds, so that the writer has to wait for the reader.
  std::string report;
  // The lines add up to 228890 bytes, against the 65536 a Linux pipe holds by default, so Write
  // has to go through its waiting callback.
  for (int i = 0; i < 20000; ++i) report += "line " + std::to_string(i) + "\r\n";
  EXPECT_TRUE(device.Write(report, error)) << error.message;
  // Closing the last writer makes read return 0, which ends the thread; joining before this would
  // hang. The join in turn has to come before `received` is looked at.
  EXPECT_TRUE(device.Close(error));
  drain.join();
  close(reader);
  EXPECT_EQ(received.size(), report.size());
  // Compared as a bool so that a failure does not print both long strings.
  EXPECT_TRUE(received == report);
}

TEST_F(DevicesTest, DeviceThatTakesNothingFailsInsteadOfHanging) {
  OutputDevice device;
  int reader = -1;
  ASSERT_NO_FATAL_FAILURE(OpenStuckDevice(device, reader));
  ErrorState error;
  device.SetStallLimitMs(200);
  // One mebibyte does not fit into the pipe. The first part is taken, then nothing moves, and the
  // write gives up about 200 ms after the last progress.
  EXPECT_FALSE(device.Write(std::string(1 << 20, 'x'), error));
  EXPECT_EQ(error.code, EAGAIN);
  close(reader);
}

TEST_F(DevicesTest, StopCheckEndsAWaitForADeviceThatTakesNothingAndLaterWrites) {
  OutputDevice device;
  int reader = -1;
  ASSERT_NO_FATAL_FAILURE(OpenStuckDevice(device, reader));
  int asked = 0;
  // Answers no twice and yes the third time. Each no is followed by a poll of at most 100 ms, so
  // the write ends long before the limit of 60000 ms.
  device.SetStopCheck([&] { return ++asked == 3; });
  device.SetStallLimitMs(60000);
  ErrorState error;
  EXPECT_FALSE(device.Write(std::string(1 << 20, 'x'), error));
  EXPECT_EQ(error.code, ECANCELED);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(device.Write("\r\n", error)) << "the filling of the last page does not wait";
  // The second write failed on the remembered stop before reaching the device, so the check was
  // not asked a fourth time.
  EXPECT_EQ(asked, 3);
  close(reader);
}

TEST_F(DevicesTest, TerminationSignalEndsAWaitForADeviceThatTakesNothing) {
  OutputDevice device;
  int reader = -1;
  ASSERT_NO_FATAL_FAILURE(OpenStuckDevice(device, reader));
  ErrorState error;
  device.SetStallLimitMs(60000);
  // Must come before raise, or SIGTERM would end the test program. The signal is already pending
  // when Write starts, so the first wait notices it, well within the long stall limit.
  CatchTerminationSignals();
  raise(SIGTERM);
  EXPECT_FALSE(device.Write(std::string(1 << 20, 'x'), error));
  EXPECT_EQ(error.code, EINTR);
  EXPECT_EQ(TakeTerminationSignal(), SIGTERM);
  ReleaseTerminationSignals();
  close(reader);
}

TEST_F(DevicesTest, DefaultPrinterIsTheNamedFileWhenSet) {
  const fs::path out = dir_ / "printer.out";
  ScopedEnv printer("QUILLET_PRINTER", out.string());
  OutputDevice device;
  ErrorState error;
  // An empty report name selects the default printer, which counts as used just as it does after a
  // failed open.
  ASSERT_TRUE(device.OpenReport("", error)) << error.message;
  EXPECT_TRUE(device.UsedDefaultPrinter());
  device.Write("to the printer\r\n", error);
  ASSERT_TRUE(device.Close(error));
  EXPECT_EQ(ReadWholeFile(out), "to the printer\r\n");
}

TEST_F(DevicesTest, OutputThatCannotBeOpenedGoesToTheDefaultPrinter) {
  const fs::path out = dir_ / "printer.out";
  ScopedEnv printer("QUILLET_PRINTER", out.string());
  OutputDevice device;
  ErrorState error;
  // The parent directory is missing, so the report cannot be created either, and the output falls
  // back.
  ASSERT_TRUE(device.OpenReport((dir_ / "missing/dir/report.txt").string(), error));
  EXPECT_TRUE(device.UsedDefaultPrinter());
  // After a fallback the device carries the printer's name, so later errors point to where the
  // output really went.
  EXPECT_EQ(device.Name(), out.string());
}

TEST_F(DevicesTest, SpoolerGetsTheOutputOnItsStandardInputAndItsFailuresAreReported) {
  const std::string spooled = (dir_ / "spooled").string();
  const std::string big(1 << 20, 'x');
  struct Case {
    std::string spooler;  // the body of the stand-in lp script
    std::string written;
    int write_error;  // 0 = the write succeeds
    bool closes;
    const char* close_message;  // nullptr = not checked
    bool receives;              // the spooler's standard input ends up in `spooled`
  } cases[] = {
      {"cat > '" + spooled + "'", "page one\r\n\x0c", 0, true, nullptr, true},
      {"cat > /dev/null; exit 3", "x", 0, false, "lp ended with status 3", false},
      // Stopped reading: the write fails, and the program goes on.
      {"exit 1", big, EPIPE, false, nullptr, false},
  };
  ScopedEnv printer("QUILLET_PRINTER", std::nullopt);
  ScopedEnv path("PATH", SpoolerPath());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spooler);
    FakeSpooler(c.spooler);
    OutputDevice device;
    ErrorState error;
    ASSERT_TRUE(device.OpenDefaultPrinter(error)) << error.message;
    EXPECT_EQ(device.Name(), "lp");
    EXPECT_EQ(device.Write(c.written, error), c.write_error == 0) << error.message;
    if (c.write_error != 0) {
      EXPECT_EQ(error.code, c.write_error);
    }
    // Also waits for the script, so `spooled` may be read afterwards.
    EXPECT_EQ(device.Close(error), c.closes) << error.message;
    if (c.close_message != nullptr) {
      EXPECT_EQ(error.message, c.close_message);
    }
    if (c.receives) {
      EXPECT_EQ(ReadWholeFile(spooled), c.written);
    }
  }
}

TEST_F(DevicesTest, MissingSpoolerIsReported) {
  ScopedEnv printer("QUILLET_PRINTER", std::nullopt);
  ScopedEnv path("PATH", (dir_ / "empty").string());
  OutputDevice device;
  ErrorState error;
  EXPECT_FALSE(device.OpenDefaultPrinter(error));
  // The spawn itself reports the missing program, so the failure appears on opening and not at the
  // first write.
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_EQ(error.message, "No such file or directory");
  EXPECT_FALSE(device.IsOpen());
  // The default printer is the last resort; when it fails, OpenReport has nothing further to try.
  EXPECT_FALSE(device.OpenReport("", error)) << "nothing can be reached";
}

TEST_F(DevicesTest, SameFileComparesDeviceAndInode) {
  const fs::path a = dir_ / "a.cla", b = dir_ / "b.cla";
  std::ofstream(a) << "a";
  // Has the same contents as a.cla but is a separate file, so a comparison by contents would
  // wrongly call them the same.
  std::ofstream(b) << "a";
  fs::create_hard_link(a, dir_ / "hard.cla");
  fs::create_symlink(a, dir_ / "soft.cla");
  EXPECT_TRUE(SameFile(a.string(), (dir_ / "hard.cla").string()));
  EXPECT_TRUE(SameFile(a.string(), (dir_ / "soft.cla").string()));
  // A different spelling of the same path, which comparing the names as text would miss.
  EXPECT_TRUE(SameFile(a.string(), (dir_ / "." / "a.cla").string()));
  EXPECT_FALSE(SameFile(a.string(), b.string()));
  // A path that does not exist is the same file as nothing, and the comparison answers false.
  EXPECT_FALSE(SameFile(a.string(), (dir_ / "missing").string()));
}

}  // namespace
}  // namespace quillet
