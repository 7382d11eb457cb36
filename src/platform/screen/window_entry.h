// The text fields: an entry, edited in place while it has the focus, and a display, which only
// shows its variable and never takes the focus.
#pragma once

#include <string>

#include "platform/screen/window_unit.h"

namespace quillet {

// Typed text goes into a copy of the variable, stored when the entry is left edited. An entry
// that takes more than it shows (`entry_width` above `width`) scrolls with the cursor.
class EntryField : public FieldUnit {
 public:
  using FieldUnit::FieldUnit;
  bool Bind(TextBinding text) override;
  bool TakesText() const override { return true; }
  bool HoldsValue() const override { return true; }
  bool Edited() const override { return edited_; }
  void StoreEdit() override;
  void Reload() override;

  Outcome Key(KeyCode code) override;
  bool Hit(int row, int column) const override;
  Outcome Click(int row, int column, MouseAction action) override;
  std::optional<CellPlace> Cursor() const override;

 protected:
  void Draw() override;
  void OnFocus() override;

 private:
  enum class Change { kNotAnEditKey, kRefused, kDone };
  Change Apply(KeyCode code);
  Change Insert(char typed);
  Change Erase(int at);
  bool MoveCursor(KeyCode code);
  void KeepCursorShown();
  std::string Value() const;

  TextBinding text_;
  std::string edit_;
  int cursor_ = 0;
  int column_offset_ = 0;  // first shown character of a scrolled entry
  bool edited_ = false;
};

class DisplayField : public FieldUnit {
 public:
  using FieldUnit::FieldUnit;
  bool Bind(TextBinding text) override;
  bool TakesFocus() const override { return false; }

 protected:
  void Draw() override;

 private:
  TextBinding text_;
};

}  // namespace quillet
