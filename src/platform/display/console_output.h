// Windows only: the cell grid as console character cells.
#pragma once

#include <vector>

#include "platform/base/windows_api.h"
#include "platform/display/backend.h"

namespace quillet {

// A cell as the console shows it: the code page 437 byte as its Unicode glyph (00h as a
// space), the PC text attribute as it is, since the console's attribute has the same bits.
CHAR_INFO CharInfoFor(const Cell& cell);

// The rows of `grid` that differ from `shown` (every row when the row counts differ), as
// 1-based row numbers; `shown` becomes a copy of `grid`.
std::vector<int> ChangedRows(const CellGrid& grid, CellGrid& shown);

}  // namespace quillet
