// The search of many files on several threads, written in the order of the files: the same
// output for every number of threads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "embeds/search/file_search.h"
#include "embeds/search/line_matcher.h"

namespace quillet {

// Searches `files` on `jobs` threads (1: on the caller's) and hands each file's search to
// `file_done` in the order of `files`, on the caller's thread; `file_done` returns false to
// stop the run (the files not yet handed over are then not searched, or their searches
// dropped). `matcher` and `settings` must not change while the run lasts.
void SearchFiles(const std::vector<std::string>& files, int jobs, const LineMatcher& matcher,
                 const GrepSettings& settings, const std::function<bool(FileSearch&)>& file_done);

}  // namespace quillet
