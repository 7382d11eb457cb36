/*
 * Checks the search, the page lookup and the status layout on small in-memory data. Lines supplies
 * fixed rows for FindLine to walk, and the two search tests run most of their cases from a table
 * through one loop. Expected columns, lines and pages follow from the exact literals, so a changed
 * row can shift several of them.
 */
#include "viewer/view_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

class Lines : public ListSource {
 public:
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  long Count() const override { return static_cast<long>(lines_.size()); }
  // Positions are 1-based, hence the minus one. The view points into lines_, so the string
  // parameter is not needed and the view must not outlive this object.
  std::string_view Row(long position, std::string&) const override {
    return lines_[static_cast<std::size_t>(position - 1)];
  }

 private:
  std::vector<std::string> lines_;
};

TEST(TextSearch, IgnoresCaseUnlessTheTextHoldsACapital) {
  const struct {
    const char* text;
    const char* line;
    std::size_t column;
  } kCases[] = {
      {"embed", "  ! EMBED Start", 4},
      {"embed", "Embedded", 0},
      {"Embed", "EMBED Embed", 6},
      {"Embed", "embed EMBED", std::string_view::npos},
      {"x1", "a X1", 2},
      {"\x82t\x82", "\x90T\x90 \x82T\x82", 4},  // only a to z have a case
      {"abc", "ab", std::string_view::npos},
      {"", "anything", std::string_view::npos},
  };
  // The case rule is fixed at construction, so each case builds its own TextSearch. The empty text
  // has to give npos, where a plain string_view find would report column 0.
  for (const auto& c : kCases) {
    EXPECT_EQ(TextSearch(c.text).FindIn(c.line), c.column) << c.text << " in " << c.line;
  }
  // Starting at 1 passes over the match in column 0.
  EXPECT_EQ(TextSearch("ab").FindIn("ab xAB", 1), 4u);
}

TEST(FindLine, SearchesFromTheLineAfterAndWrapsPastEitherEnd) {
  const Lines lines({"alpha", "beta", "gamma beta", "delta", "beta"});
  const struct {
    long from;
    SearchDirection direction;
    long line;
    std::size_t column;
    bool wrapped;
  } kCases[] = {
      {1, SearchDirection::kForward, 2, 0, false},  {2, SearchDirection::kForward, 3, 6, false},
      {3, SearchDirection::kForward, 5, 0, false},  {5, SearchDirection::kForward, 2, 0, true},
      {5, SearchDirection::kBackward, 3, 6, false}, {3, SearchDirection::kBackward, 2, 0, false},
      {2, SearchDirection::kBackward, 5, 0, true},
  };
  const TextSearch beta("beta");
  for (const auto& c : kCases) {
    const SearchResult found = FindLine(lines, beta, c.from, c.direction);
    EXPECT_EQ(found.line, c.line) << c.from;
    EXPECT_EQ(found.column, c.column) << c.from;
    EXPECT_EQ(found.wrapped, c.wrapped) << c.from;
  }
  // The line searched from comes last: the only match is found there, after wrapping.
  const SearchResult self = FindLine(lines, TextSearch("gamma"), 3, SearchDirection::kForward);
  EXPECT_EQ(self.line, 3);
  EXPECT_TRUE(self.wrapped);
  EXPECT_EQ(FindLine(lines, TextSearch("omega"), 1, SearchDirection::kForward).line, 0);
  // An empty list returns before `from` is clamped, so 0 is harmless here.
  EXPECT_EQ(FindLine(Lines({}), beta, 0, SearchDirection::kForward).line, 0);
}

TEST(PageIndex, PagesStartAtFormFeedLines) {
  PageIndex pages;
  // Six lines, as adjacent literals join into one. The split after \x0C matters before "first":
  // its f is a hex digit and would otherwise become part of the escape. In the last line the form
  // feed is not the first character, yet it still starts a page.
  const std::vector<std::string> lines = {
      "\x0C"
      "first",
      "a",
      "\x0C"
      "second",
      "b",
      "c",
      "x\x0C"
      "third"};
  for (std::size_t i = 0; i < lines.size(); ++i) pages.Note(static_cast<long>(i) + 1, lines[i]);
  EXPECT_TRUE(pages.HasFormFeeds());
  EXPECT_EQ(pages.Count(), 3);  // a form feed on line 1 starts no second page
  EXPECT_EQ(pages.PageOf(1), 1);
  EXPECT_EQ(pages.PageOf(2), 1);
  EXPECT_EQ(pages.PageOf(3), 2);
  EXPECT_EQ(pages.PageOf(5), 2);
  EXPECT_EQ(pages.PageOf(6), 3);
  EXPECT_EQ(pages.FirstLine(1), 1);
  EXPECT_EQ(pages.FirstLine(2), 3);
  EXPECT_EQ(pages.FirstLine(3), 6);
  EXPECT_EQ(pages.FirstLine(99), 6);  // past the last page: the last
  EXPECT_EQ(pages.FirstLine(0), 1);

  PageIndex none;
  none.Note(1, "no");
  none.Note(2, "form feeds");
  EXPECT_FALSE(none.HasFormFeeds());
  EXPECT_EQ(none.Count(), 1);
  // With no starts noted, Count() is 1 and page 5 is clamped to page 1.
  EXPECT_EQ(none.FirstLine(5), 1);
}

TEST(StatusText, ThePathGivesWayBeforeThePosition) {
  PageIndex pages;
  pages.Note(1, "x");
  EXPECT_EQ(PositionText(3, 10, pages), "line 3/10");
  pages.Note(2, "\x0C");
  EXPECT_EQ(PositionText(3, 10, pages), "line 3/10  page 2/2");

  // Lead and path take 9 + 10 = 19 columns; padding up to column 40 - 8 = 32 adds 13 blanks before
  // the position.
  const std::string fits = StatusText("Viewing: ", "/tmp/r.txt", "line 1/2", 40);
  EXPECT_EQ(fits, "Viewing: /tmp/r.txt             line 1/2");
  EXPECT_EQ(fits.size(), 40u);
  // 40 - 9 - 8 - 2 = 21 columns for the path: "»" and its last 20 characters.
  EXPECT_EQ(StatusText("Viewing: ", "/home/someone/reports/2026/r.txt", "line 1/2", 40),
            "Viewing: \xAF"
            "e/reports/2026/r.txt"
            "  line 1/2");
  // Without a position nothing is padded, so the text stays 20 characters long despite the width
  // of 80.
  EXPECT_EQ(StatusText("Printing: ", "/tmp/r.txt", {}, 80), "Printing: /tmp/r.txt");
}

}  // namespace
}  // namespace quillet
