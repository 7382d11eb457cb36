// An output in memory for tests and fuzz targets: keeps every byte written and can be told to
// refuse opening, or writing (at once, or past a number of bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/error_state.h"
#include "platform/output/report_service.h"

namespace quillet {

class MemorySink : public OutputSink {
 public:
  std::string Name() const override { return "memory"; }
  // Empties the bytes, as opening a file empties it.
  bool Open(ErrorState& error) override {
    if (fail_open) {
      error.SetFromErrno(13, Name());  // permission denied
      return false;
    }
    bytes.clear();
    opened = true;
    return true;
  }
  bool Write(std::string_view more, ErrorState& error) override {
    const bool full =
        fail_after >= 0 && bytes.size() + more.size() > static_cast<std::size_t>(fail_after);
    if (fail_write || full) {
      error.SetFromErrno(28, Name());  // no space left on device
      return false;
    }
    bytes.append(more);
    ++writes;
    return true;
  }
  bool Close(ErrorState&) override {
    opened = false;
    closed = true;
    return true;
  }

  std::string bytes;
  int writes = 0;  // successful writes
  bool opened = false;
  bool closed = false;
  bool fail_open = false;
  bool fail_write = false;
  long fail_after = -1;  // bytes accepted before writes fail; below 0: no limit
};

}  // namespace quillet
