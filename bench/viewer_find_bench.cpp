// Finding text in the viewer: a search that finds nothing in a 65535-line report of
// 255-character lines, and one "n" through a report with 10,000 matches, as the whole viewer
// handles it (find, highlight, sideways scroll, marks, present). Each should stay under 10 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display/backend.h"
#include "platform/screen/screen.h"
#include "viewer/view_file.h"
#include "viewer/view_search.h"

namespace {

using quillet::CellGrid;
using quillet::InputEvent;

constexpr int kLines = 65535;
constexpr int kWidth = 255;
constexpr int kMatches = 10000;

// Line `n` of a report of full-width lines: embed code with a form feed every 60 lines, and
// "NEEDLE" on `matches` lines spread evenly, at columns that reach past the shown 80.
std::string ReportLine(int n, int matches) {
  static const std::string code =
      "    IF LOC:Total > 0 THEN DO ShowTotals. ! embed code of the procedure, ";
  std::string line = (n % 60 == 0 && n > 0) ? "\x0C" : "";
  while (line.size() < static_cast<std::size_t>(kWidth)) line += code;
  line.resize(kWidth);
  const int every = kLines / (matches > 0 ? matches : 1);
  if (matches > 0 && n % every == 0 && n / every < matches) {
    const std::size_t column = static_cast<std::size_t>(8 + (n / every) * 37 % (kWidth - 14));
    line.replace(column, 6, "NEEDLE");
  }
  return line;
}

class Lines : public quillet::ListSource {
 public:
  explicit Lines(int matches) {
    for (int n = 0; n < kLines; ++n) lines_.push_back(ReportLine(n, matches));
  }
  long Count() const override { return static_cast<long>(lines_.size()); }
  std::string_view Row(long position, std::string&) const override {
    return lines_[static_cast<std::size_t>(position - 1)];
  }

 private:
  std::vector<std::string> lines_;
};

void FindsNothing(benchmark::State& state, const char* text) {
  static const Lines lines(0);
  const quillet::TextSearch search(text);
  for (auto _ : state) {
    const quillet::SearchResult found =
        quillet::FindLine(lines, search, 1, quillet::SearchDirection::kForward);
    benchmark::DoNotOptimize(found);
    if (found.line != 0) state.SkipWithError("found what is not there");
  }
  state.SetBytesProcessed(state.iterations() * kLines * kWidth);
}
BENCHMARK_CAPTURE(FindsNothing, IgnoringCase, "no such procedure")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindsNothing, WithCase, "No Such Procedure")->Unit(benchmark::kMillisecond);

// Feeds the viewer: Enter for the large-file warning, then one "n" per iteration of the
// benchmark, so each iteration is the viewer's whole work for one key, up to its next wait.
class KeyPerIteration : public quillet::DisplayBackend {
 public:
  KeyPerIteration(benchmark::State& state, std::string_view text)
      : first_find_("/" + std::string(text)), state_(state) {}
  int AvailableRows() const override { return CellGrid::kMinRows; }
  void Present(const CellGrid& grid, int, int) override {
    status.clear();
    for (int c = 1; c <= CellGrid::kColumns; ++c)
      status.push_back(static_cast<char>(grid.At(23, c).ch));
  }
  bool WaitEvent(InputEvent& event, int timeout_ms) override {
    if (timeout_ms == 0) return false;
    event = InputEvent{};
    if (!warned_) {
      warned_ = true;
      event.key = quillet::key::kEnter;
    } else if (typed_ < first_find_.size()) {
      event.key = static_cast<unsigned char>(first_find_[typed_++]);
    } else if (typed_ == first_find_.size()) {
      ++typed_;
      event.key = quillet::key::kEnter;
    } else {
      event.key = state_.KeepRunning() ? 'n' : quillet::key::kEsc;
    }
    return true;
  }
  // The status line as last presented: where the last "n" went.
  std::string status;
  void Bell() override {}
  std::string Description() const override { return "bench"; }

 private:
  // The first "n" would find nothing to repeat: the text is given with "/" first.
  std::string first_find_;
  benchmark::State& state_;
  bool warned_ = false;
  std::size_t typed_ = 0;
};

class QuietClock : public quillet::ScreenClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds) override {}
};

// One "n" in the viewer: to the next of 10,000 matches, or through the whole report to "Not
// found" for a text that is not there.
void ViewerNext(benchmark::State& state, const char* text) {
  static const std::string path = [] {
    const std::string name = "/tmp/quillet-find-bench-" + std::to_string(getpid()) + ".txt";
    std::ofstream out(name, std::ios::binary);
    // The viewer takes lines of 250 bytes at most: a tab makes them 255 columns wide.
    for (int n = 0; n < kLines; ++n) {
      const std::string line = ReportLine(n, kMatches);
      out << (line[0] == '\x0C' ? "\x0C\t" : "\t") << line.substr(8, 247 - (line[0] == '\x0C'))
          << "\r\n";
    }
    std::atexit([] {
      std::remove(("/tmp/quillet-find-bench-" + std::to_string(getpid()) + ".txt").c_str());
    });
    return name;
  }();
  KeyPerIteration backend(state, text);
  QuietClock clock;
  quillet::Screen screen(backend, clock);
  quillet::MessageState messages;
  quillet::ViewFile(screen, path, messages);
  const std::size_t shown = backend.status.find_first_not_of(' ');
  state.SetLabel(shown == std::string::npos ? "" : backend.status.substr(shown));
}
BENCHMARK_CAPTURE(ViewerNext, ThroughMatches, "needle")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewerNext, NotFound, "no such procedure")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
