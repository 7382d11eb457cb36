// platform/base/ owns what every layer may use: queues, fixed texts, the error state, the code
// page 437 table, whole writes, path names and the Windows helpers. It uses nothing of the program.
//
// The queue service: an ordered in-memory list of entries with one entry buffer.
//
// Every operation sets the queue's error state (0 = success): fetching a position out of
// range or finding no equal entry gives code 30, an append beyond 65535 entries (or without
// memory) gives code 8. Positions are 1-based.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "platform/base/error_state.h"

namespace quillet {

template <typename Entry>
class Queue {
 public:
  static constexpr long kMaxEntries = 65535;

  // The entry buffer: fetch fills it, append and insert take it, find compares with it.
  Entry buffer{};

  long Count() const { return static_cast<long>(entries_.size()); }
  const ErrorState& Error() const { return error_; }

  // Copies entry `position` into the buffer; code 30 when there is none.
  bool Fetch(long position) {
    if (position < 1 || position > Count()) return Fail(kNoQueueEntry, "Entry Not Found");
    buffer = entries_[static_cast<std::size_t>(position - 1)];
    fetched_ = position;
    return Succeed();
  }

  // Read-only access without touching the buffer, for drawing lists.
  const Entry& operator[](long position) const {
    return entries_[static_cast<std::size_t>(position - 1)];
  }

  // Appends the buffer at the end; code 8 when the queue is full or memory runs out.
  bool Append() { return InsertAt(entries_.size()); }

  // Inserts the buffer before the first entry that `less` orders after it.
  template <typename Less>
  bool Insert(Less less) {
    auto at = std::upper_bound(entries_.begin(), entries_.end(), buffer, less);
    return InsertAt(static_cast<std::size_t>(at - entries_.begin()));
  }

  // Finds the first entry that `same` finds equal to the buffer, fetching it; code 30 when none.
  template <typename Same>
  bool Find(Same same) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (same(entries_[i], buffer)) return Fetch(static_cast<long>(i + 1));
    }
    return Fail(kNoQueueEntry, "Entry Not Found");
  }

  // Deletes the entry fetched last; code 30 when there is none.
  bool Delete() {
    if (fetched_ < 1 || fetched_ > Count()) return Fail(kNoQueueEntry, "Entry Not Found");
    entries_.erase(entries_.begin() + (fetched_ - 1));
    fetched_ = 0;
    return Succeed();
  }

  // Sorts the entries stably by `less`.
  template <typename Less>
  void Sort(Less less) {
    std::stable_sort(entries_.begin(), entries_.end(), less);
    fetched_ = 0;
    Succeed();
  }

  // Makes room for `count` entries (at most the maximum) without changing the queue, so a
  // long run of appends does not move the entries again and again.
  void Reserve(long count) {
    try {
      entries_.reserve(static_cast<std::size_t>(std::clamp(count, 0L, kMaxEntries)));
    } catch (const std::bad_alloc&) {
      // Appends still grow the queue one by one, or fail with code 8.
    }
  }

  // Empties the queue and releases its memory.
  void Free() {
    std::vector<Entry>().swap(entries_);
    fetched_ = 0;
    Succeed();
  }

 private:
  bool InsertAt(std::size_t index) {
    if (Count() >= kMaxEntries) return Fail(kQueueFull, "Queue is full");
    try {
      entries_.insert(entries_.begin() + static_cast<long>(index), buffer);
    } catch (const std::bad_alloc&) {
      return Fail(kQueueFull, "Not enough memory");
    }
    fetched_ = static_cast<long>(index + 1);
    return Succeed();
  }
  bool Fail(int code, const char* message) {
    error_.Set(code, message);
    return false;
  }
  bool Succeed() {
    error_.Clear();
    return true;
  }

  std::vector<Entry> entries_;
  long fetched_ = 0;
  ErrorState error_;
};

}  // namespace quillet
