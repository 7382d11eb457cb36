/*
 * Turns arbitrary text into file names and keeps the names of one directory apart. SafeName cleans
 * a single name in steps whose order matters, and NamesInDirectory runs it over a whole list, then
 * compares the results through FoldedName, so that names differing only in case count as equal.
 * Different texts that meet get a hash of their text; whatever still clashes gets a number.
 * Nothing is kept between calls, so the same list gives the same names.
 */
#include "embeds/extract/safe_names.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "embeds/text/utf8_text.h"
#include "platform/base/path_names.h"

namespace quillet {
namespace {

constexpr std::size_t kMostNameBytes = 120;

bool Reserved(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) return true;
  switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

// Reserved bytes are replaced before the encoding is judged. They are all ASCII, which never
// occurs inside a multi-byte UTF-8 character, so the replacement can't break one.
std::string AsUtf8(std::string_view text, NameText kind) {
  std::string plain(text);
  for (char& c : plain) {
    if (Reserved(c)) c = '_';
  }
  if (kind == NameText::kFileSystem && IsUtf8(plain)) return plain;
  std::string utf8;
  AppendUtf8(utf8, plain, ControlBytes::kAllShown);
  return utf8;
}

void ReplaceTrailing(std::string& name) {
  for (std::size_t at = name.size(); at > 0 && (name[at - 1] == '.' || name[at - 1] == ' '); --at) {
    name[at - 1] = '_';
  }
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool DeviceName(std::string_view stem) {
  return IsWindowsDeviceStem(UpperAscii(stem));
}

// The "_" goes right after the stem, before any spaces and the extension: in "CON .txt" the dot is
// at 4, the core ends at 3, and the name becomes "CON_ .txt".
void MarkDeviceName(std::string& name) {
  std::size_t stem = name.find('.');
  if (stem == std::string::npos) stem = name.size();
  // Windows also takes "CON .txt" for the device.
  std::size_t core = stem;
  while (core > 0 && name[core - 1] == ' ') --core;
  if (DeviceName(std::string_view(name).substr(0, core))) name.insert(core, "_");
}

// The first `most` bytes of `name` or fewer, ending where a character ends.
void CutUtf8(std::string& name, std::size_t most) {
  if (name.size() <= most) return;
  // name[at] is the first byte dropped; while it continues a character, the cut moves back to that
  // character's start. With "x" and 100 two-byte characters, byte 120 is a second half, so 119
  // bytes stay.
  std::size_t at = most;
  while (at > 0 && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) --at;
  name.resize(at);
}

// The cast to unsigned char gives the same hash whether char is signed or not. A change here would
// rename the files of twins.
std::uint32_t NameHash(std::string_view text) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string HashSuffix(std::string_view text) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::uint32_t hash = NameHash(text);
  std::string suffix = "~000000";
  // Fills the digits from the right with the hash's low 24 bits; the top 8 are dropped.
  for (std::size_t i = 6; i > 0; --i, hash >>= 4) suffix[i] = kDigits[hash & 0xF];
  return suffix;
}

char32_t FoldedCodePoint(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  // F7h is the division sign, not a letter. FFh is handled apart because its capital lies outside
  // Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // Latin-1
  if (c == 0xFF) return 0x178;
  // 3C2h, the final sigma, is left alone: no capital stands 20h below it.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // Greek
  return c;
}

void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string SafeName(std::string_view text, NameText kind) {
  std::string name = AsUtf8(text, kind);
  if (name.empty()) name = "_";
  ReplaceTrailing(name);
  MarkDeviceName(name);
  CutUtf8(name, kMostNameBytes);
  // The cut may have left a dot or space at the end. Replacing it byte for byte keeps the length
  // within the limit.
  ReplaceTrailing(name);
  return name;
}

std::string FoldedName(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto lead = static_cast<unsigned char>(name[at]);
    const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A character cut short at the end is copied as it stands, so the loop below never reads past
    // the name.
    if (at + size > name.size()) {
      folded.append(name.substr(at));
      break;
    }
    // The mask keeps the lead byte's payload. For C3h A9h, C3h & 1Fh is 3, and (3 << 6) | 29h is
    // E9h, which folds to C9h.
    char32_t c = size == 1 ? lead : lead & (0xFF >> (size + 1));
    for (std::size_t i = 1; i < size; ++i) {
      c = (c << 6) | (static_cast<unsigned char>(name[at + i]) & 0x3F);
    }
    AppendCodePoint(folded, FoldedCodePoint(c));
    at += size;
  }
  return folded;
}

std::vector<std::string> NamesInDirectory(const std::vector<std::string>& texts, NameText kind,
                                          std::string_view extension,
                                          const std::vector<std::string>& taken) {
  std::vector<std::string> names;
  names.reserve(texts.size());
  for (const std::string& text : texts) names.push_back(SafeName(text, kind));

  // Names that meet once made safe, from texts that differ: every one gets its hash.
  std::map<std::string, std::set<std::string_view>> texts_of;
  // A set counts a repeated text once, so equal texts get no hash here and are numbered below.
  for (std::size_t i = 0; i < texts.size(); ++i) texts_of[FoldedName(names[i])].insert(texts[i]);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts_of[FoldedName(names[i])].size() > 1) names[i] += HashSuffix(texts[i]);
  }

  const std::string suffix(extension);
  std::set<std::string> used;  // every name that will be given, folded
  for (const std::string& name : names) used.insert(FoldedName(name + suffix));
  std::set<std::string> seen;
  // Taken names go into both sets: `seen` makes an entry of that name take a number, `used` keeps
  // a numbered name from landing on one.
  for (const std::string& name : taken) {
    used.insert(FoldedName(name));
    seen.insert(FoldedName(name));
  }
  for (std::string& name : names) {
    // The first to claim a name keeps it. For "A", "A", "A (2)", the second "A" finds "A (2)" in
    // `used` and becomes "A (3)", so the third stays as it is.
    if (seen.insert(FoldedName(name + suffix)).second) continue;
    for (int n = 2;; ++n) {
      std::string candidate = name + " (" + std::to_string(n) + ")";
      if (!used.insert(FoldedName(candidate + suffix)).second) continue;
      seen.insert(FoldedName(candidate + suffix));
      name = std::move(candidate);
      break;
    }
  }
  for (std::string& name : names) name += extension;
  return names;
}

}  // namespace quillet
