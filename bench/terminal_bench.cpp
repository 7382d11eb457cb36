// The cost of one redraw request on the terminal back end, drawing on a pseudo-terminal whose
// other side a thread keeps reading, as a terminal would.
#include <benchmark/benchmark.h>

#include "platform/display/terminal_backend.h"
#include "platform/testing/pseudo_terminal_testing.h"

namespace quillet {
namespace {

// Measures Present by how much of the grid differs from the previous call: one cell, nothing or
// every cell. Each benchmark opens its own pseudo-terminal, presents a filled grid once before
// timing, then times the calls that follow. When no back end can be made, the benchmark is marked
// as skipped and null comes back, so the caller must return before using it.
std::unique_ptr<DisplayBackend> OpenTerminal(const DrainedPseudoTerminal& pty,
                                             benchmark::State& state) {
  ErrorState error;
  auto terminal = MakeTerminalBackendOn(pty.Slave(), pty.Slave(), "tmux-256color", error);
  if (!terminal) state.SkipWithError(error.message.c_str());
  return terminal;
}

CellGrid FilledGrid() {
  CellGrid grid;
  for (int row = 1; row <= grid.Rows(); ++row) {
    for (int column = 1; column <= grid.Columns(); ++column) {
      grid.At(row, column) =
          Cell{static_cast<std::uint8_t>(row * 7 + column), static_cast<std::uint8_t>(0x17 + row)};
    }
  }
  return grid;
}

void BM_PresentOneChangedCell(benchmark::State& state) {
  // Declared before the back end, so it is destroyed after it.
  DrainedPseudoTerminal pty;
  auto terminal = OpenTerminal(pty, state);
  if (!terminal) return;
  CellGrid grid = FilledGrid();
  terminal->Present(grid, 0, 0);
  std::uint8_t ch = 'A';
  for (auto _ : state) {
    // The filled grid holds 12 * 7 + 40 = 124 here, neither 'A' nor 'B', so the first iteration
    // changes the cell as well.
    grid.At(12, 40).ch = ch;
    ch = ch == 'A' ? 'B' : 'A';
    terminal->Present(grid, 0, 0);
  }
}
BENCHMARK(BM_PresentOneChangedCell);

void BM_PresentUnchanged(benchmark::State& state) {
  DrainedPseudoTerminal pty;
  auto terminal = OpenTerminal(pty, state);
  if (!terminal) return;
  const CellGrid grid = FilledGrid();
  terminal->Present(grid, 0, 0);
  for (auto _ : state) terminal->Present(grid, 0, 0);
}
BENCHMARK(BM_PresentUnchanged);

void BM_PresentEveryCellChanged(benchmark::State& state) {
  DrainedPseudoTerminal pty;
  auto terminal = OpenTerminal(pty, state);
  if (!terminal) return;
  CellGrid grid = FilledGrid();
  terminal->Present(grid, 0, 0);
  for (auto _ : state) {
    for (int row = 1; row <= grid.Rows(); ++row) {
      // Flipping the lowest bit makes each character differ from the last frame: 124 becomes 125,
      // then 124 again.
      for (int column = 1; column <= grid.Columns(); ++column) grid.At(row, column).ch ^= 1;
    }
    terminal->Present(grid, 0, 0);
  }
}
BENCHMARK(BM_PresentEveryCellChanged);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
