/*
 * Shows a mark and a caption on one row and flips the bound byte when pressed. Space, a click and
 * the hot key all end in Press, which flips, redraws and completes the field. Bind keeps only the
 * byte's address, so the byte must outlive its use here.
 */
#include "platform/screen/window_check_box.h"

#include <string>

namespace quillet {

bool CheckBoxField::Bind(std::uint8_t& flag) {
  flag_ = &flag;
  return true;
}

HotKeyTarget CheckBoxField::ForHotKey(char letter) {
  if (HotKey(item_.text) != letter) return {};
  return {this, true, 0};
}

void CheckBoxField::Draw() {
  const bool checked = flag_ != nullptr && *flag_ != 0;
  const std::string shown = std::string(checked ? "[X] " : "[ ] ") + CaptionText(item_.text);
  const int hot = HotKeyPosition(item_.text);
  // The hot position counts from the caption's start, so the mark's width is added, except when
  // there is no hot key.
  canvas_.PutCaption(item_.row, item_.column, shown, hot < 0 ? -1 : hot + kMarkWidth,
                     palette_.Text(State()), palette_.Hot(State()));
}

Outcome CheckBoxField::Key(KeyCode code) {
  return code == ' ' ? Press(0, code) : Outcome::Ignored();
}

Outcome CheckBoxField::Press(int /*part*/, KeyCode code) {
  // Any nonzero byte counts as checked: 5 becomes 0, then 1.
  if (flag_ != nullptr) *flag_ = *flag_ != 0 ? 0 : 1;
  Redraw();
  return Outcome::Completed(code);
}

bool CheckBoxField::Hit(int row, int column) const {
  const int width = kMarkWidth + static_cast<int>(CaptionText(item_.text).size());
  return row == item_.row && column >= item_.column && column < item_.column + width;
}

Outcome CheckBoxField::Click(int /*row*/, int /*column*/, MouseAction /*action*/) {
  return Press(0, key::kMouseClick);
}

}  // namespace quillet
