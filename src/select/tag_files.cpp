#include "select/tag_files.h"

#include <utility>

#include "platform/window_layer.h"

namespace quillet {
namespace {

constexpr std::uint8_t kWindowColour = 0x70;
constexpr std::uint8_t kFrameColour = 0x71;
constexpr FieldColours kPromptColours{0x71, 0x71, 0x78};
constexpr FieldColours kTitleColours{0x1F};
constexpr FieldColours kFieldColours{0x7E, 0x7E, 0x78};
constexpr FieldColours kListColours{0x30};
constexpr FieldColours kButtonColours{0x17};
constexpr int kStretchRow = 9;
constexpr int kBeepFrequency = 150;
constexpr int kBeepDuration = 16;

const std::string kBlock = "\xDB";

WindowItem ScrolledList(int id, int row, int column, int columns, bool horizontal,
                        int entry_width) {
  WindowItem list = item::List(row, column, 13, columns, kListColours).WithId(id);
  list.vertical_bar = true;
  list.horizontal_bar = horizontal;
  list.entry_width = entry_width;
  return list;
}

WindowTable TagFilesWindow() {
  return WindowTable{
      .rows = 24,
      .columns = 80,
      .row = 1,
      .column = 1,
      .colour = kWindowColour,
      .stretch_row = kStretchRow,
      .items =
          {
              item::Text(1, 1, std::string(8, '\xDB'), kFrameColour),
              item::Text(1, 73, std::string(8, '\xDB'), kFrameColour),
              item::Display(1, 9, 64, kTitleColours).WithId(tag_field::kTitle),
              item::Text(2, 1, kBlock, kFrameColour, 22),
              item::Text(2, 80, kBlock, kFrameColour, 22),
              item::Text(24, 1, kBlock + std::string(78, '\xDC') + kBlock, kFrameColour),
              item::Prompt(3, 4, "File &Mask:", kPromptColours),
              item::Entry(3, 15, 12, kFieldColours).WithId(tag_field::kMask),
              item::Text(5, 4, "Directory:", kFrameColour),
              item::Display(5, 15, 30, kFieldColours).WithId(tag_field::kDirectory),
              item::Prompt(7, 4, "Directories", kPromptColours),
              ScrolledList(tag_field::kDirList, 8, 4, 14, false, 0),
              item::Prompt(7, 20, "&Files", kPromptColours),
              ScrolledList(tag_field::kFileList, 8, 20, 14, false, 0),
              item::Prompt(7, 51, "Ta&gged files", kPromptColours),
              ScrolledList(tag_field::kTaggedList, 8, 51, 27, true,
                           static_cast<int>(kTagNameWidth + kTagDirWidth)),
              item::Button(9, 37, "  &Tag \x10  ", kButtonColours, key::kGreyPlus)
                  .WithId(tag_field::kTag),
              item::Button(12, 37, " \x11 &Untag ", kButtonColours, key::kGreyMinus)
                  .WithId(tag_field::kUntag),
              item::Button(15, 35, "  Tag &All \x10\x10  ", kButtonColours, key::kShiftGreyPlus)
                  .WithId(tag_field::kTagAll),
              item::Button(18, 35, " \x11\x11 U&ntag All ", kButtonColours, key::kShiftGreyMinus)
                  .WithId(tag_field::kUntagAll),
              item::Button(22, 32, "   &Ok   ", kButtonColours).WithId(tag_field::kOk),
              item::Button(22, 45, " &Cancel ", kButtonColours, key::kEsc)
                  .WithId(tag_field::kCancel),
          },
  };
}

}  // namespace

void TagFiles(Screen& screen, TaggedFileQueue& tagged_files,
              const ShowMessageFunction& show_message, TagLists::DirectoryLister lister) {
  std::string title = TagLists::DialogTitle();
  std::string mask;
  Window window(screen, TagFilesWindow());
  TagLists lists(
      tagged_files,
      [&] {
        // The file scan of a large directory takes a moment: show "Searching..." meanwhile.
        window.Display();
        screen.Present();
      },
      std::move(lister));

  QueueList<std::string> directories(lists.DirList);
  QueueList<std::string> files(lists.FileList);
  QueueList<TaggedEntry> tagged(lists.TaggedList,
                                [](const TaggedEntry& entry, std::string& scratch) {
                                  scratch = TagLists::TaggedRow(entry);
                                  return std::string_view(scratch);
                                });
  window.Bind(tag_field::kTitle, BindText(title));
  window.Bind(tag_field::kMask, BindText(mask));
  window.Bind(tag_field::kDirectory,
              TextBinding{[&] { return lists.DirectoryShown(); }, [](std::string_view) {}});
  window.Bind(tag_field::kDirList, directories);
  window.Bind(tag_field::kFileList, files);
  window.Bind(tag_field::kTaggedList, tagged);

  window.Open();
  mask = kTagFileMask;
  window.Disable(tag_field::kMask);

  // Brings the window up to date with what an action did.
  auto apply = [&](const ActionResult& result) {
    if (result.ended) return;
    if (result.redisplay == ActionResult::kWindow) {
      window.Display();
    } else {
      if (result.redisplay & ActionResult::kDirList) window.Display(tag_field::kDirList);
      if (result.redisplay & ActionResult::kFileList) window.Display(tag_field::kFileList);
      if (result.redisplay & ActionResult::kTaggedList) window.Display(tag_field::kTaggedList);
    }
    const int focus = result.focus != tag_field::kNone ? result.focus : window.Focus();
    window.Select(tag_field::kDirList, lists.DirChoice);
    window.Select(tag_field::kFileList, lists.FileChoice);
    window.Select(tag_field::kTaggedList, lists.TaggedChoice);
    window.Select(focus);
    if (result.beep) screen.Beep(kBeepFrequency, kBeepDuration);
    if (result.feed_enter) screen.PressKey(key::kEnter);
  };
  auto report = [&](const ErrorState& error) {
    if (!error.Failed()) return;
    show_message("The Directory Cannot be Read!", error.file,
                 "Error " + std::to_string(error.code) + ": " + error.message);
  };

  ActionResult result = lists.Open();
  apply(result);
  report(result.error);
  while (!result.ended) {
    const AcceptResult accepted = window.Accept();
    if (accepted.field == 0) {
      if (!window.IsOpen()) break;
      continue;
    }
    lists.DirChoice = window.Choice(tag_field::kDirList);
    lists.FileChoice = window.Choice(tag_field::kFileList);
    lists.TaggedChoice = window.Choice(tag_field::kTaggedList);
    const bool on_directories = window.Focus() == tag_field::kDirList;
    result = lists.ActOnField(accepted.field, accepted.key, on_directories);
    apply(result);
    if (!result.ended) report(result.error);
  }
  window.Close();
}

}  // namespace quillet
