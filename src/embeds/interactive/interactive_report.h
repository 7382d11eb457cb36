// embeds/interactive/ owns the report run with its windows. It uses embeds/destination and
// embeds/run and everything below them.
//
// EmbedReport: the interactive report run. Asks for the destination, writes the report to it
// with the progress window and the status row showing, lets Esc stop it, shows the result in
// the viewer and deletes the temporary report file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "embeds/clarion/text_functions.h"
#include "embeds/destination/destination_rules.h"
#include "embeds/scan/scanner.h"
#include "platform/base/error_state.h"
#include "platform/base/queues.h"
#include "platform/output/devices.h"
#include "platform/screen/screen.h"
#include "viewer/message_window.h"

namespace quillet {

inline constexpr std::string_view kCouldNotDeleteTemp = "Could not delete temporary file";
inline constexpr std::string_view kReportCannotBeOpened = "The Report Output Cannot Be Opened!";
inline constexpr std::string_view kReportNotWritten = "The Report Could Not Be Written!";
inline constexpr std::string_view kGoesToDefaultPrinter = "The Report Goes to the Default Printer.";
inline constexpr std::string_view kNorTheDefaultPrinter =
    "The default printer cannot be reached either.";
inline constexpr std::string_view kInstallOrSetPrinter = "Install it, or set QUILLET_PRINTER.";
// Left on the bottom row after a stopped run: "Stopped: the report to LPT2 is not finished."
inline constexpr std::string_view kStoppedBefore = "Stopped: the report to ";
inline constexpr std::string_view kStoppedAfter = " is not finished.";
inline constexpr std::string_view kStoppedNotShown =
    "Stopped: the report is not finished, and not shown.";

// The shared parts EmbedReport reads and writes; the caller owns them.
struct EmbedReportParts {
  Queue<std::string>& TaggedFiles;  // whole paths, reported in queue order
  std::uint8_t SkipEmpty = 0;       // "Skip procedures with no embeds"
  ScanState& Scan;
  SpinnerState& Spinner;
  std::string& Destination;  // set by the destination step, then the file the viewer shows
  MessageState& Messages;
};

// What the run calls on; the program passes the real ones, tests their own.
struct ReportActions {
  // The viewer: shows the file named by Destination; returns at once when blank.
  std::function<void()> view_file;
  // Shows the MessageLines and blanks them; empty: the message window.
  std::function<void()> show_message;
  DestinationServices destination = DestinationServices::Platform();
  // Opens the report output on a named device or file; false with `error` set when it cannot.
  std::function<bool(std::string_view device, OutputDevice& output, ErrorState& error)>
      open_device = [](std::string_view device, OutputDevice& output, ErrorState& error) {
        return output.Open(device, error);
      };
  // Opens the default printer: for a blank destination, or one that cannot be opened.
  std::function<bool(OutputDevice& output, ErrorState& error)> open_default_printer =
      [](OutputDevice& output, ErrorState& error) { return output.OpenDefaultPrinter(error); };
};

// Runs the report over the tagged-file queue with the skip-empty flag. Every way out closes
// what the run opened. A failure to open, write or close the output is shown in the message
// window, and so is a destination that cannot be opened, before its report goes to the default
// printer. A run stopped with Esc deletes its temporary report file (a named file keeps what
// was written); while the run lasts, a signal that ends the program removes it too. The
// bottom row names the file being read while the run lasts, and is cleared when it ends; a
// stopped run leaves there that its report is not finished.
void EmbedReport(Screen& screen, const EmbedReportParts& parts, const ReportActions& actions);

}  // namespace quillet
