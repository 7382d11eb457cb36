/*
 * Takes a command's output from opening to the final status, so that a named file is replaced only
 * after a run that ended well. RunToOutput drives an OutputRun through its steps, and
 * CommandOutput::Finish then commits or discards the file. A failed open, close or commit, or
 * memory running out, gives status 2. HeldOutput is a buffer in front of a sink that keeps the
 * first error until Close.
 */
#include "shell/batch/command_output.h"

#include <new>

#include "platform/files/file_system.h"
#include "platform/os/program_start.h"
#include "shell/batch/command_messages.h"
#include "shell/cli/command_options.h"

namespace quillet {

CommandOutput::CommandOutput(std::string_view command, const std::string& output)
    : command_(command), output_(output) {
  if (output == "-") {
    sink_ = MakeStandardOutputSink();
  } else {
    auto file = MakeReplacingFileSink(output);
    // A plain pointer into the object that sink_ owns, taken before the move. It stays null for
    // standard output, which is how the other methods tell the two apart.
    file_ = file.get();
    sink_ = std::move(file);
  }
}

std::string CommandOutput::OpenFailure(const ErrorState& error) const {
  const std::string shown = ShownOutput(output_);
  return (file_ != nullptr ? file_->OpenFailureLead(shown) : "cannot create " + shown) + ": " +
         error.message;
}

int CommandOutput::Finish(int status, bool keep_old) {
  if (file_ == nullptr) return status;
  if (status > 1 || keep_old) {
    file_->Discard();
    return status;
  }
  ErrorState error;
  if (!file_->Commit(error)) {
    SayFor(command_, "cannot write " + ShownOutput(output_) + ": " + error.message);
    return 2;
  }
  return status;
}

bool OutputIsAnInput(std::string_view command, const std::string& output,
                     const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (input.empty()) continue;
    const bool same = output == "-" ? StandardOutputIsFile(input) : SameFile(input, output);
    if (same) {
      // Standard output was opened by the shell, emptied perhaps; FILE is not touched.
      SayFor(command, output == "-" ? "standard output is also an input file; it would be "
                                      "emptied before it is read"
                                    : QuotedName(output, true) +
                                          " is also an input file; it cannot be the output too");
      return true;
    }
  }
  return false;
}

namespace {

int OpenRunAndClose(CommandOutput& destination, OutputRun& run) {
  const std::string_view command = destination.Command();
  const std::string& output = destination.Name();
  ErrorState error;
  if (!run.Open(destination.Sink(), error)) {
    SayFor(command, destination.OpenFailure(error));
    return 2;
  }
  const int status = run.Run();
  // A failed close overrides the run's own status, and the 2 makes Finish discard the new file.
  if (!run.Close(error)) {
    SayFor(command, "cannot write " + ShownOutput(output) + ": " + error.message);
    return destination.Finish(2);
  }
  run.Done();
  return destination.Finish(status, run.ReadNothing());
}

}  // namespace

int RunToOutput(CommandOutput& destination, OutputRun& run) {
  try {
    return OpenRunAndClose(destination, run);
  } catch (const std::bad_alloc&) {
    // What the run held is freed by now: there is room to say so.
    SayFor(destination.Command(), "not enough memory to " + std::string(run.Work()));
  }
  return destination.Finish(2);
}

bool HeldOutput::Open(OutputSink& sink, ErrorState& error) {
  sink_ = &sink;
  return sink.Open(error);
}

void HeldOutput::Add(std::string_view bytes) {
  held_ += bytes;
  // The size is checked after the bytes are added, so a piece is not split: 4 bytes held and 65536
  // added go out as one write of 65540.
  if (held_.size() >= 64 * 1024) Write();
}

void HeldOutput::Write() {
  if (written_ && !held_.empty()) written_ = sink_->Write(held_, error_);
  // Cleared even when writing has stopped, so that a long run does not pile up bytes that will not
  // be written.
  held_.clear();
}

bool HeldOutput::Close(ErrorState& error) {
  Write();
  ErrorState close_error;
  // The sink is closed even after a failed write, but a close error counts only if the writes went
  // well; otherwise the earlier error is the one reported.
  if (!sink_->Close(close_error) && written_) {
    error_ = close_error;
    written_ = false;
  }
  if (!written_) error = error_;
  return written_;
}

}  // namespace quillet
