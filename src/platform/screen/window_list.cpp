/*
 * Turns keys, wheel steps and clicks into changes of three numbers: the 1-based highlighted entry,
 * the 1-based top entry and the sideways offset. Handlers add a step without checking it, and
 * KeepHighlightVisible and ScrollSideways then bring the numbers back into range. The entry count
 * is asked of the bound list each time and not kept, so the list may grow or shrink between calls;
 * Draw clamps again before it reads a row. Without a bound list the field behaves as an empty one.
 */
#include "platform/screen/window_list.h"

#include <algorithm>
#include <string_view>

#include "platform/base/fixed_text.h"

namespace quillet {

namespace {

// Code page 437 glyphs of the scroll bars.
constexpr std::uint8_t kArrowUp = 0x1E, kArrowDown = 0x1F, kArrowLeft = 0x11, kArrowRight = 0x10;
constexpr std::uint8_t kTrack = 0xB0, kThumb = 0xDB;
constexpr int kCtrlSideways = 10;  // columns that Ctrl+Left and Ctrl+Right scroll

// A click at `at` on a bar `length` long: its arrows step one, its track a page that way.
long BarStep(int at, int length) {
  if (at == 0) return -1;
  if (at == length - 1) return 1;
  // The middle of the bar, not the thumb, decides the direction: on a bar 10 long, cells 1 to 4
  // give -10 and cells 5 to 8 give 10.
  return at < length / 2 ? -length : length;
}

}  // namespace

// Keeps only the address, so the list must outlive its use here. Highlight and scroll position
// stay as they were, and the next Draw fits them to the new list.
bool ListField::Bind(const ListSource& list) {
  list_ = &list;
  return true;
}

// At least 1 even for a list that is all scroll bar, so a page step is never zero.
int ListField::TextRows() const {
  return std::max(1, item_.height - (item_.horizontal_bar ? 1 : 0));
}

int ListField::TextColumns() const {
  return std::max(1, item_.width - (item_.vertical_bar ? 1 : 0));
}

// A positive width from the list itself wins over the item's own.
int ListField::EntryWidth() const {
  const int width = list_ != nullptr ? list_->Width() : 0;
  return width > 0 ? width : item_.entry_width;
}

// The highlight is clamped first, because the top is then worked out from it. With 10 rows, top 1
// and highlight 15, the top becomes 6 and entries 6 to 15 show. The last clamp leaves no blank
// rows below a list that could fill them: 12 entries in 10 rows allow a top of 3 at most.
void ListField::KeepHighlightVisible() {
  const long count = Count();
  const long rows = TextRows();
  if (count == 0) {
    highlight_ = 1;
    top_ = 1;
    return;
  }
  highlight_ = std::clamp(highlight_, 1L, count);
  if (highlight_ < top_) top_ = highlight_;
  if (highlight_ >= top_ + rows) top_ = highlight_ - rows + 1;
  top_ = std::clamp(top_, 1L, std::max(1L, count - rows + 1));
}

// The step may overshoot; it stops at the first or last entry and does not wrap.
void ListField::MoveHighlight(long delta) {
  highlight_ += delta;
  KeepHighlightVisible();
}

// A step of 0 just clamps the present offset again, which ScrollTo and Draw rely on.
void ListField::ScrollSideways(int delta) {
  const int range = std::max(0, EntryWidth() - TextColumns());
  column_offset_ = std::clamp(column_offset_ + delta, 0, range);
}

void ListField::SelectEntry(long entry) {
  highlight_ = entry;
  KeepHighlightVisible();
  Redraw();
}

bool ListField::ScrollTo(long top, int column) {
  const long rows = TextRows();
  top_ = std::clamp(top, 1L, std::max(1L, Count() - rows + 1));
  // Pulls the highlight into the new view first; otherwise KeepHighlightVisible would scroll back
  // to the old highlight. In a list shorter than the view this can pass the last entry, which the
  // next call corrects.
  highlight_ = std::clamp(highlight_, top_, top_ + rows - 1);
  KeepHighlightVisible();
  column_offset_ = column;
  ScrollSideways(0);
  Redraw();
  return true;
}

// 0 means that the list is empty. The clamp covers a list that has shrunk since the highlight was
// last set.
long ListField::Choice() const {
  const long count = Count();
  return count == 0 ? 0 : std::clamp(highlight_, 1L, count);
}

long ListField::StepOf(KeyCode code) const {
  switch (code) {
    case key::kUp:
      return -1;
    case key::kDown:
      return 1;
    case key::kPageUp:
      return -TextRows();
    case key::kPageDown:
      return TextRows();
    // Home and End step by the whole count and let MoveHighlight cut it short: from entry 7 of 20,
    // End reaches 27 and is clamped to 20. In an empty list both give 0, so Key ignores them.
    case key::kHome:
      return -Count();
    case key::kEnd:
      return Count();
    default:
      return 0;
  }
}

bool ListField::TypeAhead(KeyCode code) {
  if (!item_.type_ahead || code <= 0 || code >= 0x80) return false;
  const char typed = UpperAscii(static_cast<char>(code));
  const bool letter = typed >= 'A' && typed <= 'Z';
  if (!letter && !(typed >= '0' && typed <= '9')) return false;
  const long count = Count();
  for (long step = 1; step <= count; ++step) {
    // Starts after the highlight and tries the highlighted entry last: with 5 entries and the
    // highlight on 4, the order is 5, 1, 2, 3, 4.
    const long position = (std::clamp(highlight_, 1L, count) - 1 + step) % count + 1;
    const std::string_view row = list_->Row(position, scratch_);
    if (!row.empty() && UpperAscii(row.front()) == typed) {
      highlight_ = position;
      KeepHighlightVisible();
      break;
    }
  }
  // A letter or digit that matches nothing is still taken, so Key goes on to Moved and an
  // immediate list completes.
  return true;
}

Outcome ListField::Key(KeyCode code) {
  if (code == key::kEnter || code == ' ' || code == key::kMouseAccept)
    return Outcome::Completed(code);
  if (TypeAhead(code)) return Moved(code);
  const long delta = StepOf(code);
  const int sideways = code == key::kLeft        ? -1
                       : code == key::kRight     ? 1
                       : code == key::kCtrlLeft  ? -kCtrlSideways
                       : code == key::kCtrlRight ? kCtrlSideways
                                                 : 0;
  // Without a horizontal bar the sideways keys are left to the caller, even when entries are wider
  // than the view.
  if (delta == 0 && (sideways == 0 || !item_.horizontal_bar)) return Outcome::Ignored();
  if (delta != 0) MoveHighlight(delta);
  if (sideways != 0) ScrollSideways(sideways);
  return Moved(code);
}

Outcome ListField::Moved(KeyCode code) {
  Redraw();
  return item_.immediate ? Outcome::Completed(code) : Outcome::Handled();
}

// Moves the highlight, not just the view; positive steps go towards the end of the list.
Outcome ListField::Wheel(int steps, KeyCode code) {
  MoveHighlight(steps);
  return Moved(code);
}

bool ListField::Hit(int row, int column) const {
  return row >= item_.row && row < item_.row + item_.height && column >= item_.column &&
         column < item_.column + item_.width;
}

Outcome ListField::Click(int row, int column, MouseAction action) {
  const int r = row - item_.row, c = column - item_.column;
  const int rows = TextRows();
  // The test on r leaves the corner cell, where both bars would meet, out of the vertical bar.
  if (item_.vertical_bar && c == item_.width - 1 && r < rows) {
    MoveHighlight(BarStep(r, rows));
  } else if (item_.horizontal_bar && r == item_.height - 1) {
    // Clicks on either bar end as Handled, also in an immediate list; only ClickRow can complete
    // from here.
    ScrollSideways(static_cast<int>(BarStep(c, TextColumns())));
  } else if (r < rows && top_ + r <= Count()) {
    return ClickRow(r, action);
  }
  Redraw();
  return Outcome::Handled();
}

// Click has already checked that the row holds an entry, so the highlight needs no clamping. A
// double click completes with the same code that Key accepts for the mouse.
Outcome ListField::ClickRow(int row, MouseAction action) {
  highlight_ = top_ + row;
  Redraw();
  if (action == MouseAction::kDoubleClick) return Outcome::Completed(key::kMouseAccept);
  return item_.immediate ? Outcome::Completed(key::kMouseClick) : Outcome::Handled();
}

void ListField::Draw() {
  // Has to come before any row is read, since the count may have dropped since the last input.
  KeepHighlightVisible();
  ScrollSideways(0);  // the widest entry may have gone
  const Attribute rows = palette_.Rows(State());
  DrawRows(rows, palette_.Highlight(State()));
  if (item_.vertical_bar) DrawVerticalBar(rows);
  if (item_.horizontal_bar) DrawHorizontalBar(rows);
}

void ListField::DrawRows(Attribute rows, Attribute highlight) {
  const long count = Count();
  const auto offset = static_cast<std::size_t>(column_offset_);
  for (int r = 0; r < TextRows(); ++r) {
    const long position = top_ + r;
    std::string_view text;
    if (position <= count) {
      text = list_->Row(position, scratch_);
      // An offset beyond the end of a short entry gives an empty text; substr would throw there.
      text = offset < text.size() ? text.substr(offset) : std::string_view();
    }
    // The count is tested too because an empty list keeps its highlight at 1, which would
    // otherwise light up a blank first row.
    const bool highlighted = position == highlight_ && position <= count;
    canvas_.PutText(item_.row + r, item_.column, text, highlighted ? highlight : rows,
                    TextColumns());
  }
}

void ListField::DrawVerticalBar(Attribute colour) {
  const int column = item_.column + item_.width - 1, rows = TextRows();
  for (int r = 0; r < rows; ++r) canvas_.Put(item_.row + r, column, kTrack, colour);
  canvas_.Put(item_.row, column, kArrowUp, colour);
  if (rows > 1) canvas_.Put(item_.row + rows - 1, column, kArrowDown, colour);
  const long hidden = Count() - rows;  // entries below the view when it is at the top
  if (rows <= 2 || hidden <= 0) return;
  const long track = rows - 2;
  // Multiplies before dividing so that the integer division keeps its precision. With 100 entries
  // in 10 rows, hidden is 90 and track is 8: top 46 gives 45 * 7 / 90 = 3, and top 91 gives 7, the
  // last cell before the arrow.
  const long at = std::clamp(top_ - 1, 0L, hidden) * (track - 1) / hidden;
  canvas_.Put(item_.row + 1 + static_cast<int>(at), column, kThumb, colour);
}

void ListField::DrawHorizontalBar(Attribute colour) {
  const int row = item_.row + item_.height - 1, columns = TextColumns();
  for (int c = 0; c < columns; ++c) canvas_.Put(row, item_.column + c, kTrack, colour);
  canvas_.Put(row, item_.column, kArrowLeft, colour);
  if (columns > 1) canvas_.Put(row, item_.column + columns - 1, kArrowRight, colour);
  const int range = std::max(0, EntryWidth() - columns);
  if (columns > 2 && range > 0) {
    // The track has columns - 2 cells, so the last thumb position is columns - 3. With 23 columns
    // and a range of 40, offset 20 gives 10 and offset 40 gives 20.
    const int at = range > 0 ? column_offset_ * (columns - 3) / range : 0;
    canvas_.Put(row, item_.column + 1 + at, kThumb, colour);
  }
  // Blanks the corner, which neither bar's own loop reaches.
  if (item_.vertical_bar) canvas_.Put(row, item_.column + item_.width - 1, ' ', colour);
}

}  // namespace quillet
