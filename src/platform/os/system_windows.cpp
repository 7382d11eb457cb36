/*
 * Implements SystemInterface on the Win32 API, along with a few process-wide functions for program
 * start, standard output, processor count and exit. Names come in as narrow text, are widened for
 * each call and are narrowed again on the way out. Opened files are returned as objects that own
 * their handle, and failures are turned into an ErrorState right after the call that failed,
 * before another call can change the last error. RealSystem() hands out the one shared
 * WindowsSystem.
 */
#include "platform/os/system.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/base/windows_api.h"
#include "platform/base/windows_text.h"
#include "platform/os/program_start.h"
#include "platform/os/signals_windows.h"

namespace quillet {
namespace {

// Owns the handle from construction to destruction; copying is deleted because two owners would
// close it twice. The size is the one found at opening and does not follow a file that grows
// later.
class WindowsReadableFile final : public ReadableFile {
 public:
  WindowsReadableFile(HANDLE handle, long long size) : handle_(handle), size_(size) {}
  ~WindowsReadableFile() override { CloseHandle(handle_); }
  WindowsReadableFile(const WindowsReadableFile&) = delete;
  WindowsReadableFile& operator=(const WindowsReadableFile&) = delete;

  long long Read(char* buffer, std::size_t size, ErrorState& error) override {
    // ReadFile counts in 32 bits, so one call asks for at most 0x40000000 bytes (1 GiB). A larger
    // request returns fewer bytes than wanted, and the caller reads on until it gets 0, the end of
    // the file; -1 means failure.
    const DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, wanted, &got, nullptr)) {
      SetFromWindowsError(error, GetLastError());
      return -1;
    }
    return got;
  }
  bool Rewind(ErrorState& error) override {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN)) {
      SetFromWindowsError(error, GetLastError());
      return false;
    }
    return true;
  }
  long long Size() const override { return size_; }

 private:
  HANDLE handle_;
  long long size_;
};

// Owns the handle until Close or destruction, and keeps the name for error messages. The
// destructor closes without reporting, so a caller that must know whether closing worked calls
// Close itself.
class WindowsWritableFile final : public WritableFile {
 public:
  WindowsWritableFile(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  ~WindowsWritableFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  WindowsWritableFile(const WindowsWritableFile&) = delete;
  WindowsWritableFile& operator=(const WindowsWritableFile&) = delete;

  bool Write(const char* data, std::size_t size, ErrorState& error) override {
    // Writes in pieces of at most 1 GiB and moves on by what was really written: 2.5 GiB takes at
    // least three calls. With size 0 nothing is written and the result is true.
    while (size > 0) {
      const DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(handle_, data, wanted, &written, nullptr)) {
        SetFromWindowsError(error, GetLastError(), name_);
        return false;
      }
      data += written;
      size -= written;
    }
    return true;
  }
  bool Close(ErrorState& error) override {
    const HANDLE handle = handle_;
    // Forgotten before the attempt, so the destructor does not close the handle a second time,
    // even when closing fails.
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) {
      SetFromWindowsError(error, GetLastError(), name_);
      return false;
    }
    return true;
  }

 private:
  HANDLE handle_;
  std::string name_;
};

// The directory bit is tested first and wins over the others; whatever is neither directory nor
// device counts as regular.
FileKind KindOfAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::kOther;
  return FileKind::kRegular;
}

