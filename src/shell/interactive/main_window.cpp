/*
 * Shows the program's opening window and, once the user confirms, starts the work through
 * callbacks given by the caller. The fixed layout lives in a table that Main hands to a Window,
 * with the check box bound to the shared skip-empty flag. Main's loop reads one field result at a
 * time. Ok starts a completion pass over the fields, and the loop counts as confirmed when no
 * field is selected any more, while Cancel leaves it unconfirmed.
 */
#include "shell/interactive/main_window.h"

#include "platform/screen/window_layer.h"
#include "shell/cli/version.h"

namespace quillet {

namespace {

enum MainField { kSkipEmptyCheck = 1, kOkButton = 2, kCancelButton = 3 };

constexpr std::uint8_t kFrame = 0x76;
constexpr FieldColours kButtonColours{0x17, 0x47, 0x18, 0x1F, 0x4F};

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

const WindowTable& MainWindowTable() {
  static const WindowTable table{
      .rows = 24,
      .columns = 80,
      .colour = 0x70,
      .items =
          {
              item::Text(1, 1, std::string(17, '\xDB'), kFrame),
              item::Text(1, 18, Padded(std::string(kVersionTitle), 45), 0x6F),
              item::Text(1, 63, std::string(18, '\xDB'), kFrame),
              item::Text(2, 1, "\xDB", kFrame, 22),
              item::Text(2, 80, "\xDB", kFrame, 22),
              item::Text(4, 7,
                         "This program prints the embedded codes in the specified .CLA files.",
                         0x78),
              item::Text(5, 7,
                         "Its main purpose is to assist you to document your Clarion 3 programs.",
                         0x78),
              item::CheckBox(20, 24, "Skip procedures with no embeds",
                             {0x71, 0x7E, 0x78, 0x7E, 0x7F})
                  .WithId(kSkipEmptyCheck),
              item::Button(22, 25, "    &Ok    |", kButtonColours, key::kEnter).WithId(kOkButton),
              item::Button(22, 45, "  &Cancel  ", kButtonColours, key::kEsc).WithId(kCancelButton),
              item::Text(24, 1, "\xDB" + std::string(78, '\xDC') + "\xDB", kFrame),
          },
  };
  return table;
}

}  // namespace

void Main(Screen& screen, GlobalState& globals, const MainActions& actions) {
  Window window(screen, MainWindowTable());
  window.Bind(kSkipEmptyCheck, globals.SkipEmpty);
  window.Open();
  // Set before Display, so the box is drawn checked whatever value the flag held before.
  globals.SkipEmpty = 1;
  window.Display();

  bool confirmed = false;
  for (;;) {
    if (!window.Selected()) {
      confirmed = true;
      break;
    }
    const AcceptResult result = window.Accept();
    // Esc on another field becomes Enter on Cancel, so both ways out end in the Cancel branch
    // below. The field test keeps a result from Cancel itself from being sent round again.
    if (screen.LastKey() == key::kEsc && result.field != kCancelButton) {
      window.Select(kCancelButton);
      screen.PressKey(key::kEnter);
      continue;
    }
    // Ok does not leave the loop: the pass starts again at the first field. The last key is
    // cleared because the Esc test above reads it after each Accept.
    if (result.field == kOkButton) {
      window.Select(kSkipEmptyCheck);
      window.StartCompletionPass();
      screen.SetLastKey(key::kNone);
      continue;
    }
    if (result.field == kCancelButton) break;
  }

  if (confirmed) {
    if (actions.tag_files) actions.tag_files(globals.TaggedFiles);
    // An empty queue after the tag step skips the report, and an unset action is passed over. The
    // window closes only after both steps.
    if (globals.TaggedFiles.Count() >= 1 && actions.embed_report) actions.embed_report();
  }
  window.Close();
}

}  // namespace quillet
