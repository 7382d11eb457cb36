#include "embeds/clarion/text_functions.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace quillet {
namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The limit of the searches: the given one when it is positive and shorter than the text.
long SearchLimit(const TextView& text, Limit limit) {
  return (limit && *limit > 0 && *limit < text.length) ? *limit : text.length;
}

// First position f >= from where `pattern` occurs, ignoring letter case; 0 if none.
long FindUpper(std::string_view pattern, const TextView& text, long from) {
  const long size = static_cast<long>(pattern.size());
  long last = text.length - size + 1;
  // An occurrence has to put the pattern's first non-blank byte on a stored character, so
  // the blank padding of a long line is never searched.
  for (long j = 0; j < size; ++j) {
    if (!IsBlank(pattern[static_cast<std::size_t>(j)])) {
      last = std::min(last, static_cast<long>(text.chars.size()) - j);
      break;
    }
  }
  const char first = UpperAscii(pattern[0]);
  // A first byte that has no other case and is not a blank can only match a stored
  // character: memchr finds the candidates.
  const bool plain_first = !IsLetter(first) && !IsBlank(first);
  for (long f = from; f <= last; ++f) {
    if (plain_first) {
      const std::size_t at = static_cast<std::size_t>(f - 1);
      const void* hit =
          std::memchr(text.chars.data() + at, first, static_cast<std::size_t>(last - f + 1));
      if (hit == nullptr) return 0;
      f = static_cast<long>(static_cast<const char*>(hit) - text.chars.data()) + 1;
    } else if (UpperAscii(text.At(f)) != first) {
      continue;
    }
    long i = 1;
    while (i < size &&
           UpperAscii(text.At(f + i)) == UpperAscii(pattern[static_cast<std::size_t>(i)]))
      ++i;
    if (i == size) return f;
  }
  return 0;
}

// Whether `pattern` is one byte that has no other case and is not a blank, such as "~".
bool IsSymbol(std::string_view pattern) {
  return pattern.size() == 1 && !IsLetter(pattern[0]) && !IsBlank(pattern[0]);
}

// First position in from..end (within the stored characters) that holds `symbol`; 0 if none.
long FindSymbol(char symbol, const TextView& text, long from, long end) {
  const long stop = std::min(end, static_cast<long>(text.chars.size()));
  if (from > stop) return 0;
  const char* begin = text.chars.data() + (from - 1);
  const void* hit = std::memchr(begin, symbol, static_cast<std::size_t>(stop - from + 1));
  return hit ? static_cast<long>(static_cast<const char*>(hit) - text.chars.data()) + 1 : 0;
}

}  // namespace

long ClipLength(const TextView& text) {
  return static_cast<long>(ClippedSize(text.chars));
}

void SkipBlanks(const TextView& text, long& pos, Limit limit) {
  const long end = (limit && *limit > 0) ? std::min(*limit, text.length) : text.length;
  if (pos <= 0) pos = 1;
  for (; pos <= end; ++pos) {
    if (!IsBlank(text.At(pos))) return;
  }
  pos = 0;
}

void SkipPastText(std::string_view pattern, const TextView& text, long& pos, Limit limit) {
  if (text.length == 0) return;
  const long end = SearchLimit(text, limit);
  if (pos <= 0) pos = 1;
  if (pos > end) return;
  if (pattern.empty()) {
    while (pos <= end && IsBlank(text.At(pos))) ++pos;
    return;
  }
  if (IsSymbol(pattern)) {
    const long f = FindSymbol(pattern[0], text, pos, end);
    pos = f != 0 ? f + 1 : end + 1;
    return;
  }
  const long size = static_cast<long>(pattern.size());
  const long f = FindUpper(pattern, text, pos);
  pos = (f != 0 && f + size - 1 <= end) ? f + size : end + 1;
}

long FindText(std::string_view pattern, const TextView& text, long start, Limit limit) {
  if (text.length == 0) return 0;
  const long end = SearchLimit(text, limit);
  if (start <= 0) start = 1;
  if (end < start) return 0;
  if (pattern.empty()) {
    for (long p = start; p <= end; ++p) {
      if (IsBlank(text.At(p))) return p;
    }
    return 0;
  }
  if (IsSymbol(pattern)) return FindSymbol(pattern[0], text, start, end);
  const long f = FindUpper(pattern, text, start);
  return (f != 0 && f + static_cast<long>(pattern.size()) - 1 <= end) ? f : 0;
}

