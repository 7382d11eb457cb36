// Helpers for the tests of the report run and its writers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "embeds/run/embed_report.h"
#include "platform/testing/memory_sink.h"

namespace quillet {

// The shared parts of a report run, owned together by a test, with `files` tagged.
struct RunState {
  explicit RunState(const std::vector<std::string>& files = {}, std::uint8_t skip_empty = 0)
      : SkipEmpty(skip_empty) {
    for (const auto& f : files) {
      tagged_files.buffer = f;
      tagged_files.Append();
    }
  }
  ReportParts Parts() { return {.Scan = *scan, .Spinner = spinner, .SkipEmpty = SkipEmpty}; }

  std::unique_ptr<ScanState> scan = std::make_unique<ScanState>();  // large
  SpinnerState spinner;
  Queue<std::string> tagged_files;
  std::uint8_t SkipEmpty;
};

// A whole run over `files` to the end line: written by `writer`, or by the run's own text
// writer when it is null. `status` (optional) takes how the run ended; `repeats` reports blocks
// whose name repeats.
inline std::string RunReportOver(const std::vector<std::string>& files, std::uint8_t skip_empty,
                                 ReportProgress& progress, EmbedReportWriter* writer = nullptr,
                                 RunStatus* status = nullptr, bool repeats = false) {
  RunState state(files, skip_empty);
  MemorySink sink;
  {
    auto run = writer ? std::make_unique<EmbedReportRun>(state.Parts(), progress, *writer)
                      : std::make_unique<EmbedReportRun>(state.Parts(), progress);
    run->ReportRepeats(repeats);
    EXPECT_TRUE(run->Open(sink));
    RunStatus result = run->RunQueue(state.tagged_files);
    if (result == RunStatus::kDone) result = run->EndReport();
    if (status) *status = result;
    EXPECT_TRUE(run->Close());
  }
  return sink.bytes;
}

}  // namespace quillet
