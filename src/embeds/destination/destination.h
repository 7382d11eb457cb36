// embeds/destination/ owns the destination dialog and its rules. It uses the viewer's message
// window, platform and embeds/clarion, never the scanner or the run.
//
// The output destination: the destination dialog, and ResolveDestination, which turns the
// user's answer into the report's output device.
#pragma once

#include <functional>
#include <string>

#include "embeds/destination/destination_rules.h"
#include "platform/base/queues.h"
#include "platform/screen/screen.h"
#include "viewer/message_window.h"

namespace quillet {

namespace destination_field {
enum : int { kDevice = 1, kFilename = 2, kOk = 3, kCancel = 4, kWhereOkPrints = 5 };
}  // namespace destination_field

// Asked when the dialog would return, with `Destination` as it then stands: false keeps the
// dialog open, its fields as they were, once the check has told the user why.
using DestinationCheck = std::function<bool(const std::string& Destination)>;

inline constexpr std::string_view kOkPrintsOnTheDefaultPrinter = "Ok prints on the default printer";

// The destination dialog. On return `Destination` holds the choice: "CANCEL" for Cancel or Esc,
// a picked device name, a typed file name, or what it held before when neither the device group
// nor the file name was completed. Enter on a radio picks it and presses Ok (on FILE it moves
// to the Filename entry instead); Enter in the entry completes it and presses Ok.
void SelectDestination(Screen& screen, std::string& Destination,
                       const DestinationCheck& check = {});

// The dialog, then the rules: leaves `Destination` naming the file to view (or blank). When the
// rules end the report (Cancel, a printer off line, no temporary file), their message has been
// shown through `messages` and `end_report` is set. A destination that is one of `tagged_files`,
// or a file name that cannot be opened, is refused with a message over the dialog, which stays
// open with the name for editing.
ResolvedDestination ResolveDestination(
    Screen& screen, std::string& Destination, const Queue<std::string>& tagged_files,
    MessageState& messages, const DestinationServices& services = DestinationServices::Platform());

}  // namespace quillet
