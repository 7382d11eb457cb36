// Output devices: the printer and serial ports by their DOS names, the default printer, the
// readiness check, and the output handle that a report or a printout is written through.
//
// Port names: "LPT1".."LPT9" are /dev/lp0.. and "COM1".."COM9" are /dev/ttyS0.., unless the
// environment variable QUILLET_LPTn / QUILLET_COMn names another device or file. The names
// are matched without regard to case; only the first four characters count ("LPT1.TXT" is
// LPT1), after trailing blanks are removed.
//
// The default printer is the `lp` command, started without a shell, with the output on its
// standard input; QUILLET_PRINTER, when set, names a device or file to use instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/error_state.h"
#include "platform/output/report_service.h"

namespace quillet {

// The device path of a port name such as "LPT1" or "com2"; empty when `name` is no port name.
std::string PortDevicePath(std::string_view name);

// The port's QUILLET_LPTn or QUILLET_COMn when it names a file that the system takes for a
// device ("C:\print\lpt1.prn" on Windows), which would never be the file it looks like;
// empty otherwise, and always on Linux, where such a name is a file's.
std::string PortMappedToDeviceName(std::string_view name);

// Whether the first four characters of `name` are a parallel port name ("LPT" and a digit).
bool IsParallelPortName(std::string_view name);

// Whether `name` is LPT1 standing for the default printer: neither QUILLET_LPT1 nor the device
// node /dev/lp0 exists, as PRN was LPT1 on the PC. Such an LPT1 opens and is checked as the default
// printer.
bool IsDefaultPrinterPort(std::string_view name);

// The readiness check, never blocking. `name` is a port name or a path. A device or file is
// ready when it opens for writing without blocking (a file, not a port, that does not exist
// yet: when its directory takes new files); a port whose device is missing is not ready; a
// real parallel printer (/dev/lp*) must also report itself selected, with paper and without
// error. Not ready: false, with the reason in `error`.
bool DeviceReady(std::string_view name, ErrorState& error);

// The default printer's readiness: QUILLET_PRINTER checked as a file or device, otherwise
// `lp` found on PATH.
bool DefaultPrinterReady(ErrorState& error);

// Whether a parallel printer's status byte (as the lp driver reports it) says selected, with
// paper and without error.
bool PrinterStatusReady(int status);

// A write-only output: a port, a device, a file, or the `lp` spooler's standard input.
// Move-only; the destructor closes it (and waits for `lp`) without reporting.
//
//   OutputDevice out;
//   if (!out.OpenReport(device, error)) ... tell the user: nothing could be reached
//   out.Write(line, error); ...
//   if (!out.Close(error)) ... the output, or `lp`, failed
class OutputDevice {
 public:
  OutputDevice() = default;
  OutputDevice(OutputDevice&& other) noexcept;
  OutputDevice& operator=(OutputDevice&& other) noexcept;
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;
  ~OutputDevice();

  // Opens `name`: a port name opens its device, which is never created (a missing one fails
  // with ENOENT); anything else is a file, created or emptied. Devices and FIFOs are opened
  // without blocking (a FIFO without a reader fails at once).
  bool Open(std::string_view name, ErrorState& error);

  // Opens the default printer: QUILLET_PRINTER when set, otherwise a started `lp`. Fails with
  // `error` set when neither can be reached (`lp` missing: "Error 2: No such file or directory").
  bool OpenDefaultPrinter(ErrorState& error);

  // The report service's open: a blank name, or one that cannot be opened, goes to the default
  // printer. False only when that cannot be reached either; `error` then says why.
  bool OpenReport(std::string_view name, ErrorState& error);

  // Takes over an already open descriptor, e.g. the temporary report file's.
  void Adopt(int descriptor, std::string name);

  // Writes all of `bytes`, retrying after interruptions and waiting while a device or pipe is
  // full. A device that takes nothing for `StallLimitMs()` fails with code EAGAIN; a
  // termination signal ends the wait with EINTR, and the stop check with ECANCELED.
  bool Write(std::string_view bytes, ErrorState& error);

  // Asked while the device takes nothing (every 100 ms at most): true stops the write at once,
  // and every later write too, so that closing the output does not wait again.
  void SetStopCheck(std::function<bool()> stop) { stop_check_ = std::move(stop); }

  // Closes the output; for `lp`, waits for it and fails when it did not end with status 0.
  bool Close(ErrorState& error);

  bool IsOpen() const { return descriptor_ >= 0; }
  // What was opened, as errors name it: the port name as chosen ("LPT2"), the path, or "lp"
  // for the spooler.
  const std::string& Name() const { return name_; }
  // Whether OpenReport had to use the default printer.
  bool UsedDefaultPrinter() const { return used_default_printer_; }

  void SetStallLimitMs(int ms) { stall_limit_ms_ = ms; }
  int StallLimitMs() const { return stall_limit_ms_; }

 private:
  bool OpenPath(const std::string& path, bool may_create, ErrorState& error);
  bool StartSpooler(ErrorState& error);
  void Release();

  int descriptor_ = -1;
  int spooler_ = -1;  // process id of `lp`, or -1
  std::string name_;
  bool used_default_printer_ = false;
  int stall_limit_ms_ = 30000;
  std::function<bool()> stop_check_;
  bool stopped_ = false;  // the stop check said so
};

// The report service's output over an open device: Open only checks that it is open, Close
// closes it (and reports how `lp` ended).
std::unique_ptr<OutputSink> MakeDeviceSink(OutputDevice device);

}  // namespace quillet
