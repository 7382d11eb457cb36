// One item of a window as a unit: its drawing and, for a field, its keys and mouse. The window
// (window_layer.h) owns the units, lays them out, moves the focus between the fields and hands
// each key or click to the unit it concerns; the units for each kind of item live in
// window_static_items.h, window_entry.h, window_check_box.h, window_radio_group.h,
// window_button.h and window_list.h.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/display/backend.h"
#include "platform/screen/window_bindings.h"
#include "platform/screen/window_canvas.h"
#include "platform/screen/window_table.h"

namespace quillet {

class FieldUnit;

// "[X] " and "( ) " before a check box's or a radio's caption.
inline constexpr int kMarkWidth = 4;

// What a field made of a key or a click: not its business (the window tries its own keys),
// handled, or completed with `key`; `move_on` moves the focus to the next field first.
struct Outcome {
  enum class Kind { kIgnored, kHandled, kCompleted };
  Kind kind = Kind::kIgnored;
  KeyCode key = key::kNone;
  bool move_on = false;

  static Outcome Ignored() { return {}; }
  static Outcome Handled() { return {Kind::kHandled}; }
  static Outcome Completed(KeyCode code, bool move_on = false) {
    return {Kind::kCompleted, code, move_on};
  }
};

// What a hot key letter reaches: the field to focus, and whether to press it too (`part`: which
// radio of a group). No field = the letter is not this item's.
struct HotKeyTarget {
  FieldUnit* field = nullptr;
  bool press = false;
  int part = 0;
};

// A place within the window, 1-based.
struct CellPlace {
  int row = 0, column = 0;
};

class ItemUnit {
 public:
  ItemUnit(const WindowItem& item, WindowCanvas& canvas, Attribute window_colour)
      : canvas_(canvas), palette_(item.colours, window_colour), item_(item) {}
  virtual ~ItemUnit() = default;
  ItemUnit(const ItemUnit&) = delete;
  ItemUnit& operator=(const ItemUnit&) = delete;

  const WindowItem& Item() const { return item_; }
  // The item as laid out on the display (moved or grown by the window's stretch).
  void Place(const WindowItem& laid_out) { item_ = laid_out; }
  // Draws the item while the window is open; nothing while it is closed.
  void Redraw() {
    if (canvas_.Live()) Draw();
  }
  // Null, or the field this item's hot key reaches.
  virtual HotKeyTarget ForHotKey(char /*letter*/) { return {}; }
  // A prompt learns the field it belongs to; other items ignore it.
  virtual void BelongTo(FieldUnit& /*field*/) {}

 protected:
  virtual void Draw() = 0;

  WindowCanvas& canvas_;
  const Palette palette_;
  WindowItem item_;
};

// A field: an item that is bound to a variable, can be disabled, and may take the focus.
class FieldUnit : public ItemUnit {
 public:
  using ItemUnit::ItemUnit;

  int Id() const { return id_; }
  int Position() const { return position_; }  // 1-based, in item order
  void Number(int id, int position) { id_ = id, position_ = position; }

  bool Enabled() const { return enabled_; }
  bool Focused() const { return focused_; }
  FieldState State() const;
  // Changes the flag only; the window redraws.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // A prompt drawn in this field's state.
  void AddPrompt(ItemUnit& prompt) { prompts_.push_back(&prompt); }
  void RedrawWithPrompts();

  void GainFocus();
  void LoseFocus();  // stores an edit first

  // Bindings; false when the kind takes no such variable.
  virtual bool Bind(TextBinding /*text*/) { return false; }
  virtual bool Bind(std::uint8_t& /*flag*/) { return false; }
  virtual bool Bind(const ListSource& /*list*/) { return false; }

  virtual bool TakesFocus() const { return item_.focusable; }
  virtual bool TakesText() const { return false; }       // typed letters are text, not hot keys
  virtual bool TakesTypeAhead() const { return false; }  // typed letters find an entry
  virtual bool HoldsValue() const { return false; }      // completes in a completion pass
  virtual bool Edited() const { return false; }          // changed since it took the focus
  virtual void StoreEdit() {}                            // the edited text into its variable
  virtual void Reload() {}                               // before a redraw from the variable
  virtual KeyCode OwnKey() const { return key::kNone; }  // a key that presses it anywhere

  virtual Outcome Key(KeyCode /*code*/) { return Outcome::Ignored(); }
  // Pressed by its hot key or its own key; `part` is a radio of a group.
  virtual Outcome Press(int /*part*/, KeyCode code) { return Outcome::Completed(code); }
  virtual bool Hit(int /*row*/, int /*column*/) const { return false; }
  virtual Outcome Click(int /*row*/, int /*column*/, MouseAction /*action*/) {
    return Outcome::Ignored();
  }
  virtual Outcome Wheel(int /*steps*/, KeyCode /*code*/) { return Outcome::Ignored(); }

  // A list's highlighted entry (0 when empty), first shown entry and sideways scroll; 0 for
  // other kinds.
  virtual void SelectEntry(long /*entry*/) {}
  virtual long Choice() const { return 0; }
  virtual long Top() const { return 0; }
  virtual int ColumnOffset() const { return 0; }
  // A list scrolls to show entry `top` first, from column offset `column`; false for other kinds.
  virtual bool ScrollTo(long /*top*/, int /*column*/) { return false; }
  virtual std::optional<CellPlace> Cursor() const { return std::nullopt; }

 protected:
  virtual void OnFocus() {}

 private:
  int id_ = 0, position_ = 0;
  bool enabled_ = true;
  bool focused_ = false;
  std::vector<ItemUnit*> prompts_;
};

// The unit for `item`'s kind, drawing on `canvas`.
std::unique_ptr<ItemUnit> MakeItemUnit(const WindowItem& item, WindowCanvas& canvas,
                                       Attribute window_colour);

}  // namespace quillet
