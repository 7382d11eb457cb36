/*
 * Draws a window described by a table onto the screen's cell grid, and turns keys and mouse events
 * into results for the caller. The constructor numbers the fields from 1, with 0 for none, and
 * Layout places the items; Open then paints the window and Accept runs the input loop until a
 * handler completes a field. Item positions count from 1 inside the window, and Put is where they
 * become screen cells. A focused entry is edited in its own buffer, which reaches the bound text
 * when LeaveEntry runs. Paint keeps the cells it covers so that Unpaint can put them back.
 */
#include "platform/window_layer.h"

#include <algorithm>

#include "platform/screen.h"

namespace quillet {

namespace {

// Code page 437 glyphs of the frames and scroll bars.
constexpr std::uint8_t kArrowUp = 0x1E, kArrowDown = 0x1F, kArrowLeft = 0x11, kArrowRight = 0x10;
constexpr std::uint8_t kTrack = 0xB0, kThumb = 0xDB, kRadioMark = 0x07;
constexpr std::uint8_t kBoxTopLeft = 0xDA, kBoxTopRight = 0xBF, kBoxBottomLeft = 0xC0;
constexpr std::uint8_t kBoxBottomRight = 0xD9, kBoxHorizontal = 0xC4, kBoxVertical = 0xB3;
constexpr int kWheelStep = 3;

// Whatever passes here gets a field number, in table order. A display field is numbered too,
// although CanFocus refuses it.
bool IsField(ItemKind kind) {
  return kind != ItemKind::kText && kind != ItemKind::kPrompt && kind != ItemKind::kBox;
}

// The test is strict at the top: an item on row 5 with height 4 spans rows 6 to 8 but not 5.
// Layout moves an item that starts on the row and stretches one that merely reaches it.
bool Spans(const WindowItem& item, int row) {
  return item.row < row && item.row + item.height - 1 >= row;
}

std::string CheckBoxText(bool checked, std::string_view caption) {
  return std::string(checked ? "[X] " : "[ ] ") + CaptionText(caption);
}

// The mark replaces the blank at index 1, so picked and unpicked texts have the same length and
// the caption starts at index 4 in both.
std::string RadioText(bool picked, std::string_view caption) {
  std::string shown = "( ) " + CaptionText(caption);
  if (picked) shown[1] = static_cast<char>(kRadioMark);
  return shown;
}

constexpr int kMarkWidth = 4;  // "[X] " and "( ) " before a caption

}  // namespace

// Fields refer to items by index. Layout later replaces items_ with a fresh copy of the table's
// items in the same order, so those indexes and prompt_of_ stay valid.
Window::Window(Screen& screen, WindowTable table) : screen_(screen), spec_(std::move(table)) {
  items_ = spec_.items;
  prompt_of_.assign(items_.size(), 0);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!IsField(items_[i].kind)) continue;
    Field f;
    f.item = static_cast<int>(i);
    fields_.push_back(std::move(f));
  }
  // A prompt belongs to the next field in item order.
  int next_field = 0;
  // Walking backwards means the nearest following field is already known when a prompt is reached.
  // For prompt, entry, prompt, button the prompts get fields 1 and 2; a prompt after the last
  // field keeps 0. The test comes before the decrement, so an empty table never indexes items_.
  for (std::size_t i = items_.size(); i-- > 0;) {
    if (IsField(items_[i].kind)) {
      next_field = 0;
      for (std::size_t n = 0; n < fields_.size(); ++n) {
        if (fields_[n].item == static_cast<int>(i)) next_field = static_cast<int>(n) + 1;
      }
    } else if (items_[i].kind == ItemKind::kPrompt) {
      prompt_of_[i] = next_field;
    }
  }
  Layout();
}

Window::~Window() {
  // Closing may still send typed text to its setter, so what the bindings use must outlive an open
  // window.
  Close();
}

// Returning nullptr for 0 and for numbers out of range lets callers pass focus_ or a hit result
// without testing it first.
Window::Field* Window::FieldAt(int field) {
  if (field < 1 || field > FieldCount()) return nullptr;
  return &fields_[static_cast<std::size_t>(field - 1)];
}

const Window::Field* Window::FieldAt(int field) const {
  if (field < 1 || field > FieldCount()) return nullptr;
  return &fields_[static_cast<std::size_t>(field - 1)];
}

// A binding for another kind of field, or for a number that does not exist, is ignored without
// notice. For a radio group the text is the caption of the picked button.
void Window::Bind(int field, TextBinding text) {
  Field* f = FieldAt(field);
  if (!f) return;
  const ItemKind kind = ItemOf(*f).kind;
  if (kind == ItemKind::kEntry || kind == ItemKind::kDisplay || kind == ItemKind::kRadioGroup) {
    f->text = std::move(text);
  }
}

// The flag's address is kept, not its value: it must stay alive as long as the window may draw or
// toggle it.
void Window::Bind(int field, std::uint8_t& flag) {
  Field* f = FieldAt(field);
  if (f && ItemOf(*f).kind == ItemKind::kCheckBox) f->flag = &flag;
}

// The list is held by address as well, and is asked for its count and rows again at each drawing.
void Window::Bind(int field, const ListSource& list) {
  Field* f = FieldAt(field);
  if (f && ItemOf(*f).kind == ItemKind::kList) f->list = &list;
}

