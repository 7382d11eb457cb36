/*
 * Builds window items as plain data, fills in the colours a field leaves at 0, and parses the "&"
 * and "|" marks of captions. The builders share At for the kind, place and colours, then set what
 * their kind adds; the rest keeps the defaults of WindowItem. CaptionText and HotKeyPosition walk
 * a caption by the same rules, so that the position indexes the shown text.
 */
#include "platform/screen/window_table.h"

#include "platform/base/fixed_text.h"

namespace quillet {

FieldColours FieldColours::Resolved() const {
  FieldColours c = *this;
  // Selected must be settled first, because the selected hot and focused highlight colours derive
  // from it. With only normal 0x17 given, selected becomes 0x71 and the focused highlight 0x79.
  // Normal itself is taken as it stands, even when 0.
  if (c.selected.value == 0) c.selected = c.normal.Inverse();
  if (c.disabled.value == 0) c.disabled = c.normal;
  if (c.hot.value == 0) c.hot = c.normal;
  if (c.selected_hot.value == 0) c.selected_hot = c.selected;
  if (c.focused_highlight.value == 0) c.focused_highlight = c.selected.Bright();
  return c;
}

namespace item {

namespace {
WindowItem At(ItemKind kind, int row, int column, FieldColours colours) {
  WindowItem s;
  s.kind = kind;
  s.row = row;
  s.column = column;
  s.colours = colours;
  return s;
}
}  // namespace

WindowItem Text(int row, int column, std::string text, std::uint8_t colour, int rows) {
  // The single colour becomes normal; the other states stay 0, to be derived by Resolved.
  WindowItem s = At(ItemKind::kText, row, column, FieldColours(colour));
  s.text = std::move(text);
  s.height = rows;
  return s;
}

WindowItem Prompt(int row, int column, std::string text, FieldColours colours) {
  WindowItem s = At(ItemKind::kPrompt, row, column, colours);
  s.text = std::move(text);
  return s;
}

WindowItem Entry(int row, int column, int width, FieldColours colours) {
  WindowItem s = At(ItemKind::kEntry, row, column, colours);
  s.width = width;
  return s;
}

WindowItem Display(int row, int column, int width, FieldColours colours) {
  WindowItem s = At(ItemKind::kDisplay, row, column, colours);
  s.width = width;
  // FieldUnit::TakesFocus returns this flag unless a kind overrides it.
  s.focusable = false;
  return s;
}

WindowItem CheckBox(int row, int column, std::string caption, FieldColours colours) {
  WindowItem s = At(ItemKind::kCheckBox, row, column, colours);
  s.text = std::move(caption);
  return s;
}

WindowItem RadioGroup(int row, int column, std::vector<RadioItem> radios, FieldColours colours) {
  WindowItem s = At(ItemKind::kRadioGroup, row, column, colours);
  s.radios = std::move(radios);
  return s;
}

WindowItem Button(int row, int column, std::string caption, FieldColours colours, KeyCode key) {
  WindowItem s = At(ItemKind::kButton, row, column, colours);
  s.text = std::move(caption);
  s.key = key;
  return s;
}

WindowItem List(int row, int column, int rows, int columns, FieldColours colours) {
  WindowItem s = At(ItemKind::kList, row, column, colours);
  s.height = rows;
  s.width = columns;
  return s;
}

WindowItem Box(int row, int column, int rows, int columns, std::uint8_t colour) {
  WindowItem s = At(ItemKind::kBox, row, column, FieldColours(colour));
  s.height = rows;
  s.width = columns;
  return s;
}

}  // namespace item

std::string_view ItemKindName(ItemKind kind) {
  // In the order of ItemKind.
  static constexpr std::string_view kNames[] = {
      "text", "prompt", "entry", "display", "check box", "radio group", "button", "list", "box"};
  return kNames[static_cast<std::size_t>(kind)];
}

std::string CaptionText(std::string_view caption) {
  std::string shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const char c = caption[i];
    if (c == '|') break;
    // The mark is dropped only when something follows it: "A&" is shown with its "&".
    if (c == '&' && i + 1 < caption.size()) continue;
    shown.push_back(c);
  }
  return shown;
}

int HotKeyPosition(std::string_view caption) {
  int shown = 0;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const char c = caption[i];
    if (c == '|') break;
    // Counts only shown characters: "Sa&ve|x" gives 2, the "v" of "Save". In "Save&|" the mark
    // stands before the cut, so there is no letter to point at and the result is -1.
    if (c == '&' && i + 1 < caption.size()) return caption[i + 1] == '|' ? -1 : shown;
    ++shown;
  }
  return -1;
}

char HotKey(std::string_view caption) {
  const int at = HotKeyPosition(caption);
  if (at < 0) return 0;
  return UpperAscii(CaptionText(caption)[static_cast<std::size_t>(at)]);
}

}  // namespace quillet
