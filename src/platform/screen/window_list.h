// A list over a ListSource: `height` rows by `width` columns with an optional vertical scroll
// bar in its last column and horizontal one on its last row. The arrows, Page Up/Down, Home,
// End, the wheel and clicks move the highlight or scroll; Enter, space, the mouse-accept key or
// a double click complete it, and an `immediate` list completes on every move. A `type_ahead`
// list takes letters and digits: each moves the highlight to the next entry that starts with
// it, ignoring case, round from the end to the start. The scroll bars' thumbs show where the
// view is; a list whose entries all fit shows none.
#pragma once

#include <string>

#include "platform/screen/window_unit.h"

namespace quillet {

class ListField : public FieldUnit {
 public:
  using FieldUnit::FieldUnit;
  bool Bind(const ListSource& list) override;

  bool TakesTypeAhead() const override { return item_.type_ahead; }
  Outcome Key(KeyCode code) override;
  bool Hit(int row, int column) const override;
  Outcome Click(int row, int column, MouseAction action) override;
  Outcome Wheel(int steps, KeyCode code) override;

  void SelectEntry(long entry) override;
  long Choice() const override;
  long Top() const override { return top_; }
  int ColumnOffset() const override { return column_offset_; }
  bool ScrollTo(long top, int column) override;

 protected:
  void Draw() override;

 private:
  long Count() const { return list_ != nullptr ? list_->Count() : 0; }
  int TextRows() const;
  int TextColumns() const;
  int EntryWidth() const;
  bool TypeAhead(KeyCode code);     // true when `code` is a letter or digit the list takes
  long StepOf(KeyCode code) const;  // how far a key moves the highlight; 0 = not at all
  void KeepHighlightVisible();
  void MoveHighlight(long delta);
  void ScrollSideways(int delta);
  Outcome ClickRow(int row, MouseAction action);
  Outcome Moved(KeyCode code);
  void DrawRows(Attribute rows, Attribute highlight);
  void DrawVerticalBar(Attribute colour);
  void DrawHorizontalBar(Attribute colour);

  const ListSource* list_ = nullptr;
  long highlight_ = 1, top_ = 1;
  int column_offset_ = 0;  // sideways scroll
  std::string scratch_;
};

}  // namespace quillet
