// The cost of one redraw request on the headless back end: the common case (within the redraw
// interval: the grid is only marked) and the case that presents the grid.
#include <benchmark/benchmark.h>

#include "platform/display/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/testing/manual_clock.h"

namespace quillet {
namespace {

void BM_RedrawRequest(benchmark::State& state) {
  HeadlessBackend backend;
  Screen screen(backend);
  char c = 'a';
  for (auto _ : state) {
    screen.WriteText(25, 1, 0x07, std::string_view(&c, 1));
    screen.RequestRedraw();
    c = c == 'z' ? 'a' : static_cast<char>(c + 1);
  }
  state.counters["presents"] = backend.PresentCount();
}
BENCHMARK(BM_RedrawRequest);

void BM_RedrawRequestThatPresents(benchmark::State& state) {
  HeadlessBackend backend(50);
  ManualClock clock;
  Screen screen(backend, clock);
  char c = 'a';
  for (auto _ : state) {
    screen.WriteText(25, 1, 0x07, std::string_view(&c, 1));
    clock.Advance(Screen::kRedrawInterval);
    screen.RequestRedraw();
    c = c == 'z' ? 'a' : static_cast<char>(c + 1);
  }
}
BENCHMARK(BM_RedrawRequestThatPresents);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
