// Helpers for the tests of the report run and its writers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "embeds/embed_report.h"

namespace quillet {

// An output in memory that can be told to refuse opening or writing.
class MemorySink : public OutputSink {
 public:
  std::string Name() const override { return "memory"; }
  bool Open(ErrorState& error) override {
    if (fail_open) error.SetFromErrno(13, Name());  // permission denied
    return opened = !fail_open;
  }
  bool Write(std::string_view more, ErrorState& error) override {
    if (fail_write) {
      error.SetFromErrno(28, Name());  // no space left on device
      return false;
    }
    bytes.append(more);
    return true;
  }
  bool Close(ErrorState&) override {
    opened = false;
    return true;
  }
  std::string bytes;
  bool opened = false;
  bool fail_open = false;
  bool fail_write = false;
};

// A whole run over `files` to the end line: written by `writer`, or by the run's own text
// writer when it is null. `status` (optional) takes how the run ended.
inline std::string RunReportOver(const std::vector<std::string>& files, std::uint8_t skip_empty,
                                 ReportProgress& progress, EmbedReportWriter* writer = nullptr,
                                 RunStatus* status = nullptr) {
  auto globals = std::make_unique<GlobalState>();
  globals->SkipEmpty = skip_empty;
  for (const auto& f : files) {
    globals->TaggedFiles.buffer = f;
    globals->TaggedFiles.Append();
  }
  MemorySink sink;
  {
    auto run = writer ? std::make_unique<EmbedReportRun>(*globals, progress, *writer)
                      : std::make_unique<EmbedReportRun>(*globals, progress);
    EXPECT_TRUE(run->Open(sink));
    RunStatus result = run->RunQueue();
    if (result == RunStatus::kDone) result = run->EndReport();
    if (status) *status = result;
    EXPECT_TRUE(run->Close());
  }
  return sink.bytes;
}

}  // namespace quillet
