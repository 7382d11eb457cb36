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

void BM_FillListsTenThousandFiles(benchmark::State& state) {
  const fs::path saved = fs::current_path();
  fs::current_path(BigDirectory());
  quillet::Queue<std::string> tagged;
  quillet::TagLists lists(tagged);
  lists.Open();
  for (auto _ : state) {
    const quillet::ActionResult result = lists.FillLists();
    benchmark::DoNotOptimize(result.focus);
  }
  state.counters["files"] = static_cast<double>(lists.FileList.Count());
  lists.Cancel();
  fs::current_path(saved);
}
BENCHMARK(BM_FillListsTenThousandFiles)->Unit(benchmark::kMillisecond);

void BM_TagAllTenThousandFiles(benchmark::State& state) {
  const fs::path saved = fs::current_path();
  fs::current_path(BigDirectory());
  quillet::Queue<std::string> tagged;
  quillet::TagLists lists(tagged);
  lists.Open();
  for (auto _ : state) {
    state.PauseTiming();
    lists.UntagAll();
    state.ResumeTiming();
    lists.TagAll();
  }
  lists.Cancel();
  fs::current_path(saved);
}
BENCHMARK(BM_TagAllTenThousandFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
