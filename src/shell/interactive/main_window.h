// The Main window: what the program does, the option "Skip procedures with no embeds", and Ok
// to start the work or Cancel to end.
#pragma once

#include <functional>
#include <string>

#include "platform/base/queues.h"
#include "platform/screen/screen.h"
#include "shell/interactive/globals.h"

namespace quillet {

// What Ok runs: the tag-files dialog over the tagged-file queue, then, when it tagged anything,
// the embed report.
struct MainActions {
  std::function<void(TaggedFileQueue& tagged_files)> tag_files;
  std::function<void()> embed_report;
};

// Runs the Main window until Cancel (or Esc), or until Ok's work has ended; sets the skip-empty
// flag to 1 on opening, and the check box keeps it for the report.
void Main(Screen& screen, GlobalState& globals, const MainActions& actions);

}  // namespace quillet
