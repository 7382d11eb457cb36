// The output destination: the destination dialog, and ResolveDestination, which turns the
// user's answer into the report's output device.
#pragma once

#include "embeds/destination_rules.h"
#include "platform/screen.h"
#include "shell/globals.h"

namespace quillet {

namespace destination_field {
enum : int { kDevice = 1, kFilename = 2, kOk = 3, kCancel = 4 };
}  // namespace destination_field

// The destination dialog. On return `globals.Destination` holds the choice: "CANCEL" for Cancel
// or Esc, a picked device name, a typed file name, or what it held before when neither the
// device group nor the file name was completed.
void SelectDestination(Screen& screen, GlobalState& globals);

// The dialog, then the rules: leaves `globals.Destination` naming the file to view (or blank).
// When the rules end the report (Cancel, a printer off line, a destination that is a tagged
// source, no temporary file), their message has been shown and `end_report` is set.
ResolvedDestination ResolveDestination(
    Screen& screen, GlobalState& globals,
    const DestinationServices& services = DestinationServices::Platform());

}  // namespace quillet
