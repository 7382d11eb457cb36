// The window's focus: which field has it, and how it moves.
#include "platform/screen/window_layer.h"
#include "platform/screen/window_unit.h"

namespace quillet {

bool Window::CanFocus(const FieldUnit* field) const {
  return field != nullptr && field->Enabled() && field->TakesFocus();
}

// Tries each position once, wrapping at both ends, with `from` itself last, so a lone focusable
// field finds itself. Without `from` the search starts at 0: step 1 tries field 1 first, step -1
// the last.
FieldUnit* Window::NextFocus(const FieldUnit* from, int step) const {
  const int n = FieldCount();
  int at = from != nullptr ? from->Position() : 0;
  for (int i = 0; i < n; ++i) {
    at += step;
    if (at > n) at = 1;
    if (at < 1) at = n;
    FieldUnit* candidate = fields_[static_cast<std::size_t>(at - 1)];
    if (CanFocus(candidate)) return candidate;
  }
  return nullptr;
}

void Window::SetFocus(FieldUnit* field) {
  if (field == focus_) return;
  FieldUnit* old = focus_;
  if (old != nullptr) old->LoseFocus();
  focus_ = field;
  if (field != nullptr) field->GainFocus();
  // Both redraws wait until focus_ names the new field.
  if (old != nullptr) old->Redraw();
  if (field != nullptr) field->Redraw();
  UpdateCursor();
}

void Window::FocusFirst() {
  if (focus_ != nullptr) focus_->LoseFocus();
  // Cleared first, or SetFocus would return early when the first field already has the focus.
  focus_ = nullptr;
  SetFocus(NextFocus(nullptr, 1));
}

void Window::EnsureFocus() {
  if (next_focus_ != nullptr && CanFocus(next_focus_)) SetFocus(next_focus_);
  // A requested field gets one chance: the request is dropped even if that field cannot take the
  // focus.
  next_focus_ = nullptr;
  if (!CanFocus(focus_)) SetFocus(NextFocus(focus_, 1));
}

void Window::StoreEdit() {
  if (focus_ != nullptr) focus_->StoreEdit();
}

bool Window::HasTextField() const {
  for (const FieldUnit* f : fields_) {
    if (f->TakesText() && CanFocus(f)) return true;
  }
  return false;
}

}  // namespace quillet
