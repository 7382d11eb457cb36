/*
 * Points one long-lived scanner at file after file and passes what it finds to the caller's
 * events; both public calls end in the private LocateIn, where `held` picks the scanner's call.
 */
#include "embeds/scan/block_locator.h"

#include <string>

namespace quillet {

BlockLocator::BlockLocator()
    : scan_(std::make_unique<ScanState>()), scanner_(*scan_, spinner_, false, host_) {}

BlockLocator::~BlockLocator() = default;

bool BlockLocator::Locate(std::string_view path, ScanEvents& events) {
  return LocateIn(path, {}, events, false);
}

bool BlockLocator::LocateIn(std::string_view path, std::string_view bytes, ScanEvents& events) {
  return LocateIn(path, bytes, events, !events.WantsBlockLines());
}

bool BlockLocator::LocateIn(std::string_view path, std::string_view bytes, ScanEvents& events,
                            bool held) {
  scan_->SourceName = std::string(path);
  scanner_.SetEvents(&events);
  const ScanResult result = held ? scanner_.LocateBlocksIn(bytes) : scanner_.LocateBlocks();
  // The scanner outlives this call and `events` may not, so the pointer is dropped before either
  // return.
  scanner_.SetEvents(nullptr);
  if (result == ScanResult::kOpenFailed) return false;
  scan_->SourceFile.Close();  // the file is not held open between files
  return true;
}

}  // namespace quillet
