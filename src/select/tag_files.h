// select/ owns the tag-files dialog and its lists. It uses viewer/ and platform, never embeds.
//
// The tag-files dialog: browse directories, tag source files matching "*.cla", and hand the
// tagged files over as whole paths.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/queues.h"
#include "platform/screen/screen.h"
#include "select/tag_lists.h"

namespace quillet {

// Shows three lines in the message window and waits for Ok.
using ShowMessageFunction =
    std::function<void(std::string_view line1, std::string_view line2, std::string_view line3)>;

// Runs the dialog on `screen`. On Ok `tagged_files` holds the tagged files, on Cancel nothing;
// the current directory is the one that was current when it was called. A directory that cannot
// be read is reported through `show_message`, and the dialog stays where it was. `lister` reads
// the directories (tests replace it).
void TagFiles(Screen& screen, TaggedFileQueue& tagged_files,
              const ShowMessageFunction& show_message,
              TagLists::DirectoryLister lister = TagLists::ListDirectory);

}  // namespace quillet
