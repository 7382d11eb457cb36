// Where a batch command writes: standard output, or FILE replaced whole when the run ends
// well, so that a failed or interrupted run leaves the FILE that was there.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output/replacing_file.h"
#include "platform/output/report_service.h"

namespace quillet {

class CommandOutput {
 public:
  // `output` is "-" for standard output, else the file's name.
  CommandOutput(std::string_view command, const std::string& output);
  OutputSink& Sink() { return *sink_; }
  bool ToStandardOutput() const { return file_ == nullptr; }
  // Ends the run with `status`: a file is put in place for 0 and 1, unless `keep_old` (nothing
  // was read, which the command has said), and is otherwise left as it was. Returns the command's
  // status: 2 when the file could not be put in place, said on standard error.
  int Finish(int status, bool keep_old = false);

 private:
  std::string command_;
  std::string output_;
  std::unique_ptr<OutputSink> sink_;
  ReplacingFileSink* file_ = nullptr;
};

// Whether `output` ("-": standard output, wherever it points) is one of `inputs`; says so on
// standard error when it is, as writing there would change a source.
bool OutputIsAnInput(std::string_view command, const std::string& output,
                     const std::vector<std::string>& inputs);

}  // namespace quillet
