// A radio group: radios at their own places over one text variable; the arrows move between
// them (Up and Down by rows when they stand on several), a `type_ahead` group's letters move to
// the next radio they start, space or Enter picks the focused one (storing its caption without
// the "&"), and Esc completes the group.
#pragma once

#include <string_view>

#include "platform/screen/window_unit.h"

namespace quillet {

class RadioGroupField : public FieldUnit {
 public:
  using FieldUnit::FieldUnit;
  bool Bind(TextBinding text) override;
  bool HoldsValue() const override { return true; }
  HotKeyTarget ForHotKey(char letter) override;

  Outcome Key(KeyCode code) override;
  Outcome Press(int part, KeyCode code) override;  // picks radio `part`
  bool Hit(int row, int column) const override;
  Outcome Click(int row, int column, MouseAction action) override;

 protected:
  void Draw() override;

 private:
  int Count() const { return static_cast<int>(item_.radios.size()); }
  int RadioAt(int row, int column) const;  // -1 = none
  int RadioByRow(int step) const;
  int RadioByLetter(char letter) const;
  bool OnOneRow() const;
  int RowOf(const RadioItem& radio) const { return radio.row > 0 ? radio.row : item_.row; }
  void DrawRadio(int index, std::string_view value);

  TextBinding text_;
  int focused_radio_ = 0;
};

}  // namespace quillet
