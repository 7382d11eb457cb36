#include "embeds/search/grep_run.h"

#include <algorithm>

#include "platform/base/ordered_jobs.h"

namespace quillet {

void SearchFiles(const std::vector<std::string>& files, int jobs, const LineMatcher& matcher,
                 const GrepSettings& settings, const std::function<bool(FileSearch&)>& file_done) {
  // Files searched ahead of the caller wait in memory: a bounded number of them.
  RunOrderedJobs<FileSearch>(
      files.size(), LimitsForJobs(jobs, 4),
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
