/*
 * Turns a WindowTable into units, gives its fields their ids and places everything for the
 * display's line count. The constructor takes these steps in order; from then on units_[i] stands
 * for table_.items[i], and fields_ points at the units that are fields. Paint lays out again,
 * keeps the cells beneath and draws over them; Unpaint writes those cells back. Calls that name a
 * field go through FieldById, which ends the program on an unknown id.
 */
#include "platform/screen/window_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/os/signals.h"
#include "platform/screen/screen.h"
#include "platform/screen/window_unit.h"

namespace quillet {

namespace {

// A call or a table that names a field wrongly is a fault in the program, not in its input:
// it ends the program with the terminal put back, so that a test or a run shows it at once.
[[noreturn]] void FieldFault(const std::string& message) {
  // abort runs no destructors, so the terminal has to be put back here, and before the message is
  // printed.
  RestoreTerminal();
  std::fprintf(stderr, "quillet: window layer: %s\n", message.c_str());
  std::abort();
}

// "Bind: field 2 (entry) takes no flag".
[[noreturn]] void KindFault(const char* operation, const FieldUnit& field, const char* what) {
  FieldFault(std::string(operation) + ": field " + std::to_string(field.Id()) + " (" +
             std::string(ItemKindName(field.Item().kind)) + ") " + what);
}

bool IsField(ItemKind kind) {
  return kind != ItemKind::kText && kind != ItemKind::kPrompt && kind != ItemKind::kBox;
}

// True when `item` starts above `row` and reaches it: row 1 with height 22 spans row 10. An item
// that starts on `row` moves instead.
bool Spans(const WindowItem& item, int row) {
  return item.row < row && item.row + item.height - 1 >= row;
}

bool Grows(ItemKind kind) {
  return kind == ItemKind::kList || kind == ItemKind::kText || kind == ItemKind::kBox;
}

// `item` on a display `grow` rows taller than the window is drawn for (fewer when `grow` is
// negative): from row `from` on it moves down, and a list, text or box that spans that row grows.
WindowItem Stretched(WindowItem item, int from, int grow) {
  for (RadioItem& radio : item.radios) {
    if (radio.row >= from) radio.row += grow;
  }
  // An item moves or grows, never both. With `from` 10 and `grow` 25, a list at row 1 of height 22
  // becomes 47 high, and a button at row 24 goes to row 49.
  if (item.row >= from) {
    item.row += grow;
  } else if (Spans(item, from) && Grows(item.kind)) {
    item.height += grow;
  }
  return item;
}

}  // namespace

Window::Window(Screen& screen, WindowTable table)
    : screen_(screen), table_(std::move(table)), canvas_(screen) {
  MakeUnits();
  NumberFields();
  Layout();
}

Window::~Window() {
  Close();
}

void Window::MakeUnits() {
  for (const WindowItem& item : table_.items) {
    units_.push_back(MakeItemUnit(item, canvas_, table_.colour));
    if (IsField(item.kind)) fields_.push_back(static_cast<FieldUnit*>(units_.back().get()));
  }
  // A prompt belongs to the next field in item order.
  FieldUnit* next_field = nullptr;
  // Walking backwards, the last field met is the nearest one after the prompt. The test comes
  // before the decrement, so index 0 is still handled and the unsigned counter stops there. A
  // prompt with no field after it belongs to none.
  for (std::size_t i = units_.size(); i-- > 0;) {
    const ItemKind kind = table_.items[i].kind;
    if (IsField(kind)) next_field = static_cast<FieldUnit*>(units_[i].get());
    if (kind == ItemKind::kPrompt && next_field != nullptr) units_[i]->BelongTo(*next_field);
  }
}

// Ids are all or nothing: a table without a single field id gets 1, 2, 3 in item order, while one
// nonzero id obliges every field to have its own.
void Window::NumberFields() {
  const bool numbered = std::none_of(fields_.begin(), fields_.end(),
                                     [](const FieldUnit* f) { return f->Item().id != 0; });
  std::set<int> seen;
  for (std::size_t n = 0; n < fields_.size(); ++n) {
    const int position = static_cast<int>(n) + 1;
    const int id = numbered ? position : fields_[n]->Item().id;
    if (id <= 0)
      FieldFault("the field at position " + std::to_string(position) + " has the id " +
                 std::to_string(id) + ": a table gives every field an id above 0, or none");
    if (!seen.insert(id).second) FieldFault("two fields have the id " + std::to_string(id));
    fields_[n]->Number(id, position);
  }
  // FieldById searches fields_ only, so an id on another kind of item could never be reached.
  for (const WindowItem& item : table_.items) {
    if (!IsField(item.kind) && item.id != 0)
      FieldFault("the id " + std::to_string(item.id) + " is given to a " +
                 std::string(ItemKindName(item.kind)) + ", which is no field");
  }
}

FieldUnit& Window::FieldById(int field, const char* operation) const {
  for (FieldUnit* f : fields_) {
    if (f->Id() == field) return *f;
  }
  FieldFault(std::string(operation) + ": no field " + std::to_string(field) + " in this window");
}

// Ids choose the ends, item order decides what lies between: with the fields 20, 10, 30, the range
// 20 to 10 holds the first two. A `last` of 0, or one placed before `first`, gives `first` alone.
std::vector<FieldUnit*> Window::FieldRange(int first, int last, const char* operation) const {
  const int from = FieldById(first, operation).Position();
  int to = last == 0 ? from : FieldById(last, operation).Position();
  if (to < from) to = from;
  return {fields_.begin() + (from - 1), fields_.begin() + to};
}

void Window::Bind(int field, TextBinding text) {
  FieldUnit& f = FieldById(field, "Bind");
  if (!f.Bind(std::move(text))) KindFault("Bind", f, "takes no text");
}

void Window::Bind(int field, std::uint8_t& flag) {
  FieldUnit& f = FieldById(field, "Bind");
  if (!f.Bind(flag)) KindFault("Bind", f, "takes no flag");
}

void Window::Bind(int field, const ListSource& list) {
  FieldUnit& f = FieldById(field, "Bind");
  if (!f.Bind(list)) KindFault("Bind", f, "takes no list");
}

void Window::Layout() {
  const int lines = screen_.DisplayLines();
  int grow = 0;
  if (table_.stretch_row > 0) {
    if (lines > CellGrid::kStandardRows) {
      grow = lines - CellGrid::kStandardRows;
    } else {
      // A window that fits keeps its size; one that would reach below the display gives up the
      // rows it lacks where it would have grown.
      const int top = table_.row > 0 ? table_.row : std::max(1, (lines - table_.rows) / 2 + 1);
      // At most 0, so this branch only shrinks: 25 rows from row 1 on 24 lines give -1, 24 rows
      // give 0.
      grow = std::min(0, lines - (top + table_.rows - 1));
    }
  }
  rows_ = table_.rows + grow;
  columns_ = table_.columns;
  for (std::size_t i = 0; i < units_.size(); ++i) {
    const WindowItem& item = table_.items[i];
    // Stretching starts from the table's own item each time, so a repeated Layout does not add up.
    units_[i]->Place(grow != 0 ? Stretched(item, table_.stretch_row, grow) : item);
  }
  // Centring uses the stretched height: 9 rows on 50 lines start at (50 - 9) / 2 + 1 = 21. A
  // centred window larger than the display starts at 1.
  top_ = table_.row > 0 ? table_.row : std::max(1, (lines - rows_) / 2 + 1);
  left_ = table_.column > 0 ? table_.column : std::max(1, (CellGrid::kColumns - columns_) / 2 + 1);
  canvas_.Place(top_, left_, rows_, columns_);
}

// beneath_ goes row by row with columns_ cells each; a place off the grid gets a blank cell to
// keep the count. The top and row count are kept apart from top_ and rows_, which a later Layout
// may change.
void Window::SaveBeneath() {
  const CellGrid& grid = screen_.Grid();
  beneath_top_ = top_;
  beneath_rows_ = std::max(0, std::min(rows_, grid.Rows() - top_ + 1));
  beneath_.clear();
  for (int r = 0; r < beneath_rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      const int column = left_ + c;
      beneath_.push_back(grid.Contains(top_ + r, column) ? grid.At(top_ + r, column) : Cell{});
    }
  }
}

