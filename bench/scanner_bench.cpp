// Per-line cost of reading and scanning source lines. A small deterministic Clarion-like file
// is written once to the temporary directory; each benchmark counts lines as items.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "embeds/clarion/text_functions.h"
#include "embeds/run/embed_report.h"
#include "embeds/scan/scanner.h"
#include "platform/files/source_lines.h"
#include "platform/files/text_file.h"

namespace quillet {
namespace {

// Times reading and reporting in layers over one generated file: lines read one by one or in
// blocks, tokens of a single statement, a scan whose host discards everything, and whole report
// runs into a sink that discards its bytes. SampleFile writes the file on its first call and
// afterwards returns the same path. Benchmarks that cannot see single lines take the count from
// CountLines before their timed loop and add it once per pass.
constexpr int kProcedures = 2000;

const std::string& SampleFile() {
  static const std::string path = [] {
    std::string p = "/tmp/quillet-scanner-bench.cla";
    std::ofstream out(p, std::ios::binary);
    unsigned seed = 12345;
    // Unsigned arithmetic wraps modulo 2^32, so each run of the program draws the same sequence.
    // The first draw is 3554416254, and 3554416254 % 80 + 1 makes the first local a STRING(15).
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < kProcedures; ++i) {
      out << "Proc" << i << "               PROCEDURE\r\n";
      out << "Local" << i << "              STRING(" << next() % 80 + 1 << ")\r\n  CODE\r\n";
      for (int b = 0; b < 3; ++b) {
        // The bound is drawn again at each test, not once per block. The first 8 tests pass
        // whatever is drawn and k = 15 fails, so a block gets 8 to 15 of these lines; the loop
        // below gives 4 to 13. Another call to next() anywhere shifts all later content.
        for (unsigned k = 0; k < 8 + next() % 8; ++k)
          out << "    Cus:Name = 'x' & Total" << next() % 1000 << "\r\n";
        out << "  ! a comment line\r\n  EMBED(~~~~Block " << b << "~~~~)\r\n";
        for (unsigned k = 0; k < 4 + next() % 10; ++k)
          out << "  IF Cus:Number = " << next() % 99999 << " THEN DO Next.\r\n";
        out << "\r\n  ENDEMBED\r\n";
      }
      out << "  RETURN\r\n\r\n";
    }
    return p;
  }();
  return path;
}

long CountLines() {
  TextFile file;
  file.Open(SampleFile());
  long lines = 0;
  while (file.ReadNext()) ++lines;
  return lines;
}

void BM_ReadNext(benchmark::State& state) {
  TextFile file;
  long lines = 0;
  for (auto _ : state) {
    file.Open(SampleFile());
    while (file.ReadNext()) {
      benchmark::DoNotOptimize(file.Line().data());
      ++lines;
    }
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ReadNext);

// The same lines a block at a time, handed to a loop.
void BM_SourceLineReader(benchmark::State& state) {
  TextFile file;
  SourceLineReader reader;
  long lines = 0;
  for (auto _ : state) {
    file.Open(SampleFile());
    reader.Run(
        file,
        [&](std::string_view line) {
          benchmark::DoNotOptimize(line.data());
          ++lines;
          return true;
        },
        [] { return true; });
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_SourceLineReader);

void BM_NextTokenOfAStatement(benchmark::State& state) {
  const FixedText<200> line("    IF Cus:Number = 12345 THEN DO Next.");
  long tokens = 0;
  for (auto _ : state) {
    // NextToken moves pos and sets kind through its arguments, so both start over in each
    // iteration.
    long pos = 1;
    long kind = 0;
    do {
      benchmark::DoNotOptimize(NextToken(line, pos, kind));
      // The last call, which yields kNoToken, is counted as an item too.
      ++tokens;
    } while (kind != kNoToken);
  }
  state.SetItemsProcessed(tokens);
}
BENCHMARK(BM_NextTokenOfAStatement);

class NullHost : public ScanHost {
 public:
  void ShowStatus(std::string_view) override {}
  void SpinnerTurned() override {}
  void StartProcedurePage() override {}
  void PrintLineDetail(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
  void PrintBlankLine() override {}
  void PrintEmbedTotal(long) override {}
  bool EmbedLinePrinted() override { return false; }
};

// The scanner alone: reading, classifying and cutting lines, with printing left out.
void BM_ScanLines(benchmark::State& state) {
  ScanState scan;
  SpinnerState spinner;
  NullHost host;
  EmbedScanner scanner(scan, spinner, 0, host);
  // ScanFile takes no path: the file is named in the ScanState the scanner was given, so this must
  // come before the first scan.
  scan.SourceName = SampleFile();
  const long per_file = CountLines();
  long lines = 0;
  for (auto _ : state) {
    scanner.ScanFile();
    lines += per_file;
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ScanLines);

class NullSink : public OutputSink {
 public:
  std::string Name() const override { return "null"; }
  bool Open(ErrorState&) override { return true; }
  // Reporting success keeps the run on its normal path, while touching the pointer keeps the
  // compiler from dropping the work that produced the bytes.
  bool Write(std::string_view bytes, ErrorState&) override {
    benchmark::DoNotOptimize(bytes.data());
    return true;
  }
  bool Close(ErrorState&) override { return true; }
};

// The whole report run over the file: scanning and the paginated report, the lines of blocks
// printed through the writer's calls or, `direct`, straight on the text report.
void ReportLines(benchmark::State& state, bool direct) {
  ScanState scan;
  SpinnerState spinner;
  ReportProgress quiet;
  NullSink sink;
  const long per_file = CountLines();
  long lines = 0;
  for (auto _ : state) {
    // Writer and run are built anew for each report, so their construction, Open and Close are
    // part of the measured time. The scan and spinner state carry over between iterations.
    TextReportWriter writer(scan);
    EmbedReportRun run({.Scan = scan, .Spinner = spinner, .SkipEmpty = 1}, quiet, writer);
    if (direct) run.PrintDirectlyOn(&writer);
    run.Open(sink);
    run.ReportFile(SampleFile());
    run.Close();
    lines += per_file;
  }
  state.SetItemsProcessed(lines);
}
void BM_ReportLines(benchmark::State& state) {
  ReportLines(state, false);
}
BENCHMARK(BM_ReportLines);
void BM_ReportLinesDirect(benchmark::State& state) {
  ReportLines(state, true);
}
BENCHMARK(BM_ReportLinesDirect);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
