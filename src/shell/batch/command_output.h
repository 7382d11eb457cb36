// Where a batch command writes: standard output, or FILE replaced whole when the run ends
// well, so that a failed or interrupted run leaves the FILE that was there.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error_state.h"
#include "platform/output/replacing_file.h"
#include "platform/output/report_service.h"

namespace quillet {

class CommandOutput {
 public:
  // `output` is "-" for standard output, else the file's name.
  CommandOutput(std::string_view command, const std::string& output);
  OutputSink& Sink() { return *sink_; }
  bool ToStandardOutput() const { return file_ == nullptr; }
  std::string_view Command() const { return command_; }
  // As given: "-" or the file's name.
  const std::string& Name() const { return output_; }
  // What to say when the output could not be opened with `error`.
  std::string OpenFailure(const ErrorState& error) const;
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

// What a command that writes to its output does, in the steps the sequence below takes.
class OutputRun {
 public:
  virtual ~OutputRun() = default;
  // Opens `sink`, the output, for the run; false with `error` set.
  virtual bool Open(OutputSink& sink, ErrorState& error) = 0;
  // Runs the command, saying its trouble; the status it ends with if the output is written.
  virtual int Run() = 0;
  // Writes what is left and closes the output; false with `error` set.
  virtual bool Close(ErrorState& error) = 0;
  // Says what is said once the output is whole, before FILE is put in place.
  virtual void Done() {}
  // Whether nothing was read, which leaves the FILE that was there (the command has said why).
  virtual bool ReadNothing() const { return false; }
  // What the run does, for "not enough memory to ...": "make the report", say.
  virtual std::string_view Work() const { return "write the output"; }
};

// Opens `destination` for `run` (made after it, so that it ends first), runs it, closes the
// output and puts a FILE in place, saying on standard error what could not be created or
// written. Returns the run's status, or 2 when the output failed or memory ran out (said as
// "not enough memory to" the run's work; FILE is then left as it was).
int RunToOutput(CommandOutput& destination, OutputRun& run);

// An output written in pieces of some size: one write per row or per file would cost more
// than the work. The first error ends the writing.
class HeldOutput {
 public:
  bool Open(OutputSink& sink, ErrorState& error);
  // Adds `bytes`, writing what is held once it is enough.
  void Add(std::string_view bytes);
  // Whether every write so far went well.
  bool Written() const { return written_; }
  // Writes what is held and closes the output; false with `error` set by the first failure.
  bool Close(ErrorState& error);

 private:
  void Write();

  OutputSink* sink_ = nullptr;
  std::string held_;
  bool written_ = true;
  ErrorState error_;
};

}  // namespace quillet
