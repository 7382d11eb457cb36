// Where the procedures and embed blocks of a source file stand, without a report: the
// scanner's own rules with nothing printed, told as ScanEvents. For the commands that read the
// blocks' lines themselves (grep, diff); the report's runs hear the same events from the same
// scanner while they print.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "embeds/clarion/scan_events.h"
#include "embeds/clarion/scan_state.h"
#include "embeds/clarion/text_functions.h"
#include "embeds/scan/scanner.h"
#include "platform/base/error_state.h"
#include "platform/files/text_file.h"

namespace quillet {

// Locates file after file with what it keeps between them (its read buffer); one a thread.
class BlockLocator {
 public:
  BlockLocator();
  ~BlockLocator();
  BlockLocator(const BlockLocator&) = delete;
  BlockLocator& operator=(const BlockLocator&) = delete;

  // A block whose name the file has had already is taken as any other block, not refused.
  void SetReportRepeats(bool on) { scanner_.SetReportRepeats(on); }
  // The files are opened through `opener` (as TextFile::OpenWith takes it), for bytes read
  // already.
  void OpenWith(TextFile::Opener opener) { scan_->SourceFile.OpenWith(std::move(opener)); }

  // Tells `events` where the file `path`'s procedures and blocks stand, read to its end; false
  // when it does not open (OpenError() says why), and then `events` hears nothing.
  bool Locate(std::string_view path, ScanEvents& events);
  // The same for the file `path` whose bytes are held whole in `bytes`: only the lines that can
  // move the scan are read (EmbedScanner::LocateBlocksIn), unless `events` wants the lines of
  // blocks. The file is still opened, through the opener, as Locate opens it.
  bool LocateIn(std::string_view path, std::string_view bytes, ScanEvents& events);
  const ErrorState& OpenError() const { return scan_->SourceFile.Error(); }
  // The procedure header's label, while its ProcedureHeader event is heard.
  std::string_view Label() const { return scanner_.Label(); }

 private:
  // Locate, by the bytes `held` or by reading the file.
  bool LocateIn(std::string_view path, std::string_view bytes, ScanEvents& events, bool held);
  std::unique_ptr<ScanState> scan_;  // 200-byte lines and a file: kept off the stack
  SpinnerState spinner_;
  UnprintedScanHost host_;
  EmbedScanner scanner_;
};

}  // namespace quillet