void Window::Paint() {
  Layout();
  // After Layout, which sets the area to save, and before Fill, which overwrites it.
  SaveBeneath();
  canvas_.Fill(table_.colour);
  for (const auto& unit : units_) unit->Redraw();
  UpdateCursor();
}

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

void Window::Open() {
  if (open_) return;
  for (FieldUnit* f : fields_) f->SetEnabled(true);
  screen_.SetLastKey(key::kNone);
  passing_ = false;
  pass_.clear();
  pass_done_ = false;
  next_focus_ = nullptr;
  // The fields are enabled before this so that they can take the focus, and open_ is set before
  // Paint because UpdateCursor shows no cursor for a closed window.
  FocusFirst();
  open_ = true;
  canvas_.SetLive(true);
  Paint();
  screen_.OpenWindow(*this);
}

void Window::Close() {
  if (!open_) return;
  StoreEdit();
  screen_.CloseWindow(*this);
  open_ = false;
  canvas_.SetLive(false);
  screen_.SetCursor(0, 0);
}

void Window::UpdateCursor() {
  const std::optional<CellPlace> at =
      open_ && focus_ != nullptr ? focus_->Cursor() : std::optional<CellPlace>();
  if (at) {
    // Both places count from 1, hence the - 1: window row 3 and field row 5 give screen row 7.
    screen_.SetCursor(top_ + at->row - 1, left_ + at->column - 1);
  } else {
    screen_.SetCursor(0, 0);
  }
}

