/*
 * Turns grid cells into console cells and finds which rows need sending, remembering the grid for
 * the next comparison.
 */
#include "platform/display/console_output.h"

#include "platform/base/cp437.h"

namespace quillet {

CHAR_INFO CharInfoFor(const Cell& cell) {
  CHAR_INFO info{};
  const char32_t glyph = GlyphFor(cell.ch);
  // Every code page 437 glyph lies in the Basic Multilingual Plane.
  info.Char.UnicodeChar = static_cast<WCHAR>(glyph);
  info.Attributes = cell.attr;
  return info;
}

std::vector<int> ChangedRows(const CellGrid& grid, CellGrid& shown) {
  std::vector<int> rows;
  const bool all = shown.Rows() != grid.Rows();
  for (int row = 1; row <= grid.Rows(); ++row) {
    // With differing row counts the cells are not compared, since shown may lack the row: row 26
    // of a 25-row grid would be out of range.
    bool changed = all;
    for (int column = 1; !changed && column <= grid.Columns(); ++column) {
      changed = grid.At(row, column) != shown.At(row, column);
    }
    if (changed) rows.push_back(row);
  }
  shown = grid;
  return rows;
}

}  // namespace quillet
