/*
 * Checks FixedText's padding, cutting, comparison and positions, and the ASCII upper-casing beside
 * it.
 */
#include "platform/base/fixed_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quillet {
namespace {

TEST(FixedText, AssignmentTruncatesOrPadsWithBlanks) {
  FixedText<5> t;
  EXPECT_EQ(t.View(), "     ");
  t = "abcdefg";
  EXPECT_EQ(t.View(), "abcde");
  // Shorter than the text before it: characters 3 to 5 must be blanked again.
  t = "xy";
  EXPECT_EQ(t.View(), "xy   ");
  EXPECT_EQ(t.ClipLength(), 2u);
}

TEST(FixedText, EveryLengthReplacesEveryEarlierOne) {
  // Texts of 0 to 80 characters into a 70-wide text that held 0 to 80 before.
  std::string source;
  // Runs from "!" (33) to "p" (112) with no blank among them, so padding cannot be mistaken for
  // text.
  for (int i = 0; i < 80; ++i) source += static_cast<char>('!' + i);
  // Lengths past 70 test the cut, and the range reaches each size branch of the copy.
  for (std::size_t before = 0; before <= 80; ++before) {
    for (std::size_t now = 0; now <= 80; ++now) {
      FixedText<70> t(std::string(before, '#'));
      t = std::string_view(source).substr(0, now);
      std::string expected = source.substr(0, std::min<std::size_t>(now, 70));
      expected.resize(70, ' ');
      ASSERT_EQ(t.View(), expected) << before << " then " << now;
    }
  }
}

TEST(FixedText, ComparisonIgnoresTrailingBlanksAndNuls) {
  // The length is given because a plain C string would end at the first NUL.
  FixedText<8> t{std::string_view("ab\0 \0", 5)};
  EXPECT_TRUE(t == "ab");
  EXPECT_TRUE(t == "ab    ");
  EXPECT_FALSE(t == " ab");
  EXPECT_EQ(t.ClipLength(), 2u);
  EXPECT_TRUE(SameText("x\t", "x\t  "));
  EXPECT_FALSE(SameText("x\t", "x"));  // a tab is not a blank
}

TEST(FixedText, PositionsAreOneBased) {
  FixedText<3> t{"abc"};
  EXPECT_EQ(t.At(1), 'a');
  EXPECT_EQ(t.At(3), 'c');
  EXPECT_EQ(t.At(0), ' ');
  EXPECT_EQ(t.At(4), ' ');
}

TEST(FixedText, UpperCasingChangesOnlyAsciiLetters) {
  // "{" comes right after "z" in ASCII, and 82h lies outside it; both must stay.
  EXPECT_EQ(UpperAscii("abz{\x82}AZ09_"), "ABZ{\x82}AZ09_");
}

}  // namespace
}  // namespace quillet
