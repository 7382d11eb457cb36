/*
 * Keeps a field's focus and enabled state in step with its drawing, and turns a table item into
 * the unit that handles its kind. Callers hold the result as an ItemUnit, so the concrete classes
 * are needed only here, in MakeItemUnit.
 */
#include "platform/screen/window_unit.h"

#include "platform/screen/window_button.h"
#include "platform/screen/window_check_box.h"
#include "platform/screen/window_entry.h"
#include "platform/screen/window_list.h"
#include "platform/screen/window_radio_group.h"
#include "platform/screen/window_static_items.h"

namespace quillet {

FieldState FieldUnit::State() const {
  // Disabled wins over focused, so a field disabled while it has the focus is drawn disabled.
  if (!enabled_) return FieldState::kDisabled;
  return focused_ ? FieldState::kFocused : FieldState::kNormal;
}

void FieldUnit::RedrawWithPrompts() {
  Redraw();
  // These pointers are not owned: the prompts must still exist whenever their field is redrawn.
  for (ItemUnit* prompt : prompts_) prompt->Redraw();
}

void FieldUnit::GainFocus() {
  // Set before the hook, so that OnFocus already finds the field focused.
  focused_ = true;
  OnFocus();
}

void FieldUnit::LoseFocus() {
  // The edit is stored while Focused() is still true.
  StoreEdit();
  focused_ = false;
}

std::unique_ptr<ItemUnit> MakeItemUnit(const WindowItem& item, WindowCanvas& canvas,
                                       Attribute window_colour) {
  switch (item.kind) {
    case ItemKind::kText:
      return std::make_unique<TextItem>(item, canvas, window_colour);
    case ItemKind::kPrompt:
      return std::make_unique<PromptItem>(item, canvas, window_colour);
    case ItemKind::kBox:
      return std::make_unique<BoxItem>(item, canvas, window_colour);
    case ItemKind::kEntry:
      return std::make_unique<EntryField>(item, canvas, window_colour);
    case ItemKind::kDisplay:
      return std::make_unique<DisplayField>(item, canvas, window_colour);
    case ItemKind::kCheckBox:
      return std::make_unique<CheckBoxField>(item, canvas, window_colour);
    case ItemKind::kRadioGroup:
      return std::make_unique<RadioGroupField>(item, canvas, window_colour);
    case ItemKind::kButton:
      return std::make_unique<ButtonField>(item, canvas, window_colour);
    case ItemKind::kList:
      return std::make_unique<ListField>(item, canvas, window_colour);
  }
  // Reached only by a value outside ItemKind, which is then treated as a text.
  return std::make_unique<TextItem>(item, canvas, window_colour);
}

}  // namespace quillet
