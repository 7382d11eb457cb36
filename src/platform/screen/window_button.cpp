/*
 * Draws a caption on one row and answers Enter, space or a click with a completed outcome. Draw
 * and Hit both measure the caption with CaptionText, so the clickable columns match the drawn
 * ones.
 */
#include "platform/screen/window_button.h"

namespace quillet {

HotKeyTarget ButtonField::ForHotKey(char letter) {
  if (HotKey(item_.text) != letter) return {};
  // True asks the window to press the button, not just to focus it.
  return {this, true, 0};
}

void ButtonField::Draw() {
  canvas_.PutCaption(item_.row, item_.column, CaptionText(item_.text), HotKeyPosition(item_.text),
                     palette_.Text(State()), palette_.Hot(State()));
}

Outcome ButtonField::Key(KeyCode code) {
  if (code == key::kEnter || code == ' ') return Outcome::Completed(code);
  return Outcome::Ignored();
}

bool ButtonField::Hit(int row, int column) const {
  const int width = static_cast<int>(CaptionText(item_.text).size());
  return row == item_.row && column >= item_.column && column < item_.column + width;
}

Outcome ButtonField::Click(int /*row*/, int /*column*/, MouseAction /*action*/) {
  return Outcome::Completed(key::kMouseClick);
}

}  // namespace quillet
