// An output file replaced whole: the batch commands' -o FILE, so that a run that fails, is
// interrupted or cannot write leaves the file that was there before as it was.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error_state.h"
#include "platform/output/replacing_file_system.h"
#include "platform/output/report_service.h"

namespace quillet {

// Writes a regular file (or one not there yet) as a temporary file in the same directory and
// puts it in the file's place only on Commit, with the old file's owner and permission bits; a
// name that is a symbolic link is replaced at its target. A file the user may not write, or
// another user's file, is refused. A name of one of the process's own descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written through that descriptor as it was
// opened, and anything else that is there (a device, a FIFO) is opened and written directly,
// as MakeFileSink would; Commit then only closes. Until the output is committed or discarded a
// signal that ends the program (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, ...; Ctrl+C or a
// closed console on Windows) removes the temporary file on its way out. One output at a time
// is guarded so.
class ReplacingFileSink : public OutputSink {
 public:
  explicit ReplacingFileSink(std::string path);
  // Discards what has not been committed.
  ~ReplacingFileSink() override;
  ReplacingFileSink(const ReplacingFileSink&) = delete;
  ReplacingFileSink& operator=(const ReplacingFileSink&) = delete;

  std::string Name() const override { return path_; }
  // Creates the temporary file (or opens the device); the file named stays as it is.
  bool Open(ErrorState& error) override;
  // What failed when Open did, in words for `shown`, the file's name as a message shows it:
  // "cannot create 'x'", "cannot write 'x'" or "cannot create a temporary file beside 'x'".
  std::string OpenFailureLead(const std::string& shown) const;
  bool Write(std::string_view bytes, ErrorState& error) override;
  bool WriteGathered(const std::vector<std::string_view>& pieces, ErrorState& error) override;
  // Closes the temporary file: a deferred write error shows here. Nothing is replaced yet.
  bool Close(ErrorState& error) override;
  // Closes if still open, then puts the temporary file in place of the file named. False with
  // `error` set when that fails; the temporary file is then removed and the old file stays.
  bool Commit(ErrorState& error);
  // Removes the temporary file; the file named stays as it was.
  void Discard();

  // The temporary file being written, empty when there is none (a device, or not open).
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  std::string path_;       // as given, for messages
  std::string target_;     // what is replaced: the path, or the end of its symbolic links
  std::string temporary_;  // empty when written directly
  std::unique_ptr<OutputSink> file_;  // the temporary file or the device, once open
  bool committed_ = false;
  replacing_file_system::OpenFailure failure_ = replacing_file_system::OpenFailure::kCreate;
};

std::unique_ptr<ReplacingFileSink> MakeReplacingFileSink(std::string path);

}  // namespace quillet
