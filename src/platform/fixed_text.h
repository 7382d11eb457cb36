// Fixed-width text: the STRING(n) of the program's data.
//
// An assignment truncates or pads with blanks; comparisons ignore trailing blanks and NULs;
// a blank is a space or a NUL (a tab is not); upper-casing changes only a to z; positions are
// 1-based. The text remembers how far it was filled, so the clip length of a 200-character
// line is found without scanning the padding.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace quillet {

// A blank of the program's texts: a space or a NUL.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\0'; }

// Upper-cases a to z only; every other byte stays.
constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string UpperAscii(std::string_view text);

// Length of `text` without its trailing blanks.
constexpr std::size_t ClippedSize(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1])) --n;
  return n;
}

// `text` without its trailing blanks.
constexpr std::string_view Clipped(std::string_view text) { return text.substr(0, ClippedSize(text)); }

// Equality of two texts ignoring trailing blanks on either side.
constexpr bool SameText(std::string_view a, std::string_view b) { return Clipped(a) == Clipped(b); }

template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kWidth = N;

  FixedText() { chars_.fill(' '); }
  FixedText(std::string_view text) {  // NOLINT: assignment from text is the norm
    chars_.fill(' ');
    Assign(text);
  }

  FixedText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  // Copies `text`, cut to N characters, and pads the rest with blanks.
  void Assign(std::string_view text) {
    const std::size_t n = text.size() < N ? text.size() : N;
    // Only the part that was filled before needs blanking again.
    if (n < filled_) std::memset(chars_.data() + n, ' ', filled_ - n);
    if (n > 0) std::memcpy(chars_.data(), text.data(), n);
    filled_ = n;
  }

  void Clear() { Assign({}); }

  // All N characters, padding included.
  std::string_view View() const { return {chars_.data(), N}; }
  // The characters without trailing blanks.
  std::string_view Clip() const { return Clipped({chars_.data(), filled_}); }
  std::size_t ClipLength() const { return Clip().size(); }
  bool IsBlankText() const { return ClipLength() == 0; }

  // The character at 1-based position `pos`; a blank outside 1..N.
  char At(long pos) const { return (pos >= 1 && static_cast<std::size_t>(pos) <= N) ? chars_[pos - 1] : ' '; }

  friend bool operator==(const FixedText& a, const FixedText& b) { return a.Clip() == b.Clip(); }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.Clip() == Clipped(b); }

 private:
  std::array<char, N> chars_;
  std::size_t filled_ = 0;  // chars_[filled_..N) are spaces
};

}  // namespace quillet
