// Work items made on several threads and taken in their order on the caller's: the results are
// those of one thread, and at most a bounded number wait to be taken.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillet {

// Calls `make(i)` for i from 0 to count - 1 on `jobs` threads and `take(i, result)` on the
// caller's thread in the order of i. No item more than 2 * jobs + 2 ahead of the one being taken
// is made. `take` returning false stops the run: items not yet made are not made. `make` must be
// safe to call on several threads at once.
template <typename Result, typename Make, typename Take>
void RunOrderedJobs(std::size_t count, std::size_t jobs, Make make, Take take) {
  if (jobs <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!take(i, make(i))) return;
    }
    return;
  }
  const std::size_t look_ahead = 2 * jobs + 2;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<Result>> results(count);
  std::size_t next = 0, taking = 0;
  bool stopped = false;
  auto work = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopped || next >= count || next < taking + look_ahead; });
        if (stopped || next >= count) return;
        i = next++;
      }
      Result result = make(i);
      const std::lock_guard lock(mutex);
      results[i].emplace(std::move(result));
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < std::min(jobs, count); ++t) threads.emplace_back(work);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Result> result;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return results[i].has_value(); });
      result.swap(results[i]);
    }
    const bool go_on = take(i, std::move(*result));
    const std::lock_guard lock(mutex);
    taking = i + 1;
    stopped = !go_on;
    changed.notify_all();
    if (!go_on) break;
  }
  {
    const std::lock_guard lock(mutex);
    stopped = true;
    changed.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace quillet
