/*
 * Takes an output from opening to its end: Open gets a descriptor from the system part and wraps
 * it in file_, the writes pass through it, and Commit or Discard settles what becomes of
 * temporary_. An empty temporary_ leaves those two only the closing to do. Open has to succeed
 * before Write or WriteGathered, which need file_.
 */
#include "platform/output/replacing_file.h"

#include <utility>

#include "platform/output/replacing_file_system.h"

namespace quillet {

namespace system = replacing_file_system;

ReplacingFileSink::ReplacingFileSink(std::string path) : path_(std::move(path)) {}

ReplacingFileSink::~ReplacingFileSink() {
  if (!committed_) Discard();
}

bool ReplacingFileSink::Open(ErrorState& error) {
  const int fd = system::OpenReplacement(path_, target_, temporary_, failure_, error);
  if (fd < 0) return false;
  file_ = MakeDescriptorSink(fd, path_);
  // When this fails, temporary_ is already set, so the destructor's Discard still removes the
  // file.
  return file_->Open(error);
}

std::string ReplacingFileSink::OpenFailureLead(const std::string& shown) const {
  switch (failure_) {
    case system::OpenFailure::kWrite:
      return "cannot write " + shown;
    case system::OpenFailure::kTemporary:
      return "cannot create a temporary file beside " + shown;
    case system::OpenFailure::kCreate:
      break;
  }
  return "cannot create " + shown;
}

bool ReplacingFileSink::Write(std::string_view bytes, ErrorState& error) {
  return file_->Write(bytes, error);
}

bool ReplacingFileSink::WriteGathered(const std::vector<std::string_view>& pieces,
                                      ErrorState& error) {
  return file_->WriteGathered(pieces, error);
}

bool ReplacingFileSink::Close(ErrorState& error) {
  return file_ == nullptr || file_->Close(error);
}

bool ReplacingFileSink::Commit(ErrorState& error) {
  if (!Close(error)) {
    Discard();
    return false;
  }
  if (!temporary_.empty() && !system::PutInPlace(path_, temporary_, target_, error)) {
    Discard();
    return false;
  }
  temporary_.clear();
  committed_ = true;
  return true;
}

void ReplacingFileSink::Discard() {
  if (file_ != nullptr) {
    ErrorState ignored;
    file_->Close(ignored);
  }
  // Emptied as it is handed over: after a failed Commit the destructor calls Discard again, and
  // that second call then neither unlinks nor unguards.
  if (!temporary_.empty()) system::RemoveTemporary(std::exchange(temporary_, {}));
}

std::unique_ptr<ReplacingFileSink> MakeReplacingFileSink(std::string path) {
  return std::make_unique<ReplacingFileSink>(std::move(path));
}

}  // namespace quillet
