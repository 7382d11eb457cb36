// The embed names seen in one source file: a set of short texts that is filled line by line and
// emptied for every file, so it keeps its memory and needs no allocation per name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class EmbedNameSet {
 public:
  // Adds `name`, seen on line `line`; false when it was there already. Names are compared byte
  // for byte.
  bool Insert(std::string_view name, long line = 0);
  bool Contains(std::string_view name) const;
  // The line given when `name` was added; 0 when it is not held.
  long LineOf(std::string_view name) const;
  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  // Forgets every name; the cost is that of the names held, not of the table's size.
  void Clear();

 private:
  struct Entry {
    std::uint32_t offset;  // into chars_
    std::uint32_t size;
    std::uint32_t hash;
    std::uint32_t slot;  // where slots_ holds it
    long line;
  };
  // The slot that holds `name`, or the empty slot where it would go.
  std::size_t Find(std::string_view name, std::uint32_t hash) const;
  void Grow();

  std::string chars_;  // every name, one after another
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // an entry's index + 1, or 0; the size is a power of two
};

}  // namespace quillet