// A handle that only asks about the file, directories included.
HANDLE OpenForQuery(const std::string& path) {
  // Access 0 with full sharing lets the query succeed while others have the file open, and
  // FILE_FLAG_BACKUP_SEMANTICS is what allows a directory to be opened. The caller closes the
  // handle.
  return CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

class WindowsSystem final : public SystemInterface {
 public:
  std::unique_ptr<ReadableFile> OpenForReading(std::string_view path, ErrorState& error) override {
    const std::string name(path);
    const std::wstring wide = Widen(name);
    // Asked first because CreateFileW, without backup semantics, refuses a directory as access
    // denied, which would hide the real reason. If the attributes cannot be read, the code goes on
    // and lets CreateFileW report why.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error.SetFromErrno(EISDIR, name);
      return nullptr;
    }
    // Shared for reading and writing: an editor may hold the source open.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      SetFromWindowsError(error, GetLastError(), name);
      return nullptr;
    }
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
      // No object owns the handle yet, so it is closed by hand on this path.
      CloseHandle(handle);
      error.SetFromErrno(EINVAL, name);  // a device or pipe could block or never end
      return nullptr;
    }
    return std::make_unique<WindowsReadableFile>(handle, static_cast<long long>(size.QuadPart));
  }

  // Any failure to read the attributes counts as absence, not only a missing file.
  bool Exists(std::string_view path) override {
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::optional<FileKind> KindOf(std::string_view path) override {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return KindOfAttributes(attributes);
  }

  // Compares volume serial number and file index, not names, so different spellings and hard links
  // of one file match. If either name cannot be opened the answer is false, even when both names
  // are equal.
  bool SameFile(std::string_view a, std::string_view b) override {
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::string names[2] = {std::string(a), std::string(b)};
    for (int i = 0; i < 2; ++i) {
      const HANDLE handle = OpenForQuery(names[i]);
      if (handle == INVALID_HANDLE_VALUE) return false;
      const BOOL got = GetFileInformationByHandle(handle, &info[i]);
      CloseHandle(handle);
      if (!got) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
  }

  bool DeleteFile(std::string_view path, ErrorState& error) override {
    const std::string p(path);
    // DeleteFileW refuses directories, which keeps the rule that this method deletes files only.
    if (!DeleteFileW(Widen(p).c_str())) {
      SetFromWindowsError(error, GetLastError(), p);
      return false;
    }
    error.Clear();
    return true;
  }

  std::unique_ptr<WritableFile> CreateNewFile(std::string_view path, ErrorState& error) override {
    std::string name(path);
    // CREATE_NEW fails when the name exists, so checking and creating are one step and no existing
    // file is overwritten. Share mode 0 keeps others from opening the file while it is being
    // written.
    const HANDLE handle = CreateFileW(Widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      SetFromWindowsError(error, GetLastError(), name);
      return nullptr;
    }
    return std::make_unique<WindowsWritableFile>(handle, std::move(name));
  }

  bool MakeDirectory(std::string_view path, ErrorState& error) override {
    const std::string p(path);
    if (!CreateDirectoryW(Widen(p).c_str(), nullptr)) {
      SetFromWindowsError(error, GetLastError(), p);
      return false;
    }
    return true;
  }

  bool RemoveDirectory(std::string_view path, ErrorState& error) override {
    const std::string p(path);
    // Only an empty directory can be removed this way.
    if (!RemoveDirectoryW(Widen(p).c_str())) {
      SetFromWindowsError(error, GetLastError(), p);
      return false;
    }
    return true;
  }

  bool Rename(std::string_view from, std::string_view to, ErrorState& error) override {
    const std::string a(from), b(to);
    // With flags 0 an existing target is not replaced and a file is not copied to another volume;
    // both cases fail. The error names the source, even when the target is the cause.
    if (!MoveFileExW(Widen(a).c_str(), Widen(b).c_str(), 0)) {
      SetFromWindowsError(error, GetLastError(), a);
      return false;
    }
    return true;
  }

  bool ListDirectory(std::string_view directory, const NameFilter& wanted,
                     std::vector<DirectoryItem>& items, ErrorState& error) override {
    return List(directory, wanted, false, items, error);
  }

  bool ListEveryEntry(std::string_view directory, std::vector<DirectoryItem>& items,
                      ErrorState& error) override {
    return List(directory, {}, true, items, error);
  }

  // Does the work for both listings; `hidden_too` is what sets them apart. An empty `wanted`
  // accepts every name.
  bool List(std::string_view directory, const NameFilter& wanted, bool hidden_too,
            std::vector<DirectoryItem>& items, ErrorState& error) {
    // Emptied before anything can fail, so a directory that cannot be opened leaves no items from
    // an earlier call.
    items.clear();
    const std::string name(directory);
    std::string pattern = name;
    // "src" becomes "src\*", but "C:" becomes "C:*", the current directory of that drive; with a
    // backslash it would mean the root. An empty name gives "*", the working directory.
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':') {
      pattern += '\\';
    }
    pattern += '*';
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileExW(Widen(pattern).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) {  // a drive's root may hold nothing at all
        error.Clear();
        return true;
      }
      SetFromWindowsError(error, code, name);
      return false;
    }
    DWORD code = ERROR_NO_MORE_FILES;
    do {
      const std::wstring_view entry = found.cFileName;
      // `continue` in a do-while goes to the condition, so the next entry is still fetched.
      if (entry == L"." || entry == L"..") continue;
      // Hidden and system entries stay out, as names starting with "." do on Linux.
      if (!hidden_too && (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        continue;
      std::string utf8 = Narrow(entry);
      if (wanted && !wanted(utf8)) continue;
      DirectoryItem& item = items.emplace_back();
      item.name = std::move(utf8);
      item.kind = KindOfAttributes(found.dwFileAttributes);
      // A symbolic link or junction: a walk does not follow it.
      item.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    } while (FindNextFileW(find, &found) || (code = GetLastError()) != ERROR_NO_MORE_FILES);
    FindClose(find);
    if (code != ERROR_NO_MORE_FILES) {
      SetFromWindowsError(error, code, name);
      items.clear();
      return false;
    }
    error.Clear();
    return true;
  }

  std::string CurrentDirectory(ErrorState& error) override {
    // The first call returns the size with the terminating null, the second the length without it:
    // for "C:\src" 7 and then 6. A second result not below the first means that the buffer did not
    // hold the name.
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring buffer(length, L'\0');
    const DWORD got = length == 0 ? 0 : GetCurrentDirectoryW(length, buffer.data());
    if (got == 0 || got >= length) {
      SetFromWindowsError(error, GetLastError());
      return {};
    }
    buffer.resize(got);
    error.Clear();
    return Narrow(buffer);  // "C:\" for a root, else without a trailing "\"
  }

  bool ChangeDirectory(std::string_view path, ErrorState& error) override {
    const std::string p(path);
    // The working directory belongs to the process, so this changes how relative names resolve in
    // all threads.
    if (!SetCurrentDirectoryW(Widen(p).c_str())) {
      SetFromWindowsError(error, GetLastError(), p);
      return false;
    }
    error.Clear();
    return true;
  }

  std::optional<std::string> Environment(std::string_view name) override {
    const std::wstring wide = Widen(name);
    // A length of 0 is ambiguous, so the last error is reset first; only ERROR_ENVVAR_NOT_FOUND
    // then means unset, and anything else gives an empty string.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    std::wstring value(length, L'\0');
    const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), length);
    // Drops the terminating null: "value" needs 6 and yields 5. If the variable grew between the
    // two calls, `got` is the larger size needed and the result is empty.
    value.resize(got < length ? got : 0);
    return Narrow(value);
  }

  std::int64_t WallClockSeconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }

  std::chrono::steady_clock::time_point SteadyNow() override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace

