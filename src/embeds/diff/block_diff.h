// The difference of two sequences of lines (or words), as the shortest edit script that Myers'
// O(ND) algorithm finds, in linear space, and its unified hunks with lines of context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillet {

enum class EditKind : std::uint8_t { kSame, kRemoved, kAdded };

// One element of the edit script. `old_index` is the element of the old sequence a kSame or
// kRemoved edit stands for; `new_index` that of the new sequence for kSame and kAdded. For the
// other side it is the index the next element of that side has.
struct Edit {
  EditKind kind;
  std::size_t old_index;
  std::size_t new_index;
};

// The edit script from `old_ids` to `new_ids` (equal numbers are equal elements): every element
// of both, in order, removals before additions within a run of change. Minimal in removals plus
// additions.
std::vector<Edit> DiffSequences(std::span<const std::uint32_t> old_ids,
                                std::span<const std::uint32_t> new_ids);

// The same for texts; texts are compared byte for byte.
std::vector<Edit> DiffTexts(std::span<const std::string_view> old_texts,
                            std::span<const std::string_view> new_texts);

// A unified hunk: a run of the script with its change and up to `context` same edits around.
// Starts are 0-based indexes into the sequences, counts the elements of each side it covers.
struct Hunk {
  std::size_t old_start = 0;
  std::size_t old_count = 0;
  std::size_t new_start = 0;
  std::size_t new_count = 0;
  std::vector<Edit> edits;
};

// The hunks of `script`; hunks whose context would touch or overlap are joined. None when the
// script has no change.
std::vector<Hunk> MakeHunks(const std::vector<Edit>& script, std::size_t context);

// The number a unified header shows for a side that starts at index `start` of a sequence whose
// first element is numbered `first`: the number of its first element, or for an empty side the
// number of the element before it (as diff -u shows "-0,0" for an empty file).
long HunkStartNumber(std::size_t start, std::size_t count, long first);

}  // namespace quillet
