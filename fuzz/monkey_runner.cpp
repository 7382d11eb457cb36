// The monkey without libFuzzer: runs of random bytes from a seed, then the figures.
//   monkey_runner [--seed N] [--runs N | --seconds N]
//   monkey_runner FILE|DIR...      the kept inputs instead, e.g. a corpus, for its figures
// A run that breaks a check aborts; its bytes are written to monkey-failing-input first, to be
// replayed by the corpus driver and kept in fuzz/regressions/monkey once fixed.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "monkey_driver.h"

namespace {

void PrintFigures(const quillet::monkey::Figures& figures) {
  std::printf("%ld runs, %ld events, %ld FILE reports compared\n", figures.runs, figures.events,
              figures.file_reports_compared);
  std::printf("windows reached (runs):");
  for (const auto& [window, count] : figures.windows)
    std::printf(" [%s] %ld", window.c_str(), count);
  std::printf("\nexit statuses (runs):");
  for (const auto& [status, count] : figures.statuses) std::printf(" %d: %ld", status, count);
  std::printf("\n");
}

// Runs every file named, or held by a directory named.
int ReplayFiles(int argc, char** argv) {
  namespace fs = std::filesystem;
  quillet::monkey::Figures figures;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (fs::is_directory(argv[i])) {
      for (const auto& entry : fs::directory_iterator(argv[i])) inputs.push_back(entry.path());
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  // All read first: a run leaves another directory current.
  std::vector<std::vector<std::uint8_t>> runs;
  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> read{std::istreambuf_iterator<char>(in), {}};
    runs.emplace_back(read.begin(), read.end());
  }
  for (const auto& bytes : runs) quillet::monkey::RunOnce(bytes.data(), bytes.size(), &figures);
  PrintFigures(figures);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && argv[1][0] != '-') return ReplayFiles(argc, argv);
  unsigned long seed = 1;
  long runs = 100;
  long seconds = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (flag == "--seed") {
      seed = static_cast<unsigned long>(value);
    } else if (flag == "--runs") {
      runs = value;
    } else if (flag == "--seconds") {
      seconds = value;
      runs = 0;
    } else {
      std::fputs("usage: monkey_runner [--seed N] [--runs N | --seconds N]\n", stderr);
      return 2;
    }
  }
  const std::string failing = std::filesystem::absolute("monkey-failing-input").string();
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  quillet::monkey::Figures figures;
  const auto start = std::chrono::steady_clock::now();
  auto more = [&] {
    if (runs > 0) return figures.runs < runs;
    return std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds);
  };
  while (more()) {
    std::vector<std::uint8_t> bytes(64 + random() % 2048);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    std::ofstream(failing, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    alarm(60);  // a run that hangs outside the back end's calls ends the process
    quillet::monkey::RunOnce(bytes.data(), bytes.size(), &figures);
    alarm(0);
  }
  std::filesystem::remove(failing);
  std::printf("monkey: seed %lu: ", seed);
  PrintFigures(figures);
  return 0;
}
