// The output devices' behaviour that does not depend on the operating system.
#include "platform/output/devices.h"

#include <memory>
#include <string>
#include <utility>

#include "platform/base/fixed_text.h"
#include "platform/files/file_system.h"
#include "platform/output/devices_shared.h"

namespace quillet {

bool IsBlankName(std::string_view name) {
  return Clipped(name).empty();
}

// Returns the digit as a character, so "0" after the prefix still counts as a match; 0 means no
// match. `prefix` must be three capitals: "com2" with "COM" gives '2', while "LPT" alone is too
// short.
char PortDigit(std::string_view name, std::string_view prefix) {
  const std::string_view clipped = Clipped(name);
  if (clipped.size() < 4) return 0;
  if (UpperAscii(clipped.substr(0, 3)) != prefix) return 0;
  const char digit = clipped[3];
  return (digit >= '0' && digit <= '9') ? digit : 0;
}

bool IsParallelPortName(std::string_view name) {
  return PortDigit(name, "LPT") != 0;
}

bool DeviceReady(std::string_view name, ErrorState& error) {
  if (IsDefaultPrinterPort(name)) return DefaultPrinterReady(error);
  std::string path = PortDevicePath(name);
  const bool port = !path.empty();
  if (!port) {
    // A name shaped like a port but without a device path fails here instead of being checked as a
    // file of that name.
    if (PortDigit(name, "LPT") != 0 || PortDigit(name, "COM") != 0) {
      error.Set(ENODEV, ErrnoMessage(ENODEV), std::string(Clipped(name)));
      return false;
    }
    path = std::string(Clipped(name));
  }
  // A port is opened, never created: a missing device makes it unusable.
  return PathReady(path, !port, error);
}

OutputDevice::OutputDevice(OutputDevice&& other) noexcept {
  *this = std::move(other);
}

OutputDevice& OutputDevice::operator=(OutputDevice&& other) noexcept {
  // The current output is closed first, which can mean waiting for `lp`. Setting the other's ids
  // to -1 keeps its destructor from closing what now belongs here.
  if (this != &other) {
    Release();
    descriptor_ = std::exchange(other.descriptor_, -1);
    spooler_ = std::exchange(other.spooler_, -1);
    name_ = std::move(other.name_);
    used_default_printer_ = other.used_default_printer_;
    stall_limit_ms_ = other.stall_limit_ms_;
    stop_check_ = std::move(other.stop_check_);
    stopped_ = other.stopped_;
  }
  return *this;
}

OutputDevice::~OutputDevice() {
  Release();
}

// Discards the error; whoever needs the outcome calls Close first.
void OutputDevice::Release() {
  ErrorState ignored;
  Close(ignored);
}

bool OutputDevice::Open(std::string_view name, ErrorState& error) {
  used_default_printer_ = false;
  if (IsDefaultPrinterPort(name)) {
    if (!OpenDefaultPrinter(error)) return false;
    // Names the port the user chose in place of the printer that was actually opened.
    name_ = std::string(Clipped(name));
    return true;
  }
  std::string path = PortDevicePath(name);
  const bool port = !path.empty();
  if (!port) {
    if (IsParallelPortName(name) || PortDigit(name, "COM") != 0) {
      Release();
      error.Set(ENODEV, ErrnoMessage(ENODEV), std::string(Clipped(name)));
      return false;
    }
    path = std::string(Clipped(name));
  }
  if (!OpenPath(path, !port, error)) return false;
  if (port) name_ = std::string(Clipped(name));  // the user chose the port, not its path
  return true;
}

bool OutputDevice::OpenDefaultPrinter(ErrorState& error) {
  const std::string printer = EnvironmentVariable("QUILLET_PRINTER");
  // A QUILLET_PRINTER of blanks counts as unset and leads to the spooler.
  if (!IsBlankName(printer)) return OpenPath(std::string(Clipped(printer)), true, error);
  return StartSpooler(error);
}

bool OutputDevice::OpenReport(std::string_view name, ErrorState& error) {
  if (!IsBlankName(name) && Open(name, error)) return true;
  const bool opened = OpenDefaultPrinter(error);
  // Set last, because Open resets it. An LPT1 that stands for the default printer succeeds inside
  // Open and leaves this false.
  used_default_printer_ = opened;
  return opened;
}

void OutputDevice::Adopt(int descriptor, std::string name) {
  // Closes the present output first, so `descriptor` must not be the one already held here.
  Release();
  descriptor_ = descriptor;
  name_ = std::move(name);
  used_default_printer_ = false;
}

namespace {

// Owns a device that was opened beforehand. Open cannot reopen it: once closed, it fails with
// EBADF.
class DeviceSink : public OutputSink {
 public:
  explicit DeviceSink(OutputDevice device) : device_(std::move(device)) {}
  std::string Name() const override { return device_.Name(); }
  bool Open(ErrorState& error) override {
    if (device_.IsOpen()) return true;
    error.SetFromErrno(EBADF, device_.Name());
    return false;
  }
  bool Write(std::string_view bytes, ErrorState& error) override {
    return device_.Write(bytes, error);
  }
  bool Close(ErrorState& error) override { return device_.Close(error); }

 private:
  OutputDevice device_;
};

}  // namespace

std::unique_ptr<OutputSink> MakeDeviceSink(OutputDevice device) {
  return std::make_unique<DeviceSink>(std::move(device));
}

}  // namespace quillet
