// What the window layer's units draw with: the window's patch of the screen (WindowCanvas) and
// a field's colours for each state (Palette).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen/window_table.h"

namespace quillet {

class Screen;

// How a field shows: disabled overrides focused.
enum class FieldState { kNormal, kFocused, kDisabled };

// A field's colours with every default filled in (the window's colour for a colour left 0).
// Colours are given as the window asks for them; the canvas translates them when it draws.
class Palette {
 public:
  Palette(const FieldColours& colours, Attribute window);

  Attribute Text(FieldState state) const;
  Attribute Hot(FieldState state) const;  // the hot-key letter
  // A list's rows, and its highlighted row, brighter while the list has the focus.
  Attribute Rows(FieldState state) const;
  Attribute Highlight(FieldState state) const;

 private:
  FieldColours colours_;
};

// The cells of an open window, addressed 1-based within it. What falls outside the window or the
// display is dropped; every colour goes through the screen's colour translation.
class WindowCanvas {
 public:
  explicit WindowCanvas(Screen& screen) : screen_(screen) {}

  // The window's place and size on the screen; `live` is false while the window is closed,
  // and the units draw nothing then.
  void Place(int top, int left, int rows, int columns);
  void SetLive(bool live) { live_ = live; }
  bool Live() const { return live_; }

  void Fill(Attribute colour);
  void Put(int row, int column, std::uint8_t ch, Attribute colour);
  // `text` padded with blanks (or cut) to `width` cells; -1 = its length.
  void PutText(int row, int column, std::string_view text, Attribute colour, int width = -1);
  // `shown` with its character at `hot` (-1 = none) in `hot_colour`.
  void PutCaption(int row, int column, std::string_view shown, int hot, Attribute colour,
                  Attribute hot_colour);

 private:
  void PutDrawn(int row, int column, std::uint8_t ch, Attribute drawn);

  Screen& screen_;
  bool live_ = false;
  int top_ = 1, left_ = 1, rows_ = 0, columns_ = 0;
};

}  // namespace quillet
