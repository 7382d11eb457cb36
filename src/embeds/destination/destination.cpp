#include "embeds/destination/destination.h"

#include <string>

#include "platform/screen/window_layer.h"
#include "viewer/message_window.h"

namespace quillet {

namespace {

constexpr std::uint8_t kFrame = 0x71;
constexpr FieldColours kPromptColours{0x71, 0x74, 0x78, 0x7F, 0x7F};
constexpr FieldColours kRadioColours{0x71, 0x7E, 0x78, 0x7E, 0x7F};
constexpr FieldColours kEntryColours{0x7E, 0x07, 0x78};
constexpr FieldColours kButtonColours{0x17, 0x47, 0x18, 0x1F, 0x4F};
constexpr int kLongestPath = 4095;
constexpr FieldColours kHintColours{0x70, 0x70, 0x70};
constexpr int kHintWidth = 44;

// What Ok does with nothing chosen is said, not left to be found out on paper.
std::string WhereOkPrints(std::string_view Destination) {
  if (!Clipped(Destination).empty()) return "";
  const std::size_t width = static_cast<std::size_t>(kHintWidth);
  const std::string_view text = kOkPrintsOnTheDefaultPrinter;
  return std::string((width - text.size()) / 2, ' ') + std::string(text);
}

// 32 columns shown; a whole path can be typed, the entry scrolling with the cursor.
WindowItem FilenameEntry() {
  WindowItem entry = item::Entry(8, 14, 32, kEntryColours).WithId(destination_field::kFilename);
  entry.entry_width = kLongestPath;
  return entry;
}

// A letter moves to the next device it starts, so that a name typed here presses nothing.
WindowItem DeviceGroup() {
  WindowItem group = item::RadioGroup(3, 6,
                                      {{"LPT1", 3, 6},
                                       {"LPT2", 3, 16},
                                       {"LPT3", 3, 26},
                                       {"LPT4", 3, 36},
                                       {"COM1", 4, 6},
                                       {"COM2", 4, 16},
                                       {"COM3", 4, 26},
                                       {"COM4", 4, 36},
                                       {"FILE", 5, 6},
                                       {"SCREEN", 5, 16}},
                                      kRadioColours)
                         .WithId(destination_field::kDevice);
  group.type_ahead = true;
  group.marks_focus = true;  // Enter picks it and prints there: shown at once
  return group;
}

const WindowTable& DestinationWindowTable() {
  static const WindowTable table{
      .rows = 12,
      .columns = 48,
      .row = 13,
      .column = 17,
      .colour = 0x70,
      .hot_keys_need_alt = true,
      .items =
          {
              item::Text(1, 1, std::string(48, '\xDB'), kFrame),
              item::Text(2, 1, "\xDB", kFrame, 10),
              item::Text(2, 48, "\xDB", kFrame, 10),
              item::Text(12, 1, "\xDB" + std::string(46, '\xDC') + "\xDB", kFrame),
              item::Box(2, 3, 5, 44, 0x70),
              item::Prompt(2, 5, "Destination:", kPromptColours),
              DeviceGroup(),
              item::Prompt(8, 4, "Filename:", kPromptColours),
              FilenameEntry(),
              item::Button(10, 13, "  &Ok  |", kButtonColours, key::kEnter)
                  .WithId(destination_field::kOk),
              item::Button(10, 26, "  &Cancel  |", kButtonColours, key::kEsc)
                  .WithId(destination_field::kCancel),
              item::Display(11, 3, kHintWidth, kHintColours)
                  .WithId(destination_field::kWhereOkPrints),
          },
  };
  return table;
}

}  // namespace

void SelectDestination(Screen& screen, std::string& Destination, const DestinationCheck& check) {
  namespace field = destination_field;
  std::string ChosenDevice;
  std::string ChosenFile;
  // Set when the user leaves the Filename entry after typing, whether by Enter, Tab or a click.
  bool file_typed = false;

  Window window(screen, DestinationWindowTable());
  window.Bind(field::kDevice, BindText(ChosenDevice));
  window.Bind(field::kFilename, TextBinding{[&ChosenFile] { return ChosenFile; },
                                            [&ChosenFile, &file_typed](std::string_view text) {
                                              ChosenFile.assign(text);
                                              file_typed = true;
                                            }});
  window.Bind(
      field::kWhereOkPrints,
      TextBinding{[&Destination] { return WhereOkPrints(Destination); }, [](std::string_view) {}});
  window.Open();
  window.Display();

  // A refused name stays in the entry, with the focus there to correct it.
  auto done = [&] {
    if (!check || check(Destination)) return true;
    if (window.IsEnabled(field::kFilename) && !ChosenFile.empty()) window.Select(field::kFilename);
    window.Display();
    return false;
  };
  for (;;) {
    window.Display(field::kWhereOkPrints);
    const AcceptResult result = window.Accept();
    if (result.key == key::kEsc || result.field == field::kCancel) {
      Destination = "CANCEL";
      if (done()) break;
      continue;
    }
    // Enter also presses Ok, except on FILE, which asks for the name first.
    const bool enter = result.key == key::kEnter;
    if (result.field == field::kDevice) {
      if (Clipped(ChosenDevice) == "FILE") {
        window.Enable(field::kFilename);
        window.Select(field::kFilename);
      } else {
        window.Disable(field::kFilename);
        Destination = ChosenDevice;
        if (enter && done()) break;
      }
      window.Display();
    } else if (result.field == field::kFilename) {
      Destination = ChosenFile;
      file_typed = false;
      if (enter && done()) break;
    } else if (result.field == field::kOk) {
      // A name typed and left by pressing Ok counts as completed: it is what the user sees.
      if (file_typed && window.IsEnabled(field::kFilename)) Destination = ChosenFile;
      file_typed = false;
      if (done()) break;
    }
  }
  window.Close();
}

ResolvedDestination ResolveDestination(Screen& screen, std::string& Destination,
                                       const Queue<std::string>& tagged_files,
                                       MessageState& messages,
                                       const DestinationServices& services) {
  auto show = [&](const ResolvedDestination& resolved) {
    if (!resolved.HasMessage()) return;
    for (std::size_t i = 0; i < resolved.message.size(); ++i)
      messages.MessageLines[i] = resolved.message[i];
    ShowMessage(screen, messages);
  };
  ResolvedDestination resolved;
  // A refused destination is told over the dialog, which stays: ending would lose the tagged
  // files, and a mistyped name is corrected where it was typed.
  SelectDestination(screen, Destination, [&](const std::string& chosen) {
    resolved = ResolveDestinationRules(chosen, tagged_files, services);
    if (!resolved.choose_again) return true;
    show(resolved);
    return false;
  });
  Destination = resolved.Destination;
  show(resolved);
  return resolved;
}

}  // namespace quillet
