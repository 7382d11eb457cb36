// The source text functions on arbitrary lines, positions, limits and patterns.
//
// Input: a parameter block (padding, positions, limits, pattern length), then the pattern and
// the line. The line is copied to a buffer of exactly its size so any read past it is caught.
#include <cstdint>
#include <memory>
#include <string>

#include "embeds/clarion/text_functions.h"
#include "fuzz_support.h"
#include "platform/base/fixed_text.h"

namespace quillet {
namespace {

using fuzz::Check;

bool SameLetters(char a, char b) {
  return UpperAscii(a) == UpperAscii(b);
}

// Whether `pattern` stands at `at` in `text`, ignoring letter case.
bool MatchesAt(std::string_view pattern, const TextView& text, long at) {
  // Text positions count from 1 and pattern indexes from 0, so with `at` 3 the second pattern
  // character is compared with position 4. An empty pattern matches anywhere, which is why the
  // callers deal with it before they get here.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (!SameLetters(text.At(at + static_cast<long>(i)), pattern[i])) return false;
  }
  return true;
}

// The last position a search may use. A limit that is absent, zero, negative or beyond the text
// means the whole text: for length 10, limit 4 gives 4, while limits 0 and 25 both give 10.
long SearchEnd(const TextView& text, Limit limit) {
  return (limit && *limit > 0 && *limit < text.length) ? *limit : text.length;
}

// The three checks together allow one answer only: the position of the last non-blank, or 0 when
// there is none. The last loop runs to `length`, which may exceed the characters held, so
// positions past them must read as blank too.
void CheckClipLength(const TextView& text) {
  const long n = ClipLength(text);
  Check(n >= 0 && n <= static_cast<long>(text.chars.size()), "ClipLength out of range");
  Check(n == 0 || !IsBlank(text.At(n)), "ClipLength ends on a blank");
  for (long p = n + 1; p <= text.length; ++p) Check(IsBlank(text.At(p)), "ClipLength too short");
}

void CheckSkipBlanks(const TextView& text, long pos, Limit limit) {
  // Worked out before the call, because SkipBlanks overwrites `pos`; a start of zero or less
  // counts as 1.
  const long from = pos <= 0 ? 1 : pos;
  const long end = (limit && *limit > 0) ? std::min(*limit, text.length) : text.length;
  SkipBlanks(text, pos, limit);
  // Zero means that no non-blank was found, and it is also the only answer accepted for an empty
  // range: with `from` 7 and `end` 5 the loop has nothing to check, and any other `pos` fails the
  // range check below.
  if (pos == 0) {
    for (long p = from; p <= end; ++p) Check(IsBlank(text.At(p)), "SkipBlanks missed a non-blank");
    return;
  }
  Check(pos >= from && pos <= end, "SkipBlanks left pos out of range");
  Check(!IsBlank(text.At(pos)), "SkipBlanks stopped on a blank");
  for (long p = from; p < pos; ++p) Check(IsBlank(text.At(p)), "SkipBlanks passed a non-blank");
}

void CheckSkipPastText(std::string_view pattern, const TextView& text, long pos, Limit limit) {
  const long before = pos;
  SkipPastText(pattern, text, pos, limit);
  // An empty text must leave `pos` exactly as it was, even at zero or below, so this comes before
  // the start is raised to 1.
  if (text.length == 0) {
    Check(pos == before, "SkipPastText moved on an empty text");
    return;
  }
  const long from = before <= 0 ? 1 : before;
  const long end = SearchEnd(text, limit);
  if (from > end) {
    Check(pos == from, "SkipPastText moved past the limit");
    return;
  }
  Check(pos >= from && pos <= end + 1, "SkipPastText left pos out of range");
  // An empty pattern means skipping blanks. Unlike SkipBlanks, which reports 0, a range of nothing
  // but blanks must leave `pos` at `end + 1`.
  if (pattern.empty()) {
    for (long p = from; p < pos; ++p) Check(IsBlank(text.At(p)), "SkipPastText passed a non-blank");
    Check(pos > end || !IsBlank(text.At(pos)), "SkipPastText stopped on a blank");
    return;
  }
  const long size = static_cast<long>(pattern.size());
  // `end + 1` is ambiguous: it is left both by a failed search and by a match that ends right at
  // the limit. For "ab" in "xxab", `pos` 5 has a match at 3 and goes on to the checks for a found
  // pattern; in "xxxx" the same `pos` has none, so every start that fits is tried.
  if (pos == end + 1 && !(pos - size >= from && MatchesAt(pattern, text, pos - size))) {
    // Not found: no occurrence may end within the limit.
    for (long f = from; f + size - 1 <= end; ++f) {
      Check(!MatchesAt(pattern, text, f), "SkipPastText missed an occurrence");
    }
    return;
  }
  Check(pos - size >= from && MatchesAt(pattern, text, pos - size),
        "SkipPastText did not stop after the pattern");
  for (long f = from; f < pos - size; ++f) {
    Check(!MatchesAt(pattern, text, f), "SkipPastText skipped an earlier occurrence");
  }
}

void CheckFindText(std::string_view pattern, const TextView& text, long start, Limit limit) {
  const long found = FindText(pattern, text, start, limit);
  const long from = start <= 0 ? 1 : start;
  const long end = SearchEnd(text, limit);
  if (text.length == 0 || end < from) {
    Check(found == 0, "FindText found something outside its range");
    return;
  }
  // Here an empty pattern asks for the first blank, the reverse of SkipPastText, which passes over
  // blanks and stops at the first non-blank.
  if (pattern.empty()) {
    if (found == 0) {
      for (long p = from; p <= end; ++p) Check(!IsBlank(text.At(p)), "FindText missed a blank");
    } else {
      Check(found >= from && found <= end && IsBlank(text.At(found)), "FindText: not a blank");
      for (long p = from; p < found; ++p)
        Check(!IsBlank(text.At(p)), "FindText: not the first blank");
    }
    return;
  }
  const long size = static_cast<long>(pattern.size());
  if (found != 0) {
    Check(found >= from && found + size - 1 <= end, "FindText result out of range");
    Check(MatchesAt(pattern, text, found), "FindText result does not match");
  }
  // The first occurrence at or after `from` decides; it counts only when it ends in the limit.
  const long last = std::min(end, text.length) - size + 1;
  // Tries the starts before `found`, or up to and including `last` when nothing was found. With
  // `end` 10 and a pattern of 3, `last` is 8; a pattern longer than the range leaves no start to
  // try.
  for (long f = from; f < (found != 0 ? found : last + 1); ++f) {
    if (MatchesAt(pattern, text, f)) {
      Check(found == 0 && f + size - 1 > end, "FindText missed an earlier occurrence");
      return;
    }
  }
}

void CheckTokens(const TextView& line, long pos) {
  const long length = ClipLength(line);
  const char* begin = line.chars.data();
  long kind = -1;
  // Bounds the loop should NextToken stall. The first token leaves `pos` at 2 or more, each later
  // one raises it, and it may not pass `length + 1`, so there are at most `length` tokens before
  // the call that finds none.
  for (int guard = 0;; ++guard) {
    Check(guard <= length + 2, "NextToken does not move on");
    const long before = pos;
    const std::string_view token = NextToken(line, pos, kind);
    Check(kind >= kNoToken && kind <= kSymbolToken, "NextToken kind out of range");
    if (kind == kNoToken) {
      Check(token.empty(), "an empty token has text");
      Check(pos >= 1 && (pos > length || before > length), "NextToken gave up inside the text");
      return;
    }
    Check(pos >= 2 && pos <= length + 1, "NextToken left pos out of range");
    Check(pos > before, "NextToken did not move");
    // Kinds other than word, number and symbol may give an empty token, so the pointers are
    // compared only when there is text. The token must be a view into the line itself, ending just
    // before `pos`: one that covers positions 1 to 3 leaves `pos` at 4.
    if (!token.empty()) {
      Check(token.data() >= begin && token.data() + token.size() <= begin + length,
            "a token lies outside the line");
      Check(token.data() + token.size() == begin + (pos - 1), "pos is not after the token");
    }
    if (kind == kWordToken) Check(!token.empty(), "an empty word");
    if (kind == kNumberToken) Check(!token.empty(), "an empty number");
    if (kind == kSymbolToken) Check(token.size() == 1, "a symbol is not one character");
  }
}

// The spinner from any state: it settles on a valid step and character, and asks for a redraw
// exactly when it turns.
void CheckSpinner(std::int16_t interval, std::int32_t count, std::uint8_t step, bool redraw) {
  SpinnerState spinner;
  spinner.SpinnerInterval = interval;
  spinner.SpinnerCount = count;
  spinner.SpinnerStep = step;
  // The state carries over between calls, so only the first starts from the raw input. The
  // interval must be positive after each call, even when it was given as zero or negative, but a
  // step out of range is faulted only once the spinner has turned.
  for (int call = 0; call < 3; ++call) {
    const std::uint8_t before = spinner.SpinnerStep;
    int redraws = 0;
    if (redraw) {
      TurnSpinner(spinner, [&redraws] { ++redraws; });
    } else {
      TurnSpinner(spinner);
    }
    Check(spinner.SpinnerInterval > 0, "the spinner interval is not positive");
    const bool turned = spinner.SpinnerStep != before;
    Check(!redraw || redraws == (turned ? 1 : 0), "a redraw without a turn, or a turn without");
    if (turned) {
      Check(spinner.SpinnerStep >= 1 && spinner.SpinnerStep <= 4, "spinner step out of range");
      Check(spinner.SpinnerChar.View() ==
                std::string_view("-\\|/").substr(spinner.SpinnerStep - 1u, 1),
            "the spinner character does not match its step");
    }
  }
}

}  // namespace
}  // namespace quillet

