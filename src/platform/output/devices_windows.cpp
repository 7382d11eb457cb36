#include "platform/output/devices.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "platform/base/fixed_text.h"
#include "platform/base/path_names.h"
#include "platform/base/windows_api.h"
#include "platform/base/windows_text.h"
#include "platform/files/file_system.h"
#include "platform/os/signals_windows.h"
#include "platform/output/devices_shared.h"

namespace quillet {
namespace {

// The default printer's open print jobs, by the number an OutputDevice holds for one; a
// spooler handle is no C runtime descriptor.
struct PrintJobs {
  std::mutex lock;
  std::map<int, HANDLE> printers;
  int next = 1 << 24;  // far above any C runtime descriptor
};

PrintJobs& Jobs() {
  static PrintJobs jobs;
  return jobs;
}

HANDLE PrinterOf(int job) {
  std::lock_guard guard(Jobs().lock);
  const auto found = Jobs().printers.find(job);
  return found == Jobs().printers.end() ? nullptr : found->second;
}

// A descriptor over `handle`, which it then owns; -1 with `error` set.
int DescriptorOf(HANDLE handle, const std::string& path, ErrorState& error) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    error.SetFromErrno(EMFILE, path);
  }
  return fd;
}

}  // namespace

std::string PortDevicePath(std::string_view name) {
  for (const char* prefix : {"LPT", "COM"}) {
    const char digit = PortDigit(name, prefix);
    if (digit == 0) continue;
    const std::string mapped = EnvironmentVariable(std::string("QUILLET_") + prefix + digit);
    if (!IsBlankName(mapped)) return mapped;
    if (digit == '0') return {};
    return std::string("\\\\.\\") + prefix + digit;
  }
  return {};
}

std::string PortMappedToDeviceName(std::string_view name) {
  for (const char* prefix : {"LPT", "COM"}) {
    const char digit = PortDigit(name, prefix);
    if (digit == 0) continue;
    const std::string mapped = EnvironmentVariable(std::string("QUILLET_") + prefix + digit);
    // "\\.\LPT1" names the device on purpose.
    if (IsBlankName(mapped) || mapped.starts_with("\\\\.\\")) return {};
    return WindowsDeviceName(mapped).empty() ? std::string() : mapped;
  }
  return {};
}

bool IsDefaultPrinterPort(std::string_view name) {
  if (PortDigit(name, "LPT") != '1') return false;
  if (!IsBlankName(EnvironmentVariable("QUILLET_LPT1"))) return false;
  // A machine without a parallel port has no LPT1 device name.
  wchar_t target[MAX_PATH];
  return QueryDosDeviceW(L"LPT1", target, MAX_PATH) == 0;
}

// The readiness of a device or file path: it opens for writing; a file the output may create
// is tried as created (and removed again when closed).
bool PathReady(const std::string& path, bool may_create, ErrorState& error) {
  const std::wstring wide = Widen(path);
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    error.Clear();
    return true;
  }
  DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND && may_create) {
    const HANDLE created = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
      CloseHandle(created);
      error.Clear();
      return true;
    }
    code = GetLastError();
  }
  SetFromWindowsError(error, code, path);
  return false;
}

namespace {

// The default printer's name; empty with `error` set when Windows has none.
std::wstring DefaultPrinterName(ErrorState& error) {
  DWORD length = 0;
  GetDefaultPrinterW(nullptr, &length);
  std::wstring printer(length, L'\0');
  if (length == 0 || !GetDefaultPrinterW(printer.data(), &length)) {
    SetFromWindowsError(error, GetLastError(), "default printer");
    return {};
  }
  printer.resize(length > 0 ? length - 1 : 0);
  return printer;
}

}  // namespace

bool DefaultPrinterReady(ErrorState& error) {
  const std::string printer = EnvironmentVariable("QUILLET_PRINTER");
  if (!IsBlankName(printer)) return PathReady(std::string(Clipped(printer)), true, error);
  if (DefaultPrinterName(error).empty()) return false;
  error.Clear();
  return true;
}

bool PrinterStatusReady(int status) {
  // The Linux lp driver's status bits; Windows ports only say whether they open.
  constexpr int kSelected = 0x10, kOutOfPaper = 0x20, kNoError = 0x08;
  return (status & kSelected) && !(status & kOutOfPaper) && (status & kNoError);
}

