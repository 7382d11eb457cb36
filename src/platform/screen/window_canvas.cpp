/*
 * Picks a field's colour by its state and writes cells into the window's part of the screen.
 * Callers count rows and columns from 1 within the window; the drawing methods translate the
 * colour and end in PutDrawn, which checks the bounds and writes the cell. Until Place gives a
 * size, rows_ and columns_ are 0 and every cell is dropped.
 */
#include "platform/screen/window_canvas.h"

#include "platform/screen/screen.h"

namespace quillet {

Palette::Palette(const FieldColours& colours, Attribute window) : colours_(colours) {
  // This comes before Resolved, which is given the colours but not the window's.
  if (colours_.normal.value == 0) colours_.normal = window;
  colours_ = colours_.Resolved();
}

namespace {
Attribute ByState(FieldState state, Attribute normal, Attribute focused, Attribute disabled) {
  if (state == FieldState::kDisabled) return disabled;
  return state == FieldState::kFocused ? focused : normal;
}
}  // namespace

Attribute Palette::Text(FieldState state) const {
  return ByState(state, colours_.normal, colours_.selected, colours_.disabled);
}

Attribute Palette::Hot(FieldState state) const {
  return ByState(state, colours_.hot, colours_.selected_hot, colours_.disabled);
}

Attribute Palette::Rows(FieldState state) const {
  // Normal stands for focused too: a list shows its focus in the highlighted row alone.
  return ByState(state, colours_.normal, colours_.normal, colours_.disabled);
}

Attribute Palette::Highlight(FieldState state) const {
  return ByState(state, colours_.selected, colours_.focused_highlight, colours_.disabled);
}

void WindowCanvas::Place(int top, int left, int rows, int columns) {
  top_ = top;
  left_ = left;
  rows_ = rows;
  columns_ = columns;
}

void WindowCanvas::Fill(Attribute colour) {
  // Translated once for all cells. PutDrawn expects a translated colour, so going through Put here
  // would translate it twice.
  const Attribute drawn = screen_.DrawnColour(colour);
  for (int r = 1; r <= rows_; ++r) {
    for (int c = 1; c <= columns_; ++c) PutDrawn(r, c, ' ', drawn);
  }
}

void WindowCanvas::Put(int row, int column, std::uint8_t ch, Attribute colour) {
  PutDrawn(row, column, ch, screen_.DrawnColour(colour));
}

void WindowCanvas::PutText(int row, int column, std::string_view text, Attribute colour,
                           int width) {
  const Attribute drawn = screen_.DrawnColour(colour);
  // With a width of 4, "ab" is followed by two blanks, which wipe what a longer value left there.
  const int n = width < 0 ? static_cast<int>(text.size()) : width;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t ch =
        i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : ' ';
    PutDrawn(row, column + i, ch, drawn);
  }
}

void WindowCanvas::PutCaption(int row, int column, std::string_view shown, int hot,
                              Attribute colour, Attribute hot_colour) {
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    Put(row, column + i, static_cast<std::uint8_t>(shown[static_cast<std::size_t>(i)]),
        i == hot ? hot_colour : colour);
  }
}

void WindowCanvas::PutDrawn(int row, int column, std::uint8_t ch, Attribute drawn) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
  // Row 1 is the window's top row: with top_ = 5, row 3 lands on screen row 7. The window may
  // reach past the display, hence the second check.
  const int r = top_ + row - 1, c = left_ + column - 1;
  if (!screen_.Grid().Contains(r, c)) return;
  screen_.CellAt(r, c) = Cell{ch, drawn.value};
}

}  // namespace quillet
