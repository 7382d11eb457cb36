/*
 * Builds ItemSpec values for the kinds of window item and reads the markup in their captions. A
 * builder sets what its kind needs and leaves the rest at ItemSpec's defaults. CaptionText and
 * HotKeyPosition must agree on "&" and "|", because HotKey uses the position from one as an index
 * into the text from the other.
 */
#include "platform/window_spec.h"

#include "platform/fixed_text.h"

namespace quillet {

FieldColours FieldColours::Resolved() const {
  FieldColours c = *this;
  // `selected` is settled first because selected_hot falls back on it below; the other way round,
  // selected_hot could stay 0. A value of 0 means "not given", so black on black can't be asked
  // for.
  if (c.selected.value == 0) c.selected = c.normal.Inverse();
  if (c.disabled.value == 0) c.disabled = c.normal;
  if (c.hot.value == 0) c.hot = c.normal;
  if (c.selected_hot.value == 0) c.selected_hot = c.selected;
  return c;
}

namespace item {

ItemSpec Text(int row, int column, std::string text, std::uint8_t colour, int rows) {
  ItemSpec s;
  s.kind = ItemKind::kText;
  s.row = row;
  s.column = column;
  s.text = std::move(text);
  s.height = rows;
  s.colours = FieldColours(colour);
  return s;
}

ItemSpec Prompt(int row, int column, std::string text, FieldColours colours) {
  ItemSpec s;
  s.kind = ItemKind::kPrompt;
  s.row = row;
  s.column = column;
  s.text = std::move(text);
  s.colours = colours;
  return s;
}

ItemSpec Entry(int row, int column, int width, FieldColours colours) {
  ItemSpec s;
  s.kind = ItemKind::kEntry;
  s.row = row;
  s.column = column;
  s.width = width;
  s.colours = colours;
  return s;
}

ItemSpec Display(int row, int column, int width, FieldColours colours) {
  // Starts as an entry of the same size, then changes the kind and gives up the focus.
  ItemSpec s = Entry(row, column, width, colours);
  s.kind = ItemKind::kDisplay;
  s.focusable = false;
  return s;
}

ItemSpec CheckBox(int row, int column, std::string caption, FieldColours colours) {
  ItemSpec s;
  s.kind = ItemKind::kCheckBox;
  s.row = row;
  s.column = column;
  s.text = std::move(caption);
  s.colours = colours;
  return s;
}

ItemSpec RadioGroup(int row, int column, std::vector<RadioSpec> radios, FieldColours colours) {
  ItemSpec s;
  s.kind = ItemKind::kRadioGroup;
  s.row = row;
  s.column = column;
  s.radios = std::move(radios);
  s.colours = colours;
  return s;
}

ItemSpec Button(int row, int column, std::string caption, FieldColours colours, KeyCode key) {
  ItemSpec s;
  s.kind = ItemKind::kButton;
  s.row = row;
  s.column = column;
  s.text = std::move(caption);
  s.colours = colours;
  s.key = key;
  return s;
}

ItemSpec List(int row, int column, int rows, int columns, FieldColours colours) {
  ItemSpec s;
  s.kind = ItemKind::kList;
  s.row = row;
  s.column = column;
  s.height = rows;
  s.width = columns;
  s.colours = colours;
  return s;
}

ItemSpec Box(int row, int column, int rows, int columns, std::uint8_t colour) {
  ItemSpec s;
  s.kind = ItemKind::kBox;
  s.row = row;
  s.column = column;
  s.height = rows;
  s.width = columns;
  s.colours = FieldColours(colour);
  return s;
}

}  // namespace item

std::string CaptionText(std::string_view caption) {
  std::string shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const char c = caption[i];
    if (c == '|') break;
    // Drops an "&" that has a character after it, but keeps one that ends the caption: "Save &" is
    // shown whole.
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
    // `shown` counts the characters before the "&", which is where the next one lands: "E&xit"
    // gives 1. An "&" right before "|" marks nothing, as the shown text ends there.
    if (c == '&' && i + 1 < caption.size()) return caption[i + 1] == '|' ? -1 : shown;
    ++shown;
  }
  return -1;
}

// For "E&xit" the position is 1, the shown text "Exit", and the result 'X'.
char HotKey(std::string_view caption) {
  const int at = HotKeyPosition(caption);
  if (at < 0) return 0;
  return UpperAscii(CaptionText(caption)[static_cast<std::size_t>(at)]);
}

}  // namespace quillet
