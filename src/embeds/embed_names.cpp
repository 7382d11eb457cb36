/*
 * Keeps a set of names, each with the line it was first inserted with. The characters lie end to
 * end in chars_, entries_ says where each name is, and slots_ is a hash table with open addressing
 * that holds entry numbers plus one, so that 0 can mean a free slot.
 */
#include "embeds/embed_names.h"

#include <cstring>

namespace quillet {
namespace {

constexpr std::size_t kFirstSlots = 64;

std::uint32_t HashName(std::string_view name) {
  // FNV-1a: names are a few dozen bytes and often differ only near their end.
  std::uint32_t hash = 2166136261u;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

// Gives the slot of the name, or the free slot where it belongs. Needs a table size that is a
// power of two, for the mask, and at least one free slot, without which the search for an absent
// name would not end.
std::size_t EmbedNameSet::Find(std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) return slot;
    const Entry& entry = entries_[held - 1];
    if (entry.hash == hash && entry.size == name.size() &&
        std::memcmp(chars_.data() + entry.offset, name.data(), name.size()) == 0)
      return slot;
  }
}

bool EmbedNameSet::Contains(std::string_view name) const {
  if (slots_.empty()) return false;
  return slots_[Find(name, HashName(name))] != 0;
}

long EmbedNameSet::LineOf(std::string_view name) const {
  if (slots_.empty()) return 0;
  const std::uint32_t held = slots_[Find(name, HashName(name))];
  return held == 0 ? 0 : entries_[held - 1].line;
}

// 64 slots take 32 names; the 33rd gives 33 * 2 = 66 > 64 and doubles the table.
bool EmbedNameSet::Insert(std::string_view name, long line) {
  // At most half full, so a probe ends soon.
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  const std::uint32_t hash = HashName(name);
  const std::size_t slot = Find(name, hash);
  if (slots_[slot] != 0) return false;
  entries_.push_back({static_cast<std::uint32_t>(chars_.size()),
                      static_cast<std::uint32_t>(name.size()), hash,
                      static_cast<std::uint32_t>(slot), line});
  chars_.append(name);
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  return true;
}

void EmbedNameSet::Grow() {
  slots_.assign(slots_.empty() ? kFirstSlots : slots_.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = entries_[i].hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
    entries_[i].slot = static_cast<std::uint32_t>(slot);
  }
}

// Frees just the slots in use, through the slot kept in each entry, so the table keeps its size
// and a large one is cheap to reuse.
void EmbedNameSet::Clear() {
  for (const Entry& entry : entries_) slots_[entry.slot] = 0;
  entries_.clear();
  chars_.clear();
}

}  // namespace quillet
