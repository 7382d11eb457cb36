// embeds/clarion/ owns the language's rules: the text functions, embed names, the scan's state
// and events. It uses platform/files and base, never a writer, the scanner or a window.
//
// The source text functions: clip length, blank skipping, case-blind searches, the tokenizer
// of source lines and the progress spinner.
//
// Texts are fixed-length: a TextView is the stored characters followed by blanks up to its
// declared length, so a 200-character line that holds 30 characters is walked as 30, not 200.
// Positions are 1-based and passed by reference where the operation moves them; out-of-range
// positions are corrected, and no operation reads outside its text or reports an error.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/fixed_text.h"

namespace quillet {

// The progress spinner: its character, shown by the report's progress window, and its pacing.
struct SpinnerState {
  FixedText<1> SpinnerChar;           // current character of the spinner
  std::int16_t SpinnerInterval = 10;  // calls per change of the character
  std::int32_t SpinnerCount = 0;      // calls so far
  std::uint8_t SpinnerStep = 0;       // index of the current character
};

// A fixed-length text: `chars`, then spaces up to `length`.
struct TextView {
  std::string_view chars;
  long length = 0;

  TextView() = default;
  TextView(std::string_view text)
      : chars(text), length(static_cast<long>(text.size())) {}             // NOLINT
  TextView(const char* text) : TextView(std::string_view(text)) {}         // NOLINT
  TextView(const std::string& text) : TextView(std::string_view(text)) {}  // NOLINT
  template <std::size_t N>
  TextView(const FixedText<N>& text)
      : chars(text.Clip()), length(static_cast<long>(N)) {}  // NOLINT

  // The character at 1-based `pos`; a space in the padding. `pos` must be 1..length.
  char At(long pos) const {
    return static_cast<std::size_t>(pos) <= chars.size() ? chars[static_cast<std::size_t>(pos - 1)]
                                                         : ' ';
  }
};

// Kinds of the tokens that NextToken returns.
enum TokenKinds : long {
  kNoToken = 0,
  kWordToken = 1,
  kNumberToken = 2,
  kStringToken = 3,
  kSymbolToken = 4,
};

using Limit = std::optional<long>;

// Position of the last character that is not a blank; 0 for an all-blank or empty text.
long ClipLength(const TextView& text);

// Leaves `pos` on the first non-blank character at or after it, within the limit; 0 if none.
void SkipBlanks(const TextView& text, long& pos, Limit limit = std::nullopt);

// Moves `pos` just past the next occurrence of `pattern` (ignoring letter case) that ends
// within the limit, or to limit + 1. An empty pattern skips blanks instead.
void SkipPastText(std::string_view pattern, const TextView& text, long& pos,
                  Limit limit = std::nullopt);

// Where the next occurrence of `pattern` (ignoring letter case) at or after `start` begins,
// when it ends within the limit; otherwise 0. An empty pattern finds the next blank.
long FindText(std::string_view pattern, const TextView& text, long start,
              Limit limit = std::nullopt);

// The next word, number, quoted string or symbol at or after `pos`; moves `pos` past it and
// sets `kind`. The view points into `line`. A string token runs from after the opening quote
// up to and including the closing quote.
std::string_view NextToken(const TextView& line, long& pos, long& kind);

namespace spinner_detail {
void ShowNextCharacter(SpinnerState& spinner, const std::function<void()>& redraw_current_window);
}

// Advances `spinner`; when its character changes, calls `redraw_current_window`.
// Inline: it runs once for every source line read.
inline void TurnSpinner(SpinnerState& spinner,
                        const std::function<void()>& redraw_current_window = {}) {
  if (spinner.SpinnerInterval <= 0) spinner.SpinnerInterval = 2;
  const std::int32_t count = spinner.SpinnerCount;
  // The usual interval gets a division by a constant.
  const std::int32_t remainder =
      spinner.SpinnerInterval == 10 ? count % 10 : count % spinner.SpinnerInterval;
  if (remainder == 0) spinner_detail::ShowNextCharacter(spinner, redraw_current_window);
  // The counter wraps instead of overflowing on an endless run.
  spinner.SpinnerCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
}

// The same as `turns` TurnSpinner calls without a redraw; true when the character changed. A run
// of lines costs a few divisions, not a call for each.
bool TurnSpinnerTimes(SpinnerState& spinner, long turns);

// How many of the next TurnSpinner calls surely leave the spinner's character alone, so that a
// caller turning it for every line read may only count them (SpinnerCount += 1 each). Counts
// that near the wrap, or are below zero, give 0: the calls there go through TurnSpinner.
inline std::int32_t QuietSpinnerTurns(const SpinnerState& spinner) {
  const std::int32_t interval = spinner.SpinnerInterval;
  const std::int32_t count = spinner.SpinnerCount;
  if (interval <= 0 || count < 0) return 0;
  const std::int32_t remainder = count % interval;
  const std::int32_t quiet = remainder == 0 ? 0 : interval - remainder;
  return quiet <= INT32_MAX - count ? quiet : 0;
}

}  // namespace quillet
