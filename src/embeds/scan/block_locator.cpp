#include "embeds/scan/block_locator.h"

#include <string>

namespace quillet {

BlockLocator::BlockLocator()
    : scan_(std::make_unique<ScanState>()), scanner_(*scan_, spinner_, false, host_) {}

BlockLocator::~BlockLocator() = default;

bool BlockLocator::Locate(std::string_view path, ScanEvents& events) {
  scan_->SourceName = std::string(path);
  scanner_.SetEvents(&events);
  const ScanResult result = scanner_.LocateBlocks();
  scanner_.SetEvents(nullptr);
  if (result == ScanResult::kOpenFailed) return false;
  scan_->SourceFile.Close();  // the file is not held open between files
  return true;
}

}  // namespace quillet