void Window::Display(int first, int last) {
  if (!open_) return;
  const std::vector<FieldUnit*> range = first <= 0 ? fields_ : FieldRange(first, last, "Display");
  for (FieldUnit* f : range) {
    f->Reload();
    f->Redraw();
  }
  UpdateCursor();
}

void Window::Disable(int first, int last) {
  for (FieldUnit* f : FieldRange(first, last, "Disable")) {
    if (!f->Enabled()) continue;
    f->SetEnabled(false);
    // The field is already disabled, so the search passes it over. If the next one is in the range
    // too, the focus moves on again: disabling 1 to 2 takes it from 1 through 2 to 3.
    if (f == focus_) SetFocus(NextFocus(f, 1));
    f->RedrawWithPrompts();
  }
  UpdateCursor();
}

void Window::Enable(int first, int last) {
  for (FieldUnit* f : FieldRange(first, last, "Enable")) {
    if (f->Enabled()) continue;
    f->SetEnabled(true);
    f->RedrawWithPrompts();
  }
  if (open_ && !CanFocus(focus_)) SetFocus(NextFocus(nullptr, 1));
}

bool Window::IsEnabled(int field) const {
  return FieldById(field, "IsEnabled").Enabled();
}

void Window::Select(int field, long entry) {
  FieldUnit& f = FieldById(field, "Select");
  pass_done_ = false;
  if (entry > 0) f.SelectEntry(entry);
  if (open_ && CanFocus(&f)) {
    SetFocus(&f);
  } else {
    next_focus_ = &f;
  }
}

int Window::Focus() const {
  return focus_ != nullptr ? focus_->Id() : 0;
}

long Window::Choice(int field) const {
  return FieldById(field, "Choice").Choice();
}

long Window::ListTop(int field) const {
  return FieldById(field, "ListTop").Top();
}

int Window::ListColumnOffset(int field) const {
  return FieldById(field, "ListColumnOffset").ColumnOffset();
}

void Window::ScrollListTo(int field, long top, int column) {
  FieldUnit& f = FieldById(field, "ScrollListTo");
  if (!f.ScrollTo(top, column)) KindFault("ScrollListTo", f, "is no list");
}

int Window::FieldRow(int field) const {
  return FieldById(field, "FieldRow").Item().row;
}

int Window::FieldColumn(int field) const {
  return FieldById(field, "FieldColumn").Item().column;
}

// The fields are picked now: those that hold a value and are enabled. With none to hand out, the
// pass is over at once and Selected() is false.
void Window::StartCompletionPass() {
  pass_.clear();
  for (FieldUnit* f : fields_) {
    if (f->HoldsValue() && f->Enabled()) pass_.push_back(f);
  }
  StoreEdit();
  passing_ = !pass_.empty();
  pass_done_ = pass_.empty();
}

}  // namespace quillet