bool OutputDevice::OpenPath(const std::string& path, bool may_create, ErrorState& error) {
  Release();
  const std::wstring wide = Widen(path);
  // A device or an existing file opens as it is (a file is emptied); a missing file is made.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    if (GetFileType(handle) == FILE_TYPE_DISK && !SetEndOfFile(handle)) {
      SetFromWindowsError(error, GetLastError(), path);
      CloseHandle(handle);
      return false;
    }
  } else if (GetLastError() == ERROR_FILE_NOT_FOUND && may_create) {
    handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    SetFromWindowsError(error, GetLastError(), path);
    return false;
  }
  // A port that takes nothing returns from a write after a moment, so that a stall can be
  // stopped; other files ignore this.
  COMMTIMEOUTS timeouts{};
  timeouts.WriteTotalTimeoutConstant = 100;
  SetCommTimeouts(handle, &timeouts);
  const int fd = DescriptorOf(handle, path, error);
  if (fd < 0) return false;
  descriptor_ = fd;
  name_ = path;
  error.Clear();
  return true;
}

bool OutputDevice::StartSpooler(ErrorState& error) {
  Release();
  // The report is already laid out for the printer: sent as it is (RAW), not rendered.
  std::wstring printer = DefaultPrinterName(error);
  if (printer.empty()) return false;
  HANDLE handle = nullptr;
  if (!OpenPrinterW(printer.data(), &handle, nullptr)) {
    SetFromWindowsError(error, GetLastError(), Narrow(printer));
    return false;
  }
  wchar_t document[] = L"Quillet report";
  wchar_t datatype[] = L"RAW";
  DOC_INFO_1W info{document, nullptr, datatype};
  if (StartDocPrinterW(handle, 1, reinterpret_cast<BYTE*>(&info)) == 0) {
    SetFromWindowsError(error, GetLastError(), Narrow(printer));
    ClosePrinter(handle);
    return false;
  }
  StartPagePrinter(handle);
  int job;
  {
    std::lock_guard guard(Jobs().lock);
    job = Jobs().next++;
    Jobs().printers[job] = handle;
  }
  descriptor_ = job;
  spooler_ = job;
  name_ = Narrow(printer);
  error.Clear();
  return true;
}

bool OutputDevice::Write(std::string_view bytes, ErrorState& error) {
  if (descriptor_ < 0) {
    error.SetFromErrno(EBADF, name_);
    return false;
  }
  if (stopped_) {
    error.SetFromErrno(ECANCELED, name_);
    return false;
  }
  const HANDLE printer = spooler_ > 0 ? PrinterOf(spooler_) : nullptr;
  const HANDLE handle =
      printer != nullptr ? nullptr : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
  using Clock = std::chrono::steady_clock;
  auto last_progress = Clock::now();
  while (!bytes.empty()) {
    const DWORD wanted = bytes.size() > 0x100000u ? 0x100000u : static_cast<DWORD>(bytes.size());
    DWORD done = 0;
    const BOOL written = printer != nullptr
                             ? WritePrinter(printer, const_cast<char*>(bytes.data()), wanted, &done)
                             : WriteFile(handle, bytes.data(), wanted, &done, nullptr);
    if (!written) {
      SetFromWindowsError(error, GetLastError(), name_);
      return false;
    }
    if (done > 0) {
      bytes.remove_prefix(done);
      last_progress = Clock::now();
      continue;
    }
    // A port that takes nothing must not keep a termination signal waiting.
    if (PendingTerminationSignal() != 0) {
      error.SetFromErrno(EINTR, name_);
      return false;
    }
    // Nor must it keep the user waiting who asks to stop.
    if (stop_check_ && stop_check_()) {
      stopped_ = true;
      error.SetFromErrno(ECANCELED, name_);
      return false;
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_progress).count();
    if (waited >= stall_limit_ms_) {
      error.SetFromErrno(EAGAIN, name_);
      return false;
    }
    Sleep(50);
  }
  error.Clear();
  return true;
}

bool OutputDevice::Close(ErrorState& error) {
  error.Clear();
  stopped_ = false;
  if (spooler_ > 0) {
    HANDLE printer = nullptr;
    {
      std::lock_guard guard(Jobs().lock);
      const auto found = Jobs().printers.find(spooler_);
      if (found != Jobs().printers.end()) {
        printer = found->second;
        Jobs().printers.erase(found);
      }
    }
    if (printer != nullptr) {
      EndPagePrinter(printer);
      if (!EndDocPrinter(printer)) SetFromWindowsError(error, GetLastError(), name_);
      ClosePrinter(printer);
    }
    spooler_ = -1;
    descriptor_ = -1;
  }
  if (descriptor_ >= 0) {
    if (_close(descriptor_) != 0) error.SetFromErrno(errno, name_);
    descriptor_ = -1;
  }
  return !error.Failed();
}

}  // namespace quillet
