/*
 * Finds text in a list of lines, maps lines to pages and lays out status text. A TextSearch fixes
 * its case rule when it is built; FindLine then walks the rows, taking the first match on a row
 * when going forward and, through LastIn, the last one when going backward. PageIndex has to be
 * filled through Note before its lookups mean anything, and PositionText turns those lookups into
 * a string that StatusText can set at the right.
 */
#include "viewer/view_search.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

constexpr char kFormFeed = 0x0C;
constexpr char kCutMark = static_cast<char>(0xAF);  // "»"
constexpr std::size_t kPositionGap = 2;

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// No bounds check here: the caller must leave folded.size() characters from `at` on. Only the
// line's side is lowered, so `folded` must already be in lower case.
bool FoldedEqual(std::string_view line, std::size_t at, std::string_view folded) {
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (Lower(line[at + i]) != folded[i]) return false;
  }
  return true;
}

// The first place at or after `from` that starts with `folded` in either case. memchr finds the
// candidates for the first letter, which is what keeps a search through a long report fast.
std::size_t FindFolded(std::string_view line, std::string_view folded, std::size_t from) {
  if (folded.size() > line.size()) return std::string_view::npos;
  // Last column where a match still fits, which keeps FoldedEqual inside the line. For "x1" in "a
  // X1" it is 4 - 2 = 2, just where the match is.
  const std::size_t last = line.size() - folded.size();
  const char lower = folded.front(), upper = Upper(folded.front());
  const char* data = line.data();
  std::size_t at = from;
  while (at <= last) {
    const std::size_t span = last - at + 1;
    const void* a = std::memchr(data + at, lower, span);
    // A digit has no other case, so a second scan would only repeat the first.
    const void* b = upper == lower ? nullptr : std::memchr(data + at, upper, span);
    if (a == nullptr && b == nullptr) return std::string_view::npos;
    const char* hit = static_cast<const char*>(a == nullptr   ? b
                                               : b == nullptr ? a
                                                              : std::min(a, b));
    at = static_cast<std::size_t>(hit - data);
    if (FoldedEqual(line, at, folded)) return at;
    ++at;
  }
  return std::string_view::npos;
}

std::size_t LastIn(const TextSearch& search, std::string_view line) {
  std::size_t found = std::string_view::npos;
  // Goes on one column further, not past the whole match, so overlaps count: "aa" in "aaa" gives
  // 1, not 0.
  for (std::size_t at = search.FindIn(line); at != std::string_view::npos;
       at = search.FindIn(line, at + 1)) {
    found = at;
  }
  return found;
}

}  // namespace

TextSearch::TextSearch(std::string_view text) : text_(text), folded_(text) {
  ignore_case_ =
      std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (ignore_case_) std::transform(folded_.begin(), folded_.end(), folded_.begin(), Lower);
}

std::size_t TextSearch::FindIn(std::string_view line, std::size_t from) const {
  if (text_.empty() || from > line.size()) return std::string_view::npos;
  if (!ignore_case_) return line.find(text_, from);
  return FindFolded(line, folded_, from);
}

SearchResult FindLine(const ListSource& lines, const TextSearch& search, long from,
                      SearchDirection direction) {
  const long count = lines.Count();
  SearchResult result;
  if (count == 0 || search.Text().empty()) return result;
  // Needs the check for an empty list above, since std::clamp requires its low bound not to exceed
  // the high one.
  from = std::clamp(from, 1L, count);
  const long step = direction == SearchDirection::kForward ? 1 : -1;
  std::string scratch;
  long line = from;
  // Taking `count` steps tries each line once. From 3 of 5, forward, the order is 4, 5, 1, 2, 3.
  for (long tried = 0; tried < count; ++tried) {
    line += step;
    if (line > count || line < 1) {
      line = line > count ? 1 : count;
      result.wrapped = true;
    }
    const std::string_view text = lines.Row(line, scratch);
    const std::size_t at =
        direction == SearchDirection::kForward ? search.FindIn(text) : LastIn(search, text);
    if (at != std::string_view::npos) {
      result.line = line;
      result.column = at;
      return result;
    }
  }
  // A fresh result, because a full round has already set `wrapped` in the other one.
  return SearchResult{};
}

void PageIndex::Note(long line, std::string_view text) {
  // Appending in line order keeps starts_ sorted, as the binary search in PageOf needs.
  if (line > 1 && text.find(kFormFeed) != std::string_view::npos) starts_.push_back(line);
}

long PageIndex::PageOf(long line) const {
  return 1 + static_cast<long>(std::upper_bound(starts_.begin(), starts_.end(), line) -
                               starts_.begin());
}

long PageIndex::FirstLine(long page) const {
  page = std::clamp(page, 1L, Count());
  return page == 1 ? 1 : starts_[static_cast<std::size_t>(page - 2)];
}

std::string PositionText(long line, long lines, const PageIndex& pages) {
  std::string text = "line " + std::to_string(line) + "/" + std::to_string(lines);
  if (pages.HasFormFeeds()) {
    text += "  page " + std::to_string(pages.PageOf(line)) + "/" + std::to_string(pages.Count());
  }
  return text;
}

std::string StatusText(std::string_view lead, std::string_view path, std::string_view position,
                       std::size_t width) {
  const std::size_t reserved = position.empty() ? 0 : position.size() + kPositionGap;
  // With no column left for the path, the position goes too. Returning here also keeps the
  // unsigned subtraction below from wrapping round.
  if (lead.size() + reserved >= width) return std::string(lead.substr(0, width));
  const std::size_t room = width - lead.size() - reserved;
  std::string text(lead);
  if (path.size() <= room) {
    text += path;
  } else if (room > 0) {
    text += kCutMark;
    text += path.substr(path.size() - (room - 1));
  }
  if (!position.empty()) {
    // This only pads: lead and path together never reach into the gap or the position.
    text.resize(width - position.size(), ' ');
    text += position;
  }
  return text;
}

}  // namespace quillet