// The order of these reads is the input's layout; changing it gives every saved input another
// meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  fuzz::ByteReader in(data, size);
  const long padding = in.Byte();
  const long pos = in.Number();
  const long start = in.Number();
  const std::uint8_t limit_byte = in.Byte();
  // A multiple of 4 means no limit, and then no number is read for it, so the pattern's bytes
  // start earlier. Bit 2 of the same byte separately chooses the spinner's redraw callback: 4
  // gives no limit with a redraw, 5 a limit with one.
  const Limit limit = limit_byte % 4 == 0 ? Limit() : Limit(in.Number());
  const std::string_view pattern = in.Take(in.Byte() % 8);
  const std::string_view rest = in.Rest();

  // Exactly sized copies, so the sanitizer sees reads past either text.
  const auto line_copy = std::make_unique<char[]>(rest.size());
  std::copy(rest.begin(), rest.end(), line_copy.get());
  const auto pattern_copy = std::make_unique<char[]>(pattern.size());
  std::copy(pattern.begin(), pattern.end(), pattern_copy.get());
  const std::string_view pattern_view(pattern_copy.get(), pattern.size());

  TextView line(std::string_view(line_copy.get(), rest.size()));
  // Lengthens the view by 0 to 255 positions but not its buffer, so the functions must treat the
  // extra positions as blanks without reading them from memory.
  line.length += padding;

  CheckClipLength(line);
  CheckSkipBlanks(line, pos, limit);
  CheckSkipPastText(pattern_view, line, pos, limit);
  CheckFindText(pattern_view, line, start, limit);
  CheckTokens(line, pos);

  // The scanner's own case: the line as the 200-character record.
  const FixedText<200> record(rest);
  CheckTokens(TextView(record), pos);
  // Should the record's clip length be 0, the limit is 0 as well, which counts as no limit, and
  // the whole record is searched.
  CheckSkipPastText(pattern_view, TextView(record), pos, record.ClipLength());

  // Reuses numbers already read; the narrowing casts let the interval come out negative or zero,
  // and the step can be any byte value.
  CheckSpinner(static_cast<std::int16_t>(pos), static_cast<std::int32_t>(start),
               static_cast<std::uint8_t>(padding), (limit_byte & 4) != 0);
  return 0;
}
