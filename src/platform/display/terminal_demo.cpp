// A small program that exercises the terminal back end by hand and in end-to-end tests: it shows
// every glyph and a colour chart, and reports each key, mouse event and resize on its status row.
// 'q' ends it, 'b' rings the bell; 'X' ends it with exit(3) while the terminal is still in
// use, 'T' through std::terminate, 'S' with SIGSEGV.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/display/backend.h"
#include "platform/os/signals.h"

namespace quillet {
namespace {

constexpr int kGlyphTop = 3;  // rows 3-18: byte 16*r + c at column 1 + c
constexpr int kChartTop = 3;  // rows 3-18: background r, foreground c at column 21 + c
constexpr int kChartLeft = 21;
constexpr int kStatusRow = 20;

void Write(CellGrid& grid, int row, int column, const std::string& text, std::uint8_t attr) {
  for (const char c : text) {
    if (!grid.Contains(row, column)) return;
    grid.At(row, column++) = Cell{static_cast<std::uint8_t>(c), attr};
  }
}

void Fill(CellGrid& grid, const std::string& status) {
  for (int row = 1; row <= grid.Rows(); ++row) Write(grid, row, 1, std::string(80, ' '), 0x07);
  Write(grid, 1, 1, " Terminal demo ", 0x1F);
  for (int b = 0; b < 256; ++b) {
    grid.At(kGlyphTop + b / 16, 1 + b % 16) = Cell{static_cast<std::uint8_t>(b), 0x07};
  }
  for (int background = 0; background < 16; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      grid.At(kChartTop + background, kChartLeft + foreground) =
          Cell{static_cast<std::uint8_t>("0123456789ABCDEF"[foreground]),
               static_cast<std::uint8_t>(background << 4 | foreground)};
    }
  }
  Write(grid, kStatusRow, 1, status, 0x70);
  Write(grid, grid.Rows(), 1, "Display 80x" + std::to_string(grid.Rows()) + " bottom", 0x0E);
}

std::string Describe(const InputEvent& event) {
  char text[80];
  switch (event.kind) {
    case InputEvent::Kind::kKey:
      std::snprintf(text, sizeof text, "key 0x%03X", static_cast<unsigned>(event.key));
      break;
    case InputEvent::Kind::kMouse: {
      static const char* const kActions[] = {"press",  "release",  "click",
                                             "double", "wheel-up", "wheel-down"};
      std::snprintf(text, sizeof text, "mouse %s row %d col %d",
                    kActions[static_cast<int>(event.mouse)], event.row, event.column);
      break;
    }
    case InputEvent::Kind::kResize:
      std::snprintf(text, sizeof text, "resize");
      break;
    case InputEvent::Kind::kSignal:
      std::snprintf(text, sizeof text, "signal %d", event.signal);
      break;
  }
  return text;
}

int Run() {
  ErrorState error;
  std::unique_ptr<DisplayBackend> terminal = MakeTerminalBackend(error);
  if (!terminal) {
    std::fprintf(stderr, "terminal_demo: %s\n", error.message.c_str());
    return 2;
  }
  CellGrid grid(terminal->AvailableRows() > 0 ? terminal->AvailableRows() : CellGrid::kMinRows);
  int count = 0;
  std::string status = "ready " + terminal->Description();
  for (;;) {
    Fill(grid, status);
    terminal->Present(grid, 0, 0);
    InputEvent event;
    if (!terminal->WaitEvent(event, -1)) continue;
    if (event.kind == InputEvent::Kind::kSignal) {
      terminal.reset();
      EndWithSignal(event.signal);
    }
    if (event.kind == InputEvent::Kind::kResize && terminal->AvailableRows() > 0) {
      grid.Resize(terminal->AvailableRows());
    }
    // Only the notice shows: keys would act on a display nobody sees (q still ends the demo).
    if (event.kind == InputEvent::Kind::kKey && terminal->AvailableRows() == 0 && event.key != 'q')
      continue;
    if (event.kind == InputEvent::Kind::kKey && event.key == 'q') break;
    if (event.kind == InputEvent::Kind::kKey && event.key == 'b') terminal->Bell();
    if (event.kind == InputEvent::Kind::kKey && event.key == 'X') std::exit(3);
    if (event.kind == InputEvent::Kind::kKey && event.key == 'T') std::terminate();
    if (event.kind == InputEvent::Kind::kKey && event.key == 'S') std::raise(SIGSEGV);
    status = std::to_string(++count);
    status.insert(0, 1, '#');
    status += ' ';
    status += Describe(event);
  }
  terminal.reset();
  std::puts("terminal_demo: ended");
  return 0;
}

}  // namespace
}  // namespace quillet

int main() {
  return quillet::Run();
}
