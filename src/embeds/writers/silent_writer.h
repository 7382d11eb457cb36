// A report writer and an output for runs that print nothing: what they want hears the scanner's
// events or the writer's calls and keeps what it needs.
#pragma once

#include <string>
#include <string_view>

#include "embeds/writers/embed_report_writer.h"

namespace quillet {

// Takes every call of a run and writes nothing.
class SilentReportWriter : public EmbedReportWriter {
 public:
  bool Open(OutputSink&) override {
    open_ = true;
    return true;
  }
  bool IsOpen() const override { return open_; }
  void StartFile(std::string_view) override {}
  void FileFailed(std::string_view, const ErrorState&) override {}
  void StartProcedure(std::string_view) override {}
  void EmbedLine(std::string_view) override {}
  void BlankLine() override {}
  void EmbedTotal(long) override {}
  void EndOfReport() override {}
  bool Close() override {
    open_ = false;
    return true;
  }
  const ErrorState& Error() const override { return error_; }

 private:
  bool open_ = false;
  ErrorState error_;
};

// A sink that opens nothing and takes every write, for a silent run.
class NoOutput : public OutputSink {
 public:
  std::string Name() const override { return "no output"; }
  bool Open(ErrorState&) override { return true; }
  bool Write(std::string_view, ErrorState&) override { return true; }
  bool Close(ErrorState&) override { return true; }
};

}  // namespace quillet
