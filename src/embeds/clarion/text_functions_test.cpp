/*
 * Tests of the source-text functions: clipping, blank skipping, searching, splitting a line into
 * tokens, and pacing the spinner. Most are tables of inputs with expected positions, which are
 * 1-based. The searches and the batched spinner are also compared over many inputs with a slower,
 * simpler way of getting the same answer, so a shortcut that changes a result shows up.
 */
#include "embeds/clarion/text_functions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet {
namespace {

using namespace std::string_literals;

TEST(ClipLength, IgnoresTrailingSpacesAndNulsButNotTabs) {
  EXPECT_EQ(ClipLength(""), 0);
  EXPECT_EQ(ClipLength(TextView(" \0 \0"s)), 0);
  EXPECT_EQ(ClipLength("ab   "), 2);
  EXPECT_EQ(ClipLength("ab\t  "), 3);
  // The 197 padding blanks do not count, and the leading ones do.
  EXPECT_EQ(ClipLength(FixedText<200>("  x")), 3);
}

// The length comes from the type's width, 10, while only "ab" is stored; position 10 is therefore
// answered by the view and not read from the characters.
TEST(TextView, PadsAFixedTextWithSpacesToItsWidth) {
  FixedText<10> text("ab");
  TextView view(text);
  EXPECT_EQ(view.length, 10);
  EXPECT_EQ(view.At(2), 'b');
  EXPECT_EQ(view.At(10), ' ');
}

struct SkipBlanksCase {
  std::string text;
  long pos;
  Limit limit;
  long expected;
};

TEST(SkipBlanks, Cases) {
  const std::vector<SkipBlanksCase> cases = {
      {"   ", 1, {}, 0},     // all blank
      {" \0 x"s, 1, {}, 4},  // NULs are blanks
      {"  \tx", 1, {}, 3},   // a tab stops it
      {"ab", 5, {}, 0},      // beyond the text
      {"   x", 1, 3, 0},     // x lies beyond the limit
      {"   x", 1, 0, 4},     // a zero limit means the whole text
      {"   x", -3, 99, 4},   // a limit past the end stops at the end
      {"x", 0, {}, 1},       // 0 becomes 1
  };
  for (const auto& c : cases) {
    // The position goes in and comes out through one variable: 0 on entry is read as 1, but 0 on
    // return means that no non-blank was found.
    long pos = c.pos;
    SkipBlanks(c.text, pos, c.limit);
    EXPECT_EQ(pos, c.expected) << "text '" << c.text << "' from " << c.pos;
  }
}

// The tildes stand at 2 to 5, so each of four skips moves one place and the last stops at 6, the
// N. The fifth passes the tilde at 10, just after the name.
TEST(SkipPastText, FourTildesReachTheEmbedName) {
  const TextView line("(~~~~Name~~~~)");
  long pos = 2;
  for (int i = 0; i < 4; ++i) SkipPastText("~", line, pos);
  EXPECT_EQ(pos, 6);
  SkipPastText("~", line, pos);
  EXPECT_EQ(pos, 11);
}

// One row drives both searches from the same start and limit, since they must agree on the match
// and differ only in what they report: the place after it, or where it begins.
struct SearchCase {
  std::string pattern;
  std::string text;
  long pos;
  Limit limit;
  long past;   // SkipPastText result
  long found;  // FindText result
};

TEST(SkipPastTextAndFindText, Cases) {
  const std::vector<SearchCase> cases = {
      {"embed", "x EMBED(", 1, {}, 8, 3},  // case is ignored
      {"embed", "x EMBED(", 1, 6, 7, 0},   // the match would end at 7, beyond the limit
      {"~", "abc", 1, {}, 4, 0},           // missing: limit + 1
      {"~", "a~c~", 3, 3, 4, 0},           // next one beyond the limit
      {"~", "a~c~", 0, {}, 3, 2},          // 0 becomes 1
      {"~", "a~c", 9, {}, 9, 0},           // starting beyond the end
      {"", "ab cd", 1, {}, 1, 3},          // empty pattern: next non-blank / next blank
      {"", "   cd", 1, {}, 4, 1},         {"", "abcd", 1, {}, 1, 0}, {"", "    ", 2, {}, 5, 2},
      {"b ", "ab", 1, {}, 3, 0},  // the pattern's blank needs a real character
      {"[", "a[b", 1, 8, 3, 2},   // a limit past the end is the length
  };
  for (const auto& c : cases) {
    long pos = c.pos;
    SkipPastText(c.pattern, c.text, pos, c.limit);
    EXPECT_EQ(pos, c.past) << "'" << c.pattern << "' in '" << c.text << "' from " << c.pos;
    EXPECT_EQ(FindText(c.pattern, c.text, c.pos, c.limit), c.found)
        << "'" << c.pattern << "' in '" << c.text << "' from " << c.pos;
  }
}

// An empty text returns before the start is corrected, so even -4 comes back as it was.
TEST(SkipPastTextAndFindText, EmptyTextLeavesThePositionAlone) {
  long pos = -4;
  SkipPastText("~", "", pos);
  EXPECT_EQ(pos, -4);
  EXPECT_EQ(FindText("~", "", 1), 0);
}

// The text is "ab" and six blanks. The match begins on the stored b at 2 and takes its blank from
// the padding at 3, so the position becomes 4. The same pattern fails on an unpadded "ab".
TEST(SkipPastTextAndFindText, PatternWithTrailingBlankMatchesIntoThePadding) {
  FixedText<8> text("ab");
  long pos = 1;
  SkipPastText("B ", text, pos);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(FindText("b  ", text, 1), 2);
}

// The searches by their definition: every position tried, the padding read as blanks.
long NaiveFind(std::string_view pattern, const TextView& text, long start, Limit limit) {
  if (text.length == 0) return 0;
  const long end = (limit && *limit > 0 && *limit < text.length) ? *limit : text.length;
  const long size = static_cast<long>(pattern.size());
  // A candidate must fit in the whole text, not in the limit; the limit is applied to the match
  // once it is found.
  for (long f = std::max(start, 1L); f + size - 1 <= text.length; ++f) {
    long i = 0;
    while (i < size &&
           UpperAscii(text.At(f + i)) == UpperAscii(pattern[static_cast<std::size_t>(i)]))
      ++i;
    // The first match settles it: if it ends beyond the limit, a later one would end further
    // still.
    if (i == size) return f + size - 1 <= end ? f : 0;
  }
  return 0;
}

// Patterns starting with a symbol take a byte-search shortcut in the real functions, and this
// checks that it neither skips a match nor runs into the padding wrongly. The alphabet is small so
// that repeated and partial matches such as "~~(" come up often.
TEST(SkipPastTextAndFindText, SymbolPatternsAgreeWithTryingEveryPosition) {
  // Texts of up to 9 characters from a small alphabet, padded or not, every start and limit.
  const std::string alphabet("~(aA \0", 6);
  const std::vector<std::string> patterns = {"~", "~~", "(", "~a", "~ ", "(~~", "(\0"s};
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  unsigned seed = 12345;
  for (int n = 0; n < 3000; ++n) {
    std::string chars;
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = (seed >> 16) % 10;
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      chars += alphabet[(seed >> 16) % alphabet.size()];
    }
    TextView text(chars);
    text.length += static_cast<long>(n % 3);  // blank padding
    for (const std::string& pattern : patterns) {
      for (long start = 0; start <= text.length + 1; ++start) {
        // The last limit is 0 or negative for texts of one character or none, which also covers
        // the rule that such a limit means the whole text.
        for (const Limit limit : {Limit{}, Limit{1}, Limit{3}, Limit{text.length - 1}}) {
          const long expected = NaiveFind(pattern, text, start, limit);
          EXPECT_EQ(FindText(pattern, text, start, limit), expected)
              << "'" << pattern << "' in '" << chars << "' from " << start;
          const long end = (limit && *limit > 0 && *limit < text.length) ? *limit : text.length;
          long pos = start;
          SkipPastText(pattern, text, pos, limit);
          if (text.length == 0) {
            EXPECT_EQ(pos, start);
          } else if (std::max(start, 1L) > end) {
            // A start beyond the end is only raised to 1 if lower: from 3 with limit 1 the
            // position stays 3 and is not pulled back to 2.
            EXPECT_EQ(pos, std::max(start, 1L));
          } else {
            EXPECT_EQ(pos, expected != 0 ? expected + static_cast<long>(pattern.size()) : end + 1)
                << "'" << pattern << "' in '" << chars << "' from " << start;
          }
        }
      }
    }
  }
}

