// The window layer: a window made from a WindowTable, its fields bound to program variables,
// opened over the screen and driven by `Accept`.
//
//   Window window(screen, kMyWindowTable);
//   window.Bind(1, flag);            // check box over a byte
//   window.Bind(2, BindText(name));  // entry over a FixedText<N> or std::string
//   window.Bind(3, files_list);      // list over a ListSource (e.g. QueueList)
//   window.Open();
//   for (;;) { AcceptResult r = window.Accept(); ... }
//   // the destructor closes the window if it is still open
//
// Fields are addressed by their ids (window_table.h). A wrong id, or a binding that the field's
// kind cannot take, is a fault in the program: it ends the program at once with a message
// that names the call and the id. So does a table whose ids are missing or given twice. Each
// kind of item is a unit of its own (window_unit.h); the window moves the focus and dispatches.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/backend.h"
#include "platform/screen/window_bindings.h"
#include "platform/screen/window_canvas.h"
#include "platform/screen/window_table.h"

namespace quillet {

class Screen;
class ItemUnit;
class FieldUnit;
struct Outcome;
struct HotKeyTarget;

// What `Accept` hands back: the completed field (0 = none), the key that completed it, and
// for a list its highlighted entry (0 when the list is empty).
struct AcceptResult {
  int field = 0;
  KeyCode key = key::kNone;
  long choice = 0;
};

class Window {
 public:
  Window(Screen& screen, WindowTable table);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Ties a field to a variable. Entry, display and radio group take a TextBinding, a check
  // box a byte (1 = checked), a list a ListSource.
  void Bind(int field, TextBinding text);
  void Bind(int field, std::uint8_t& flag);
  void Bind(int field, const ListSource& list);

  // Saves what lies beneath, draws the window (stretched to the display) and makes it current;
  // enables every field and clears the last key code. Opening an open window does nothing.
  void Open();
  // Restores what lay beneath. Closing a closed window does nothing.
  void Close();
  bool IsOpen() const { return open_; }

  // Redraws fields `first` to `last` (in item order) from their variables; 0 = all.
  void Display(int first = 0, int last = 0);
  // A disabled field (with its prompt) takes no focus and shows its disabled colour.
  void Disable(int first, int last = 0);
  void Enable(int first, int last = 0);
  bool IsEnabled(int field) const;
  // The field that gets the focus next; for a list `entry` (when > 0) becomes its highlight.
  void Select(int field, long entry = 0);
  int Focus() const;

  // Handles keys and mouse until a field completes; sets the screen's last key code.
  AcceptResult Accept();
  // Handles one key or mouse event as Accept does and never waits for another: the completed
  // field, or none when the event completed none (other kinds of event do nothing). A
  // completion pass is handed out by Accept only.
  std::optional<AcceptResult> AcceptEvent(const InputEvent& event);
  // Highlighted entry of a list; 0 when the list is empty or `field` is no list.
  long Choice(int field) const;
  // First visible entry of a list; 0 when `field` is no list.
  long ListTop(int field) const;
  // Columns a list is scrolled sideways (0 = its entries' first column shown); 0 when `field`
  // is no list.
  int ListColumnOffset(int field) const;
  // Scrolls a list to show entry `top` first and its entries from column offset `column`, each
  // as far as the list's length and widest entry allow; a highlight left out of view moves to
  // the nearest shown entry. A field that is no list ends the program.
  void ScrollListTo(int field, long top, int column);
  // Makes every value field (entry, check box, radio group) complete once more, in order,
  // through the next calls of Accept, without reading keys. Selected() turns false once the
  // pass has handed out its last field.
  void StartCompletionPass();
  bool Selected() const { return !pass_done_; }

  // Size and screen place of the window as laid out (after the stretch).
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  int Top() const { return top_; }
  int Left() const { return left_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // Place of a field within the window, after the stretch (1-based).
  int FieldRow(int field) const;
  int FieldColumn(int field) const;

 private:
  friend class Screen;

  // Construction and the table's ids (window_layer.cpp).
  void MakeUnits();
  void NumberFields();
  FieldUnit& FieldById(int field, const char* operation) const;
  std::vector<FieldUnit*> FieldRange(int first, int last, const char* operation) const;

  // Drawing (window_layer.cpp).
  void Layout();
  void Paint();    // saves beneath, draws everything (re-layout after a display change)
  void Unpaint();  // puts back what lay beneath
  void SaveBeneath();
  void UpdateCursor();

  // Focus (window_focus.cpp).
  bool CanFocus(const FieldUnit* field) const;
  FieldUnit* NextFocus(const FieldUnit* from, int step) const;
  void SetFocus(FieldUnit* field);
  void FocusFirst();
  void EnsureFocus();
  void StoreEdit();
  bool HasTextField() const;

  // Keys and mouse (window_input.cpp).
  bool TakeFromPass(AcceptResult& result);
  bool HandleKey(KeyCode code, AcceptResult& result);
  bool HandleTab(KeyCode code, AcceptResult& result);
  HotKeyTarget HotKeyFor(char letter) const;
  bool HandleMouse(const InputEvent& event, AcceptResult& result);
  bool HandleWheel(FieldUnit* hit, MouseAction action, AcceptResult& result);
  FieldUnit* ButtonWithKey(KeyCode code) const;
  FieldUnit* FieldHit(int row, int column) const;
  char HotLetter(KeyCode code) const;
  bool Press(FieldUnit& field, int part, KeyCode code, AcceptResult& result);
  bool Finish(FieldUnit& field, const Outcome& outcome, AcceptResult& result);
  bool Complete(FieldUnit* field, KeyCode code, AcceptResult& result);

  Screen& screen_;
  WindowTable table_;
  WindowCanvas canvas_;
  std::vector<std::unique_ptr<ItemUnit>> units_;  // one per item, in item order
  std::vector<FieldUnit*> fields_;                // the fields among them, in item order
  bool open_ = false;
  int top_ = 1, left_ = 1, rows_ = 0, columns_ = 0;
  std::vector<Cell> beneath_;
  int beneath_top_ = 1, beneath_rows_ = 0;
  FieldUnit* focus_ = nullptr;
  FieldUnit* next_focus_ = nullptr;
  std::vector<FieldUnit*> pass_;  // fields still to hand out in a completion pass
  bool passing_ = false;
  bool pass_done_ = false;
};

}  // namespace quillet
