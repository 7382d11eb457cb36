/*
 * Edits a copy of the bound text and writes it back through the binding on request. OnFocus loads
 * the copy, Key changes it through Apply, and StoreEdit writes it only if edited_ is set. OnFocus
 * and Reload replace the copy without storing it, so a pending edit has to be stored before them.
 * cursor_ stays between 0 and the copy's length.
 */
#include "platform/screen/window_entry.h"

#include <algorithm>

namespace quillet {

bool EntryField::Bind(TextBinding text) {
  text_ = std::move(text);
  return true;
}

std::string EntryField::Value() const {
  return text_.get ? text_.get() : std::string();
}

void EntryField::OnFocus() {
  edit_ = std::string(Clipped(Value()));
  cursor_ = 0;
  edited_ = false;
}

void EntryField::StoreEdit() {
  if (!edited_) return;
  if (text_.set) text_.set(edit_);
  edited_ = false;
}

void EntryField::Reload() {
  // Without the focus, Draw reads the variable itself, so there is no copy to refresh.
  if (!Focused()) return;
  edit_ = std::string(Clipped(Value()));
  cursor_ = std::min(cursor_, static_cast<int>(edit_.size()));
  edited_ = false;
}

void EntryField::Draw() {
  // Only the focused entry scrolls; left, it shows its start again.
  if (!Focused()) column_offset_ = 0;
  const std::string value = Focused() ? edit_ : Value();
  // substr throws if it starts past the end, and after Reload brings a shorter text the old offset
  // may lie there.
  const std::size_t from = std::min(value.size(), static_cast<std::size_t>(column_offset_));
  canvas_.PutText(item_.row, item_.column, std::string_view(value).substr(from),
                  palette_.Text(State()), item_.width);
}

Outcome EntryField::Key(KeyCode code) {
  // With move_on the window stores the edit and goes to the next field before it reports the key.
  if (code == key::kEnter) return Outcome::Completed(code, /*move_on=*/true);
  const Change change = Apply(code);
  if (change == Change::kNotAnEditKey) return Outcome::Ignored();
  if (change == Change::kDone) {
    KeepCursorShown();
    Redraw();
  }
  // A refused key counts as handled too, so the window does not try Backspace at the start as a
  // key of its own.
  return Outcome::Handled();
}

EntryField::Change EntryField::Apply(KeyCode code) {
  if (code >= 0x20 && code <= 0xFF) return Insert(static_cast<char>(code));
  // The cursor steps back first: in "abc" with the cursor at 2, it becomes 1 and "b" goes.
  if (code == key::kBackspace) return cursor_ == 0 ? Change::kRefused : Erase(--cursor_);
  if (code == key::kDelete) {
    return cursor_ >= static_cast<int>(edit_.size()) ? Change::kRefused : Erase(cursor_);
  }
  return MoveCursor(code) ? Change::kDone : Change::kNotAnEditKey;
}

EntryField::Change EntryField::Insert(char typed) {
  // The larger width is the limit: width 10 with entry_width 30 takes 30 characters, with
  // entry_width 0 it takes 10.
  if (static_cast<int>(edit_.size()) >= std::max(item_.width, item_.entry_width))
    return Change::kRefused;
  edit_.insert(static_cast<std::size_t>(cursor_), 1, typed);
  ++cursor_;
  edited_ = true;
  return Change::kDone;
}

EntryField::Change EntryField::Erase(int at) {
  edit_.erase(static_cast<std::size_t>(at), 1);
  edited_ = true;
  return Change::kDone;
}

bool EntryField::MoveCursor(KeyCode code) {
  const int end = static_cast<int>(edit_.size());
  switch (code) {
    case key::kLeft:
      cursor_ = std::max(0, cursor_ - 1);
      return true;
    case key::kRight:
      cursor_ = std::min(end, cursor_ + 1);
      return true;
    case key::kHome:
      cursor_ = 0;
      return true;
    case key::kEnd:
      cursor_ = end;
      return true;
    default:
      return false;
  }
}

void EntryField::KeepCursorShown() {
  if (item_.entry_width <= item_.width) return;
  // The bounds put the cursor in the last or the first shown column: with width 10 and cursor 12,
  // an offset of 0 becomes 3.
  column_offset_ = std::clamp(column_offset_, std::max(0, cursor_ - item_.width + 1), cursor_);
}

bool EntryField::Hit(int row, int column) const {
  return row == item_.row && column >= item_.column && column < item_.column + item_.width;
}

Outcome EntryField::Click(int /*row*/, int column, MouseAction /*action*/) {
  cursor_ = std::clamp(column - item_.column + column_offset_, 0, static_cast<int>(edit_.size()));
  return Outcome::Handled();
}

std::optional<CellPlace> EntryField::Cursor() const {
  // After a full text the cursor has no column of its own: at 10 in a width of 10 it shows on the
  // last cell, 9.
  const int shown = std::clamp(cursor_ - column_offset_, 0, item_.width - 1);
  return CellPlace{item_.row, item_.column + shown};
}

bool DisplayField::Bind(TextBinding text) {
  text_ = std::move(text);
  return true;
}

void DisplayField::Draw() {
  const std::string value = text_.get ? text_.get() : std::string();
  canvas_.PutText(item_.row, item_.column, value, palette_.Text(State()), item_.width);
}

}  // namespace quillet
