// The decisions of ResolveDestination once the destination dialog has returned: what the
// chosen text means, and what the report is then written to.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/error_state.h"
#include "platform/base/queues.h"
#include "platform/output/devices.h"

namespace quillet {

enum class DestinationKind {
  kCancel,        // "CANCEL"
  kScreen,        // "SCREEN": a temporary report file, viewed and deleted
  kParallelPort,  // "LPT" and a digit
  kSerialPort,    // "COM" and a digit
  kFile,          // any other text, blank included
};

// "CANCEL" and "SCREEN" exactly (trailing blanks ignored, case counts). A port when the text
// without leading white space starts with "LPT" or "COM" in any case and the fourth character
// as typed is a digit: so "lpt2" is a port, " lpt2", "LPTX.TXT" and "COM.TXT" are files.
DestinationKind ClassifyDestination(std::string_view destination);

inline constexpr std::string_view kPrinterOffLine = "The Printer is OffLine!";
inline constexpr std::string_view kCorrectTheSituation = "Please Correct the Situation!";
inline constexpr std::string_view kDestinationIsSource = "The Destination is a Tagged Source File!";
inline constexpr std::string_view kChooseAnotherDestination = "Please Choose Another Destination!";
inline constexpr std::string_view kNoTempReport = "Cannot Create the Temporary Report File!";
inline constexpr std::string_view kCannotOpen = "Cannot Open ";
inline constexpr std::string_view kCorrectTheName = "Please Correct the File Name!";

// What ResolveDestination leaves for the report.
struct ResolvedDestination {
  bool end_report = false;             // the report ends now (Cancel, printer not ready, ...)
  bool choose_again = false;           // refused: the dialog asks again after the message
  std::array<std::string, 3> message;  // shown in the message window first when not all blank
  std::string ReportDevice;            // port name, file path or blank (blank: default printer)
  std::string Destination;             // the file the viewer shows afterwards, or blank
  std::string TempReportPath;          // the temporary report file to delete, or blank
  OutputDevice output;                 // for "SCREEN" and a file name: open on that file

  bool HasMessage() const {
    return !message[0].empty() || !message[1].empty() || !message[2].empty();
  }
};

// The platform services the decision asks, replaceable in tests.
struct DestinationServices {
  // The readiness check of a parallel port.
  std::function<bool(std::string_view port)> printer_ready;
  // Why a parallel port is not ready, as a message line; empty when it cannot say.
  std::function<std::string(std::string_view port)> why_not_ready;
  // Makes the temporary report file (CLATMP).
  std::function<bool(std::string& path, OutputDevice& output, ErrorState& error)> make_temp_report;
  // Whether two names lead to the same file.
  std::function<bool(std::string_view a, std::string_view b)> same_file;
  // The file a port is mapped to when the system takes its name for a device; else empty.
  std::function<std::string(std::string_view port)> mapped_to_device_name;
  // Opens a named file for the report, created or emptied.
  std::function<bool(std::string_view path, OutputDevice& output, ErrorState& error)> open_file;

  static DestinationServices Platform();
};

// The steps of ResolveDestination after the dialog, for `destination` as the dialog left it.
// A file destination (or a port mapped to a file) that is one of `tagged_files` is refused
// with `choose_again`: the report would empty a source file. A file name is opened here, once,
// for the report to write to; one that cannot be opened is refused with `choose_again` and
// the reason, so that a mistyped name is corrected rather than printed.
ResolvedDestination ResolveDestinationRules(
    std::string_view destination, const Queue<std::string>& tagged_files,
    const DestinationServices& services = DestinationServices::Platform());

}  // namespace quillet