SystemInterface& RealSystem() {
  // Built on the first call and the same object ever after; callers may compare its address, as
  // the ScopedSystem test does.
  static WindowsSystem system;
  return system;
}

std::vector<std::string> StartProgram(int argc, char** argv) {
  // In text mode each "\n" would go out as "\r\n"; binary mode sends bytes unchanged.
  _setmode(_fileno(stdout), _O_BINARY);
  int count = 0;
  // The arguments are taken from the wide command line because argv is in the process's code page,
  // which may lack some characters. argv is only the fallback. Either way the program's own name
  // is left out.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

bool StandardOutputIsUtf8Terminal() {
  // A console shows what it is sent in its output code page.
  DWORD mode = 0;
  // GetConsoleMode fails for a file or pipe, so redirected output is never taken for a terminal.
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) && GetConsoleOutputCP() == CP_UTF8;
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Tells whether standard output is redirected to the file at `path`, by the same identity test as
// SameFile. The standard handle is only borrowed and stays open; the query handle is closed.
bool StandardOutputIsFile(std::string_view path) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION info[2];
  if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(out, &info[0])) {
    return false;
  }
  const HANDLE file = OpenForQuery(std::string(path));
  if (file == INVALID_HANDLE_VALUE) return false;
  const BOOL got = GetFileInformationByHandle(file, &info[1]);
  CloseHandle(file);
  return got && info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

int UsableProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    // Each round clears the lowest set bit, so the rounds count the processors this process may
    // use: binary 1011 goes to 1010, 1000 and 0, which makes 3.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // Reached when the mask is unavailable or 0; the result is at least 1.
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

void EndProcess(int status, int signal) {
  // Signal 0 means an ordinary end, where std::exit flushes the C streams and runs static
  // destructors.
  if (signal != 0) EndWithSignal(signal);
  std::exit(status);
}

}  // namespace quillet
