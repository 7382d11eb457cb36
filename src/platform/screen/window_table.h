// A window as data: its size, place, colour, stretch row and items in order. The window layer
// (window_layer.h) reads these tables; no window draws itself.
//
// Rows and columns are 1-based within the window. Fields are the items that are not texts,
// prompts or boxes; a prompt belongs to the field after it. A table gives every field an id
// (`WithId`), or none, and then its fields are numbered 1, 2, ... in item order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/keys.h"

namespace quillet {

// A PC text attribute: background in the high nibble, foreground in the low nibble.
struct Attribute {
  std::uint8_t value = 0x07;
  constexpr Attribute() = default;
  constexpr Attribute(std::uint8_t v) : value(v) {}  // NOLINT: attributes are written as bytes
  constexpr std::uint8_t Foreground() const { return value & 0x0F; }
  constexpr std::uint8_t Background() const { return (value >> 4) & 0x0F; }
  // Foreground and background swapped: the highlight of a field given only one colour.
  constexpr Attribute Inverse() const {
    return Attribute(static_cast<std::uint8_t>((Foreground() << 4) | Background()));
  }
  // The foreground's intensity bit set; an already bright foreground gets a bright background.
  constexpr Attribute Bright() const {
    if ((value & 0x08) == 0) return Attribute(static_cast<std::uint8_t>(value | 0x08));
    return Attribute(static_cast<std::uint8_t>(value | 0x80));
  }
  friend constexpr bool operator==(Attribute, Attribute) = default;
};

// The colours of a field's states. A colour left 0 takes its default: selected = the
// inverse of normal, disabled = normal, hot = normal, selected hot = selected, focused
// highlight = selected made bright.
struct FieldColours {
  Attribute normal{0};
  Attribute selected{0};           // the field has the focus (a list: its highlighted row)
  Attribute disabled{0};           // the field (and its prompt) is disabled
  Attribute hot{0};                // the hot-key letter
  Attribute selected_hot{0};       // the hot-key letter while the field has the focus
  Attribute focused_highlight{0};  // a list: its highlighted row while the list has the focus
  constexpr FieldColours() = default;
  constexpr FieldColours(std::uint8_t n, std::uint8_t s = 0, std::uint8_t d = 0, std::uint8_t h = 0,
                         std::uint8_t sh = 0, std::uint8_t fh = 0)
      : normal(n), selected(s), disabled(d), hot(h), selected_hot(sh), focused_highlight(fh) {}
  // The same colours with every default filled in.
  FieldColours Resolved() const;
};

enum class ItemKind {
  kText,        // fixed text, repeated on each of `height` rows
  kPrompt,      // text with an optional "&" hot key; belongs to the field after it
  kEntry,       // editable text, `width` wide
  kDisplay,     // shows a variable, `width` wide, never takes the focus
  kCheckBox,    // "[X] caption", bound to a byte (1 = checked)
  kRadioGroup,  // radios at their own places; picking one stores its text
  kButton,      // caption with "&" hot key; "|" ends the caption
  kList,        // `height` rows by `width` columns over a ListSource, scroll bars inside
  kBox,         // a single-line frame of `height` rows by `width` columns
};

struct RadioItem {
  std::string text;  // caption, with an optional "&"; picking stores it without the "&"
  int row = 0, column = 0;
};

struct WindowItem {
  ItemKind kind = ItemKind::kText;
  int row = 1, column = 1;
  std::string text;          // text, prompt, check box and button captions
  int width = 0;             // entry, display, list, box columns (0 for texts: their length)
  int height = 1;            // list and box rows; a text is repeated on this many rows
  FieldColours colours;      // 0 = the window's colour
  KeyCode key = key::kNone;  // a button: one more key that presses it (Enter, Esc, grey plus...)
  std::vector<RadioItem> radios;
  bool vertical_bar = false;    // a list: a scroll bar in its last column
  bool horizontal_bar = false;  // a list: a scroll bar on its last row
  int entry_width = 0;          // a list: widest entry, the horizontal scroll range; an
                                // entry: the longest text typed, when wider than it is shown
  bool immediate = false;       // a list: every move of the highlight completes it
  bool marks_focus = false;     // a radio group: "\x10" before the focused radio, the one
                                // Enter picks, while the group has the focus
  bool type_ahead = false;      // a list: a letter or digit moves to the next entry it starts;
                                // a radio group: a letter to the next radio it starts
  bool focusable = true;        // false for a field that shows but never takes the focus
  int id = 0;                   // a field's id; 0 = numbered in item order

  // This item as the field with id `field_id` (above 0, once in its table).
  WindowItem WithId(int field_id) const {
    WindowItem same = *this;
    same.id = field_id;
    return same;
  }
};

struct WindowTable {
  int rows = 25, columns = 80;
  int row = 0, column = 0;  // screen place of the top left corner; 0, 0 = centred
  Attribute colour{0x07};
  // Items from this row on move with the display's size: down on more than 25 lines, and up
  // on fewer when the window would otherwise reach below the display. 0 = a fixed size.
  int stretch_row = 0;
  // Where names are typed, a letter in the wrong place must not print or end anything: a
  // letter alone then presses no button, and hot keys take Alt.
  bool hot_keys_need_alt = false;
  std::vector<WindowItem> items;
};

// Item builders, so a window table reads like its layout.
namespace item {
WindowItem Text(int row, int column, std::string text, std::uint8_t colour, int rows = 1);
WindowItem Prompt(int row, int column, std::string text, FieldColours colours = {});
WindowItem Entry(int row, int column, int width, FieldColours colours = {});
WindowItem Display(int row, int column, int width, FieldColours colours = {});
WindowItem CheckBox(int row, int column, std::string caption, FieldColours colours = {});
WindowItem RadioGroup(int row, int column, std::vector<RadioItem> radios,
                      FieldColours colours = {});
WindowItem Button(int row, int column, std::string caption, FieldColours colours = {},
                  KeyCode key = key::kNone);
WindowItem List(int row, int column, int rows, int columns, FieldColours colours = {});
WindowItem Box(int row, int column, int rows, int columns, std::uint8_t colour);
}  // namespace item

// The kind's name as error messages give it ("check box").
std::string_view ItemKindName(ItemKind kind);

// A caption as shown: without "&", and cut at a "|".
std::string CaptionText(std::string_view caption);
// The hot-key letter of a caption, upper-cased; 0 when it has none.
char HotKey(std::string_view caption);
// 0-based position of the hot-key letter in the shown caption; -1 when none.
int HotKeyPosition(std::string_view caption);

}  // namespace quillet
