/*
 * Decides what the text left by the destination dialog means and what the report is then written
 * to. ResolveDestinationRules classifies the text and settles Cancel and SCREEN first. For the
 * rest it compares the name with the tagged files, asks whether a parallel port is ready, and last
 * opens a named file. The comparison has to come before the opening, because opening empties the
 * file. Disk and devices are reached through the functions in DestinationServices, which
 * Platform() fills with the real calls. A result may have end_report or choose_again set, but no
 * path sets both.
 */
#include "embeds/destination/destination_rules.h"

#include <utility>

#include "platform/base/fixed_text.h"
#include "platform/files/file_system.h"
#include "platform/output/temp_report.h"
#include "platform/screen/shown_text.h"

namespace quillet {
namespace {

constexpr std::size_t kMessageWidth = 45;

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\0';
}

// Cuts on the right, keeping the first 45 characters; PathEnd is used where the end of a name
// matters more.
std::string MessageLine(std::string_view text) {
  return std::string(text.substr(0, kMessageWidth));
}

std::string ErrorLine(const ErrorState& error) {
  return MessageLine("Error " + std::to_string(error.code) + ": " + error.message);
}

}  // namespace

DestinationKind ClassifyDestination(std::string_view destination) {
  const std::string_view clipped = Clipped(destination);
  if (clipped == "CANCEL") return DestinationKind::kCancel;
  if (clipped == "SCREEN") return DestinationKind::kScreen;

  // Leading white space is skipped for the prefix only, while the digit is looked for at index 3
  // of the text as typed. For " lpt2" the prefix is "LPT" but index 3 holds 't', so it is a file.
  std::size_t start = 0;
  while (start < destination.size() && IsWhiteSpace(destination[start])) ++start;
  const std::string prefix = UpperAscii(destination.substr(start, 3));
  // Text shorter than four characters gets a blank here, which makes "LPT" alone a file and avoids
  // reading past the end.
  const char fourth = destination.size() >= 4 ? destination[3] : ' ';
  if (fourth >= '0' && fourth <= '9') {
    if (prefix == "LPT") return DestinationKind::kParallelPort;
    if (prefix == "COM") return DestinationKind::kSerialPort;
  }
  return DestinationKind::kFile;
}

DestinationServices DestinationServices::Platform() {
  DestinationServices services;
  services.printer_ready = [](std::string_view port) {
    ErrorState ignored;
    return DeviceReady(port, ignored);
  };
  // This asks the device a second time, after printer_ready has said no. If it has become ready in
  // between, the result is empty and the middle message line stays blank.
  services.why_not_ready = [](std::string_view port) {
    ErrorState error;
    if (DeviceReady(port, error)) return std::string();
    // The device or file by its end, then the reason whole.
    if (error.file.empty()) return "Error " + std::to_string(error.code) + ": " + error.message;
    return PathEnd(error.file + ": " + error.message, kMessageWidth);
  };
  services.make_temp_report = [](std::string& path, OutputDevice& output, ErrorState& error) {
    TempReportFile file;
    if (!CreateTempReport(file, error)) return false;
    path = std::move(file.path);
    output = std::move(file.output);
    return true;
  };
  services.same_file = [](std::string_view a, std::string_view b) {
    return SameFile(Clipped(a), Clipped(b));
  };
  services.mapped_to_device_name = [](std::string_view port) {
    return PortMappedToDeviceName(port);
  };
  services.open_file = [](std::string_view path, OutputDevice& output, ErrorState& error) {
    return output.Open(path, error);
  };
  return services;
}

ResolvedDestination ResolveDestinationRules(std::string_view destination,
                                            const Queue<std::string>& tagged_files,
                                            const DestinationServices& services) {
  ResolvedDestination resolved;
  resolved.Destination = std::string(destination);

  const DestinationKind kind = ClassifyDestination(destination);
  if (kind == DestinationKind::kCancel) {
    resolved.end_report = true;
    return resolved;
  }
  if (kind == DestinationKind::kScreen) {
    ErrorState error;
    std::string path;
    if (!services.make_temp_report(path, resolved.output, error)) {
      // The report has nowhere to go that the viewer could show.
      resolved.end_report = true;
      resolved.message = {MessageLine(kNoTempReport), ErrorLine(error), MessageLine(error.file)};
      return resolved;
    }
    resolved.ReportDevice = path;
    resolved.Destination = path;
    resolved.TempReportPath = std::move(path);
    return resolved;
  }

  resolved.ReportDevice = std::string(destination);
  // A port mapped to a file is checked as that file.
  const std::string written = kind == DestinationKind::kFile ? std::string(Clipped(destination))
                                                             : PortDevicePath(destination);
  // Blank text skips both this comparison and the opening below, so it passes with a blank
  // ReportDevice and no open output.
  if (!written.empty()) {
    // Queue positions run from 1 to Count(), so an empty queue refuses nothing.
    for (long i = 1; i <= tagged_files.Count(); ++i) {
      if (services.same_file(written, tagged_files[i])) {
        resolved.choose_again = true;
        resolved.message = {MessageLine(kDestinationIsSource), PathEnd(written, kMessageWidth),
                            MessageLine(kChooseAnotherDestination)};
        return resolved;
      }
    }
  }

  // Only parallel ports are checked; a serial port goes on even when nothing answers. On refusal
  // Destination still holds the port name, as it is cleared further down.
  if (kind == DestinationKind::kParallelPort && !services.printer_ready(destination)) {
    resolved.end_report = true;
    resolved.message = {MessageLine(kPrinterOffLine), "", MessageLine(kCorrectTheSituation)};
    // The cause, with the device or file the port names: what there is to correct.
    if (services.why_not_ready) resolved.message[1] = services.why_not_ready(destination);
    // Not off line: the mapped name is the port itself, so no file of that name can be made.
    const std::string device =
        services.mapped_to_device_name ? services.mapped_to_device_name(destination) : "";
    if (!device.empty()) {
      resolved.message = {MessageLine("Its file's name is a device's name:"), MessageLine(device),
                          MessageLine("Choose another name for the file.")};
    }
    return resolved;
  }
  // A port leaves no file for the viewer to show.
  if (kind != DestinationKind::kFile) {
    resolved.Destination.clear();
  } else if (!written.empty()) {
    // Opened now and kept: a check that closed it again would empty the file for nothing.
    ErrorState error;
    // "Cannot Open " takes 12 of the 45 columns, leaving 33 for the end of the name.
    if (!services.open_file(written, resolved.output, error)) {
      resolved.choose_again = true;
      resolved.message = {
          std::string(kCannotOpen) + PathEnd(written, kMessageWidth - kCannotOpen.size()),
          ErrorLine(error), MessageLine(kCorrectTheName)};
    }
  }
  return resolved;
}

}  // namespace quillet
