// Finding text in the viewer's lines and the report's pages, apart from any window, so that
// both can be tested and measured on their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/window_layer.h"

namespace quillet {

// A text to find. Case is ignored unless the text holds a capital letter; only the letters
// a to z have a case, as everywhere in the program's texts.
class TextSearch {
 public:
  explicit TextSearch(std::string_view text);
  const std::string& Text() const { return text_; }
  // 0-based column of the first match in `line` at or after `from`; npos when none.
  std::size_t FindIn(std::string_view line, std::size_t from = 0) const;

 private:
  std::string text_;    // as typed
  std::string folded_;  // lower-cased when case is ignored
  bool ignore_case_ = true;
};

enum class SearchDirection { kForward, kBackward };

struct SearchResult {
  long line = 0;           // 1-based; 0 = not found
  std::size_t column = 0;  // 0-based column of the match
  bool wrapped = false;    // the search passed the end (or the start) to find it
};

// Searches `lines` from the line after `from` (forward) or before it (backward), going on past
// the end at the first line (past the start at the last), and `from` itself last. A forward
// match is the first one on its line, a backward match the last.
SearchResult FindLine(const ListSource& lines, const TextSearch& search, long from,
                      SearchDirection direction);

// The report's pages: a page starts at every line that holds a form feed, the first page at
// line 1. A file without form feeds is one page.
class PageIndex {
 public:
  // Notes line `line` (given in order, 1, 2, ...) with its text.
  void Note(long line, std::string_view text);
  void Clear() { starts_.clear(); }
  bool HasFormFeeds() const { return !starts_.empty(); }
  long Count() const { return static_cast<long>(starts_.size()) + 1; }
  // The page that holds `line`.
  long PageOf(long line) const;
  // First line of `page`; a page past the last is the last, one before the first the first.
  long FirstLine(long page) const;

 private:
  std::vector<long> starts_;  // first lines of pages 2, 3, ...
};

// What the viewer's status line shows at its right end: "line L/N", with "  page P/M" for a
// file with form feeds.
std::string PositionText(long line, long lines, const PageIndex& pages);

// "Viewing: " (or any lead) and the path, with `position` at the right end of `width`
// columns; a path that does not fit shows its end, with "»" in its first column.
std::string StatusText(std::string_view lead, std::string_view path, std::string_view position,
                       std::size_t width);

}  // namespace quillet
