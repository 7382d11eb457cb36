// A check box: "[X] caption" over a byte (1 = checked), toggled by space, its hot key or a click.
#pragma once

#include <cstdint>

#include "platform/screen/window_unit.h"

namespace quillet {

class CheckBoxField : public FieldUnit {
 public:
  using FieldUnit::FieldUnit;
  bool Bind(std::uint8_t& flag) override;
  bool HoldsValue() const override { return true; }
  HotKeyTarget ForHotKey(char letter) override;

  Outcome Key(KeyCode code) override;
  Outcome Press(int part, KeyCode code) override;  // toggles
  bool Hit(int row, int column) const override;
  Outcome Click(int row, int column, MouseAction action) override;

 protected:
  void Draw() override;

 private:
  std::uint8_t* flag_ = nullptr;
};

}  // namespace quillet
