// Clocks that move a fixed step each time they are read: the paces of a long run then fall on
// the same calls however fast or loaded the machine is.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/system.h"
#include "platform/screen/screen.h"

namespace quillet {

// Simulated time here counts readings: the time between two points is one step for each call of
// Now, plus whatever Sleep added. With a step of 500 microseconds, a loop that polls Now until 10
// ms have gone by ends after 20 readings, on a slow machine as on a fast one.
class SteppingScreenClock : public ScreenClock {
 public:
  explicit SteppingScreenClock(std::chrono::microseconds step) : step_(step) {}
  // The step is added before the time is returned, so the first reading is one hour plus one step.
  // With a positive step no two readings are equal.
  std::chrono::steady_clock::time_point Now() override { return now_ += step_; }
  // Returns at once; the clock moves by exactly the duration, and the next Now adds its own step
  // on top.
  void Sleep(std::chrono::milliseconds duration) override { now_ += duration; }

 private:
  std::chrono::microseconds step_;
  // Starting an hour past the epoch puts a default-constructed time_point an hour before the first
  // reading, not right beside it.
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

// The real system but for its steady clock, which steps as SteppingScreenClock does.
class SteppingSystem : public SystemInterface {
 public:
  explicit SteppingSystem(std::chrono::microseconds step) : step_(step) {}

  // The caller's ErrorState goes straight through, here and in the other forwarding methods, so
  // failures arrive as the real system reports them and changes touch real files.
  std::unique_ptr<ReadableFile> OpenForReading(std::string_view path, ErrorState& error) override {
    return real_.OpenForReading(path, error);
  }
  bool Exists(std::string_view path) override { return real_.Exists(path); }
  std::optional<FileKind> KindOf(std::string_view path) override { return real_.KindOf(path); }
  bool SameFile(std::string_view a, std::string_view b) override { return real_.SameFile(a, b); }
  bool DeleteFile(std::string_view path, ErrorState& error) override {
    return real_.DeleteFile(path, error);
  }
  std::unique_ptr<WritableFile> CreateNewFile(std::string_view path, ErrorState& error) override {
    return real_.CreateNewFile(path, error);
  }
  bool MakeDirectory(std::string_view path, ErrorState& error) override {
    return real_.MakeDirectory(path, error);
  }
  bool RemoveDirectory(std::string_view path, ErrorState& error) override {
    return real_.RemoveDirectory(path, error);
  }
  bool Rename(std::string_view from, std::string_view to, ErrorState& error) override {
    return real_.Rename(from, to, error);
  }
  bool ListDirectory(std::string_view directory, const NameFilter& wanted,
                     std::vector<DirectoryItem>& items, ErrorState& error) override {
    return real_.ListDirectory(directory, wanted, items, error);
  }
  bool ListEveryEntry(std::string_view directory, std::vector<DirectoryItem>& items,
                      ErrorState& error) override {
    return real_.ListEveryEntry(directory, items, error);
  }
  std::string CurrentDirectory(ErrorState& error) override { return real_.CurrentDirectory(error); }
  bool ChangeDirectory(std::string_view path, ErrorState& error) override {
    return real_.ChangeDirectory(path, error);
  }
  std::optional<std::string> Environment(std::string_view name) override {
    return real_.Environment(name);
  }
  // Wall time stays real, so it does not keep pace with SteadyNow.
  std::int64_t WallClockSeconds() override { return real_.WallClockSeconds(); }
  std::chrono::steady_clock::time_point SteadyNow() override { return now_ += step_; }

 private:
  // A reference to the shared object, not a copy of it.
  SystemInterface& real_ = RealSystem();
  std::chrono::microseconds step_;
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

}  // namespace quillet