namespace {

// A line's characters as the tokenizer walks them: positions 1 to `length`.
struct TokenLine {
  std::string_view chars;
  long length;
  char At(long p) const { return chars[static_cast<std::size_t>(p - 1)]; }
};

// The end of a number's digits from `end` on: one point at most, and a radix letter (b, h, o)
// only after whole digits.
long NumberEnd(const TokenLine& line, long end, bool point_seen) {
  while (end <= line.length) {
    const char c = line.At(end);
    if (IsDigit(c)) {
      ++end;
    } else if (c == '.') {
      if (point_seen) return end;
      point_seen = true;
      ++end;
    } else if (c == 'b' || c == 'B' || c == 'h' || c == 'H' || c == 'o' || c == 'O') {
      return point_seen ? end : end + 1;
    } else {
      return end;
    }
  }
  return end;
}

// The end of a label or keyword: letters, digits, ":" and "_", and one type mark ($ " #).
long WordEnd(const TokenLine& line, long end) {
  while (end <= line.length) {
    const char w = line.At(end);
    if (IsLetter(w) || IsDigit(w) || w == ':' || w == '_') {
      ++end;
    } else {
      return (w == '$' || w == '"' || w == '#') ? end + 1 : end;
    }
  }
  return end;
}

// The end of a quoted string whose opening quote is before `end`; a doubled quote stays in it.
long StringEnd(const TokenLine& line, long end) {
  while (end <= line.length) {
    if (line.At(end) != '\'') {
      ++end;
      continue;
    }
    ++end;
    if (end >= line.length || line.At(end) != '\'') break;
    ++end;
  }
  return end;
}

// A sign or point starts a number when a digit follows it (a sign's after an optional point).
long SignedOrPointEnd(const TokenLine& line, long start, long& kind) {
  kind = kSymbolToken;
  if (start >= line.length) return start + 1;
  const bool sign = line.At(start) != '.';
  if (IsDigit(line.At(start + 1))) {
    kind = kNumberToken;
    return NumberEnd(line, start + 1, !sign);
  }
  if (sign && line.At(start + 1) == '.' && start + 2 <= line.length &&
      IsDigit(line.At(start + 2))) {
    kind = kNumberToken;
    return NumberEnd(line, start + 2, true);
  }
  return start + 1;
}

}  // namespace

std::string_view NextToken(const TextView& text, long& pos, long& kind) {
  const TokenLine line{text.chars, ClipLength(text)};
  if (pos <= 0) pos = 1;
  while (pos <= line.length && IsBlank(line.At(pos))) ++pos;
  if (pos > line.length) {
    kind = kNoToken;
    return {};
  }
  long start = pos;
  long end = start + 1;  // the position after the token so far
  const char c = line.At(start);
  if (IsLetter(c) || c == '_') {
    kind = kWordToken;
    end = WordEnd(line, end);
  } else if (IsDigit(c)) {
    kind = kNumberToken;
    end = NumberEnd(line, end, false);
  } else if (c == '+' || c == '-' || c == '.') {
    end = SignedOrPointEnd(line, start, kind);
  } else if (c == '\'') {
    kind = kStringToken;
    end = StringEnd(line, end);
    start += 1;
  } else {
    kind = kSymbolToken;
  }
  pos = end;
  return line.chars.substr(static_cast<std::size_t>(start - 1),
                           static_cast<std::size_t>(end - start));
}

namespace {

constexpr std::string_view kSpinnerChars = "-\\|/";

}  // namespace

namespace spinner_detail {

void ShowNextCharacter(SpinnerState& spinner, const std::function<void()>& redraw_current_window) {
  spinner.SpinnerStep =
      (spinner.SpinnerStep >= 1 && spinner.SpinnerStep <= 3) ? spinner.SpinnerStep + 1 : 1;
  spinner.SpinnerChar = kSpinnerChars.substr(spinner.SpinnerStep - 1, 1);
  if (redraw_current_window) redraw_current_window();
}

}  // namespace spinner_detail

bool TurnSpinnerTimes(SpinnerState& spinner, long turns) {
  if (turns <= 0) return false;
  if (spinner.SpinnerInterval <= 0) spinner.SpinnerInterval = 2;
  const std::int64_t interval = spinner.SpinnerInterval;
  const std::int64_t count = spinner.SpinnerCount;
  if (count < 0 || count + turns > INT32_MAX) {  // the wrap: turn by turn
    bool changed = false;
    for (long i = 0; i < turns; ++i) {
      const std::uint8_t before = spinner.SpinnerStep;
      TurnSpinner(spinner);
      changed = changed || spinner.SpinnerStep != before;
    }
    return changed;
  }
  // The counts count .. count + turns - 1 that are multiples of the interval change it.
  const std::int64_t changes =
      ((count + turns - 1) / interval + 1) - (count == 0 ? 0 : (count - 1) / interval + 1);
  spinner.SpinnerCount = static_cast<std::int32_t>(count + turns);
  if (changes == 0) return false;
  const int first =
      (spinner.SpinnerStep >= 1 && spinner.SpinnerStep <= 3) ? spinner.SpinnerStep + 1 : 1;
  spinner.SpinnerStep = static_cast<std::uint8_t>((first - 1 + (changes - 1) % 4) % 4 + 1);
  spinner.SpinnerChar = kSpinnerChars.substr(spinner.SpinnerStep - 1, 1);
  return true;
}

}  // namespace quillet
