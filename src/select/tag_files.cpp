#include "select/tag_files.h"

#include <optional>
#include <utility>

#include "platform/screen/shown_text.h"
#include "platform/screen/window_layer.h"

namespace quillet {
namespace {

constexpr std::uint8_t kWindowColour = 0x70;
constexpr std::uint8_t kFrameColour = 0x71;
// Where the dialog's own colours say nothing about the focus or the hot keys, it takes the
// other windows' scheme: a focused button as in the Main window, hot letters bright, and the
// focused list's highlight in the focused button's bright white on red against the others' cyan
// on black; both in normal video where a terminal without colour reverses the lists, the
// focused one bold.
constexpr FieldColours kPromptColours{0x71, 0x71, 0x78, 0x7F, 0x7F};
constexpr FieldColours kTitleColours{0x1F};
constexpr FieldColours kFieldColours{0x7E, 0x7E, 0x78};
constexpr FieldColours kListColours{0x30, 0x03, 0x30, 0x30, 0x03, 0x4F};
constexpr FieldColours kButtonColours{0x17, 0x47, 0x18, 0x1F, 0x4F};
constexpr int kStretchRow = 9;
// Names cut to their column are told apart here, whole, or by their end.
constexpr int kHighlightedNameWidth = 74;
constexpr FieldColours kHighlightedNameColours{0x70, 0x70, 0x70};
constexpr int kBeepFrequency = 150;
constexpr int kBeepDuration = 16;
constexpr std::size_t kMessageWidth = 45;  // a message window's line

const std::string kBlock = "\xDB";

WindowItem ScrolledList(int id, int row, int column, int columns, bool horizontal,
                        int entry_width) {
  WindowItem list = item::List(row, column, 13, columns, kListColours).WithId(id);
  list.vertical_bar = true;
  list.horizontal_bar = horizontal;
  list.entry_width = entry_width;
  list.type_ahead = true;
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
      .hot_keys_need_alt = true,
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
              item::Display(21, 4, kHighlightedNameWidth, kHighlightedNameColours)
                  .WithId(tag_field::kHighlightedName),
          },
  };
}

// The tagged list scrolls sideways as far as its longest directory reaches.
class TaggedRows : public ListSource {
 public:
  // Keeps a reference, so the TagLists has to outlive it.
  explicit TaggedRows(const TagLists& lists) : lists_(lists) {}
  long Count() const override { return lists_.TaggedList.Count(); }
  std::string_view Row(long position, std::string& scratch) const override {
    // The returned view points into `scratch`, so it holds only until the caller changes or drops
    // that string.
    scratch = TagLists::TaggedRow(lists_.TaggedList[position]);
    return scratch;
  }
  int Width() const override { return lists_.TaggedWidth(); }

 private:
  const TagLists& lists_;
};

// "12 directories and 4470 files were left out".
std::string LeftOutText(long directories, long files) {
  // The noun goes by its own number and the verb by the sum: 0 and 1 give "1 file was left out", 1
  // and 1 give "1 directory and 1 file were left out". The caller sees to it that at least one
  // number is above zero.
  auto count = [](long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text;
  if (directories > 0) text = count(directories, "directory", "directories");
  if (directories > 0 && files > 0) text += " and ";
  if (files > 0) text += count(files, "file", "files");
  return text + ((directories + files) == 1 ? " was left out" : " were left out");
}

// Brings the window up to date with what an action did.
void ApplyResult(Screen& screen, Window& window, const TagLists& lists,
                 const ActionResult& result) {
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
}

// Says what an action could not do: a directory unread, entries left out of a full list.
void ReportResult(const ShowMessageFunction& show_message, const TagLists& lists,
                  const ActionResult& result) {
  if (result.error.Failed()) {
    show_message("The Directory Cannot be Read!", PathEnd(result.error.file, kMessageWidth),
                 "Error " + std::to_string(result.error.code) + ": " + result.error.message);
  }
  if (result.directories_left_out > 0 || result.files_left_out > 0) {
    show_message("The List is Full!", PathEnd(lists.CurrentDir(), kMessageWidth),
                 LeftOutText(result.directories_left_out, result.files_left_out));
  }
}

// The entry highlighted in the list that had the focus last, whole: a tagged file with its
// directory; blank for the list's own texts.
std::string HighlightedName(const Window& window, const TagLists& lists, int list) {
  const long choice = window.Choice(list);
  if (choice <= 0) return "";
  std::string name;
  if (list == tag_field::kTaggedList) {
    if (choice > lists.TaggedList.Count()) return "";
    const TaggedEntry& entry = lists.TaggedList[choice];
    name = entry.TagDir + entry.TagName;
  } else {
    const Queue<std::string>& queue = list == tag_field::kDirList ? lists.DirList : lists.FileList;
    if (choice > queue.Count()) return "";
    name = queue[choice];
    if (name == kNoMatchText || name == kSearchingText) return "";
  }
  return PathEnd(name, kHighlightedNameWidth);
}

void ShowHighlightedName(Window& window, int& last_list) {
  const int focus = window.Focus();
  if (focus == tag_field::kDirList || focus == tag_field::kFileList ||
      focus == tag_field::kTaggedList)
    last_list = focus;
  window.Display(tag_field::kHighlightedName);
}

// The next completed field; after every key and click the whole name of the highlighted entry
// is brought up to date, since moving a highlight completes nothing.
AcceptResult NextCompleted(Screen& screen, Window& window, int& last_list) {
  for (;;) {
    const std::optional<AcceptResult> done = window.AcceptEvent(screen.WaitInput());
    if (!window.IsOpen()) return {};
    ShowHighlightedName(window, last_list);
    if (done) return *done;
  }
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

  auto name_row = [](const std::string& name, std::string& scratch) {
    scratch = TagLists::NameRow(name);
    return std::string_view(scratch);
  };
  QueueList<std::string> directories(lists.DirList, name_row);
  QueueList<std::string> files(lists.FileList, name_row);
  TaggedRows tagged(lists);
  window.Bind(tag_field::kTitle, BindText(title));
  window.Bind(tag_field::kMask, BindText(mask));
  window.Bind(tag_field::kDirectory,
              TextBinding{[&] { return lists.DirectoryShown(); }, [](std::string_view) {}});
  window.Bind(tag_field::kDirList, directories);
  window.Bind(tag_field::kFileList, files);
  window.Bind(tag_field::kTaggedList, tagged);
  int last_list = tag_field::kFileList;
  window.Bind(tag_field::kHighlightedName,
              TextBinding{[&] { return HighlightedName(window, lists, last_list); },
                          [](std::string_view) {}});

  window.Open();
  mask = kTagFileMask;
  window.Disable(tag_field::kMask);

  ActionResult result = lists.Open();
  ApplyResult(screen, window, lists, result);
  if (!result.ended) ShowHighlightedName(window, last_list);
  ReportResult(show_message, lists, result);
  while (!result.ended) {
    const AcceptResult accepted = NextCompleted(screen, window, last_list);
    if (accepted.field == 0) {
      if (!window.IsOpen()) break;
      continue;
    }
    lists.DirChoice = window.Choice(tag_field::kDirList);
    lists.FileChoice = window.Choice(tag_field::kFileList);
    lists.TaggedChoice = window.Choice(tag_field::kTaggedList);
    const bool on_directories = window.Focus() == tag_field::kDirList;
    result = lists.ActOnField(accepted.field, accepted.key, on_directories);
    ApplyResult(screen, window, lists, result);
    if (!result.ended) ShowHighlightedName(window, last_list);
    if (!result.ended) ReportResult(show_message, lists, result);
  }
  window.Close();
}

}  // namespace quillet
