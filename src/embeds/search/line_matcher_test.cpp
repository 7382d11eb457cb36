#include "embeds/search/line_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

struct Case {
  PatternOptions options;
  std::string line;
  bool found;
  std::size_t start = 0;  // of the first match, in bytes
  std::size_t end = 0;
};

PatternOptions Pattern(std::string pattern) {
  PatternOptions options;
  options.patterns = {std::move(pattern)};
  return options;
}
PatternOptions Fixed(std::string pattern) {
  PatternOptions options = Pattern(std::move(pattern));
  options.fixed = true;
  return options;
}
PatternOptions WithCase(PatternOptions options, CaseRule rule) {
  options.case_rule = rule;
  return options;
}
PatternOptions Word(PatternOptions options) {
  options.word = true;
  return options;
}
PatternOptions WholeLine(PatternOptions options) {
  options.whole_line = true;
  return options;
}

TEST(LineMatcherTest, CaseWordsAndFixedStrings) {
  const Case cases[] = {
      // Clarion ignores case, and so does the search by default.
      {Pattern("cus:name"), "  CUS:NAME = 1", true, 2, 10},
      {WithCase(Pattern("cus:name"), CaseRule::kRespect), "  CUS:NAME = 1", false},
      {WithCase(Pattern("Cus:Name"), CaseRule::kSmart), "  CUS:NAME = 1", false},
      {WithCase(Pattern("cus:name"), CaseRule::kSmart), "  CUS:NAME = 1", true, 2, 10},
      // Escapes are the syntax's, not capitals: \S stays smart.
      {WithCase(Pattern("cus\\S+"), CaseRule::kSmart), "  CUS:NAME", true, 2, 10},
      // Letters beyond ASCII fold too.
      {Pattern("CAFÉ"), "x = 'café'", true, 5, 10},
      {WithCase(Pattern("CAFÉ"), CaseRule::kSmart), "x = 'café'", false},
      // Clarion's words hold ":" and "_": -w Name is not Loc:Name or Name_2.
      {Word(Pattern("name")), "  Loc:Name = 1", false},
      {Word(Pattern("name")), "  Name_2 = 1", false},
      {Word(Pattern("name")), "  Loc:Name = Name", true, 13, 17},
      {Word(Pattern("loc:name")), "  Loc:Name = 1", true, 2, 10},
      // Accented letters are letters (Unicode properties on).
      {Word(Pattern("caf")), "x = 'café'", false},
      {Pattern("caf\\b"), "x = 'café'", false},
      {Pattern("\\w+é"), "x = 'café'", true, 5, 10},
      // Fixed strings take regex characters as they are, in either case rule.
      {Fixed("a.b(c)"), "Y = 'aXb(c)' + 'a.b(c)'", true, 16, 22},
      {WithCase(Fixed("a.b(c)"), CaseRule::kRespect), "Y = 'aXb(c)' + 'a.b(c)'", true, 16, 22},
      {WithCase(Fixed("A.B"), CaseRule::kRespect), "a.b", false},
      {Word(Fixed("a.b")), "xa.b a.b", true, 5, 8},
      {WholeLine(Fixed("open(orders)")), "OPEN(Orders)", true, 0, 12},
      {WholeLine(WithCase(Fixed("open"), CaseRule::kRespect)), "open(orders)", false},
      {WholeLine(Pattern("open.*")), "OPEN(Orders)", true, 0, 12},
      {WholeLine(Pattern("open")), "OPEN(Orders)", false},
      // The empty pattern matches every line, at its start.
      {Pattern(""), "anything", true, 0, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    auto matcher = LineMatcher::Compile(c.options, error);
    ASSERT_NE(matcher, nullptr) << c.options.patterns[0] << ": " << error;
    MatchSpan span;
    const MatchResult result = matcher->Find(c.line, 0, span, error);
    EXPECT_EQ(result, c.found ? MatchResult::kFound : MatchResult::kNone)
        << c.options.patterns[0] << " in " << c.line;
    if (c.found && result == MatchResult::kFound) {
      EXPECT_EQ(span.start, c.start) << c.options.patterns[0] << " in " << c.line;
      EXPECT_EQ(span.end, c.end) << c.options.patterns[0] << " in " << c.line;
    }
  }
}

TEST(LineMatcherTest, SeveralPatternsHitWhereAnyDoes) {
  PatternOptions options;
  options.patterns = {"close", "open"};
  std::string error;
  auto matcher = LineMatcher::Compile(options, error);
  ASSERT_NE(matcher, nullptr) << error;
  MatchSpan span;
  ASSERT_EQ(matcher->Find("OPEN(A); CLOSE(A)", 0, span, error), MatchResult::kFound);
  EXPECT_EQ(span.start, 0u);
  ASSERT_EQ(matcher->Find("OPEN(A); CLOSE(A)", 4, span, error), MatchResult::kFound);
  EXPECT_EQ(span.start, 9u);

  // A plain search takes the leftmost match, and the longest of those.
  options = Fixed("ab");
  options.patterns.push_back("abc");
  options.case_rule = CaseRule::kRespect;
  matcher = LineMatcher::Compile(options, error);
  ASSERT_NE(matcher, nullptr);
  EXPECT_TRUE(matcher->IsPlainSubstring());
  ASSERT_EQ(matcher->Find("xabcx", 0, span, error), MatchResult::kFound);
  EXPECT_EQ(span.start, 1u);
  EXPECT_EQ(span.end, 4u);

  // No pattern at all (an empty pattern file) matches nothing.
  matcher = LineMatcher::Compile(PatternOptions{}, error);
  ASSERT_NE(matcher, nullptr);
  EXPECT_EQ(matcher->Find("x", 0, span, error), MatchResult::kNone);
}

TEST(LineMatcherTest, ABadPatternNamesItsPosition) {
  const struct {
    PatternOptions options;
    std::string error;
  } cases[] = {
      {Pattern("OPEN("),
       "the pattern 'OPEN(' does not compile at character 6: missing closing "
       "parenthesis"},
      {Pattern("a[b"),
       "the pattern 'a[b' does not compile at character 4: missing terminating ] "
       "for character class"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(LineMatcher::Compile(c.options, error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  // Each pattern is checked alone: one cannot close another's group.
  PatternOptions options;
  options.patterns = {"a)", "(b"};
  std::string error;
  EXPECT_EQ(LineMatcher::Compile(options, error), nullptr);
  EXPECT_NE(error.find("'a)'"), std::string::npos) << error;
}

TEST(LineMatcherTest, ARunawayPatternStopsAtTheMatchLimit) {
  std::string error;
  auto matcher = LineMatcher::Compile(Pattern("(x+x+)+\\d"), error);
  ASSERT_NE(matcher, nullptr) << error;
  MatchSpan span;
  EXPECT_EQ(matcher->Find(std::string(40, 'x'), 0, span, error), MatchResult::kFailed);
  EXPECT_NE(error.find("match limit"), std::string::npos) << error;
  // The matcher goes on with the next line.
  EXPECT_EQ(matcher->Find("xx1", 0, span, error), MatchResult::kFound);
  // So does a copy for another thread, which shares the compiled patterns.
  auto copy = matcher->Clone();
  EXPECT_EQ(copy->Find(std::string(40, 'x'), 0, span, error), MatchResult::kFailed);
  EXPECT_EQ(copy->Find("xx1", 0, span, error), MatchResult::kFound);
}

TEST(LineMatcherTest, TheInterpreterTakesOverWhenTheJitStackRunsOutWithinTheHeapLimit) {
  std::string error;
  // Each repetition of the group keeps a backtracking frame: on 100 000 characters more than
  // the JIT's stack holds, on a million more than the heap limit allows.
  auto matcher = LineMatcher::Compile(Pattern("(?:(a)|b)*$"), error);
  ASSERT_NE(matcher, nullptr) << error;
  EXPECT_TRUE(matcher->UsesJit());
  MatchSpan span;
  EXPECT_EQ(matcher->Find(std::string(100'000, 'a'), 0, span, error), MatchResult::kFound) << error;
  EXPECT_EQ(matcher->Find(std::string(1'000'000, 'a'), 0, span, error), MatchResult::kFailed);
  EXPECT_NE(error.find("heap limit"), std::string::npos) << error;
}

TEST(LineMatcherTest, LongLinesAreLinear) {
  // The pattern that makes some engines quadratic or overflow their stack: a line of 1 MB.
  std::string error;
  auto matcher = LineMatcher::Compile(Pattern(".*b"), error);
  ASSERT_NE(matcher, nullptr) << error;
  std::string line(1 << 20, 'a');
  MatchSpan span;
  EXPECT_EQ(matcher->Find(line, 0, span, error), MatchResult::kNone) << error;
  line.back() = 'b';
  EXPECT_EQ(matcher->Find(line, 0, span, error), MatchResult::kFound) << error;
  EXPECT_EQ(span.end, line.size());
}

}  // namespace
}  // namespace quillet