// Starts from the table each time, so repeated calls do not add up the growth. On a display 10
// lines taller than kMinRows with stretch_row 5, a list on row 3 of height 6 grows to height 16
// and a button on row 10 moves to row 20.
void Window::Layout() {
  const int lines = screen_.DisplayLines();
  const int grow = spec_.stretch_row > 0 ? std::max(0, lines - CellGrid::kMinRows) : 0;
  rows_ = spec_.rows + grow;
  columns_ = spec_.columns;
  items_ = spec_.items;
  if (grow > 0) {
    const int from = spec_.stretch_row;
    for (WindowItem& item : items_) {
      // Radio buttons carry rows of their own and must move one by one. Row 0, which means the
      // group's row, stays 0 because stretch_row is above 0 here.
      for (RadioItem& radio : item.radios) {
        if (radio.row >= from) radio.row += grow;
      }
      if (item.row >= from) {
        item.row += grow;
      } else if (Spans(item, from) &&
                 (item.kind == ItemKind::kList || item.kind == ItemKind::kText ||
                  item.kind == ItemKind::kBox)) {
        item.height += grow;
      }
    }
  }
  // A row or column of 0 in the table means centred: 10 rows on 25 lines give (25 - 10) / 2 + 1 =
  // 8. The lower bound of 1 keeps the first row on the screen when the window is taller than the
  // display.
  top_ = spec_.row > 0 ? spec_.row : std::max(1, (lines - rows_) / 2 + 1);
  left_ = spec_.column > 0 ? spec_.column : std::max(1, (CellGrid::kColumns - columns_) / 2 + 1);
}

// The covered cells must be saved before the fill overwrites them. Unpaint has to come between two
// calls, or the second would save the window's own cells as the background.
void Window::Paint() {
  Layout();
  const CellGrid& grid = screen_.Grid();
  beneath_top_ = top_;
  // Rows below the grid are not saved: with 25 grid rows, a window of 10 rows at row 20 keeps 6.
  beneath_rows_ = std::max(0, std::min(rows_, grid.Rows() - top_ + 1));
  beneath_.clear();
  for (int r = 0; r < beneath_rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      const int column = left_ + c;
      // A column off the grid still gets a placeholder, so that beneath_ holds exactly columns_
      // cells a row and Unpaint can walk it with one running index.
      beneath_.push_back(grid.Contains(top_ + r, column) ? grid.At(top_ + r, column) : Cell{});
    }
  }
  const Attribute fill = ItemColour(spec_.colour);
  for (int r = 1; r <= rows_; ++r) {
    for (int c = 1; c <= columns_; ++c) Put(r, c, ' ', fill);
  }
  // Table order is drawing order: where items overlap, the later one wins.
  for (std::size_t i = 0; i < items_.size(); ++i) DrawItem(i);
  UpdateCursor();
}

// The index k advances for cells off the grid too, matching the placeholders Paint stored. With
// beneath_rows_ back at 0, a second call restores nothing.
void Window::Unpaint() {
  std::size_t k = 0;
  for (int r = 0; r < beneath_rows_; ++r) {
    for (int c = 0; c < columns_; ++c, ++k) {
      const int row = beneath_top_ + r, column = left_ + c;
      if (screen_.Grid().Contains(row, column)) screen_.CellAt(row, column) = beneath_[k];
    }
  }
  beneath_.clear();
  beneath_rows_ = 0;
}

// Opening enables every field and drops a pending focus request, so Disable has to be called after
// it to count. Highlights and list positions stay as they were.
void Window::Open() {
  if (open_) return;
  for (Field& f : fields_) f.enabled = true;
  screen_.SetLastKey(key::kNone);
  passing_ = false;
  pass_.clear();
  pass_done_ = false;
  next_focus_ = 0;
  focus_ = NextFocus(0, 1);
  // The first focus does not go through SetFocus, so the edit buffer is loaded here; a focused
  // entry is drawn from that buffer and not from its binding.
  if (Field* f = FieldAt(focus_); f && ItemOf(*f).kind == ItemKind::kEntry) {
    f->edit = f->text.get ? std::string(Clipped(f->text.get())) : std::string();
    f->cursor = 0;
    f->edited = false;
  }
  // This must be set before Paint, because DrawItem and DrawField do nothing while the window is
  // closed.
  open_ = true;
  Paint();
  screen_.OpenWindow(*this);
}

void Window::Close() {
  if (!open_) return;
  // Typed text is stored first, while focus_ still names its entry and the window is still open.
  LeaveEntry();
  screen_.CloseWindow(*this);
  open_ = false;
  screen_.SetCursor(0, 0);
}

Attribute Window::ItemColour(Attribute colour) const {
  return screen_.DrawnColour(colour);
}

// Clips twice, to the window and then to the grid, so an item that is too wide is cut at the
// window's edge. In a window whose top is 8, row 1 lands on screen row 8. The colour is stored as
// given; callers pass it through ItemColour first.
void Window::Put(int row, int column, std::uint8_t ch, Attribute colour) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
  const int r = top_ + row - 1, c = left_ + column - 1;
  if (!screen_.Grid().Contains(r, c)) return;
  screen_.CellAt(r, c) = Cell{ch, colour.value};
}

// A negative width writes the text as it is. Otherwise exactly that many cells are written, cut or
// filled with blanks: "AB" in width 4 also clears two cells left over from a longer value.
void Window::PutText(int row, int column, std::string_view text, Attribute colour, int width) {
  const int n = width < 0 ? static_cast<int>(text.size()) : width;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t ch =
        i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : ' ';
    Put(row, column + i, ch, colour);
  }
}

namespace {

struct StateColours {
  Attribute text, hot;
};

FieldColours ColoursOf(const WindowItem& item, Attribute window) {
  FieldColours c = item.colours;
  // A normal colour of 0 counts as not given. The window's colour is filled in before Resolved
  // runs, so that Resolved works from it.
  if (c.normal.value == 0) c.normal = window;
  return c.Resolved();
}

// Disabled wins over focused, and its hot letter takes the same colour as the rest of the text.
StateColours StateOf(const FieldColours& c, bool enabled, bool focused) {
  if (!enabled) return {c.disabled, c.disabled};
  if (focused) return {c.selected, c.selected_hot};
  return {c.normal, c.hot};
}

}  // namespace

void Window::DrawItem(std::size_t index) {
  if (!open_) return;
  const WindowItem& item = items_[index];
  const FieldColours colours = ColoursOf(item, spec_.colour);
  switch (item.kind) {
    case ItemKind::kText:
      // The same text is repeated on each row of the item, so a text that Layout stretches fills
      // its added rows with copies.
      for (int r = 0; r < item.height; ++r)
        PutText(item.row + r, item.column, item.text, ItemColour(colours.normal));
      return;
    case ItemKind::kPrompt: {
      // A prompt takes its enabled look from the field it belongs to, which is why Disable and
      // Enable redraw prompts. Without an owner it is drawn as enabled.
      const Field* owner = FieldAt(prompt_of_[index]);
      const StateColours state = StateOf(colours, owner == nullptr || owner->enabled, false);
      const std::string shown = CaptionText(item.text);
      const int hot = HotKeyPosition(item.text);
      for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        Put(item.row, item.column + i,
            static_cast<std::uint8_t>(shown[static_cast<std::size_t>(i)]),
            ItemColour(i == hot ? state.hot : state.text));
      }
      return;
    }
    case ItemKind::kBox: {
      const Attribute c = ItemColour(colours.normal);
      // Both edges are inclusive: column 2 with width 10 puts the right side in column 11, and the
      // horizontal runs fill 3 to 10 between the corners.
      const int bottom = item.row + item.height - 1, right = item.column + item.width - 1;
      for (int col = item.column + 1; col < right; ++col) {
        Put(item.row, col, kBoxHorizontal, c);
        Put(bottom, col, kBoxHorizontal, c);
      }
      for (int row = item.row + 1; row < bottom; ++row) {
        Put(row, item.column, kBoxVertical, c);
        Put(row, right, kBoxVertical, c);
      }
      Put(item.row, item.column, kBoxTopLeft, c);
      Put(item.row, right, kBoxTopRight, c);
      Put(bottom, item.column, kBoxBottomLeft, c);
      Put(bottom, right, kBoxBottomRight, c);
      return;
    }
    default:
      // Fields are drawn by number, since colour and contents depend on the field's state, so the
      // item index is turned back into a field number here.
      for (int n = 0; n < FieldCount(); ++n) {
        if (fields_[static_cast<std::size_t>(n)].item == static_cast<int>(index)) DrawField(n + 1);
      }
  }
}

// Focus is judged by comparing with focus_, so a change of focus has to set focus_ before it
// redraws either field.
void Window::DrawField(int field) {
  Field* f = FieldAt(field);
  if (!open_ || !f) return;
  const WindowItem& item = ItemOf(*f);
  const FieldColours colours = ColoursOf(item, spec_.colour);
  const bool focused = field == focus_;
  const StateColours state = StateOf(colours, f->enabled, focused);
  auto caption = [&](int column, std::string_view shown, int hot, Attribute text,
                     Attribute hot_colour) {
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
      Put(item.row, column + i, static_cast<std::uint8_t>(shown[static_cast<std::size_t>(i)]),
          ItemColour(i == hot ? hot_colour : text));
    }
  };
  switch (item.kind) {
    case ItemKind::kEntry:
    case ItemKind::kDisplay: {
      // While an entry has the focus its binding may still hold the old text, so the edit buffer
      // is what is shown.
      const std::string value = (item.kind == ItemKind::kEntry && focused)
                                    ? f->edit
                                    : (f->text.get ? f->text.get() : std::string());
      // A focused entry longer than its width shows the part around the cursor.
      if (!focused) f->column_offset = 0;
      // The offset is limited to the text's length because substr throws when it starts past the
      // end.
      const std::size_t from = std::min(value.size(), static_cast<std::size_t>(f->column_offset));
      PutText(item.row, item.column, std::string_view(value).substr(from), ItemColour(state.text),
              item.width);
      return;
    }
    case ItemKind::kCheckBox: {
      const int hot = HotKeyPosition(item.text);
      // The hot position counts within the caption and moves right past the four cells of the
      // mark: position 0 becomes 4. A missing hot key stays at -1; adding 4 would colour the blank
      // before the caption.
      caption(item.column, CheckBoxText(f->flag && *f->flag != 0, item.text),
              hot < 0 ? -1 : hot + kMarkWidth, state.text, state.hot);
      return;
    }
    case ItemKind::kRadioGroup: {
      const std::string value = f->text.get ? std::string(Clipped(f->text.get())) : std::string();
      for (std::size_t k = 0; k < item.radios.size(); ++k) {
        const RadioItem& radio = item.radios[k];
        // The picked button is the one whose caption equals the bound text, and an empty text
        // picks none. f->radio is separate: it is where the keyboard stands inside the group.
        const bool picked = !value.empty() && value == CaptionText(radio.text);
        const StateColours rs =
            StateOf(colours, f->enabled, focused && f->radio == static_cast<int>(k));
        const int hot = HotKeyPosition(radio.text);
        const int row = radio.row > 0 ? radio.row : item.row;
        const std::string shown = RadioText(picked, radio.text);
        for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
          Put(row, radio.column + i, static_cast<std::uint8_t>(shown[static_cast<std::size_t>(i)]),
              ItemColour(hot >= 0 && i == hot + kMarkWidth ? rs.hot : rs.text));
        }
      }
      return;
    }
    case ItemKind::kButton:
      caption(item.column, CaptionText(item.text), HotKeyPosition(item.text), state.text,
              state.hot);
      return;
    case ItemKind::kList:
      DrawList(*f, item);
      return;
    default:
      return;
  }
}

int Window::ListTextRows(const WindowItem& item) const {
  // The horizontal bar takes the list's last row. At least one text row remains, so paging and
  // scrolling have a size above 0.
  return std::max(1, item.height - (item.horizontal_bar ? 1 : 0));
}

int Window::ListTextColumns(const WindowItem& item) const {
  return std::max(1, item.width - (item.vertical_bar ? 1 : 0));
}

// Brings highlight and top back into range after a move or a change of the list. With 10 rows and
// top 1, highlight 15 gives top 6, showing 6 to 15. If a list shrinks to 12 entries with top at
// 40, highlight ends at 12 at most and top at 3 at most.
void Window::KeepHighlightVisible(Field& f) {
  const WindowItem& item = ItemOf(f);
  const long count = f.list ? f.list->Count() : 0;
  const long rows = ListTextRows(item);
  // An empty list is settled first, since std::clamp must not be given an upper bound below its
  // lower one.
  if (count == 0) {
    f.highlight = 1;
    f.top = 1;
    return;
  }
  f.highlight = std::clamp(f.highlight, 1L, count);
  if (f.highlight < f.top) f.top = f.highlight;
  if (f.highlight >= f.top + rows) f.top = f.highlight - rows + 1;
  f.top = std::clamp(f.top, 1L, std::max(1L, count - rows + 1));
}

void Window::DrawList(Field& f, const WindowItem& item) {
  // The list may have changed since the last drawing, so the position is corrected before rows are
  // read.
  KeepHighlightVisible(f);
  const FieldColours colours = ColoursOf(item, spec_.colour);
  const Attribute normal = ItemColour(f.enabled ? colours.normal : colours.disabled);
  const Attribute highlight = ItemColour(f.enabled ? colours.selected : colours.disabled);
  const long count = f.list ? f.list->Count() : 0;
  const int rows = ListTextRows(item), columns = ListTextColumns(item);
  // Declared outside the loop so that a view into it is still good when the row is put on the
  // screen.
  std::string scratch;
  for (int r = 0; r < rows; ++r) {
    const long position = f.top + r;
    std::string_view text;
    if (position <= count) {
      text = f.list->Row(position, scratch);
      const auto offset = static_cast<std::size_t>(f.column_offset);
      text = offset < text.size() ? text.substr(offset) : std::string_view();
    }
    // The test against count keeps an empty list, whose highlight is 1, from showing a highlighted
    // blank row.
    const Attribute colour = (position == f.highlight && position <= count) ? highlight : normal;
    PutText(item.row + r, item.column, text, colour, columns);
  }
  if (item.vertical_bar) {
    const int column = item.column + item.width - 1;
    for (int r = 0; r < rows; ++r) Put(item.row + r, column, kTrack, normal);
    Put(item.row, column, kArrowUp, normal);
    if (rows > 1) Put(item.row + rows - 1, column, kArrowDown, normal);
    if (rows > 2 && count > 0) {
      const long track = rows - 2;
      // The thumb follows the highlight, not the top row. With 101 entries and 12 rows the track
      // has 10 cells: entry 51 gives 50 * 9 / 100 = 4, and the last entry gives 9, the track's
      // last cell.
      const long at = count > 1 ? (f.highlight - 1) * (track - 1) / (count - 1) : 0;
      Put(item.row + 1 + static_cast<int>(at), column, kThumb, normal);
    }
  }
  if (item.horizontal_bar) {
    const int row = item.row + item.height - 1;
    for (int c = 0; c < columns; ++c) Put(row, item.column + c, kTrack, normal);
    Put(row, item.column, kArrowLeft, normal);
    if (columns > 1) Put(row, item.column + columns - 1, kArrowRight, normal);
    const int range = std::max(0, item.entry_width - columns);
    if (columns > 2) {
      const int track = columns - 2;
      // With entry_width 100 and 40 columns the range is 60 and the track 38: offset 30 gives 30 *
      // 37 / 60 = 18. When the entries fit, the thumb rests at the left.
      const int at = range > 0 ? f.column_offset * (track - 1) / range : 0;
      Put(row, item.column + 1 + at, kThumb, normal);
    }
    // The corner where the two bars meet belongs to neither loop above, so it is blanked
    // separately.
    if (item.vertical_bar) Put(row, item.column + item.width - 1, ' ', normal);
  }
}

// Shows bound values again after the program changed them. A first of 0 or less means every field,
// and a last below first means just the one field.
void Window::Display(int first, int last) {
  if (!open_) return;
  if (first <= 0) {
    first = 1;
    last = FieldCount();
  } else if (last < first) {
    last = first;
  }
  for (int n = first; n <= std::min(last, FieldCount()); ++n) {
    Field* f = FieldAt(n);
    if (n == focus_ && ItemOf(*f).kind == ItemKind::kEntry) {
      // The focused entry is reloaded from its binding: text typed but not yet stored is dropped,
      // and the cursor is pulled back if the new text is shorter.
      f->edit = f->text.get ? std::string(Clipped(f->text.get())) : std::string();
      f->cursor = std::min(f->cursor, static_cast<int>(f->edit.size()));
      f->edited = false;
    }
    DrawField(n);
  }
  UpdateCursor();
}

void Window::Disable(int first, int last) {
  if (last < first) last = first;
  for (int n = std::max(1, first); n <= std::min(last, FieldCount()); ++n) {
    Field* f = FieldAt(n);
    if (!f->enabled) continue;
    // Cleared before the search for a new focus, because NextFocus tries the starting field last
    // and could otherwise return it.
    f->enabled = false;
    if (n == focus_) {
      // Must run while focus_ still names the entry being left.
      LeaveEntry();
      focus_ = NextFocus(n, 1);
      DrawField(focus_);
    }
    DrawField(n);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (prompt_of_[i] == n) DrawItem(i);
    }
  }
  UpdateCursor();
}

void Window::Enable(int first, int last) {
  if (last < first) last = first;
  for (int n = std::max(1, first); n <= std::min(last, FieldCount()); ++n) {
    Field* f = FieldAt(n);
    if (f->enabled) continue;
    f->enabled = true;
    DrawField(n);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (prompt_of_[i] == n) DrawItem(i);
    }
  }
  // When no field could take the focus, focus_ is 0; enabling one gives it the focus, searching
  // from field 1 up.
  if (open_ && !CanFocus(focus_)) SetFocus(NextFocus(0, 1));
}

bool Window::IsEnabled(int field) const {
  const Field* f = FieldAt(field);
  return f && f->enabled;
}

bool Window::CanFocus(int field) const {
  const Field* f = FieldAt(field);
  if (!f || !f->enabled) return false;
  const WindowItem& item = ItemOf(*f);
  return item.focusable && item.kind != ItemKind::kDisplay;
}

// Tries each field once, wrapping at both ends, with the starting field last: from 3 of 4 fields
// with step 1 it tries 4, 1, 2, 3. From 0 it begins at the first field, or at the last with step
// -1. The result is 0 when none can take the focus.
int Window::NextFocus(int from, int step) const {
  const int n = FieldCount();
  if (n == 0) return 0;
  int at = from;
  for (int i = 0; i < n; ++i) {
    at += step;
    if (at > n) at = 1;
    if (at < 1) at = n;
    if (CanFocus(at)) return at;
  }
  return 0;
}

// Hands edited text to the setter and clears the mark, so a second call does not store it again.
// It leaves focus_ alone.
void Window::LeaveEntry() {
  Field* f = FieldAt(focus_);
  if (!f || ItemOf(*f).kind != ItemKind::kEntry || !f->edited) return;
  if (f->text.set) f->text.set(f->edit);
  f->edited = false;
}

void Window::SetFocus(int field) {
  // Returning early keeps the typed text and the cursor when the focused field is chosen again.
  if (field == focus_) return;
  LeaveEntry();
  const int old = focus_;
  // No check of CanFocus is made here: a button's own key may focus a button that Tab passes over,
  // and EnsureFocus moves the focus on at the next Accept.
  focus_ = field;
  if (Field* f = FieldAt(field); f && ItemOf(*f).kind == ItemKind::kEntry) {
    f->edit = f->text.get ? std::string(Clipped(f->text.get())) : std::string();
    f->cursor = 0;
    f->edited = false;
  }
  DrawField(old);
  DrawField(field);
  UpdateCursor();
}

// A field asked for by Select while it could not take the focus gets one more chance here. The
// request is then forgotten, whether or not it could be met.
void Window::EnsureFocus() {
  if (next_focus_ != 0 && CanFocus(next_focus_)) SetFocus(next_focus_);
  next_focus_ = 0;
  if (!CanFocus(focus_)) SetFocus(NextFocus(focus_, 1));
}

void Window::Select(int field, long entry) {
  Field* f = FieldAt(field);
  if (!f) return;
  pass_done_ = false;
  if (ItemOf(*f).kind == ItemKind::kList && entry > 0) {
    // The entry is limited to the list's present length, so the list must be bound and filled
    // first; with an empty list the highlight goes to 1.
    f->highlight = entry;
    KeepHighlightVisible(*f);
    DrawField(field);
  }
  if (open_ && CanFocus(field)) {
    SetFocus(field);
  } else {
    next_focus_ = field;
  }
}

long Window::Choice(int field) const {
  const Field* f = FieldAt(field);
  if (!f || ItemOf(*f).kind != ItemKind::kList || !f->list) return 0;
  const long count = f->list->Count();
  if (count == 0) return 0;
  // The list may have shrunk since it was drawn, so the stored highlight is limited again before
  // it is reported. 0 means there is no choice.
  return std::clamp(f->highlight, 1L, count);
}

long Window::ListTop(int field) const {
  const Field* f = FieldAt(field);
  return f ? f->top : 0;
}

// The row counts from the window's first row, not the screen's.
int Window::FieldRow(int field) const {
  const Field* f = FieldAt(field);
  return f ? ItemOf(*f).row : 0;
}

int Window::FieldColumn(int field) const {
  const Field* f = FieldAt(field);
  return f ? ItemOf(*f).column : 0;
}

// Makes the next Accept calls hand back the enabled value fields one by one without waiting for
// input. With an entry, a button and a check box, two calls return fields 1 and 3. Typed text is
// stored first, so the caller reads current values during the pass.
void Window::StartCompletionPass() {
  pass_.clear();
  for (int n = 1; n <= FieldCount(); ++n) {
    const ItemKind kind = ItemOf(*FieldAt(n)).kind;
    const bool holds_value =
        kind == ItemKind::kEntry || kind == ItemKind::kCheckBox || kind == ItemKind::kRadioGroup;
    if (holds_value && IsEnabled(n)) pass_.push_back(n);
  }
  LeaveEntry();
  passing_ = !pass_.empty();
  pass_done_ = pass_.empty();
}

void Window::UpdateCursor() {
  const Field* f = FieldAt(focus_);
  if (open_ && f && ItemOf(*f).kind == ItemKind::kEntry) {
    const WindowItem& item = ItemOf(*f);
    // The cursor is kept on the entry's shown cells: with offset 5 and cursor 9 it stands on the
    // fifth.
    screen_.SetCursor(
        top_ + item.row - 1,
        left_ + item.column - 1 + std::clamp(f->cursor - f->column_offset, 0, item.width - 1));
  } else {
    screen_.SetCursor(0, 0);
  }
}

bool Window::HasTextField() const {
  for (int n = 1; n <= FieldCount(); ++n) {
    if (ItemOf(*FieldAt(n)).kind == ItemKind::kEntry && CanFocus(n)) return true;
  }
  return false;
}

// Input is read until a handler returns true; other events change the window and the loop goes on.
// A running completion pass is served first, and a closed window gives back an untouched result at
// once.
AcceptResult Window::Accept() {
  AcceptResult result;
  if (passing_) {
    result.field = pass_.front();
    pass_.erase(pass_.begin());
    result.key = screen_.LastKey();
    if (pass_.empty()) {
      passing_ = false;
      pass_done_ = true;
    }
    return result;
  }
  if (!open_) return result;
  // The program may have disabled fields or called Select since the last call, so the focus is
  // settled before waiting.
  EnsureFocus();
  for (;;) {
    const InputEvent event = screen_.WaitInput();
    if (event.kind == InputEvent::Kind::kKey) {
      // Recorded before the key is handled, so a setter that runs during it already finds this key
      // as the last one.
      screen_.SetLastKey(event.key);
      if (HandleKey(event.key, result)) return result;
    } else if (event.kind == InputEvent::Kind::kMouse) {
      if (HandleMouse(event, result)) return result;
    }
    UpdateCursor();
  }
}

// The result is always true, so handlers can return it directly to end Accept. The code stored as
// the last key replaces the raw one: a '+' that HandleKey translated is kept as kGreyPlus.
bool Window::Complete(int field, KeyCode code, AcceptResult& result) {
  result.field = field;
  result.key = code;
  result.choice = Choice(field);
  screen_.SetLastKey(code);
  UpdateCursor();
  return true;
}

bool Window::Press(int field, KeyCode code, AcceptResult& result) {
  SetFocus(field);
  return Complete(field, code, result);
}

bool Window::Toggle(int field, KeyCode code, AcceptResult& result) {
  // Moving the focus first stores the text of an entry being left before the flag changes and the
  // caller gets control.
  SetFocus(field);
  Field* f = FieldAt(field);
  // Nonzero values all count as on, and just 0 or 1 is written back.
  if (f->flag) *f->flag = *f->flag != 0 ? 0 : 1;
  DrawField(field);
  return Complete(field, code, result);
}

bool Window::Pick(int field, int radio, KeyCode code, AcceptResult& result) {
  SetFocus(field);
  Field* f = FieldAt(field);
  const auto& radios = ItemOf(*f).radios;
  if (radio >= 0 && radio < static_cast<int>(radios.size())) {
    f->radio = radio;
    // Stores the caption in the CaptionText form that DrawField compares with, so the new pick
    // shows as marked.
    if (f->text.set) f->text.set(CaptionText(radios[static_cast<std::size_t>(radio)].text));
  }
  DrawField(field);
  return Complete(field, code, result);
}

// The delta may overshoot: highlight 3 with delta -10 ends at 1.
void Window::MoveHighlight(Field& f, long delta) {
  f.highlight += delta;
  KeepHighlightVisible(f);
}

void Window::ScrollHorizontally(Field& f, int delta) {
  const WindowItem& item = ItemOf(f);
  // Entries 100 wide in 40 columns allow offsets 0 to 60, so the last page ends at the entry's
  // end.
  const int range = std::max(0, item.entry_width - ListTextColumns(item));
  f.column_offset = std::clamp(f.column_offset + delta, 0, range);
}

