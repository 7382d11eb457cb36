// The Windows system, devices and temporary report file on the real file system (under Wine
// in the tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/base/path_names.h"
#include "platform/base/windows_api.h"
#include "platform/base/windows_text.h"
#include "platform/files/file_system.h"
#include "platform/os/system.h"
#include "platform/output/devices.h"
#include "platform/output/temp_report.h"

namespace quillet {
namespace {

// Creates or replaces a file with exactly these bytes. The helper hides the API function of the
// same name, which is why the call inside is written with "::". The ASSERT leaves only this
// helper; the calling test goes on with the failure recorded.
void WriteFile(const std::string& path, const std::string& bytes) {
  const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(handle);
}

// Reads from the current position until Read returns zero or less, so a failed read shows up as
// text that is too short. A second call needs a Rewind first.
std::string ReadAll(ReadableFile& file) {
  std::string text;
  char buffer[256];
  ErrorState error;
  for (long long n; (n = file.Read(buffer, sizeof buffer, error)) > 0;) text.append(buffer, n);
  return text;
}

// Gives each test a scratch directory named after the process id, so that test programs running at
// the same time do not share one. RemoveDirectoryW takes only empty directories, so a file that a
// new test leaves behind must be added to the list in TearDown.
class WindowsSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns a path that ends in a backslash, so none is added.
    dir_ = Narrow(temp) + "quillet-test-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryW(Widen(dir_).c_str(), nullptr);
    ErrorState error;
    saved_dir_ = System().CurrentDirectory(error);
  }
  void TearDown() override {
    ErrorState error;
    // Windows does not remove a directory that is still the current one of a process, so the
    // tests' directory is left first.
    System().ChangeDirectory(saved_dir_, error);
    std::vector<DirectoryItem> items;
    System().ListDirectory(dir_, nullptr, items, error);
    for (const std::string name : {"MAIN.CLA", "\xC3\xA9t\xC3\xA9.cla", "hidden.cla",
                                   "RPT00001.$$$", "RPT00002.$$$", "out.txt"}) {
      SetFileAttributesW(Widen(dir_ + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      // No test makes all of these names; failures for the absent ones are ignored.
      DeleteFileW(Widen(dir_ + "\\" + name).c_str());
    }
    RemoveDirectoryW(Widen(dir_ + "\\sub").c_str());
    RemoveDirectoryW(Widen(dir_).c_str());
    // The environment outlives the fixture, so the mapping is taken out before another test can
    // see it.
    SetEnvironmentVariableW(L"QUILLET_LPT2", nullptr);
  }
  std::string dir_;
  std::string saved_dir_;
};

TEST_F(WindowsSystemTest, ListsNamesAsUtf8WithTheirKindsAndLeavesHiddenOnesOut) {
  WriteFile(dir_ + "\\MAIN.CLA", "x");
  WriteFile(dir_ + "\\\xC3\xA9t\xC3\xA9.cla", "y");  // "été.cla", UTF-16 at the system's calls
  WriteFile(dir_ + "\\hidden.cla", "z");
  SetFileAttributesW(Widen(dir_ + "\\hidden.cla").c_str(), FILE_ATTRIBUTE_HIDDEN);
  CreateDirectoryW(Widen(dir_ + "\\sub").c_str(), nullptr);

  std::vector<DirectoryItem> items;
  ErrorState error;
  ASSERT_TRUE(System().ListDirectory(dir_, nullptr, items, error)) << error.message;
  // The listing promises no order. Comparison is by byte, which puts "M" (4D) before "s" (73)
  // before the accented name (C3).
  std::sort(items.begin(), items.end(),
            [](const DirectoryItem& a, const DirectoryItem& b) { return a.name < b.name; });
  // Four entries were made; the hidden one is left out.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, "MAIN.CLA");
  EXPECT_EQ(items[0].kind, FileKind::kRegular);
  EXPECT_EQ(items[1].name, "sub");
  EXPECT_EQ(items[1].kind, FileKind::kDirectory);
  EXPECT_EQ(items[2].name, "\xC3\xA9t\xC3\xA9.cla");

  // The file system matches names without regard to case.
  EXPECT_TRUE(System().Exists(dir_ + "\\main.cla"));
  // The two paths differ in case and in the kind of separator, yet lead to one file.
  EXPECT_TRUE(System().SameFile(dir_ + "\\main.cla", dir_ + "/MAIN.CLA"));
  EXPECT_FALSE(System().SameFile(dir_ + "\\MAIN.CLA", dir_ + "\\hidden.cla"));

  DirectoryScan scan;
  DirectoryEntry entry;
  ASSERT_TRUE(scan.First(dir_ + "\\*.CLA", kNormalFiles, error, entry));
  // A drive alone is its current directory.
  ASSERT_TRUE(System().ChangeDirectory(dir_, error));
  // The first two characters are the drive, so the pattern reads like "C:MAIN.*" and finds the
  // file only because the scratch directory has just been made current.
  ASSERT_TRUE(scan.First(dir_.substr(0, 2) + "MAIN.*", kNormalFiles, error, entry))
      << error.message;
  EXPECT_EQ(entry.name, "MAIN.CLA");
  EXPECT_FALSE(System().ListDirectory(dir_ + "\\nowhere", nullptr, items, error));
  // 3 is the system's code for a path that was not found, as opposed to 2 for a missing file in an
  // existing directory.
  EXPECT_EQ(error.code, 3);
  EXPECT_EQ(error.message, WindowsErrorMessage(3));
}

TEST_F(WindowsSystemTest, SourcesOpenReadOnlyWhileAnotherProgramWritesThem) {
  WriteFile(dir_ + "\\MAIN.CLA", "PROGRAM\r\n");
  // Stands in for an editor that holds the file open for writing. It shares reading and writing,
  // but the open under test must share writing too, or it would end in a sharing violation.
  const HANDLE editor =
      CreateFileW(Widen(dir_ + "\\MAIN.CLA").c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(editor, INVALID_HANDLE_VALUE);
  ErrorState error;
  auto file = System().OpenForReading(dir_ + "\\MAIN.CLA", error);
  // Closed before the first assertion on the result, so that a failing one does not leave the
  // handle open and the file undeletable.
  CloseHandle(editor);
  ASSERT_TRUE(file) << error.message;
  // Seven letters plus CR and LF: the size and the text both count the line end as it is stored.
  EXPECT_EQ(file->Size(), 9);
  EXPECT_EQ(ReadAll(*file), "PROGRAM\r\n");
  ASSERT_TRUE(file->Rewind(error));
  EXPECT_EQ(ReadAll(*file), "PROGRAM\r\n");

  EXPECT_FALSE(System().OpenForReading(dir_ + "\\missing.cla", error));
  EXPECT_EQ(error.code, 2);
  EXPECT_EQ(error.message, WindowsErrorMessage(2));
  EXPECT_FALSE(System().OpenForReading(dir_, error));
  EXPECT_EQ(error.code, EISDIR);
  EXPECT_FALSE(System().OpenForReading("NUL", error));  // a device is no source file
  EXPECT_EQ(error.code, EINVAL);
}

// "C:" without its separator means the current directory of the drive, so the root has to keep it;
// elsewhere a trailing one is dropped.
TEST_F(WindowsSystemTest, TheRootKeepsItsSeparatorAndOtherDirectoriesHaveNone) {
  ErrorState error;
  ASSERT_TRUE(System().ChangeDirectory("C:\\", error)) << error.message;
  EXPECT_EQ(System().CurrentDirectory(error), "C:\\");
  DirectoryScan scan;
  DirectoryEntry entry;
  // The result of First is not checked, since what matters here is that the root could be read,
  // whichever entries it holds.
  scan.First("C:\\*.*", kFilesAndDirectories, error, entry);
  EXPECT_TRUE(scan.DirectoryRead()) << error.message;

  ASSERT_TRUE(System().ChangeDirectory(dir_ + "\\", error));
  const std::string here = System().CurrentDirectory(error);
  EXPECT_FALSE(here.ends_with('\\'));
  // Compared as files, since the system may spell the path differently from the way the test built
  // it.
  EXPECT_TRUE(System().SameFile(here, dir_));
}

TEST(WindowsPaths, RootsAndSeparators) {
  // The root includes its separator where there is one. For "\\server\share\" that is 2 + 6 + 1 +
  // 5 + 1 = 15 characters. "C:" has a root of 2 but is no root path, because it names the drive's
  // current directory.
  const struct {
    std::string_view path;
    std::size_t root;
    bool root_alone;
  } cases[] = {
      {"C:\\", 3, true},
      {"C:\\src\\MAIN.CLA", 3, false},
      {"c:/src", 3, false},
      {"C:", 2, false},
      {"C:MAIN.CLA", 2, false},
      {"\\src", 1, false},
      {"\\", 1, true},
      {"src\\a", 0, false},
      {"\\\\server\\share\\", 15, true},
      {"\\\\server\\share\\src", 15, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RootLength(c.path), c.root) << c.path;
    EXPECT_EQ(IsRootPath(c.path), c.root_alone) << c.path;
  }
  EXPECT_EQ(kPathSeparator, '\\');
  // Both kinds of separator count: the slash at index 4 comes after the backslash at index 2.
  EXPECT_EQ(LastSeparator("C:\\a/b"), 4u);
}

// Number 1 is taken beforehand, so the report must become number 2 and leave the planted bytes
// alone.
TEST_F(WindowsSystemTest, TheTemporaryReportIsANewFileInClatmp) {
  WriteFile(dir_ + "\\RPT00001.$$$", "planted");
  TempReportFile report;
  ErrorState error;
  ASSERT_TRUE(CreateTempReport(dir_, report, error)) << error.message;
  EXPECT_EQ(report.path, dir_ + "\\RPT00002.$$$");
  ASSERT_TRUE(report.output.Write("page\r\n", error));
  ASSERT_TRUE(report.output.Close(error));
  auto file = System().OpenForReading(report.path, error);
  ASSERT_TRUE(file);
  EXPECT_EQ(ReadAll(*file), "page\r\n");  // binary: no CR added
  // The reader is closed before its file is to be deleted; an open handle can keep Windows from
  // removing it.
  file.reset();
  auto planted = System().OpenForReading(dir_ + "\\RPT00001.$$$", error);
  ASSERT_TRUE(planted);
  EXPECT_EQ(ReadAll(*planted), "planted");
  planted.reset();
  EXPECT_TRUE(DeleteTempReport(report.path, error));

  // Without CLATMP: the bare name in the current directory.
  ASSERT_TRUE(System().ChangeDirectory(dir_, error));
  TempReportFile here;
  ASSERT_TRUE(CreateTempReport("", here, error)) << error.message;
  // Number 2 again: the first report has been deleted, while the planted number 1 is still there.
  EXPECT_EQ(here.path, "RPT00002.$$$");
  here.output.Close(error);
  EXPECT_FALSE(CreateTempReport(dir_ + "\\nowhere", here, error));
  EXPECT_EQ(error.code, 3);
}

TEST_F(WindowsSystemTest, PortsAreTheirDevicesUnlessMappedToFiles) {
  EXPECT_EQ(PortDevicePath("LPT1"), "\\\\.\\LPT1");
  // Case and trailing blanks do not matter, nor does an extension in the next line; a name that is
  // no port gives an empty path.
  EXPECT_EQ(PortDevicePath("com2 "), "\\\\.\\COM2");
  EXPECT_EQ(PortDevicePath("LPT1.TXT"), "\\\\.\\LPT1");
  EXPECT_EQ(PortDevicePath("REPORT.TXT"), "");

  const std::string out = dir_ + "\\out.txt";
  SetEnvironmentVariableW(L"QUILLET_LPT2", Widen(out).c_str());
  EXPECT_EQ(PortDevicePath("LPT2"), out);
  ErrorState error;
  // A port is never created, not even where it is mapped to a file.
  EXPECT_FALSE(DeviceReady("LPT2", error));
  // The mapping is found but its file is missing, hence 2. Neither the check nor the open may
  // create it, which the Exists line confirms.
  EXPECT_EQ(error.code, 2);
  OutputDevice device;
  EXPECT_FALSE(device.Open("LPT2", error));
  EXPECT_FALSE(System().Exists(out));
  WriteFile(out, "old contents");
  EXPECT_TRUE(DeviceReady("LPT2", error)) << error.message;
  ASSERT_TRUE(device.Open("LPT2", error)) << error.message;
  EXPECT_EQ(device.Name(), "LPT2");  // errors name the port the user chose
  ASSERT_TRUE(device.Write("line\r\n\x0C", error));
  ASSERT_TRUE(device.Close(error));
  auto file = System().OpenForReading(out, error);
  ASSERT_TRUE(file);
  // Seven bytes replace the twelve of "old contents". Equality shows that the open cut the file to
  // nothing, and that the form feed passed through unchanged.
  EXPECT_EQ(ReadAll(*file), "line\r\n\x0C");

  EXPECT_FALSE(DeviceReady(dir_ + "\\nowhere\\out.txt", error));
  EXPECT_EQ(error.code, 3);
  EXPECT_TRUE(DeviceReady(dir_ + "\\new.txt", error)) << error.message;  // a file may be made
  EXPECT_FALSE(System().Exists(dir_ + "\\new.txt"));  // the check leaves nothing behind
  EXPECT_FALSE(device.Open("LPT0", error));
}

// A port mapped to a file named like a device would open the device: the name is told.
TEST_F(WindowsSystemTest, APortMappedToADevicesNameIsTold) {
  // The last path component decides, without its extension and in either case.
  const struct {
    const char* mapped;
    bool named_like_a_device;
  } cases[] = {
      {"C:\\print\\lpt1.prn", true},    {"C:\\print\\Com3", true}, {"nul.txt", true},
      {"C:\\print\\report.prn", false}, {"\\\\.\\LPT1", false},  // the device, on purpose
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableW(L"QUILLET_LPT3", Widen(c.mapped).c_str());
    EXPECT_EQ(PortMappedToDeviceName("LPT3"), c.named_like_a_device ? c.mapped : "") << c.mapped;
  }
  // Removed here because TearDown clears only QUILLET_LPT2.
  SetEnvironmentVariableW(L"QUILLET_LPT3", nullptr);
  EXPECT_EQ(PortMappedToDeviceName("LPT3"), "");
  EXPECT_EQ(PortMappedToDeviceName("REPORT.TXT"), "");
}

TEST(WindowsErrors, SystemMessagesComeWithoutTheirLineEnd) {
  for (const unsigned long code : {2ul, 3ul, 5ul, 32ul}) {
    const std::string message = WindowsErrorMessage(code);
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message.back(), '\n');
    EXPECT_NE(message.back(), '\r');
  }
  ErrorState error;
  // An errno value must lead to the same text as the matching Windows code.
  error.SetFromErrno(ENOENT, "x");  // a scan that found nothing says what an open would
  EXPECT_EQ(error.message, WindowsErrorMessage(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace quillet
