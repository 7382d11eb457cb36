// A button: its caption with the hot-key letter in its own colour, pressed by Enter or space
// while focused, by its hot key, by its own key from anywhere in the window, or by a click.
#pragma once

#include "platform/screen/window_unit.h"

namespace quillet {

class ButtonField : public FieldUnit {
 public:
  using FieldUnit::FieldUnit;
  KeyCode OwnKey() const override { return item_.key; }
  HotKeyTarget ForHotKey(char letter) override;

  Outcome Key(KeyCode code) override;
  bool Hit(int row, int column) const override;
  Outcome Click(int row, int column, MouseAction action) override;

 protected:
  void Draw() override;
};

}  // namespace quillet
