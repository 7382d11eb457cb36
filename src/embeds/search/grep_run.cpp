#include "embeds/search/grep_run.h"

#include <algorithm>

#include "platform/base/ordered_jobs.h"

namespace quillet {

void SearchFiles(const std::vector<std::string>& files, int jobs, const LineMatcher& matcher,
                 const GrepSettings& settings, const std::function<bool(FileSearch&)>& file_done) {
  OrderedJobsLimits limits;
  limits.threads = jobs > 1 ? static_cast<std::size_t>(jobs) : 0;
  // Files searched ahead of the caller wait in memory: a bounded number of them.
  limits.ahead = 4 * std::max<std::size_t>(limits.threads, 1);
  RunOrderedJobs<FileSearch>(
      files.size(), limits,
      [&] {
        // One searcher a thread: its buffers are kept from file to file.
        return [searcher = FileSearcher(matcher, settings), &files](std::size_t i) mutable {
          FileSearch result;
          searcher.Search(files[i], result);
          return result;
        };
      },
      [&](std::size_t, FileSearch&& result) { return file_done(result); });
}

}  // namespace quillet