// A key is offered in a fixed order: Tab, the focused field, the buttons' own keys, hot keys, and
// last the general meaning of Enter and Esc. A field that uses a key therefore hides it from the
// later steps.
bool Window::HandleKey(KeyCode code, AcceptResult& result) {
  // This is done just while no entry can take the focus; otherwise these characters must stay
  // typeable.
  if (!HasTextField()) {
    // Terminals seldom tell the keypad's grey keys from the main keyboard's.
    switch (code) {
      case '+':
        code = key::kGreyPlus;
        break;
      case '-':
        code = key::kGreyMinus;
        break;
      case '*':
        code = key::kShiftGreyPlus;
        break;
      case '/':
        code = key::kShiftGreyMinus;
        break;
      default:
        break;
    }
  }
  Field* f = FieldAt(focus_);
  const WindowItem* item = f ? &ItemOf(*f) : nullptr;
  const ItemKind kind = item ? item->kind : ItemKind::kText;

  if (code == key::kTab || code == key::kShiftTab) {
    const int old = focus_;
    // Read before SetFocus, whose LeaveEntry clears the mark. Tab ends Accept when text was
    // changed, and reports the entry that was left, not the new focus.
    const bool edited = kind == ItemKind::kEntry && f->edited;
    const int next = NextFocus(focus_, code == key::kTab ? 1 : -1);
    if (next != 0) SetFocus(next);
    return edited ? Complete(old, code, result) : false;
  }

  switch (kind) {
    case ItemKind::kEntry: {
      std::string& edit = f->edit;
      int& cursor = f->cursor;
      if (code >= 0x20 && code <= 0xFF) {
        // The limit is the larger width: showing 20 cells with entry_width 60 takes 60 characters.
        // A full entry swallows the key.
        if (static_cast<int>(edit.size()) >= std::max(item->width, item->entry_width)) return false;
        edit.insert(static_cast<std::size_t>(cursor), 1, static_cast<char>(code));
        ++cursor;
        f->edited = true;
      } else if (code == key::kBackspace) {
        if (cursor == 0) return false;
        edit.erase(static_cast<std::size_t>(--cursor), 1);
        f->edited = true;
      } else if (code == key::kDelete) {
        if (cursor >= static_cast<int>(edit.size())) return false;
        edit.erase(static_cast<std::size_t>(cursor), 1);
        f->edited = true;
      } else if (code == key::kLeft) {
        cursor = std::max(0, cursor - 1);
      } else if (code == key::kRight) {
        cursor = std::min(static_cast<int>(edit.size()), cursor + 1);
      } else if (code == key::kHome) {
        cursor = 0;
      } else if (code == key::kEnd) {
        cursor = static_cast<int>(edit.size());
      } else if (code == key::kEnter) {
        const int old = focus_;
        // Needed even though SetFocus stores text too: when this is the one field that can take
        // the focus, NextFocus returns it again and SetFocus does nothing. Unlike Tab, Enter
        // completes an unchanged entry as well.
        LeaveEntry();
        const int next = NextFocus(focus_, 1);
        if (next != 0) SetFocus(next);
        return Complete(old, code, result);
      } else {
        // Keys the entry has no use for go on to the button keys and Alt hot keys below.
        break;
      }
      // Keep the cursor within the shown part of an entry that takes more than it shows.
      if (item->entry_width > item->width)
        f->column_offset =
            std::clamp(f->column_offset, std::max(0, cursor - item->width + 1), cursor);
      DrawField(focus_);
      return false;
    }
    case ItemKind::kButton:
      if (code == key::kEnter || code == ' ') return Press(focus_, code, result);
      break;
    case ItemKind::kCheckBox:
      if (code == ' ') return Toggle(focus_, code, result);
      break;
    case ItemKind::kRadioGroup: {
      const int n = static_cast<int>(item->radios.size());
      // Leaving here also keeps the remainder below from dividing by zero.
      if (n == 0) break;
      if (code == key::kLeft || code == key::kUp || code == key::kRight || code == key::kDown) {
        const int step = (code == key::kLeft || code == key::kUp) ? -1 : 1;
        // Adding n keeps the remainder from going negative: up from button 0 of 3 gives (0 - 1 +
        // 3) % 3 = 2. The bound text does not change until Space or Enter picks.
        f->radio = (f->radio + step + n) % n;
        DrawField(focus_);
        return false;
      }
      if (code == ' ' || code == key::kEnter) return Pick(focus_, f->radio, code, result);
      // Esc completes the group itself, so a button with Esc as its key is not pressed from here.
      if (code == key::kEsc) return Complete(focus_, code, result);
      break;
    }
    case ItemKind::kList: {
      const long page = ListTextRows(*item);
      const long count = f->list ? f->list->Count() : 0;
      long delta = 0;
      int sideways = 0;
      switch (code) {
        case key::kUp:
          delta = -1;
          break;
        case key::kDown:
          delta = 1;
          break;
        case key::kPageUp:
          delta = -page;
          break;
        case key::kPageDown:
          delta = page;
          break;
        case key::kHome:
          // A whole count overshoots the first entry and MoveHighlight brings it back: entry 7 of
          // 20 goes to -13, then to 1.
          delta = -count;
          break;
        case key::kEnd:
          delta = count;
          break;
        case key::kLeft:
          sideways = -1;
          break;
        case key::kRight:
          sideways = 1;
          break;
        case key::kEnter:
        case ' ':
        case key::kMouseAccept:
          return Complete(focus_, code, result);
        default:
          break;
      }
      // Left and Right in a list without a horizontal bar are not used here and fall through to
      // the later steps.
      if (delta != 0 || (sideways != 0 && item->horizontal_bar)) {
        if (delta != 0) MoveHighlight(*f, delta);
        if (sideways != 0) ScrollHorizontally(*f, sideways);
        DrawField(focus_);
        // An immediate list ends Accept on every such key, even if the highlight was already at
        // its limit.
        return item->immediate ? Complete(focus_, code, result) : false;
      }
      break;
    }
    default:
      break;
  }

  // A button's own key (Enter, Esc, a grey key).
  for (int n = 1; n <= FieldCount(); ++n) {
    const WindowItem& b = ItemOf(*FieldAt(n));
    // IsEnabled is asked rather than CanFocus, so a button outside the Tab order still answers to
    // its key.
    if (b.kind == ItemKind::kButton && b.key != key::kNone && b.key == code && IsEnabled(n)) {
      return Press(n, code, result);
    }
  }

  // Hot keys: Alt and the letter always, the letter alone where typing means nothing.
  char letter = 0;
  if (key::IsAlt(code)) {
    letter = static_cast<char>(code - key::kAltBase);
  } else if (code > 0 && code < 0x80 && kind != ItemKind::kEntry &&
             UpperAscii(static_cast<char>(code)) >= 'A' &&
             UpperAscii(static_cast<char>(code)) <= 'Z') {
    letter = UpperAscii(static_cast<char>(code));
  }
  if (letter != 0) {
    // The first match in table order wins. Fields that cannot take the focus are passed over.
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const WindowItem& it = items_[i];
      int field = 0;
      for (int n = 1; n <= FieldCount(); ++n) {
        if (FieldAt(n)->item == static_cast<int>(i)) field = n;
      }
      if (it.kind == ItemKind::kPrompt) {
        // A prompt's letter just moves the focus to its field; Accept goes on waiting.
        if (HotKey(it.text) == letter && CanFocus(prompt_of_[i])) {
          SetFocus(prompt_of_[i]);
          return false;
        }
        continue;
      }
      if (field == 0 || !CanFocus(field)) continue;
      if (it.kind == ItemKind::kButton && HotKey(it.text) == letter)
        return Press(field, code, result);
      if (it.kind == ItemKind::kCheckBox && HotKey(it.text) == letter)
        return Toggle(field, code, result);
      if (it.kind == ItemKind::kRadioGroup) {
        for (std::size_t k = 0; k < it.radios.size(); ++k) {
          if (HotKey(it.radios[k].text) == letter)
            return Pick(field, static_cast<int>(k), code, result);
        }
      }
    }
  }

  // Reached when neither the focused field nor a button took Enter, as on a check box: the focus
  // moves on like Tab.
  if (code == key::kEnter) {
    const int next = NextFocus(focus_, 1);
    if (next != 0) SetFocus(next);
    return false;
  }
  if (code == key::kEsc) return Complete(focus_, code, result);
  return false;
}

