/*
 * Serves files from memory and keeps the pointer to the system in use. BytesFile reads through one
 * view, either of the caller's bytes or of its own copy, while System() falls back to RealSystem()
 * when no ScopedSystem has set the pointer.
 */
#include "platform/os/system.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillet {
namespace {

SystemInterface* g_system = nullptr;

class BytesFile final : public ReadableFile {
 public:
  explicit BytesFile(std::string_view view) : bytes_(view) {}
  // copy_ is declared before bytes_ and so is filled first; the other order would leave the view
  // on a string not yet built.
  explicit BytesFile(std::string copy) : copy_(std::move(copy)), bytes_(copy_) {}
  long long Read(char* buffer, std::size_t size, ErrorState&) override {
    const std::size_t count = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, count);
    at_ += count;
    return static_cast<long long>(count);
  }
  bool Rewind(ErrorState&) override {
    at_ = 0;
    return true;
  }
  long long Size() const override { return static_cast<long long>(bytes_.size()); }

 private:
  std::string copy_;
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<ReadableFile> ReadableBytes(std::string_view view) {
  return std::make_unique<BytesFile>(view);
}

std::unique_ptr<ReadableFile> ReadableCopy(std::string copy) {
  return std::make_unique<BytesFile>(std::move(copy));
}

SystemInterface& System() {
  return g_system != nullptr ? *g_system : RealSystem();
}

ScopedSystem::ScopedSystem(SystemInterface& system) : previous_(g_system) {
  g_system = &system;
}

ScopedSystem::~ScopedSystem() {
  // Scopes must end in the reverse order of their start.
  g_system = previous_;
}

}  // namespace quillet
