#include "embeds/diff/block_diff.h"

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>
#include <utility>

namespace quillet {
namespace {

// Marks the elements that the shortest edit script removes and adds: Myers' divide and conquer
// on the middle snake, so memory stays linear in the sizes whatever the distance.
class MiddleSnakeDiff {
 public:
  MiddleSnakeDiff(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b)
      : a_(a), b_(b), removed_(a.size(), false), added_(b.size(), false) {
    const std::size_t diagonals = a.size() + b.size() + 3;
    forward_.resize(diagonals);
    backward_.resize(diagonals);
    offset_ = static_cast<long>(b.size()) + 1;
  }

  void Run() { Compare(0, static_cast<long>(a_.size()), 0, static_cast<long>(b_.size())); }
  const std::vector<bool>& Removed() const { return removed_; }
  const std::vector<bool>& Added() const { return added_; }

 private:
  long& Forward(long diagonal) { return forward_[static_cast<std::size_t>(diagonal + offset_)]; }
  long& Backward(long diagonal) { return backward_[static_cast<std::size_t>(diagonal + offset_)]; }
  bool Same(long x, long y) const {
    return a_[static_cast<std::size_t>(x)] == b_[static_cast<std::size_t>(y)];
  }

  void Compare(long xoff, long xlim, long yoff, long ylim) {
    while (xoff < xlim && yoff < ylim && Same(xoff, yoff)) ++xoff, ++yoff;
    while (xoff < xlim && yoff < ylim && Same(xlim - 1, ylim - 1)) --xlim, --ylim;
    if (xoff == xlim) {
      for (long y = yoff; y < ylim; ++y) added_[static_cast<std::size_t>(y)] = true;
      return;
    }
    if (yoff == ylim) {
      for (long x = xoff; x < xlim; ++x) removed_[static_cast<std::size_t>(x)] = true;
      return;
    }
    long xmid = 0;
    long ymid = 0;
    MiddleSnake(xoff, xlim, yoff, ylim, xmid, ymid);
    Compare(xoff, xmid, yoff, ymid);
    Compare(xmid, xlim, ymid, ylim);
  }

  // A point on a shortest path from (xoff, yoff) to (xlim, ylim) that splits the distance in
  // two, found by searching from both ends until the searches meet.
  void MiddleSnake(long xoff, long xlim, long yoff, long ylim, long& xmid, long& ymid) {
    const long dmin = xoff - ylim;
    const long dmax = xlim - yoff;
    const long fmid = xoff - yoff;
    const long bmid = xlim - ylim;
    const bool odd = ((fmid - bmid) & 1) != 0;
    long fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    Forward(fmid) = xoff;
    Backward(bmid) = xlim;
    for (;;) {
      if (fmin > dmin) {
        Forward(--fmin - 1) = -1;
      } else {
        ++fmin;
      }
      if (fmax < dmax) {
        Forward(++fmax + 1) = -1;
      } else {
        --fmax;
      }
      for (long d = fmax; d >= fmin; d -= 2) {
        const long low = Forward(d - 1);
        const long high = Forward(d + 1);
        long x = low >= high ? low + 1 : high;
        long y = x - d;
        while (x < xlim && y < ylim && Same(x, y)) ++x, ++y;
        Forward(d) = x;
        if (odd && bmin <= d && d <= bmax && Backward(d) <= x) {
          xmid = x;
          ymid = y;
          return;
        }
      }
      if (bmin > dmin) {
        Backward(--bmin - 1) = LONG_MAX;
      } else {
        ++bmin;
      }
      if (bmax < dmax) {
        Backward(++bmax + 1) = LONG_MAX;
      } else {
        --bmax;
      }
      for (long d = bmax; d >= bmin; d -= 2) {
        const long low = Backward(d - 1);
        const long high = Backward(d + 1);
        long x = low < high ? low : high - 1;
        long y = x - d;
        while (x > xoff && y > yoff && Same(x - 1, y - 1)) --x, --y;
        Backward(d) = x;
        if (!odd && fmin <= d && d <= fmax && x <= Forward(d)) {
          xmid = x;
          ymid = y;
          return;
        }
      }
    }
  }

  std::span<const std::uint32_t> a_;
  std::span<const std::uint32_t> b_;
  std::vector<bool> removed_;
  std::vector<bool> added_;
  std::vector<long> forward_;   // furthest x reached on each diagonal, from the start
  std::vector<long> backward_;  // least x reached on each diagonal, from the end
  long offset_ = 0;             // diagonal k is stored at k + offset_
};

}  // namespace

std::vector<Edit> DiffSequences(std::span<const std::uint32_t> old_ids,
                                std::span<const std::uint32_t> new_ids) {
  MiddleSnakeDiff diff(old_ids, new_ids);
  diff.Run();
  std::vector<Edit> script;
  script.reserve(old_ids.size() + new_ids.size());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < old_ids.size() || j < new_ids.size()) {
    if (i < old_ids.size() && diff.Removed()[i]) {
      script.push_back({EditKind::kRemoved, i++, j});
    } else if (j < new_ids.size() && diff.Added()[j]) {
      script.push_back({EditKind::kAdded, i, j++});
    } else {
      script.push_back({EditKind::kSame, i++, j++});
    }
  }
  return script;
}

std::vector<Edit> DiffTexts(std::span<const std::string_view> old_texts,
                            std::span<const std::string_view> new_texts) {
  // Texts become numbers once, so the search compares numbers.
  std::unordered_map<std::string_view, std::uint32_t> numbers;
  const auto number = [&](std::span<const std::string_view> texts) {
    std::vector<std::uint32_t> ids;
    ids.reserve(texts.size());
    for (const std::string_view text : texts) {
      ids.push_back(
          numbers.emplace(text, static_cast<std::uint32_t>(numbers.size())).first->second);
    }
    return ids;
  };
  const std::vector<std::uint32_t> old_ids = number(old_texts);
  const std::vector<std::uint32_t> new_ids = number(new_texts);
  return DiffSequences(old_ids, new_ids);
}

std::vector<Hunk> MakeHunks(const std::vector<Edit>& script, std::size_t context) {
  std::vector<Hunk> hunks;
  std::size_t i = 0;
  while (i < script.size()) {
    while (i < script.size() && script[i].kind == EditKind::kSame) ++i;
    if (i == script.size()) break;
    // A change starts at i: the hunk takes context before it, then runs while the same edits
    // between two changes are at most twice the context.
    // The previous hunk ended more than twice the context before this change, so its context
    // and this one's never overlap.
    const std::size_t from = i >= context ? i - context : 0;
    std::size_t end = i;
    for (;;) {
      while (end < script.size() && script[end].kind != EditKind::kSame) ++end;
      std::size_t same = end;
      while (same < script.size() && script[same].kind == EditKind::kSame) ++same;
      if (same < script.size() && same - end <= 2 * context) {
        end = same;
        continue;
      }
      end = std::min(script.size(), end + context);
      break;
    }
    Hunk hunk;
    hunk.old_start = script[from].old_index;
    hunk.new_start = script[from].new_index;
    hunk.edits.assign(script.begin() + static_cast<long>(from),
                      script.begin() + static_cast<long>(end));
    for (const Edit& edit : hunk.edits) {
      if (edit.kind != EditKind::kAdded) ++hunk.old_count;
      if (edit.kind != EditKind::kRemoved) ++hunk.new_count;
    }
    hunks.push_back(std::move(hunk));
    i = end;
  }
  return hunks;
}

long HunkStartNumber(std::size_t start, std::size_t count, long first) {
  return first + static_cast<long>(start) - (count == 0 ? 1 : 0);
}

}  // namespace quillet
