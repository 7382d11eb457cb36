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
constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\0';
}

// Upper-cases a to z only; every other byte stays.
constexpr char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperAscii(std::string_view text);

// Length of `text` without its trailing blanks.
constexpr std::size_t ClippedSize(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1])) --n;
  return n;
}

// `text` without its trailing blanks.
constexpr std::string_view Clipped(std::string_view text) {
  return text.substr(0, ClippedSize(text));
}

// Equality of two texts ignoring trailing blanks on either side.
constexpr bool SameText(std::string_view a, std::string_view b) {
  return Clipped(a) == Clipped(b);
}

namespace fixed_text_detail {

// Inlined into a short text at an offset GCC cannot bound, these moves draw overflow warnings
// for sizes the callers never pass.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif

// Copies n bytes, W <= n <= 2W, as two W-byte moves that may overlap.
template <std::size_t W>
inline void CopyInTwoMoves(char* to, const char* from, std::size_t n) {
  char head[W], tail[W];
  std::memcpy(head, from, W);
  std::memcpy(tail, from + n - W, W);
  std::memcpy(to, head, W);
  std::memcpy(to + n - W, tail, W);
}

// Most texts are a few dozen bytes: copied with word moves, they need no library call.
inline void Copy(char* to, const char* from, std::size_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n > 32) {
    CopyInTwoMoves<32>(to, from, n);
  } else if (n >= 16) {
    CopyInTwoMoves<16>(to, from, n);
  } else if (n >= 8) {
    CopyInTwoMoves<8>(to, from, n);
  } else if (n >= 4) {
    CopyInTwoMoves<4>(to, from, n);
  } else if (n > 0) {
    const char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

inline void FillBlanks(char* to, std::size_t n) {
  static constexpr char kBlanks[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (n > 32) {
    std::memset(to, ' ', n);
  } else if (n >= 4) {
    Copy(to, kBlanks, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = ' ';
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace fixed_text_detail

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
    if (n < filled_) fixed_text_detail::FillBlanks(chars_.data() + n, filled_ - n);
    fixed_text_detail::Copy(chars_.data(), text.data(), n);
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
  char At(long pos) const {
    return (pos >= 1 && static_cast<std::size_t>(pos) <= N) ? chars_[pos - 1] : ' ';
  }

  friend bool operator==(const FixedText& a, const FixedText& b) { return a.Clip() == b.Clip(); }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.Clip() == Clipped(b); }

 private:
  std::array<char, N> chars_;
  std::size_t filled_ = 0;  // chars_[filled_..N) are spaces
};

}  // namespace quillet