// Takes a position inside the window and returns the first field there, or 0. Fields that cannot
// take the focus are not hit. The radio index is written just for a radio group, so the caller
// sets it beforehand.
int Window::FieldHit(int row, int column, int* radio) const {
  for (int n = 1; n <= FieldCount(); ++n) {
    if (!CanFocus(n)) continue;
    const WindowItem& it = ItemOf(*FieldAt(n));
    auto within = [&](int r, int c, int rows, int columns) {
      // The far edges are exclusive: a two-letter button at column 5 is hit in columns 5 and 6.
      return row >= r && row < r + rows && column >= c && column < c + columns;
    };
    switch (it.kind) {
      case ItemKind::kButton:
        if (within(it.row, it.column, 1, static_cast<int>(CaptionText(it.text).size()))) return n;
        break;
      case ItemKind::kCheckBox:
        if (within(it.row, it.column, 1,
                   kMarkWidth + static_cast<int>(CaptionText(it.text).size())))
          return n;
        break;
      case ItemKind::kEntry:
        if (within(it.row, it.column, 1, it.width)) return n;
        break;
      case ItemKind::kList:
        if (within(it.row, it.column, it.height, it.width)) return n;
        break;
      case ItemKind::kRadioGroup:
        for (std::size_t k = 0; k < it.radios.size(); ++k) {
          const RadioItem& r = it.radios[k];
          const int width = kMarkWidth + static_cast<int>(CaptionText(r.text).size());
          if (within(r.row > 0 ? r.row : it.row, r.column, 1, width)) {
            *radio = static_cast<int>(k);
            return n;
          }
        }
        break;
      default:
        break;
    }
  }
  return 0;
}

bool Window::HandleMouse(const InputEvent& event, AcceptResult& result) {
  if (event.mouse == MouseAction::kRelease) return false;
  // Turns screen cells into window cells: with top_ at 8, screen row 8 becomes row 1. Positions
  // above or left of the window come out below 1.
  const int row = event.row - top_ + 1, column = event.column - left_ + 1;
  int radio = -1;
  const int field = FieldHit(row, column, &radio);
  Field* f = FieldAt(field);
  const WindowItem* item = f ? &ItemOf(*f) : nullptr;

  if (event.mouse == MouseAction::kWheelUp || event.mouse == MouseAction::kWheelDown) {
    // The wheel goes to the list under the pointer, or else to the focused list. The focus stays
    // where it is, and an immediate list reports the move as an Up or Down key.
    int target = (item && item->kind == ItemKind::kList) ? field : 0;
    if (target == 0 && FieldAt(focus_) && ItemOf(*FieldAt(focus_)).kind == ItemKind::kList)
      target = focus_;
    if (target == 0) return false;
    Field& list = *FieldAt(target);
    MoveHighlight(list, event.mouse == MouseAction::kWheelUp ? -kWheelStep : kWheelStep);
    DrawField(target);
    const KeyCode code = event.mouse == MouseAction::kWheelUp ? key::kUp : key::kDown;
    return ItemOf(list).immediate ? Complete(target, code, result) : false;
  }
  if (!f) return false;
  switch (item->kind) {
    case ItemKind::kButton:
      return Press(field, key::kMouseClick, result);
    case ItemKind::kCheckBox:
      return Toggle(field, key::kMouseClick, result);
    case ItemKind::kRadioGroup:
      return Pick(field, radio, key::kMouseClick, result);
    case ItemKind::kEntry:
      // Must come before the cursor is placed, since taking the focus loads the edit buffer and
      // sets the cursor to 0. A click past the text puts the cursor at its end.
      SetFocus(field);
      f->cursor =
          std::clamp(column - item->column + f->column_offset, 0, static_cast<int>(f->edit.size()));
      return false;
    case ItemKind::kList: {
      SetFocus(field);
      const int rows = ListTextRows(*item), columns = ListTextColumns(*item);
      const int r = row - item->row, c = column - item->column;
      // With 10 rows, row 0 steps up one and row 9 down one; rows 1 to 4 go a page up and 5 to 8 a
      // page down. The halves are those of the bar, wherever the thumb stands.
      if (item->vertical_bar && c == item->width - 1 && r < rows) {
        // Arrows step a line; the track steps a page towards the click.
        long delta = r == 0 ? -1 : r == rows - 1 ? 1 : (r < rows / 2 ? -rows : rows);
        MoveHighlight(*f, delta);
      } else if (item->horizontal_bar && r == item->height - 1) {
        ScrollHorizontally(*f, c == 0             ? -1
                               : c == columns - 1 ? 1
                                                  : (c < columns / 2 ? -columns : columns));
      } else if (r < rows && f->list && f->top + r <= f->list->Count()) {
        // With top 6, a click on the third row picks entry 8. Blank rows past the last entry do
        // not get here, so the highlight stays on a real entry.
        f->highlight = f->top + r;
        DrawField(field);
        // A double click completes even a list that is not immediate, with a code of its own that
        // tells it from a single click.
        if (event.mouse == MouseAction::kDoubleClick)
          return Complete(field, key::kMouseAccept, result);
        return item->immediate ? Complete(field, key::kMouseClick, result) : false;
      }
      DrawField(field);
      return false;
    }
    default:
      return false;
  }
}

}  // namespace quillet
