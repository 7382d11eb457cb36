// The report viewer loading a 65535-line report, headless: the time to the first drawn page
// and to the end of loading, side by side with `wc -l` of the same file in the same run, and
// the viewer's peak memory. Each load runs in a freshly started child process, so that its
// peak resident size and its first touches of memory are the viewer's alone.
//
//   viewer_bench [RUNS]      (default 9; the medians and the best runs are printed)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display/backend.h"
#include "platform/files/text_file.h"
#include "platform/screen/screen.h"
#include "platform/testing/process_testing.h"
#include "platform/testing/test_files.h"
#include "viewer/view_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quillet::CellGrid;
using quillet::InputEvent;

constexpr int kLines = 65535;

// A report of 60-line pages: a header, embed lines of every length up to 80 columns, blank
// lines, a form feed starting each page after the first.
std::string MakeReport() {
  std::string text;
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int line = 0; line < kLines; ++line) {
    const int on_page = line % 60;
    if (on_page == 0) {
      if (line > 0) text += '\x0C';
      text += "Procedure Name: Procedure" + std::to_string(line / 60) + std::string(40, ' ') +
              "Page " + std::to_string(line / 60 + 1);
    } else if (on_page == 1) {
      text += "     File Name: /home/user/app/SOURCE" + std::to_string(line % 7) + ".CLA";
    } else if (on_page == 2) {
      text += std::string(80, '\xC4');
    } else if (next() % 5 != 0) {
      const unsigned length = next() % 81;
      for (unsigned i = 0; i < length; ++i) text += static_cast<char>(' ' + next() % 95);
    }
    text += "\r\n";
  }
  return text;
}

// Records when the first page is presented and when loading is over (the viewer's first
// wait after the large-file warning), then leaves.
class TimingBackend : public quillet::DisplayBackend {
 public:
  int AvailableRows() const override { return CellGrid::kMinRows; }
  void Present(const CellGrid& grid, int, int) override {
    if (loading_ && first_page_ == Clock::time_point{} && grid.At(1, 1).ch != ' ')
      first_page_ = Clock::now();
  }
  bool WaitEvent(InputEvent& event, int timeout_ms) override {
    if (timeout_ms == 0) return false;
    event = InputEvent{};
    event.kind = InputEvent::Kind::kKey;
    if (!loading_) {
      loading_ = true;  // the warning is up: Enter dismisses it and loading starts
      start_ = Clock::now();
      event.key = quillet::key::kEnter;
    } else {
      end_ = Clock::now();
      event.key = quillet::key::kEsc;
    }
    return true;
  }
  void Bell() override {}
  std::string Description() const override { return "timing"; }

  double FirstPageMs() const { return Ms(first_page_ - start_); }
  double LoadedMs() const { return Ms(end_ - start_); }

 private:
  static double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  }
  bool loading_ = false;
  Clock::time_point start_{}, first_page_{}, end_{};
};

// The real clock, but a tone takes no time.
class QuietClock : public quillet::ScreenClock {
 public:
  Clock::time_point Now() override { return Clock::now(); }
  void Sleep(std::chrono::milliseconds) override {}
};

struct Load {
  double first_page_ms = 0, loaded_ms = 0;
  long peak_kb = 0;
};

// This process's peak resident size in kB (its own image only, not what came before exec).
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The child's work, in a process started afresh (so its heap is the viewer's alone, as in the
// program): "view" loads `path` in the viewer, "read" only reads it through the text-file
// service, "none" sets up the viewer without a file (the baseline). Prints the times in ms.
int RunChild(const std::string& mode, const std::string& path) {
  if (mode == "read") {
    const auto start = Clock::now();
    quillet::TextFile file(quillet::LineMode::kViewer);
    file.Open(path);
    long long bytes = 0;
    while (file.ReadNext()) bytes += file.Size();
    std::printf("%f 0 %ld %lld\n",
                std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                PeakResidentKb(), bytes);
    return 0;
  }
  TimingBackend backend;
  QuietClock clock;
  quillet::Screen screen(backend, clock);
  quillet::MessageState messages;
  quillet::ViewFile(screen, mode == "view" ? path : std::string(), messages);
  std::printf("%f %f %ld\n", backend.FirstPageMs(), backend.LoadedMs(), PeakResidentKb());
  return 0;
}

// Runs this program as a child in `mode`; its printed times and its peak resident size.
Load InChild(const char* self, const char* mode, const std::string& path) {
  std::string text;
  if (!quillet::RunCapturingOutput({self, "--child", mode, path}, text)) std::exit(1);
  Load load;
  std::sscanf(text.c_str(), "%lf %lf %ld", &load.first_page_ms, &load.loaded_ms, &load.peak_kb);
  return load;
}

// Wall time of one `wc -l FILE`, process start included.
double WordCountMs(const std::string& path) {
  const auto start = Clock::now();
  if (!quillet::RunDiscardingOutput({"wc", "-l", path})) std::exit(1);
  const auto end = Clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return RunChild(argv[2], argv[3]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const char* self = "/proc/self/exe";
  const fs::path dir = quillet::MakeScratchDirectory("quillet-viewer-bench-");
  const std::string path = (dir / "report.txt").string();
  std::size_t report_bytes = 0;
  {
    // Not kept: a spawned child's peak resident size starts from this process's own.
    const std::string report = MakeReport();
    report_bytes = report.size();
    std::ofstream(path, std::ios::binary) << report;
  }
  malloc_trim(0);

  std::vector<double> wc, reading, first, loaded;
  long peak_kb = 0, baseline_kb = 0;
  InChild(self, "view", path);  // the page cache warm for every run, wc's too
  for (int i = 0; i < runs; ++i) {
    wc.push_back(WordCountMs(path));
    reading.push_back(InChild(self, "read", path).first_page_ms);
    const Load load = InChild(self, "view", path);
    first.push_back(load.first_page_ms);
    loaded.push_back(load.loaded_ms);
    peak_kb = std::max(peak_kb, load.peak_kb);
    baseline_kb = std::max(baseline_kb, InChild(self, "none", path).peak_kb);
  }
  fs::remove_all(dir);

  const double size_mb = static_cast<double>(report_bytes) / (1024.0 * 1024.0);
  std::printf("report: %d lines, %zu bytes (%.2f MiB), %d runs\n", kLines, report_bytes, size_mb,
              runs);
  std::printf("%-28s %10s %10s\n", "", "median ms", "best ms");
  std::printf("%-28s %10.2f %10.2f\n", "wc -l (process included)", Median(wc),
              *std::min_element(wc.begin(), wc.end()));
  std::printf("%-28s %10.2f %10.2f\n", "text-file service alone", Median(reading),
              *std::min_element(reading.begin(), reading.end()));
  std::printf("%-28s %10.2f %10.2f\n", "viewer: first page drawn", Median(first),
              *std::min_element(first.begin(), first.end()));
  std::printf("%-28s %10.2f %10.2f\n", "viewer: whole file loaded", Median(loaded),
              *std::min_element(loaded.begin(), loaded.end()));
  std::printf("load / wc -l (medians): %.2f (target <= 3)\n", Median(loaded) / Median(wc));
  const double peak_mb = static_cast<double>(peak_kb) / 1024.0;
  const double baseline_mb = static_cast<double>(baseline_kb) / 1024.0;
  std::printf(
      "peak resident: %.1f MiB, of which the load %.1f MiB over a %.1f MiB baseline "
      "(target < 3 x file + 10 = %.1f MiB)\n",
      peak_mb, peak_mb - baseline_mb, baseline_mb, 3 * size_mb + 10);
  return 0;
}
