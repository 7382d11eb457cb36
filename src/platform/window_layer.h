// The window layer: a window made from a WindowTable, its fields bound to program variables,
// opened over the screen and driven by `Accept`.
//
//   Window window(screen, kMyWindowSpec);
//   window.Bind(1, flag);            // check box over a byte
//   window.Bind(2, BindText(name));  // entry over a FixedText<N> or std::string
//   window.Bind(3, files_list);      // list over a ListSource (e.g. QueueList)
//   window.Open();
//   for (;;) { AcceptResult r = window.Accept(); ... }
//   // the destructor closes the window if it is still open
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/backend.h"
#include "platform/fixed_text.h"
#include "platform/queues.h"
#include "platform/window_table.h"

namespace quillet {

class Screen;

// What a list shows: entry `position` (1-based) as text. The text may point into `scratch` or
// into the entry itself, so a long list is drawn without copying it.
class ListSource {
 public:
  virtual ~ListSource() = default;
  virtual long Count() const = 0;
  virtual std::string_view Row(long position, std::string& scratch) const = 0;
};

// A list over a Queue. Entries that are std::string or FixedText show as they are; any other
// entry type needs `format`, which may build the row in the scratch text.
template <typename Entry>
class QueueList : public ListSource {
 public:
  using Format = std::function<std::string_view(const Entry&, std::string& scratch)>;
  explicit QueueList(const Queue<Entry>& queue, Format format = {})
      : queue_(queue), format_(std::move(format)) {}
  long Count() const override { return queue_.Count(); }
  std::string_view Row(long position, std::string& scratch) const override {
    const Entry& entry = queue_[position];
    if (format_) return format_(entry, scratch);
    if constexpr (std::is_convertible_v<const Entry&, std::string_view>) {
      return entry;
    } else if constexpr (requires { entry.View(); }) {
      return entry.View();
    } else {
      return {};
    }
  }

 private:
  const Queue<Entry>& queue_;
  Format format_;
};

// A field's link to a text variable: how to read it and how to store an edit or a pick.
struct TextBinding {
  std::function<std::string()> get;
  std::function<void(std::string_view)> set;
};
inline TextBinding BindText(std::string& text) {
  return {[&text] { return text; }, [&text](std::string_view v) { text.assign(v); }};
}
template <std::size_t N>
TextBinding BindText(FixedText<N>& text) {
  return {[&text] { return std::string(text.View()); }, [&text](std::string_view v) { text = v; }};
}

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
  // box a byte (1 = checked), a list a ListSource. A wrong kind or number is ignored.
  void Bind(int field, TextBinding text);
  void Bind(int field, std::uint8_t& flag);
  void Bind(int field, const ListSource& list);

  // Saves what lies beneath, draws the window (stretched to the display) and makes it current;
  // enables every field and clears the last key code. Opening an open window does nothing.
  void Open();
  // Restores what lay beneath. Closing a closed window does nothing.
  void Close();
  bool IsOpen() const { return open_; }

  // Redraws fields `first` to `last` from their variables; 0 = all.
  void Display(int first = 0, int last = 0);
  // A disabled field (with its prompt) takes no focus and shows its disabled colour.
  void Disable(int first, int last = 0);
  void Enable(int first, int last = 0);
  bool IsEnabled(int field) const;
  // The field that gets the focus next; for a list `entry` (when > 0) becomes its highlight.
  void Select(int field, long entry = 0);
  int Focus() const { return focus_; }

  // Handles keys and mouse until a field completes; sets the screen's last key code.
  AcceptResult Accept();
  // Highlighted entry of a list; 0 when the list is empty or `field` is no list.
  long Choice(int field) const;
  // First visible entry of a list.
  long ListTop(int field) const;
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
  struct Field {
    int item = 0;  // index into items_
    bool enabled = true;
    TextBinding text;
    std::uint8_t* flag = nullptr;
    const ListSource* list = nullptr;
    long highlight = 1, top = 1;
    int column_offset = 0;  // horizontal scroll of a list
    int radio = 0;          // focused radio of a group
    std::string edit;       // an entry's text while it has the focus
    int cursor = 0;
    bool edited = false;
  };

  void Layout();
  void Paint();    // saves beneath, draws everything (re-layout after a display change)
  void Unpaint();  // puts back what lay beneath
  void DrawItem(std::size_t index);
  void DrawField(int field);
  void DrawList(Field& f, const WindowItem& item);
  void Put(int row, int column, std::uint8_t ch, Attribute colour);
  void PutText(int row, int column, std::string_view text, Attribute colour, int width = -1);
  Attribute ItemColour(Attribute colour) const;

  Field* FieldAt(int field);
  const Field* FieldAt(int field) const;
  const WindowItem& ItemOf(const Field& f) const { return items_[static_cast<std::size_t>(f.item)]; }
  bool CanFocus(int field) const;
  int NextFocus(int from, int step) const;
  void SetFocus(int field);
  void EnsureFocus();
  void LeaveEntry();
  bool HasTextField() const;
  int FieldHit(int row, int column, int* radio) const;
  void MoveHighlight(Field& f, long delta);
  void ScrollHorizontally(Field& f, int delta);
  void KeepHighlightVisible(Field& f);
  int ListTextRows(const WindowItem& item) const;
  int ListTextColumns(const WindowItem& item) const;
  void UpdateCursor();

  bool HandleKey(KeyCode key, AcceptResult& result);
  bool HandleMouse(const InputEvent& event, AcceptResult& result);
  bool Complete(int field, KeyCode key, AcceptResult& result);
  bool Press(int field, KeyCode key, AcceptResult& result);
  bool Toggle(int field, KeyCode key, AcceptResult& result);
  bool Pick(int field, int radio, KeyCode key, AcceptResult& result);

  Screen& screen_;
  WindowTable spec_;
  std::vector<WindowItem> items_;  // laid out
  std::vector<Field> fields_;
  std::vector<int> prompt_of_;  // item index -> field the prompt belongs to (0 = none)
  bool open_ = false;
  int top_ = 1, left_ = 1, rows_ = 0, columns_ = 0;
  std::vector<Cell> beneath_;
  int beneath_top_ = 1, beneath_rows_ = 0;
  int focus_ = 0;
  int next_focus_ = 0;
  std::vector<int> pass_;  // fields still to hand out in a completion pass
  bool passing_ = false;
  bool pass_done_ = false;
};

}  // namespace quillet
