/*
 * A set of byte strings kept as an open-addressing hash table with linear probing. A lookup hashes
 * the name, walks the slots to a match or a free slot, and compares against characters stored in
 * one shared string. Adding a name makes room first, then probes, then records the entry and
 * points the slot at it. Slots refer to entries by index + 1, so entries are appended and never
 * reordered until the set is emptied.
 */
#include "embeds/clarion/embed_names.h"

#include <cstring>

namespace quillet {
namespace {

constexpr std::size_t kFirstSlots = 64;

// Eight bytes to a step: a name of a few dozen bytes takes a few multiplications, not one for
// each byte in a chain. Names that differ only near their end still differ in the last step.
std::uint32_t HashName(std::string_view name) {
  // The size is part of the seed because the last step is padded with zeros: "a" and "a" followed
  // by a NUL give the same word and differ only here.
  std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ name.size();
  auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 32;
  };
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, name.data() + i, 8);
    mix(word);
  }
  if (i < name.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + i, name.size() - i);
    mix(word);
  }
  return static_cast<std::uint32_t>(hash);
}

}  // namespace

// Needs a table with at least one free slot: the loop ends only at a match or a zero, and an empty
// table would make the mask wrap. Callers check for an empty table or grow it first.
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

bool EmbedNameSet::Insert(std::string_view name, long line) {
  // At most half full, so a probe ends soon.
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  // The slot is looked up after growing, since growing moves the entries to other slots.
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
  // With 64 slots the 33rd name triggers growth, as 33 * 2 is more than 64, and the table becomes
  // 128.
  slots_.assign(slots_.empty() ? kFirstSlots : slots_.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  // Held names are known to differ, so the kept hash is enough to place them and no text is
  // compared.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = entries_[i].hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
    entries_[i].slot = static_cast<std::uint32_t>(slot);
  }
}

void EmbedNameSet::Clear() {
  // The entries say which slots to zero, so this has to come before they are dropped.
  for (const Entry& entry : entries_) slots_[entry.slot] = 0;
  entries_.clear();
  chars_.clear();
}

}  // namespace quillet