struct Token {
  std::string text;
  long kind;
  friend bool operator==(const Token& a, const Token& b) {
    return a.text == b.text && a.kind == b.kind;
  }
  // Lets a failed comparison of token lists print each text with its kind.
  friend std::ostream& operator<<(std::ostream& os, const Token& t) {
    return os << "{" << t.text << "," << t.kind << "}";
  }
};

// Splits a whole line by calling NextToken until it reports no token. The kind ends the loop, not
// an empty text, because a lone quote at the end of a line is a string token with no characters.
std::vector<Token> Tokens(const TextView& line) {
  std::vector<Token> out;
  long pos = 1;
  // Starts at a value that is no token kind, so the loop can end only if NextToken sets it.
  long kind = -1;
  for (;;) {
    const std::string_view t = NextToken(line, pos, kind);
    if (kind == kNoToken) break;
    out.push_back({std::string(t), kind});
    // Keeps a tokenizer that fails to advance from looping for ever; the overlong list then fails
    // the comparison.
    if (out.size() > 50) break;
  }
  return out;
}

TEST(NextToken, Cases) {
  struct Case {
    std::string line;
    std::vector<Token> tokens;
  };
  // Some splits are easy to misjudge. A sign directly before a digit joins the number even after a
  // word, so "a-1" is two tokens. Hexadecimal letters are not digits, so "0FFh" breaks into "0"
  // and "FFh". A second point starts a new number, as in "1.2" and ".3", and a radix letter after
  // a point becomes a word.
  const std::vector<Case> cases = {
      {"MyProc  PROCEDURE(LONG)",
       {{"MyProc", 1}, {"PROCEDURE", 1}, {"(", 4}, {"LONG", 1}, {")", 4}}},
      {"a-1", {{"a", 1}, {"-1", 2}}},
      {"a - 1", {{"a", 1}, {"-", 4}, {"1", 2}}},
      {"12h 0FFh", {{"12h", 2}, {"0", 2}, {"FFh", 1}}},
      {"1.5h", {{"1.5", 2}, {"h", 1}}},
      {"1.2.3", {{"1.2", 2}, {".3", 2}}},
      {"+.5 .5 -", {{"+.5", 2}, {".5", 2}, {"-", 4}}},
      {"+.x", {{"+", 4}, {".", 4}, {"x", 1}}},
      {"10b 7o 1.5b", {{"10b", 2}, {"7o", 2}, {"1.5", 2}, {"b", 1}}},
      {"Loc:Name$=1", {{"Loc:Name$", 1}, {"=", 4}, {"1", 2}}},
      {"Cnt# _x\"y", {{"Cnt#", 1}, {"_x\"", 1}, {"y", 1}}},
      {"OMIT('**')", {{"OMIT", 1}, {"(", 4}, {"**'", 3}, {")", 4}}},
      {"'it''s'", {{"it''s'", 3}}},
      {"\t!~", {{"\t", 4}, {"!", 4}, {"~", 4}}},
      {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
}

TEST(NextToken, EndPositions) {
  long pos = 1;
  long kind = 0;
  const TextView proc("MyProc  PROCEDURE(LONG)");
  // Five calls use up the 23 characters; the sixth finds nothing and leaves the position one past
  // the end, at 24.
  for (int i = 0; i < 5; ++i) NextToken(proc, pos, kind);
  EXPECT_EQ(NextToken(proc, pos, kind), "");
  EXPECT_EQ(kind, kNoToken);
  EXPECT_EQ(pos, 24);

  pos = 1;
  EXPECT_EQ(NextToken("'abc", pos, kind), "abc");  // no closing quote
  EXPECT_EQ(kind, kStringToken);
  EXPECT_EQ(pos, 5);

  pos = 1;
  const TextView quotes("'ab''");
  // A quote is taken as doubled only if its second half is not the line's last character. Here the
  // quote at 4 closes the string, and the one at 5 opens an empty string on the next call.
  EXPECT_EQ(NextToken(quotes, pos, kind), "ab'");
  EXPECT_EQ(pos, 5);  // on the last quote
  EXPECT_EQ(NextToken(quotes, pos, kind), "");
  EXPECT_EQ(kind, kStringToken);
  EXPECT_EQ(pos, 6);

  pos = 1;
  EXPECT_EQ(NextToken("x OMIT('", pos, kind), "x");
  NextToken("x OMIT('", pos, kind);
  NextToken("x OMIT('", pos, kind);
  EXPECT_EQ(NextToken("x OMIT('", pos, kind), "");  // a quote at the end of the line
  EXPECT_EQ(kind, kStringToken);

  pos = -7;
  // The start is corrected to 1, the two blanks are skipped, and the word at 3 to 6 leaves the
  // position at 7, with the padding up to 200 ignored.
  EXPECT_EQ(NextToken(FixedText<200>("  word"), pos, kind), "word");
  EXPECT_EQ(pos, 7);
}

TEST(TurnSpinner, MovesOnTheFirstCallAndEveryTenthAfter) {
  SpinnerState g;
  int redraws = 0;
  std::string shown;
  for (int call = 1; call <= 41; ++call) {
    TurnSpinner(g, [&] {
      ++redraws;
      shown += std::string(g.SpinnerChar.View());
    });
  }
  // The count is tested before it is raised, so calls 1, 11, 21, 31 and 41 see 0, 10, 20, 30 and
  // 40 and change the character. The fifth change wraps from the fourth character to the first.
  EXPECT_EQ(shown, "-\\|/-");
  EXPECT_EQ(redraws, 5);
  EXPECT_EQ(g.SpinnerCount, 41);
  EXPECT_EQ(g.SpinnerStep, 1);
}

TEST(TurnSpinner, ANonPositiveIntervalBecomesTwo) {
  SpinnerState g;
  g.SpinnerInterval = 0;
  int redraws = 0;
  for (int call = 0; call < 6; ++call) TurnSpinner(g, [&] { ++redraws; });
  EXPECT_EQ(g.SpinnerInterval, 2);
  // With the interval corrected to 2, the counts 0 to 5 hit a multiple at 0, 2 and 4.
  EXPECT_EQ(redraws, 3);
  TurnSpinner(g);  // no hook is fine
  EXPECT_EQ(g.SpinnerCount, 7);
}

TEST(QuietSpinnerTurns, CountsTheTurnsBeforeTheCharacterMoves) {
  struct Case {
    std::int16_t interval;
    std::int32_t count;
    std::int32_t quiet;
  };
  const Case cases[] = {
      {10, 0, 0},
      {10, 1, 9},
      {10, 9, 1},
      {10, 10, 0},
      {10, 41, 9},
      {1, 5, 0},
      {3, 4, 2},
      {0, 5, 0},
      {-3, 5, 0},
      {10, -5, 0},
      {10, INT32_MAX - 3, 0},  // the count would wrap first: left to TurnSpinner
      {10, INT32_MAX - 9, 2},
  };
  for (const Case& c : cases) {
    SpinnerState g;
    g.SpinnerInterval = c.interval;
    g.SpinnerCount = c.count;
    const std::int32_t quiet = QuietSpinnerTurns(g);
    EXPECT_EQ(quiet, c.quiet) << c.interval << " " << c.count;
    // TurnSpinner would replace such an interval with 2, so the turns below would not test the
    // answer of 0.
    if (c.interval <= 0) continue;
    // The quiet turns leave the character; the turn after them moves it.
    int redraws = 0;
    for (std::int32_t i = 0; i < quiet; ++i) TurnSpinner(g, [&] { ++redraws; });
    EXPECT_EQ(redraws, 0) << c.interval << " " << c.count;
    // An answer of 0 does not promise a move on the next turn: near the wrap or below zero it only
    // means that the turns cannot be skipped.
    if (c.count >= 0 && quiet > 0) {
      TurnSpinner(g, [&] { ++redraws; });
      EXPECT_EQ(redraws, 1) << c.interval << " " << c.count;
    }
  }
}

// Compares the batched form with single turns over every mix of these values. The counts below
// zero and near the largest value reach the turn-by-turn path, the others the arithmetic one.
TEST(TurnSpinnerTimes, IsThatManyTurnsOneByOne) {
  for (const std::int16_t interval : std::initializer_list<std::int16_t>{10, 1, 3, 7, 0, -4}) {
    for (const std::int32_t count : {0, 1, 9, 10, 11, 12345, -7, INT32_MAX - 20}) {
      // 0 is the state before the first change and 4 the last character; from both the next change
      // leads to 1.
      for (const std::uint8_t step : std::initializer_list<std::uint8_t>{0, 1, 3, 4}) {
        for (const long turns : {0L, 1L, 2L, 9L, 10L, 11L, 40L, 2001L}) {
          SpinnerState one_by_one;
          one_by_one.SpinnerInterval = interval;
          one_by_one.SpinnerCount = count;
          one_by_one.SpinnerStep = step;
          SpinnerState at_once = one_by_one;
          int redraws = 0;
          for (long i = 0; i < turns; ++i) TurnSpinner(one_by_one, [&] { ++redraws; });
          // The result tells whether the character changed at any turn, not whether it ends up
          // different. From step 1 and count 0, 40 turns at interval 10 make four changes and
          // return to step 1, yet the answer is true.
          EXPECT_EQ(TurnSpinnerTimes(at_once, turns), redraws > 0)
              << interval << " " << count << " " << int{step} << " " << turns;
          EXPECT_EQ(at_once.SpinnerCount, one_by_one.SpinnerCount);
          EXPECT_EQ(at_once.SpinnerStep, one_by_one.SpinnerStep);
          EXPECT_EQ(at_once.SpinnerChar.View(), one_by_one.SpinnerChar.View());
          EXPECT_EQ(at_once.SpinnerInterval, one_by_one.SpinnerInterval);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillet
