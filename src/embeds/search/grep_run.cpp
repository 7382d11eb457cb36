#include "embeds/search/grep_run.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quillet {
namespace {

// What the threads share: a slot for each file, filled by a worker and emptied by the caller.
struct SharedSearch {
  std::mutex mutex;
  std::condition_variable done;  // a file was searched: the caller waits on it
  std::condition_variable room;  // the caller took a file: the workers wait on it
  std::vector<std::unique_ptr<FileSearch>> results;
  std::vector<bool> finished;
  std::size_t next = 0;     // the next file to search
  std::size_t written = 0;  // the files before it are handed over
  std::size_t look_ahead = 0;
  bool stopped = false;
};

void Work(SharedSearch& shared, const std::vector<std::string>& files, const LineMatcher& matcher,
          const GrepSettings& settings) {
  FileSearcher searcher(matcher, settings);
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(shared.mutex);
      // Files searched ahead of the caller wait in memory: a bounded number of them.
      shared.room.wait(lock, [&] {
        return shared.stopped || shared.next >= files.size() ||
               shared.next < shared.written + shared.look_ahead;
      });
      if (shared.stopped || shared.next >= files.size()) return;
      index = shared.next++;
    }
    auto result = std::make_unique<FileSearch>();
    searcher.Search(files[index], *result);
    const std::lock_guard lock(shared.mutex);
    shared.results[index] = std::move(result);
    shared.finished[index] = true;
    shared.done.notify_all();
  }
}

}  // namespace

void SearchFiles(const std::vector<std::string>& files, int jobs, const LineMatcher& matcher,
                 const GrepSettings& settings, const std::function<bool(FileSearch&)>& file_done) {
  const std::size_t threads = std::min(static_cast<std::size_t>(std::max(jobs, 1)), files.size());
  if (threads <= 1) {
    FileSearcher searcher(matcher, settings);
    for (const std::string& file : files) {
      FileSearch result;
      searcher.Search(file, result);
      if (!file_done(result)) return;
    }
    return;
  }
  SharedSearch shared;
  shared.results.resize(files.size());
  shared.finished.resize(files.size(), false);
  shared.look_ahead = 4 * threads;
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < threads; ++i) {
    workers.emplace_back(Work, std::ref(shared), std::cref(files), std::cref(matcher),
                         std::cref(settings));
  }
  for (std::size_t index = 0; index < files.size(); ++index) {
    std::unique_ptr<FileSearch> result;
    {
      std::unique_lock lock(shared.mutex);
      shared.done.wait(lock, [&] { return shared.finished[index]; });
      result = std::move(shared.results[index]);
      shared.written = index + 1;
      shared.room.notify_all();
    }
    if (!file_done(*result)) break;
  }
  {
    const std::lock_guard lock(shared.mutex);
    shared.stopped = true;
    shared.room.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace quillet
