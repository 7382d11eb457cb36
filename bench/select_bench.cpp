// The tag-files dialog filling its lists for a directory of 10 000 source files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "select/tag_lists.h"

namespace {

namespace fs = std::filesystem;

// 10 000 .cla files, 100 other files and 50 subdirectories, made once per run and removed
// at its end.
struct BigDirectoryTree {
  fs::path dir;
  BigDirectoryTree() {
    dir = fs::temp_directory_path() / "quillet-bench-10000";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < 10000; ++i)
      std::ofstream(dir / ("FILE" + std::to_string(9999 - i) + ".cla")) << "x";
    for (int i = 0; i < 100; ++i)
      std::ofstream(dir / ("notes" + std::to_string(i) + ".txt")) << "x";
    for (int i = 0; i < 50; ++i) fs::create_directory(dir / ("dir" + std::to_string(i)));
    dir = fs::canonical(dir);
  }
  ~BigDirectoryTree() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

const fs::path& BigDirectory() {
  static const BigDirectoryTree tree;
  return tree.dir;
}

// The dialog opened in the big directory, for one benchmark.
struct OpenInBigDirectory {
  fs::path saved = fs::current_path();
  quillet::Queue<std::string> tagged;
  quillet::TagLists lists{tagged};
  OpenInBigDirectory() {
    fs::current_path(BigDirectory());
    lists.Open();
  }
  ~OpenInBigDirectory() {
    lists.Cancel();
    fs::current_path(saved);
  }
};

void BM_FillListsTenThousandFiles(benchmark::State& state) {
  OpenInBigDirectory dialog;
  for (auto _ : state) {
    const quillet::ActionResult result = dialog.lists.FillLists();
    benchmark::DoNotOptimize(result.focus);
  }
  state.counters["files"] = static_cast<double>(dialog.lists.FileList.Count());
}
BENCHMARK(BM_FillListsTenThousandFiles)->Unit(benchmark::kMillisecond);

void BM_TagAllTenThousandFiles(benchmark::State& state) {
  OpenInBigDirectory dialog;
  for (auto _ : state) {
    state.PauseTiming();
    dialog.lists.UntagAll();
    state.ResumeTiming();
    dialog.lists.TagAll();
  }
}
BENCHMARK(BM_TagAllTenThousandFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
